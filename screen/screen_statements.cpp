// The display statements over the cell writer and the field position memory.
//
// Invariants: every rectangle is clamped to the display before it is written and
// recorded; the override, when on, reaches the screen through the same colour
// pipeline as every screen colour.
#include "screen/screen_statements.h"

#include <algorithm>
#include <string>

#include "platform/video.h"
#include "screen/display.h"
#include "screen/field_position.h"

namespace vdr::screen {

namespace {

struct Area {
    int row, column, height, width;
};

// Omitted row or column mean 1, an omitted or 0 height or width reaches the edge,
// and a rectangle is cut at row 25 and column 80.
Area AreaOf(Arg row, Arg column, Arg height, Arg width) {
    Area a;
    a.row = ClampRow(row.value_or(1));
    a.column = ClampColumn(column.value_or(1));
    const int h = height.value_or(0);
    const int w = width.value_or(0);
    a.height = h <= 0 ? kRows - a.row + 1 : std::min(h, kRows - a.row + 1);
    a.width = w <= 0 ? kColumns - a.column + 1 : std::min(w, kColumns - a.column + 1);
    return a;
}

}  // namespace

int ClampRow(int row) {
    return std::clamp(row, 1, kRows);
}

int ClampColumn(int column) {
    return std::clamp(column, 1, kColumns);
}

void BlankArea(Arg row, Arg column, Arg height, Arg width) {
    const Area a = AreaOf(row, column, height, width);
    const auto& over = Video().colour_override;
    const unsigned mode = kZeroBlank | (over ? kUseColour : 0u);
    const std::uint8_t colour = over ? EffectiveColour(*over) : 0;
    for (int r = a.row; r < a.row + a.height; ++r) {
        WriteCells(std::string_view{}, r, a.column, a.width, colour, mode);
    }
    SetFieldPosition(a.row, a.column, a.height, a.width);
}

void ShowValue(Arg row, Arg column, std::string_view text) {
    const FieldPosition& memory = CurrentFieldPosition();
    const int r = ClampRow(row.value_or(memory.row));
    const int c = ClampColumn(column.value_or(memory.column));
    const auto& over = Video().colour_override;
    // A 0 byte would end the text for the cell writer; inside a value it shows as
    // a blank and the rest of the value is still written.
    std::string shown(text);
    std::replace(shown.begin(), shown.end(), '\0', ' ');
    const unsigned mode = over ? kUseColour : 0u;
    const std::uint8_t colour = over ? EffectiveColour(*over) : 0;
    if (!shown.empty()) WriteCells(shown, r, c, static_cast<int>(shown.size()), colour, mode);
    SetFieldPosition(r, c, 1, static_cast<int>(text.size()));
}

void ScrollArea(Arg row, Arg column, Arg height, Arg width, Arg count) {
    const Area a = AreaOf(row, column, height, width);
    int lines = count.value_or(0);
    if (lines == 0 || lines < -kRows || lines > kRows) lines = 1;
    const auto& over = Video().colour_override;
    const std::uint8_t colour = over ? Translate(EffectiveColour(*over)) : Video().current_colour;
    auto& screen = video::Screen();
    const int top = a.row - 1, left = a.column - 1;
    const int bottom = top + a.height - 1, right = left + a.width - 1;
    if (lines > a.height || -lines > a.height) {
        // More lines than the area holds: every line is new.
        screen.ScrollUp(top, left, bottom, right, 0, colour);
    } else if (lines > 0) {
        screen.ScrollUp(top, left, bottom, right, lines, colour);
    } else {
        screen.ScrollDown(top, left, bottom, right, -lines, colour);
    }
    SetFieldPosition(a.row, a.column, a.height, a.width);
}

void PlaceCursor(Arg row, Arg column) {
    if (!row || !column) {
        SetCursorShape(CursorKind::kHidden);
        return;
    }
    SetCursor(ClampRow(*row), ClampColumn(*column));
    SetCursorShape(CursorKind::kOverwrite);
}

int OverrideAttribute(int foreground, int background) {
    return (foreground & 15) + ((foreground & 16) ? 128 : 0) + 16 * (background & 7);
}

void SetColour(Arg foreground, Arg background, Arg border) {
    VideoState& v = Video();
    if (!foreground && !background && !border) {
        v.colour_override.reset();
        v.border_override.reset();
        return;
    }
    if (border) {
        v.border_override = static_cast<std::uint8_t>(*border & 0x0F);
        SetBorder(*v.border_override);
        if (!foreground && !background) return;
    }
    v.colour_override = static_cast<std::uint8_t>(
        OverrideAttribute(foreground.value_or(7), background.value_or(0)));
}

void Beep(Arg frequency, Arg duration) {
    const int f = frequency.value_or(150);
    const int d = duration.value_or(16);
    if (f < 0) {
        Video().beep_on = d != 0;
        return;
    }
    SoundBeep(f, d);
}

}  // namespace vdr::screen
