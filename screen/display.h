// The text display as the screen engine writes it: the video state, the colour
// pipeline (override, black-and-white rule, translation table), the cell writer
// `WriteCells` and the rectangle, cursor, border and beep operations built on it.
//
// Invariants: rows and columns are 1-based display positions; nothing is ever
// written outside the 25 x 80 cells (rows 0 and 26 up, columns 0 and 81 up are
// ignored or clipped); every colour the cell writer puts on the screen has passed
// the translation table; the black-and-white rule is applied only in video mode 2.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vdr::screen {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// Adapter flags: bit 0 a Hercules InColor card, bit 1 video mode 2 (black-and-white
// text on a colour card), bit 2 wait for retrace; 3 the plain monochrome adapter.
inline constexpr std::uint8_t kAdapterInColor = 0x01;
inline constexpr std::uint8_t kAdapterBlackWhite = 0x02;
inline constexpr std::uint8_t kAdapterRetrace = 0x04;
inline constexpr std::uint8_t kAdapterMono = 0x03;

// The translation table that changes no colour.
constexpr std::array<std::uint8_t, 32> IdentityTranslation() {
    std::array<std::uint8_t, 32> table{};
    for (int i = 0; i < 32; ++i) table[i] = static_cast<std::uint8_t>(i);
    return table;
}

struct VideoState {
    bool screen_on = true;      // cleared while the idle blanking has the display off
    bool retrace_wait = false;  // never needed on a terminal; kept for the options
    std::array<std::uint8_t, 32> translation = IdentityTranslation();
    std::optional<std::uint8_t> colour_override;  // replaces every screen and item colour
    std::optional<std::uint8_t> border_override;  // replaces the screens' borders
    std::uint8_t current_colour = 0x07;           // the current screen's colour
    bool beep_on = true;                          // the beep switch
};

VideoState& Video();
// Back to the state of a fresh start: identity table, no overrides, colour 0x07,
// beeps on, screen on.
void ResetVideoState();
// The video set-up of the start-up: reads VORVID (retrace waiting off) and the fast
// video option. Returns whether a multitasking host was found (never, here).
bool SetUpVideo(bool fast_video);

// The adapter flags as the current video mode gives them (3 in mode 7, bit 1 in
// mode 2, 0 otherwise).
std::uint8_t AdapterFlags();
bool BlackWhiteMode();
bool MonoAdapter();

// --- the colour pipeline ---------------------------------------------------------

// Foreground and background 3-bit fields swapped, intensity and blink kept.
constexpr std::uint8_t Reverse(std::uint8_t c) {
    return static_cast<std::uint8_t>(((c & 0x70) >> 4) | (c & 0x88) | ((c & 0x07) << 4));
}
// The black-and-white rule of video mode 2 (applied whatever the mode).
std::uint8_t BlackWhiteRule(std::uint8_t c);
// The rule only when the display is in video mode 2.
std::uint8_t MapBlackWhite(std::uint8_t c);
// Step 1 of the pipeline: with the override on, a normal colour becomes the
// override and a select colour its reverse.
std::uint8_t ApplyOverride(std::uint8_t c, bool select = false);
// Steps 1 and 2: what a screen or item colour becomes before it is written.
std::uint8_t EffectiveColour(std::uint8_t c, bool select = false);
// Step 3, done by the cell writer.
std::uint8_t Translate(std::uint8_t c);

// --- the cell writer ---------------------------------------------------------------

enum WriteMode : unsigned {
    kUseColour = 0x001,    // the given colour; otherwise each cell keeps its own
    kReverse = 0x002,      // reverse each colour written
    kIntensity = 0x004,    // add 0x08
    kBlink = 0x008,        // add 0x80
    kTransparent = 0x010,  // a source byte 0 skips its cell
    kCellSource = 0x080,   // the source is (character, colour) pairs
    kZeroBlank = 0x100,    // a source byte 0 writes a blank
    kZeroRepeat = 0x200,   // a source byte 0 repeats the previous character
    kForeground = 0x400,   // the colour is masked with 0x8F; without kUseColour the
                           // cells keep their background
};

inline constexpr int kMaxSourceCells = 100;

// Writes `count` cells from (row, column). A count of 0 means the length of the
// source text (up to its first 0 byte); a cell source with count 0 writes nothing.
// A text source read past its end reads as 0 bytes.
void WriteCells(std::span<const std::uint8_t> source, int row, int column, int count,
                std::uint8_t colour, unsigned mode);
void WriteCells(std::string_view source, int row, int column, int count, std::uint8_t colour,
                unsigned mode);

// The characters of `count` cells; cells off the display read as blanks.
std::string ReadChars(int row, int column, int count);
// The colour of one cell; 0 off the display.
std::uint8_t ReadColour(int row, int column);

// --- saved rectangles --------------------------------------------------------------

// A saved rectangle in its stored layout: adapter flags, top, left, width, height
// (a byte each), the cursor position (BIOS form, row in the high byte), the cursor
// shape, then width x height (character, colour) cells row by row.
struct SavedArea {
    static constexpr std::size_t kHeaderSize = 9;
    std::vector<std::uint8_t> bytes;

    std::uint8_t AdapterFlags() const { return bytes[0]; }
    int Top() const { return bytes[1]; }
    int Left() const { return bytes[2]; }
    int Width() const { return bytes[3]; }
    int Height() const { return bytes[4]; }
    std::uint16_t CursorPosition() const;
    std::uint16_t CursorShape() const;
    // Whether the bytes hold a complete area that lies on the display.
    bool Valid() const;
};

// A height of 0 means down to row 25, a width of 0 to column 80; the rectangle is
// clipped to the display.
SavedArea SaveRect(int top, int left, int height, int width);
// Puts the cells, the cursor position and its shape back; an area saved in colour
// and restored in video mode 2 has its colours mapped by the black-and-white rule.
// Runtime error 8 for an area whose bytes are not a whole area.
void RestoreRect(const SavedArea& saved);

// Rectangles take the same 0 = "to the edge" rule and are clipped to the display.
bool IsBlankRect(int top, int left, int height, int width);
void PaintRect(int top, int left, int height, int width, std::uint8_t colour);
// Blanks the rectangle in `colour` through the BIOS scroll service.
void ClearRect(std::uint8_t colour, int width, int height, int left, int top);

// --- cursor, border, beep -------------------------------------------------------------

void SetCursor(int row, int column);

enum class CursorKind { kOverwrite, kInsert, kNumeric, kHidden };
inline constexpr std::uint16_t kCursorHidden = 0x2F00;
// The BIOS shape of a cursor kind for the adapter in use (monochrome in mode 7).
std::uint16_t CursorShapeOf(CursorKind kind);
void SetCursorShape(CursorKind kind);

// Sets the border (overscan) to the low 4 bits; ignored in video mode 2 and for 255.
void SetBorder(int index);

// The speaker: a tone of `frequency` Hz for `hundredths` of a second, the wait
// counted in 55 ms clock ticks; a frequency below 100 only waits; nothing at all
// while the beep switch is off.
void SoundBeep(int frequency = 150, int hundredths = 16);
// The clock ticks a beep of `hundredths` waits.
int BeepTicks(int hundredths);
// Replaces how the beep's wait is spent (tests pass a function that only records;
// an empty function does not wait at all).
void SetBeepWaiter(std::function<void(int ticks)> waiter);

}  // namespace vdr::screen
