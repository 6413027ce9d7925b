// The help viewer: the window of a help topic over the screen the user is in,
// its links, and the keys that move between them, follow them and go back.
//
// `ShowHelp` is what the key wait calls for F1 and Shift+F1 while a help topic is
// set. It finds the help file (as named; then, for a name without a directory,
// in each directory of PATH; then beside the program's own executable), loads
// its index on the first request and keeps it until another file is named, and
// opens the file for each request and closes it at the end. Each topic is drawn
// over a copy of the whole display and the display is given back exactly (cells,
// cursor and its shape) when the topic is left, so the screen the user was in
// comes back as it was.
//
// Invariants: no file handle outlives a request; the link last followed from a
// topic is kept in the loaded index; the history of one request holds at most
// what its memory rule allows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vdr::screen {

// Shows the topic (cut or padded to 8 and upper-cased) near the field at
// (row, column) of `width` columns, or where the topic fixes its window, and
// runs its keys until the user leaves. Returns 0: the key that called it is used.
int ShowHelp(int row, int column, int width, std::string_view topic);

// The help key was pressed: shows help for the current topic at the field
// position memory and returns true, or returns false when no topic is set.
bool HelpKeyPressed();

// Where the help file named `name` is found, or nullopt: as named; for a bare
// name then in each folder of PATH, beside the executable, and in the installed
// data folder (share/vdr1 of the executable's prefix).
std::optional<std::string> FindHelpFile(const std::string& name);

// The memory the link history of one request may use; 8 bytes a topic. Before a
// push the oldest entries go while less than 100 bytes are free, and the push is
// made only when at least 101 bytes are free.
inline constexpr std::size_t kHelpHistoryBytes = 1024;
void SetHelpHistoryBytes(std::size_t bytes);  // tests

// Drops the loaded index (tests, and the start of a run).
void ResetHelpViewer();

}  // namespace vdr::screen
