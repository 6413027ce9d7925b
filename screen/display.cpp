// The cell writer and the display operations around it, over the video memory of
// the PC installed now (platform/pc_state.h).
//
// Invariants: every rectangle is normalised (0 = "to the edge") and clipped to the
// 25 x 80 display before a cell is touched; colours chosen by a caller pass the
// translation table on their way to the screen, colours kept from the screen do
// not (they passed it when they were written).
#include "screen/display.h"

#include <algorithm>
#include <cstdlib>

#include "core/runtime_error.h"
#include "platform/backend.h"
#include "platform/terminal_caps.h"
#include "platform/video.h"
#include "screen/screen_state.h"

namespace vdr::screen {

namespace {

// Writes characters and colours into the 25 x 80 cell display and reads, saves and restores parts
// of it. Callers use 1-based positions, which are lowered by one where the video layer is reached.
// Rectangle operations first pass through Normalise, and text output and painting meet in
// WriteCells, which applies the mode bits and then the translation table. Override, table and beep
// switch are shared in the engine's video state, so a change there affects later writes but not
// cells already on the screen.
VideoState& State() {
    return ScreenEngine().video;
}

std::function<void(int)>& BeepWaiter() {
    return ScreenEngine().beep_waiter;
}

// A rectangle in 1-based display coordinates, inclusive corners.
struct Rect {
    int top, left, bottom, right;
    // A rectangle empty in one direction counts as empty in both, so Height and Width are then
    // both 0.
    bool Empty() const { return top > bottom || left > right; }
    int Height() const { return Empty() ? 0 : bottom - top + 1; }
    int Width() const { return Empty() ? 0 : right - left + 1; }
};

// The far corner is computed from the unclipped start, so clipping cuts the rectangle and does not
// shift it: top -1 with height 5 gives rows 1 to 3. A rectangle wholly off the display comes out
// empty, as top 30 does with bottom 25.
Rect Normalise(int top, int left, int height, int width) {
    Rect r{top, left, height <= 0 ? kRows : top + height - 1,
           width <= 0 ? kColumns : left + width - 1};
    r.top = std::max(r.top, 1);
    r.left = std::max(r.left, 1);
    r.bottom = std::min(r.bottom, kRows);
    r.right = std::min(r.right, kColumns);
    return r;
}

// No range check is made here; callers must keep the position on the display.
video::Cell& CellAt(int row, int column) {
    return video::Screen().At(row - 1, column - 1);
}

}  // namespace

VideoState& Video() {
    return State();
}

// The beep waiter is held outside VideoState and therefore survives the reset.
void ResetVideoState() {
    State() = VideoState{};
}

bool SetUpVideo(bool fast_video) {
    // A terminal never needs the CGA retrace wait; VORVID and the fast-video option
    // are still read so that the state says what the user asked for.
    const char* vorvid = std::getenv("VORVID");
    // Only the first letter counts. Either the variable or the fast-video option is enough to turn
    // the wait off.
    const bool vorvid_off = vorvid && (vorvid[0] == 'Y' || vorvid[0] == 'y');
    State().retrace_wait = (AdapterFlags() & kAdapterRetrace) != 0 && !vorvid_off && !fast_video;
    State().screen_on = true;
    return false;
}

std::uint8_t AdapterFlags() {
    switch (video::Screen().Mode()) {
        case video::kModeMono:
            return kAdapterMono;
        case video::kModeBlackWhite:
            return kAdapterBlackWhite;
        default:
            return 0;
    }
}

bool BlackWhiteMode() {
    return video::Screen().Mode() == video::kModeBlackWhite;
}

bool MonoAdapter() {
    return video::Screen().Mode() == video::kModeMono;
}

// Reduces a colour to normal, reverse or hidden and keeps its intensity and blink bits. 0x1E
// becomes 0x0F, 0x30 becomes 0x70 and 0x44 becomes 0x00, while 0x01 with or without those bits
// passes unchanged.
std::uint8_t BlackWhiteRule(std::uint8_t c) {
    const std::uint8_t b = c & 0x77;
    if (b == 0x01) return c;
    const int fg = b & 0x07;
    const int bg = b >> 4;
    std::uint8_t mapped;
    // Intensity is tested before equal colours, because a bright foreground still differs from its
    // background: 0x19 becomes 0x0F, not hidden.
    if (c & 0x08) {
        mapped = bg == 7 ? 0x70 : 0x07;
    } else if (fg == bg) {
        mapped = 0x00;
    } else if (bg != 7 && fg != 0) {
        mapped = 0x07;
    } else {
        mapped = 0x70;
    }
    return static_cast<std::uint8_t>(mapped | (c & 0x88));
}

std::uint8_t MapBlackWhite(std::uint8_t c) {
    return BlackWhiteMode() ? BlackWhiteRule(c) : c;
}

std::uint8_t ApplyOverride(std::uint8_t c, bool select) {
    const auto& over = State().colour_override;
    if (!over) return c;
    return select ? Reverse(*over) : *over;
}

// The override comes first, so the black-and-white rule also applies to the overriding colour.
// When no colours are wanted, a normal colour on background 7 becomes 0x0F, which leaves reverse
// to the highlight alone.
std::uint8_t EffectiveColour(std::uint8_t c, bool select) {
    const std::uint8_t effective = MapBlackWhite(ApplyOverride(c, select));
    if (!platform::NoColourWanted()) return effective;
    // Without colours (NO_COLOR) the terminal shows the monochrome look, where
    // most colour pairs look alike: the highlight is reverse, and only the
    // highlight, so that the bar stays visible.
    if (select) return 0x70;
    return (effective & 0x70) == 0x70 ? static_cast<std::uint8_t>(0x0F) : effective;
}

// Entries 0 to 15 map steady foregrounds, 16 to 31 blinking ones, and 0 to 7 also serve the
// backgrounds. Bit 0x10 of a foreground entry means blink. With the identity table 0x9E reads
// entry 30 (0x1E) and entry 1, which gives 0x9E again.
std::uint8_t Translate(std::uint8_t c) {
    const auto& table = State().translation;
    const std::uint8_t fg = table[((c >> 7) & 1) * 16 + (c & 0x0F)] & 0x1F;
    const std::uint8_t bg = table[(c >> 4) & 0x07] & 0x07;
    return static_cast<std::uint8_t>((fg & 0x0F) | ((fg & 0x10) ? 0x80 : 0) | (bg << 4));
}

void WriteCells(std::span<const std::uint8_t> source, int row, int column, int count,
                std::uint8_t colour, unsigned mode) {
    if (row < 1 || row > kRows || column < 1 || column > kColumns || count < 0) return;
    const bool cells = (mode & kCellSource) != 0;
    if (cells) {
        // A cell source uses two bytes per cell, so the limit is half its size; an odd last byte
        // is ignored.
        count = std::min({count, kMaxSourceCells, static_cast<int>(source.size() / 2)});
    } else if (count == 0) {
        count = static_cast<int>(std::find(source.begin(), source.end(), 0) - source.begin());
    }
    // Text is cut at the right edge and never wraps: from column 78 at most 3 cells are written.
    count = std::min(count, kColumns - column + 1);

    const bool transparent = (mode & kTransparent) != 0;
    const std::uint8_t given = (mode & kForeground) ? (colour & 0x8F) : colour;
    // A cell that keeps its whole colour already holds a translated one. Sending it through the
    // table again would change it further on each write.
    const bool caller_colour = (mode & (kUseColour | kForeground | kCellSource)) != 0;
    auto& screen = video::Screen();

    std::size_t pos = 0;  // next source byte (text) or cell (cells)
    bool ended = false;   // a 0 byte has ended the text
    int previous = -1;    // the last source character written
    for (int i = 0; i < count; ++i) {
        const int col = column + i;
        // Starting from the cell on the screen means that whatever the mode leaves alone,
        // character or colour, is written back unchanged.
        video::Cell cell = CellAt(row, col);
        std::uint8_t attr;
        if (cells) {
            const std::uint8_t ch = source[2 * pos];
            const std::uint8_t cell_colour = source[2 * pos + 1];
            ++pos;
            if (ch == 0 && transparent) continue;
            // Without the transparent mode, a 0 character still changes the colour and leaves the
            // character in place.
            if (ch != 0) cell.ch = ch;
            attr = MapBlackWhite(cell_colour);
        } else {
            if (!ended) {
                const std::uint8_t b = pos < source.size() ? source[pos] : 0;
                if (b != 0) {
                    ++pos;
                    cell.ch = b;
                    previous = b;
                } else if (transparent) {
                    // The source moves on past the 0 byte, so text after it is still written.
                    // Without this mode the first 0 byte ends the source for good.
                    ++pos;
                    continue;
                } else {
                    ended = true;
                }
            }
            if (ended) {
                // Blanking wins when both zero modes are given. With neither, or with nothing yet
                // to repeat, the old character stays and only the colour can change.
                if (mode & kZeroBlank) {
                    cell.ch = 0x20;
                } else if ((mode & kZeroRepeat) && previous >= 0) {
                    cell.ch = static_cast<std::uint8_t>(previous);
                }
            }
            if (mode & kUseColour) {
                attr = given;
            } else if (mode & kForeground) {
                attr = static_cast<std::uint8_t>((cell.attr & 0x70) | given);
            } else {
                attr = cell.attr;
            }
        }
        // These changes come before translation, so a blink bit added here selects the blinking
        // half of the table.
        if (mode & kReverse) attr = Reverse(attr);
        if (mode & kIntensity) attr |= 0x08;
        if (mode & kBlink) attr |= 0x80;
        cell.attr = caller_colour ? Translate(attr) : attr;
        screen.Set(row - 1, col - 1, cell);
    }
}

void WriteCells(std::string_view source, int row, int column, int count, std::uint8_t colour,
                unsigned mode) {
    WriteCells(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()), row,
               column, count, colour, mode);
}

// The result has one character for each requested cell, even off the display, so an index into it
// matches its column offset.
std::string ReadChars(int row, int column, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int col = column + i;
        const bool inside = row >= 1 && row <= kRows && col >= 1 && col <= kColumns;
        text.push_back(inside ? static_cast<char>(CellAt(row, col).ch) : ' ');
    }
    return text;
}

std::uint8_t ReadColour(int row, int column) {
    if (row < 1 || row > kRows || column < 1 || column > kColumns) return 0;
    return CellAt(row, column).attr;
}

// The low byte comes first: bytes 9 and 4 give 0x0409, which is row 4 and column 9, counted from
// 0.
std::uint16_t SavedArea::CursorPosition() const {
    return static_cast<std::uint16_t>(bytes[5] | (bytes[6] << 8));
}

std::uint16_t SavedArea::CursorShape() const {
    return static_cast<std::uint16_t>(bytes[7] | (bytes[8] << 8));
}

bool SavedArea::Valid() const {
    // The accessors read the header bytes unchecked, so the size has to be tested before they are
    // called.
    if (bytes.size() < kHeaderSize) return false;
    const int top = Top(), left = Left(), width = Width(), height = Height();
    // The size must match exactly: a full display needs 80 x 25 x 2 + 9 = 4009 bytes. An empty
    // area is the header alone and is accepted.
    if (bytes.size() != static_cast<std::size_t>(width) * height * 2 + kHeaderSize) return false;
    if (width == 0 || height == 0) return true;
    return top >= 1 && left >= 1 && top + height - 1 <= kRows && left + width - 1 <= kColumns;
}

SavedArea SaveRect(int top, int left, int height, int width) {
    const Rect r = Normalise(top, left, height, width);
    const auto& screen = video::Screen();
    SavedArea saved;
    const int w = r.Width(), h = r.Height();
    saved.bytes.reserve(static_cast<std::size_t>(w) * h * 2 + SavedArea::kHeaderSize);
    const std::uint16_t position =
        static_cast<std::uint16_t>((screen.CursorRow() << 8) | (screen.CursorCol() & 0xFF));
    const std::uint16_t shape = screen.CursorShape();
    saved.bytes = {AdapterFlags(),
                   static_cast<std::uint8_t>(h ? r.top : 0),
                   static_cast<std::uint8_t>(w ? r.left : 0),
                   static_cast<std::uint8_t>(w),
                   static_cast<std::uint8_t>(h),
                   static_cast<std::uint8_t>(position),
                   static_cast<std::uint8_t>(position >> 8),
                   static_cast<std::uint8_t>(shape),
                   static_cast<std::uint8_t>(shape >> 8)};
    // The test on h also covers a rectangle that has rows but no columns, since Height is 0 then
    // too.
    for (int row = r.top; h && row <= r.bottom; ++row) {
        for (int col = r.left; col <= r.right; ++col) {
            const video::Cell& cell = CellAt(row, col);
            saved.bytes.push_back(cell.ch);
            saved.bytes.push_back(cell.attr);
        }
    }
    return saved;
}

void RestoreRect(const SavedArea& saved) {
    if (!saved.Valid()) throw RuntimeError(kErrInsufficientMemory);
    // The flag value for the monochrome adapter contains the black-and-white bit, so areas saved
    // in either mode keep their colours.
    const bool map = (saved.AdapterFlags() & kAdapterBlackWhite) == 0 && BlackWhiteMode();
    auto& screen = video::Screen();
    std::size_t at = SavedArea::kHeaderSize;
    for (int y = 0; y < saved.Height(); ++y) {
        for (int x = 0; x < saved.Width(); ++x) {
            video::Cell cell{saved.bytes[at], saved.bytes[at + 1]};
            at += 2;
            if (map) cell.attr = BlackWhiteRule(cell.attr);
            // The cell is set directly because a saved colour was read from the screen and needs
            // no second translation.
            screen.Set(saved.Top() - 1 + y, saved.Left() - 1 + x, cell);
        }
    }
    const std::uint16_t position = saved.CursorPosition();
    screen.SetCursorPosition(position >> 8, position & 0xFF);
    screen.SetCursorShape(saved.CursorShape());
}

// Only the character counts, not the colour. A 0 character is not a blank, and an empty rectangle
// answers true.
bool IsBlankRect(int top, int left, int height, int width) {
    const Rect r = Normalise(top, left, height, width);
    for (int row = r.top; row <= r.bottom; ++row) {
        for (int col = r.left; col <= r.right; ++col) {
            if (CellAt(row, col).ch != 0x20) return false;
        }
    }
    return true;
}

// The empty source makes WriteCells read 0 bytes throughout; with neither zero mode set, the
// characters stay and only the colours change.
void PaintRect(int top, int left, int height, int width, std::uint8_t colour) {
    const Rect r = Normalise(top, left, height, width);
    for (int row = r.top; row <= r.bottom && !r.Empty(); ++row) {
        WriteCells(std::string_view{}, row, r.left, r.Width(), colour, kUseColour);
    }
}

// The parameters run in the reverse order of those of PaintRect, which is easy to miss because the
// four sizes and positions are all plain ints.
void ClearRect(std::uint8_t colour, int width, int height, int left, int top) {
    const Rect r = Normalise(top, left, height, width);
    if (r.Empty()) return;
    // Function 06h with a line count of 0 blanks the whole window.
    video::Screen().ScrollUp(r.top - 1, r.left - 1, r.bottom - 1, r.right - 1, 0, colour);
}

void SetCursor(int row, int column) {
    video::Screen().SetCursorPosition(row - 1, column - 1);
}

std::uint16_t CursorShapeOf(CursorKind kind) {
    const bool mono = MonoAdapter();
    switch (kind) {
        case CursorKind::kOverwrite:
            return mono ? 0x0B0D : 0x0607;
        case CursorKind::kInsert:
            return mono ? 0x050D : 0x0407;
        case CursorKind::kNumeric:
            return mono ? 0x020B : 0x0107;
        case CursorKind::kHidden:
            break;
    }
    return kCursorHidden;
}

void SetCursorShape(CursorKind kind) {
    video::Screen().SetCursorShape(CursorShapeOf(kind));
}

void SetBorder(int index) {
    if (index == 255 || BlackWhiteMode()) return;
    video::Screen().SetBorder(index & 0x0F);
}

// A tick is 55 ms and the result is rounded down: 16 hundredths are 160 / 55 = 2 ticks, and 5
// hundredths give none.
int BeepTicks(int hundredths) {
    return hundredths <= 0 ? 0 : hundredths * 10 / 55;
}

void SoundBeep(int frequency, int hundredths) {
    if (!State().beep_on) return;
    // The frequency only decides whether the backend beeps; it is not passed on. The wait below
    // follows in either case.
    if (frequency >= 100) platform::CurrentBackend().Beep();
    const int ticks = BeepTicks(hundredths);
    if (ticks > 0 && BeepWaiter()) BeepWaiter()(ticks);
}

void SetBeepWaiter(std::function<void(int ticks)> waiter) {
    BeepWaiter() = std::move(waiter);
}

}  // namespace vdr::screen
