// The critical-error window and its choices.
#include "runtime/critical_error.h"

#include <array>

#include "core/runtime_error.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "runtime/halt.h"
#include "runtime/runtime_state.h"
#include "screen/display.h"
#include "screen/idle_blanking.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"
#include "screen/message_box.h"

namespace vdr::runtime {
namespace {

using LB = LanguageBlock;

constexpr int kTop = 7, kLeft = 12, kHeight = 9, kWidth = 54;
constexpr int kTextColumn = 14, kChoiceColumn = 30, kCursorColumn = 21;
constexpr int kLine1Row = 9, kLine2Row = 10, kActionRow = 11;
constexpr std::size_t kDeviceNameLength = 8;

// The choices in the order of the language block's letters ("ARIF"), with the
// row each one's line takes and the answer it gives DOS.
struct Choice {
    LB::Choice line;
    int row;
    dos::CriticalAction action;
    bool always;  // offered for every kind of fault
};
constexpr std::array<Choice, 4> kChoices{{
    {LB::kAbortLine, 12, dos::CriticalAction::kAbort, true},
    {LB::kRetryLine, 11, dos::CriticalAction::kRetry, true},
    {LB::kIgnoreLine, 14, dos::CriticalAction::kIgnore, false},
    {LB::kFailLine, 13, dos::CriticalAction::kFail, false},
}};

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// The device error text for code `code`; a printer's not-ready and general
// failures read "Printer off-line".
std::string_view DeviceLine(int code, bool printer, const LanguageBlock& language) {
    switch (code) {
        case 0:
            return language.DeviceErrorText(LB::kWriteProtected);
        case 2:
            return language.DeviceErrorText(printer ? LB::kPrinterOffLine : LB::kDeviceNotReady);
        case 4:
            return language.DeviceErrorText(LB::kCrcDataError);
        case 8:
            return language.DeviceErrorText(LB::kSectorNotFound);
        case 9:
            return language.DeviceErrorText(LB::kPrinterOutOfPaper);
        default:
            return language.DeviceErrorText(printer ? LB::kPrinterOffLine : LB::kGeneralFailure);
    }
}

void WriteText(int row, int column, std::string_view text, std::uint8_t colour) {
    screen::WriteCells(text, row, column, static_cast<int>(text.size()), colour,
                       screen::kUseColour);
}

// A choice line with the letter inside its parentheses blinking.
void WriteChoice(int row, std::string_view text, std::uint8_t colour) {
    WriteText(row, kChoiceColumn, text, colour);
    const std::size_t open = text.find('(');
    if (open != std::string_view::npos && open + 1 < text.size()) {
        WriteText(row, kChoiceColumn + static_cast<int>(open) + 1, text.substr(open + 1, 1),
                  static_cast<std::uint8_t>(colour | 0x80));
    }
}

// A screen blanked for idleness is woken for good (the first key then counts as
// a choice); whether the display is still off after that is what is kept.
bool WokenDisplayOn() {
    screen::WakeUp();
    return video::Screen().DisplayOn();
}

// Everything the window changes, put back when it goes (on every way out).
class SavedSurroundings {
  public:
    SavedSurroundings()
        : display_on_(WokenDisplayOn()),
          output_on_(screen::Video().screen_on),
          mode_(video::Screen().Mode()),
          break_flag_(kbd::Keys().BreakFlag()) {
        // Any other switched-off display goes off again afterwards.
        video::Screen().SetDisplayOn(true);
        screen::Video().screen_on = true;
        if (mode_ != video::kModeBlackWhite && mode_ != video::kModeColour &&
            mode_ != video::kModeMono) {
            video::Screen().SetMode(video::kModeColour);
        }
    }
    ~SavedSurroundings() {
        if (video::Screen().Mode() != mode_) video::Screen().SetMode(mode_);
        screen::Video().screen_on = output_on_;
        video::Screen().SetDisplayOn(display_on_);
        // A Ctrl-Break pressed while the window showed is not acted on.
        kbd::Keys().SetBreakFlag(break_flag_);
    }
    SavedSurroundings(const SavedSurroundings&) = delete;
    SavedSurroundings& operator=(const SavedSurroundings&) = delete;

  private:
    bool display_on_;
    bool output_on_;
    int mode_;
    bool break_flag_;
};

bool ending = false;   // the exit cleanup has begun
bool aborted = false;  // the user chose Abort in this run

}  // namespace

CriticalErrorLines CriticalErrorText(CriticalKind kind, int code, char drive, bool writing,
                                     const std::string& device, const LanguageBlock& language) {
    CriticalErrorLines out;
    switch (kind) {
        case CriticalKind::kDisk: {
            out.line1 = std::string(language.Text(LB::kErrorOnDisk, 26));
            out.line1 += drive;
            out.line1 += ':';
            out.line1 += language.Text(LB::kDuring, 13);
            out.line1 += writing ? language.Text(LB::kWrite, 11) : language.Text(LB::kRead, 11);
            out.line2 = std::string(DeviceLine(code, false, language));
            break;
        }
        case CriticalKind::kAllocationTable:
            out.allocation1 = std::string(language.DeviceErrorText(LB::kFileAllocationTable));
            out.allocation2 = std::string(language.DeviceErrorText(LB::kMemoryImageCorrupt));
            out.line2 = std::string(DeviceLine(code, false, language));
            break;
        case CriticalKind::kCharacterDevice: {
            std::string name = device.substr(0, kDeviceNameLength);
            name.resize(kDeviceNameLength, ' ');
            const bool printer = name.compare(0, 3, "PRN") == 0;
            if (printer) {
                name = std::string(language.DeviceErrorText(LB::kPrinterOffLine))
                           .substr(0, kDeviceNameLength);
            }
            out.line1 = TrimRight(std::string(language.Text(LB::kErrorOn, 41)) + name);
            // Every character device here is a printer or a port driven like one.
            out.line2 = std::string(DeviceLine(code, true, language));
            out.fail_and_ignore = true;
            break;
        }
    }
    return out;
}

dos::CriticalAction CriticalErrorHandler(const dos::CriticalError& error) {
    if (aborted) return dos::CriticalAction::kFail;
    const LanguageBlock& language = Language();
    const CriticalKind kind =
        error.character_device ? CriticalKind::kCharacterDevice : CriticalKind::kDisk;
    const char drive = error.drive != 0 ? error.drive : State().current_drive;
    const CriticalErrorLines lines =
        CriticalErrorText(kind, error.code, drive, error.writing, error.device, language);

    SavedSurroundings surroundings;
    const std::uint8_t colour = State().message_colour;
    screen::MessageBox box(kTop, kLeft, kHeight, kWidth, colour);
    if (!lines.allocation1.empty()) {
        WriteText(kLine1Row - 1, kTextColumn, lines.allocation1, colour);
        WriteText(kLine1Row, kTextColumn, lines.allocation2, colour);
    }
    if (!lines.line1.empty()) WriteText(kLine1Row, kTextColumn, lines.line1, colour);
    WriteText(kLine2Row, kTextColumn, lines.line2, colour);
    WriteText(kActionRow, kTextColumn, language.Text(LB::kAction, 8), colour);
    for (const Choice& c : kChoices) {
        if (c.always || lines.fail_and_ignore) {
            WriteChoice(c.row, language.ChoiceLine(c.line), colour);
        }
    }
    screen::SetCursor(kActionRow, kCursorColumn);
    screen::SetCursorShape(screen::CursorKind::kOverwrite);

    // The key wait without help and alert keys: the runtime's handlers are
    // suspended while the window shows.
    const Choice* chosen = nullptr;
    while (chosen == nullptr) {
        const screen::KeyCode key = screen::ReadRawKey();
        if (key < 256) {
            const char letter = static_cast<char>(language.ToUpper(static_cast<std::uint8_t>(key)));
            for (std::size_t i = 0; i < kChoices.size(); ++i) {
                if (letter != language.ChoiceLetter(static_cast<int>(i))) continue;
                if (kChoices[i].always || lines.fail_and_ignore) chosen = &kChoices[i];
                break;
            }
        }
        if (chosen == nullptr) screen::SoundBeep();
    }
    WriteText(kActionRow, kCursorColumn, language.ChoiceLine(chosen->line), colour);
    box.Close();
    if (chosen->action == dos::CriticalAction::kAbort) {
        aborted = true;
        if (ending) {
            State().error_code = kHaltCriticalAbort;
            return dos::CriticalAction::kFail;
        }
        HaltWithReason(kHaltCriticalAbort, kExitNormal);
    }
    return chosen->action;
}

CriticalErrorWindow::CriticalErrorWindow() : registration_(*this) {
    ending = false;
    aborted = false;
}

dos::CriticalAction CriticalErrorWindow::Handle(const dos::CriticalError& error) {
    return runtime::CriticalErrorHandler(error);
}

void NoteProgramEnding() {
    ending = true;
}

}  // namespace vdr::runtime
