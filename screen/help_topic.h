// The current help topic and the help file of the run.
//
// The topic in force is, in this order: the help topic of the field being worked
// in, the help topic of the current screen, the program's default topic, or
// blank. The screen's and the field's topics are symbols whose values are turned
// into text (trailing blanks removed) when the screen opens and each time a field
// becomes current; the window stack keeps those texts with each screen, so a
// screen uncovered by a closing window brings its own topics back.
//
// The help file is named by `SetHelpFile`: a name without an extension gets
// ".HLP", and naming a file drops the index loaded from the previous one. The
// default topic is kept cut or padded to 8 characters and upper-cased.
//
// Invariants: the file name is at most 78 characters; the default topic is
// exactly 8; `HelpIndexGeneration` changes each time a name is set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vdr {
struct OperandContext;
}

namespace vdr::screen {

struct ScreenControlBlock;

// The topic the help key would show now; "" when none.
std::string CurrentHelpTopic();

// The text of a topic symbol (kNoSymbol: ""), trailing blanks removed.
std::string HelpTopicText(OperandContext& context, std::uint16_t symbol);
// The field help topic of `screen` becomes the one `symbol` names.
void SetFieldHelpTopic(ScreenControlBlock& screen, OperandContext& context, std::uint16_t symbol);

// Sets the help file (nullopt: unchanged) and the default topic (nullopt:
// unchanged).
void SetHelpFile(std::optional<std::string_view> name, std::optional<std::string_view> topic);
// The name as set, or the full path it was found at once the viewer found it.
const std::string& HelpFileName();
void SetFoundHelpFile(std::string path);
// The default topic, 8 characters.
const std::string& DefaultHelpTopic();
// Counts the names set, so the viewer knows its index belongs to an older file.
unsigned HelpIndexGeneration();

// The colour of the help viewer's messages (the runtime's message colour).
std::uint8_t HelpMessageColour();
void SetHelpMessageColour(std::uint8_t colour);

// No file, blank default topic, message colour 0x4F.
void ResetHelpSettings();

}  // namespace vdr::screen
