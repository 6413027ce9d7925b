// The data folder of the vendor directory: where the program (and the data
// tool) find and write the file set, reports, printer files, the dump and
// OPTIONS.CTL. It is `--data DIR`, else the environment variable VDR_DATA, else
// the current folder; the program enters it before it starts, so everything it
// does there is as if it had been started in it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vdr::cli {

// The folder named by the option's value (may be empty) or VDR_DATA; "" for the
// current one.
std::string ChosenDataFolder(std::string_view option_value);

// Enters the folder; false after "PROGRAM: cannot work in DIR: reason" on the
// standard error.
bool EnterDataFolder(std::string_view program, const std::string& folder);

// The folder that would be used now, as an absolute path, for the usage.
std::string DataFolderNow(std::string_view option_value);

// The program's command line is DOS style, where a lone argument fills an
// option and would be taken silently; one that names an existing folder is
// almost surely meant as the data folder. Gives the argument, or "" when none is.
std::string FolderArgument(const std::vector<std::string>& dos_args);

// After the run: when a print command failed, says so on the standard error with
// its first message and where the rest is ("vdr1: a print command failed: LPT1:
// ... (all its messages: /data/PRINT.LOG)").
void SayPrintFailure(std::string_view program);

}  // namespace vdr::cli
