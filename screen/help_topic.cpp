// The current help topic's order of precedence and the help file settings.
#include "screen/help_topic.h"

#include "core/conversion.h"
#include "core/language_block.h"
#include "core/operand.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"

namespace vdr::screen {
namespace {

constexpr std::size_t kMaxFileName = 78;

HelpSettings& Settings() {
    return ScreenEngine().help;
}

std::string TrimmedRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Whether the last part of a DOS or Linux name has an extension.
bool HasExtension(std::string_view name) {
    // Only the part after the last separator counts, so a dot in a directory does not pass for an
    // extension: in "/a.b/help" the last part is "help", which has none.
    const std::size_t part = name.find_last_of("/\\:");
    const std::string_view last = part == std::string_view::npos ? name : name.substr(part + 1);
    return last.find('.') != std::string_view::npos;
}

}  // namespace

std::string CurrentHelpTopic() {
    if (const ScreenControlBlock* s = CurrentScreen()) {
        if (!s->field_topic.empty()) return s->field_topic;
        if (!s->screen_topic.empty()) return s->screen_topic;
    }
    // The default is stored padded to 8 characters; a blank one trims to "", which
    // `HelpKeyPressed` takes as no help.
    return TrimmedRight(Settings().default_topic);
}

std::string HelpTopicText(OperandContext& context, std::uint16_t symbol) {
    if (symbol == kNoSymbol) return {};
    Operand op = ResolveOperand(context, symbol, true);
    return TrimmedRight(TextOf(context, op));
}

void SetFieldHelpTopic(ScreenControlBlock& screen, OperandContext& context, std::uint16_t symbol) {
    screen.field_help_topic = symbol;
    // The text is taken at this moment and stays as it is until the next call.
    screen.field_topic = HelpTopicText(context, symbol);
}

void SetHelpFile(std::optional<std::string_view> name, std::optional<std::string_view> topic) {
    HelpSettings& s = Settings();
    if (name) {
        std::string n(name->substr(0, kMaxFileName));
        n = TrimmedRight(n);
        if (!n.empty() && !HasExtension(n)) n += ".HLP";
        s.file_name = n;
        // Counted even when the same name is set again, so the viewer reads the index afresh at
        // the next request.
        ++s.generation;
    }
    if (topic) {
        std::string t(topic->substr(0, kHelpTopicSize));
        // Makes exactly 8 characters: "MENU" gets four blanks.
        t.resize(kHelpTopicSize, ' ');
        s.default_topic = Language().UpperText(t);
    }
}

const std::string& HelpFileName() {
    return Settings().file_name;
}

void SetFoundHelpFile(std::string path) {
    // Leaves the generation alone: the viewer calls this just after stamping its index with it,
    // and a new number would drop that index.
    Settings().file_name = std::move(path);
}

const std::string& DefaultHelpTopic() {
    return Settings().default_topic;
}

unsigned HelpIndexGeneration() {
    return Settings().generation;
}

std::uint8_t HelpMessageColour() {
    return Settings().message_colour;
}

void SetHelpMessageColour(std::uint8_t colour) {
    Settings().message_colour = colour;
}

void ResetHelpSettings() {
    HelpSettings& s = Settings();
    // The count outlives the reset and moves on. Starting again from its initial value could match
    // the number stamped on an index still loaded, which would then pass as current.
    const unsigned generation = s.generation + 1;
    s = HelpSettings{};
    s.generation = generation;
}

}  // namespace vdr::screen
