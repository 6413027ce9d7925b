// The commands of the data tool, one function each; `args` are the arguments after
// the command's name. Each returns an exit code of `Exit`.
#pragma once

#include <string>
#include <vector>

namespace vdr::tool {

using Args = std::vector<std::string>;

int ImportCommand(const Args& args);
int ExportCommand(const Args& args);
int ShowCommand(const Args& args);
int ListCommand(const Args& args);
int FindCommand(const Args& args);
int ChangeCommand(const Args& args);
int DeleteCommand(const Args& args);
int DemoCommand(const Args& args);
int BackupCommand(const Args& args);
int RestoreCommand(const Args& args);

}  // namespace vdr::tool
