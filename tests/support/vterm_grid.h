// A terminal emulator in memory for tests: bytes a writer sends go into a
// libvterm screen, and each cell's glyph, colours and attributes, the cursor and
// the terminal modes are read back.
//
// Colours come back as the terminal holds them: a palette index (0-15 for the
// 16 colours) or a 24-bit RGB value, or "default" when no colour was set.
#pragma once

#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

namespace vdr::test {

struct VtColour {
    enum Kind { kDefault, kIndexed, kRgb } kind = kDefault;
    std::uint32_t value = 0;  // palette index, or 0xRRGGBB
    bool operator==(const VtColour&) const = default;
};

struct VtCell {
    char32_t ch = U' ';  // an erased cell reads as a blank
    VtColour fg, bg;
    bool blink = false;
    bool underline = false;
    bool bold = false;
};

class VtermGrid {
  public:
    explicit VtermGrid(int rows = 25, int cols = 80);
    ~VtermGrid();
    VtermGrid(const VtermGrid&) = delete;
    VtermGrid& operator=(const VtermGrid&) = delete;

    void Write(const std::string& bytes);
    void Resize(int rows, int cols);

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    VtCell At(int row, int col) const;
    // A row's glyphs as UTF-8, erased cells as blanks.
    std::string RowText(int row) const;

    int CursorRow() const;
    int CursorCol() const;
    bool CursorVisible() const { return cursor_visible_; }
    int CursorShape() const { return cursor_shape_; }  // 1 block, 2 underline, 3 bar
    bool CursorBlink() const { return cursor_blink_; }
    bool AltScreen() const { return alt_screen_; }
    int Bells() const { return bells_; }

    // libvterm's callbacks (`user` is the grid).
    static int OnTermProp(int prop, const void* value, void* user);
    static int OnBell(void* user);

  private:
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_, cols_;
    bool cursor_visible_ = true;
    int cursor_shape_ = 1;
    bool cursor_blink_ = true;
    bool alt_screen_ = false;
    int bells_ = 0;
};

}  // namespace vdr::test
