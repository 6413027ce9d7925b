// The commands of the data tool. Each is described once, beside its code: its
// name, its operands and its options as the usage shows them; main.cpp reads
// the command line against that list and makes the usage from all of them, so
// an option is added in one place.
#pragma once

#include <span>
#include <string_view>

#include "tools/common/command_line.h"
#include "tools/vdr1-tool/tool_common.h"

namespace vdr::tool {

struct Command {
    std::string_view name;      // "import"
    std::string_view operands;  // as the usage names them: "FILE.csv|-"
    std::string_view summary;   // its line in the usage
    std::span<const cli::Option> options;
    // Runs it with the options and operands given after its name; an exit code of `Exit`.
    int (*run)(const Options& options);
};

extern const Command kImport;
extern const Command kExport;
extern const Command kList;
extern const Command kFind;
extern const Command kShow;
extern const Command kChange;
extern const Command kDelete;
extern const Command kDemo;
extern const Command kBackup;
extern const Command kRestore;

}  // namespace vdr::tool
