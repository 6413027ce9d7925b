// The libvterm wrapper behind VtermGrid.
//
// Invariant: the grid answers only from libvterm's own state, so a test compares
// what a writer sent with what a real terminal would show.
#include "support/vterm_grid.h"

#include <vterm.h>

#include "platform/cp437.h"

namespace vdr::test {
namespace {

// Feeds bytes to libvterm and translates its cells, cursor and modes into the plain types of the
// tests. Write hands the bytes to the emulator; At, RowText and the cursor methods then ask it
// afresh, so no cell is cached here. Modes and bells travel the other way: libvterm calls the
// functions in kCallbacks, which store them in the grid passed as `user`.
VtColour Convert(const VTermColor& c, bool fg) {
    // Tested first, because libvterm marks a default colour with a flag beside its RGB or indexed
    // type, so the later tests would match it too.
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return {};
    if (VTERM_COLOR_IS_INDEXED(&c)) return {VtColour::kIndexed, c.indexed.idx};
    return {VtColour::kRgb, static_cast<std::uint32_t>(c.rgb.red) << 16 |
                                static_cast<std::uint32_t>(c.rgb.green) << 8 | c.rgb.blue};
}

// Bridges libvterm's typed callback to OnTermProp, whose plain int and void pointers spare the
// header from including vterm.h.
int TermPropThunk(VTermProp prop, VTermValue* val, void* user) {
    return VtermGrid::OnTermProp(static_cast<int>(prop), val, user);
}

// The slots go by position: the fourth takes property changes, the fifth the bell.
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, TermPropThunk, VtermGrid::OnBell, nullptr, nullptr, nullptr,
};

}  // namespace

VtermGrid::VtermGrid(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    // Set before the reset, so that the cursor properties the reset announces reach the grid.
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);
}

// Frees the screen as well, which belongs to the VTerm.
VtermGrid::~VtermGrid() {
    vterm_free(vt_);
}

void VtermGrid::Write(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

// RowText loops up to cols_, so the stored size must follow the emulator's.
void VtermGrid::Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
}

VtCell VtermGrid::At(int row, int col) const {
    VTermScreenCell c{};
    VtCell out;
    // A position outside the grid reads as a default blank cell.
    if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &c)) return out;
    out.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    out.fg = Convert(c.fg, true);
    out.bg = Convert(c.bg, false);
    out.blink = c.attrs.blink;
    out.underline = c.attrs.underline != 0;
    out.bold = c.attrs.bold;
    return out;
}

std::string VtermGrid::RowText(int row) const {
    std::string s;
    for (int col = 0; col < cols_; ++col) platform::AppendUtf8(At(row, col).ch, s);
    return s;
}

int VtermGrid::CursorRow() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.row;
}

int VtermGrid::CursorCol() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.col;
}

int VtermGrid::OnTermProp(int prop, const void* value, void* user) {
    auto* g = static_cast<VtermGrid*>(user);
    const auto* v = static_cast<const VTermValue*>(value);
    switch (static_cast<VTermProp>(prop)) {
        case VTERM_PROP_CURSORVISIBLE:
            g->cursor_visible_ = v->boolean;
            break;
        case VTERM_PROP_CURSORBLINK:
            g->cursor_blink_ = v->boolean;
            break;
        case VTERM_PROP_CURSORSHAPE:
            g->cursor_shape_ = v->number;
            break;
        case VTERM_PROP_ALTSCREEN:
            g->alt_screen_ = v->boolean;
            break;
        default:
            break;
    }
    return 1;
}

int VtermGrid::OnBell(void* user) {
    ++static_cast<VtermGrid*>(user)->bells_;
    return 1;
}

}  // namespace vdr::test
