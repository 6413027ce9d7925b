// The three drawing passes of an opened image and the field list they build.
//
// Pass 1 registers fields and menu choices and draws the `Paint` rectangles; the
// colours of pass 2 are computed item by item within the same walk, so that an
// inherited colour is the one painted under the item's first position by the
// `Paint`s before it and never by a later one; pass 3 then writes texts and paints
// field areas in those colours.
//
// Invariants: the `ColourMap` is changed only by the screen set-up and by `Paint`
// items whose colour is not inherited; each menu's neighbours are computed once,
// when its last selector is registered (or at the end of the image, for a menu
// whose count runs past the last item).
#include "screen/image_draw.h"

#include <memory>
#include <string>
#include <vector>

#include "core/conversion.h"
#include "core/picture.h"
#include "screen/image_fields.h"
#include "screen/image_text_pool.h"

namespace vdr::screen {

// Turns the item bytes of an opened image into display cells and a list of fields and menu
// choices. DrawImage runs an ImageDrawer, which prepares the colour map, walks the items to
// register fields, fix colours and draw rectangles, then walks them again to write texts and field
// areas. The walks are linked through the image itself: the first stores each item's computed
// colours in its bytes and the second reads them back, so their order matters. The map carries
// painted colours from one item to the next, and the repeat functions turn one item into its
// several places.
std::uint8_t ColourMap::At(int row, int column) const {
    if (row < 1 || row > kRows || column < 1 || column > kColumns) return 0;
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
}

// Cells are stored row by row, so with 80 columns row 2, column 1 is index 80. The range test
// comes first because the index is meaningless off the display.
void ColourMap::Set(int row, int column, std::uint8_t colour) {
    if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
    cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)] = colour;
}

std::optional<RepeatShape> RepeatOf(const SymbolTable& table, const std::uint8_t* item) {
    if (item[item::kKind] == kItemRepeat) return std::nullopt;
    const std::uint16_t symbol = Word(item, item::kRepeatSymbol);
    // HasEntry has to pass before KindAt and Entry are used. A symbol of another kind is treated
    // as no repeat, so the item is drawn once.
    if (symbol == kNoSymbol || !table.HasEntry(symbol) || table.KindAt(symbol) != kItemRepeat) {
        return std::nullopt;
    }
    const std::uint8_t* r = table.Entry(symbol);
    RepeatShape shape;
    shape.down = r[item::kDownCount] ? r[item::kDownCount] : 1;
    shape.across = r[item::kAcrossCount] ? r[item::kAcrossCount] : 1;
    // Unlike the counts, a step of 0 is kept: the occurrences then share a row or a column.
    shape.row_step = r[item::kRowStep];
    shape.column_step = r[item::kColumnStep];
    shape.index = Word(r, item::kIndexVariable);
    shape.first_field = Word(r, item::kFirstField);
    shape.last_field = Word(r, item::kLastField);
    return shape;
}

CellPlace OccurrencePlace(int top, int left, const std::uint8_t* item,
                          const std::optional<RepeatShape>& repeat, int k) {
    // Window corner and item position are both 1-based, hence the -1: an item at row 1 of a window
    // with top 5 stands on display row 5.
    CellPlace p{top + item[item::kRow] - 1, left + item[item::kColumn] - 1};
    if (!repeat) return p;
    // This also catches the 0 that RepeatIndex gives for a repeat without an index variable.
    if (k < 1 || k > repeat->Count()) k = 1;
    const int j = k - 1;
    // Occurrences run down a column first, then move to the next. With down 3, row step 2 and
    // column step 10, occurrence 5 has j = 4, so it stands 1 step down (2 rows) and 1 step across
    // (10 columns).
    p.row += repeat->row_step * (j % repeat->down);
    p.column += repeat->column_step * (j / repeat->down);
    return p;
}

int RepeatIndex(OperandContext& context, const RepeatShape& repeat) {
    if (repeat.index == kNoSymbol) return 0;
    Operand op = ResolveOperand(context, repeat.index, true);
    return ReadLong(context, op);
}

namespace {

// The top bit of a symbol selects the space and the low 15 bits are the offset in its table:
// 0x8010 is entry 0x10 of the global space. The result may be null, so callers test it.
SymbolSpace* SpaceOf(OperandContext& context, std::uint16_t symbol) {
    return (symbol & 0x8000) ? context.global : context.local;
}

// The display length of the picture `symbol`; 0 when it names no picture.
int PictureLength(OperandContext& context, std::uint16_t symbol) {
    if (symbol == kNoSymbol) return 0;
    SymbolSpace* space = SpaceOf(context, symbol);
    const std::uint16_t offset = symbol & 0x7FFF;
    if (!space || !space->table.HasEntry(offset) || space->table.KindAt(offset) != kKindPicture) {
        return 0;
    }
    const auto& bytes = space->table.Bytes();
    // The view reaches from the picture's offset to the end of the table, and its length is used
    // only if Valid accepts the bytes.
    PictureView view(std::span(bytes.data() + offset, bytes.size() - offset));
    return view.Valid() ? view.Length() : 0;
}

bool IsStringPictureSymbol(OperandContext& context, std::uint16_t symbol) {
    SymbolSpace* space = SpaceOf(context, symbol);
    const std::uint16_t offset = symbol & 0x7FFF;
    return space && space->table.HasEntry(offset) && space->table.KindAt(offset) == kKindPicture &&
           IsStringPicture(space->table.Entry(offset));
}

// The stored text of an item with text (kinds 10 and 11), expanded.
std::string ItemText(const std::uint8_t* p, const void* text_pool) {
    if (!(p[item::kDisplay] & kDisplayHasText) || text_pool == nullptr) return {};
    const auto* pool = static_cast<const TextPool*>(text_pool);
    const bool selector = p[item::kKind] == kItemSelector;
    // This is the number of stored bytes. With run coding the expanded text can have another size,
    // so callers measure the returned string instead.
    const std::size_t length = p[selector ? item::kSelectorLength : item::kStringLength];
    const std::uint32_t offset =
        ReadPoolOffset(p + (selector ? item::kSelectorText : item::kStringText));
    return ExpandText(pool->At(offset, length), (p[item::kDisplay] & kDisplayRuns) != 0);
}

// Reverse comes last and so works on a colour that already has the blink and intensity bits: 0x07
// with both becomes 0x8F before it is reversed.
std::uint8_t Modified(std::uint8_t c, std::uint8_t display) {
    if (display & kDisplayBlink) c |= 0x80;
    if (display & kDisplayIntensity) c |= 0x08;
    if (display & kDisplayReverse) c = Reverse(c);
    return c;
}

std::uint8_t SelectColourOf(const std::uint8_t* p, std::uint8_t effective) {
    // The intensity bit of the foreground is cleared after reversing. This colour is used when the
    // item asks for it, and as the fallback when the stored select colour equals the effective
    // one.
    const std::uint8_t reversed = static_cast<std::uint8_t>(Reverse(effective) & ~0x08);
    if (p[item::kDisplay] & kDisplaySelectReverse) return reversed;
    const std::uint8_t select = EffectiveColour(p[item::kSelectColour], true);
    // A highlight in the field's own colour could not be seen.
    return select == effective ? reversed : select;
}

// The display length an `Entry` or `Menu` paints: its picture's, and for an
// `Entry` with a string picture no more than its use variable holds.
int FieldAreaLength(OperandContext& context, const std::uint8_t* p) {
    const std::uint16_t picture = Word(p, item::kPicture);
    int length = PictureLength(context, picture);
    const std::uint16_t use = Word(p, item::kUseVariable);
    // Only a string picture is cut to its variable: a picture of 30 over a variable of 20 paints
    // 20 cells. A length of 0 skips the lookup, as there is nothing to shorten.
    if (length > 0 && p[item::kKind] == kItemEntry && use != kNoSymbol &&
        IsStringPictureSymbol(context, picture)) {
        const Operand variable = ResolveOperand(context, use, false);
        if (variable.length < length) length = variable.length;
    }
    return length;
}

// The cells of the display as they were before the screen was drawn: from the
// work copy when there is one, else from the display as it stands.
struct Underneath {
    const SavedArea* copy = nullptr;
    std::uint8_t Char(int row, int column) const {
        if (copy && copy->Valid()) {
            return copy->bytes[Index(row, column)];
        }
        return static_cast<std::uint8_t>(ReadChars(row, column, 1)[0]);
    }
    std::uint8_t Colour(int row, int column) const {
        if (copy && copy->Valid()) return copy->bytes[Index(row, column) + 1];
        return ReadColour(row, column);
    }
    // Two bytes per cell, character then colour, row by row after the header. In a copy with top
    // 3, left 5 and width 20, cell (4, 7) is cell 22, so its character is 44 bytes past the header
    // and its colour 45. Needs a valid copy.
    std::size_t Index(int row, int column) const {
        const int width = copy->Width();
        return SavedArea::kHeaderSize +
               2 * static_cast<std::size_t>((row - copy->Top()) * width + column - copy->Left());
    }
    // Without a valid copy each position counts as inside, because Char and Colour then read the
    // display itself.
    bool Inside(int row, int column) const {
        return !copy || !copy->Valid() ||
               (row >= copy->Top() && row < copy->Top() + copy->Height() &&
                column >= copy->Left() && column < copy->Left() + copy->Width());
    }
};

// Builds each visible row as character and colour pairs and writes it in one call. Clipping is
// done here, since the map and the cells underneath are consulted for each position.
void DrawPaint(const std::uint8_t* p, CellPlace at, const Underneath& under, ColourMap& map) {
    const int height = p[item::kPaintHeight];
    const int width = p[item::kPaintWidth];
    const bool keep = (p[item::kDisplay] & kDisplayKeepChars) != 0;
    const bool inherit = (p[item::kDisplay] & kDisplayInherit) != 0;
    const std::uint8_t colour = EffectiveColour(Modified(p[item::kColour], p[item::kDisplay]));
    for (int r = at.row; r < at.row + height; ++r) {
        if (r < 1 || r > kRows) continue;
        std::vector<std::uint8_t> cells;
        int first = at.column;
        for (int c = at.column; c < at.column + width; ++c) {
            if (c < 1) {
                // Moves the start of the row along with the skipped cells, so the rest keep their
                // places: column -1 with width 5 skips two cells and writes three from column 1.
                ++first;
                continue;
            }
            if (c > kColumns) break;
            const bool known = under.Inside(r, c);
            // Positions outside the work copy have no saved character and become blanks.
            std::uint8_t ch = keep && known ? under.Char(r, c) : ' ';
            if (ch == 0) ch = ' ';  // a cell of character 0 would keep what is there now
            std::uint8_t cell_colour = colour;
            if (inherit) {
                // Without kept characters, or outside the work copy, the inherited colour is the
                // one on the display now rather than the saved one.
                cell_colour = keep && known ? under.Colour(r, c) : ReadColour(r, c);
            } else {
                map.Set(r, c, colour);
            }
            cells.push_back(ch);
            cells.push_back(cell_colour);
        }
        if (!cells.empty()) {
            WriteCells(cells, r, first, static_cast<int>(cells.size() / 2), 0, kCellSource);
        }
    }
}

class ImageDrawer {
  public:
    // context_ is the drawer's own copy, so redirecting its local space leaves the caller's
    // context unchanged. The owner takes precedence over the image's space, and with neither the
    // caller's local space stays.
    ImageDrawer(ScreenControlBlock& screen, OperandContext& context)
        : screen_(screen), context_(context) {
        if (screen.owner)
            context_.local = screen.owner;
        else if (screen.image_space)
            context_.local = screen.image_space;
        space_ = screen.image_space;  // a screen opened without an image draws no items
    }

    void Draw() {
        auto list = std::make_shared<FieldList>();
        if (space_) list->items = ImageItems(space_->table, screen_.image_offset);
        screen_.fields = list;
        // The map must be ready before Register, which reads inherited colours from it, and
        // Register must finish before Texts, which uses the colours it stored.
        SetUpColours();
        Register(*list);
        Texts(*list);
        screen_.first_item = 0;
        screen_.last_item = static_cast<int>(list->items.size());
        // Field positions count from 1 here, so 0 means that the screen has no field.
        screen_.current_field = list->fields.empty() ? 0 : 1;
        screen_.current_field_number = 1;
    }

  private:
    // Writable, because Colour stores its results in the image. The pointer is valid only as long
    // as the table's bytes are not reallocated.
    std::uint8_t* Item(std::uint16_t offset) { return space_->table.Bytes().data() + offset; }
    std::optional<RepeatShape> Repeat(const std::uint8_t* p) { return RepeatOf(space_->table, p); }
    int Count(const std::optional<RepeatShape>& r) const { return r ? r->Count() : 1; }
    CellPlace Place(const std::uint8_t* p, const std::optional<RepeatShape>& r, int k) const {
        return OccurrencePlace(screen_.top, screen_.left, p, r, k);
    }

    void SetUpColours() {
        map_.Fill(screen_.colour);
        const std::uint16_t flags = screen_.header.flags;
        // Without this flag only the map is set here and no cell is touched.
        if (!(flags & kScreenNoClear)) return;
        const Underneath under{screen_.work_copy ? &*screen_.work_copy : nullptr};
        if (flags & kScreenInheritColour) {
            for (int r = 1; r <= kRows; ++r)
                for (int c = 1; c <= kColumns; ++c) map_.Set(r, c, under.Colour(r, c));
        } else {
            // The map already holds this colour from Fill, so only the window's cells need
            // painting.
            PaintRect(screen_.top, screen_.left, screen_.Height(), screen_.Width(), screen_.colour);
        }
    }

    void Register(FieldList& list) {
        // An index and not a reference, because list.fields grows while the menu is open and may
        // move its records.
        int menu = -1;  // index of the menu still counting its selectors
        int remaining = 0;
        // Neighbours depend on the whole set of selectors, so they are computed on closing.
        // Calling this with no open menu does nothing, which lets the callers below use it freely.
        auto finish_menu = [&] {
            if (menu < 0) return;
            FieldRecord& m = list.fields[static_cast<std::size_t>(menu)];
            const std::uint8_t* mp = Item(m.item);
            ComputeNeighbours(m.selectors, (mp[item::kBehaviour] & kMenuWrap) != 0);
            menu = -1;
            remaining = 0;
        };
        const Underneath under{screen_.work_copy ? &*screen_.work_copy : nullptr};
        for (const std::uint16_t offset : list.items) {
            const std::uint8_t* p = Item(offset);
            const std::uint8_t kind = p[item::kKind];
            // Items of other kinds between the selectors pass without being counted, so a menu's
            // choices need not be adjacent in the image.
            if (menu >= 0 && IsSelectorKind(kind)) {
                list.fields[static_cast<std::size_t>(menu)].selectors.push_back(Choice(offset));
                if (--remaining == 0) finish_menu();
            }
            if (IsFieldKind(kind)) {
                // A new menu closes one that is still counting, so later selectors go to the new
                // menu. Other field kinds leave the open menu as it is.
                if (kind == kItemMenu) finish_menu();
                list.fields.push_back(Field(offset));
                if (kind == kItemMenu) {
                    remaining = Word(p, item::kMenuCount);
                    // A count of 0 must not open the menu: the countdown would step to -1 and
                    // never meet 0, and the menu would collect each later selector.
                    if (remaining > 0) menu = static_cast<int>(list.fields.size()) - 1;
                }
            }
            Colour(Item(offset));
            if (kind == kItemPaint) {
                const auto repeat = Repeat(p);
                for (int k = 1; k <= Count(repeat); ++k)
                    DrawPaint(p, Place(p, repeat, k), under, map_);
            }
        }
        finish_menu();
    }

    SelectorRecord Choice(std::uint16_t offset) {
        const std::uint8_t* p = Item(offset);
        SelectorRecord s;
        s.item = offset;
        const auto repeat = Repeat(p);
        // A choice in a repeat gets one place, that of the occurrence its index variable names at
        // the time of drawing; a value out of range gives occurrence 1.
        const CellPlace at = Place(p, repeat, repeat ? RepeatIndex(context_, *repeat) : 1);
        s.row = at.row;
        s.column = at.column;
        // A repeat can itself be a choice. ItemWidth would give 0 for it, so it is taken as one
        // cell wide.
        s.width = p[item::kKind] == kItemRepeat
                      ? 1
                      : ItemWidth(context_, *space_, offset, screen_.text_pool);
        return s;
    }

    FieldRecord Field(std::uint16_t offset) {
        const std::uint8_t* p = Item(offset);
        FieldRecord f;
        f.item = offset;
        f.kind = p[item::kKind];
        f.occurrences = Count(Repeat(p));
        FieldOperand field = ResolveField(context_, *space_, offset);
        f.length = field.display.length;
        std::string value(f.length, ' ');
        // A field that resolves to no variable keeps the blanks set above.
        if (field.variable) {
            std::string text = TextOf(context_, *field.variable);
            // A value that is not a string is edited through the screen picture; a string
            // variable's text is used as it is.
            if (field.display.type == ValueType::kScreenPicture &&
                field.variable->type != ValueType::kStringVar) {
                text = FormatPicture(text, PictureView(field.display.picture));
            }
            // Cut or padded to exactly the field's length, so that the occurrences in value_copy
            // are blocks of equal size.
            value = text.substr(0, f.length);
            value.resize(f.length, ' ');
        }
        // Each occurrence starts with the same value: length 10 with 3 occurrences gives 30 bytes,
        // and occurrence k begins at (k - 1) * 10.
        for (int k = 0; k < f.occurrences; ++k)
            f.value_copy.insert(f.value_copy.end(), value.begin(), value.end());
        return f;
    }

    // The effective and select colours of one item, filled into its bytes 4 and 10.
    // An inherited colour is taken from the map as the items before this one have
    // painted it: a later `Paint` does not reach back.
    void Colour(std::uint8_t* p) {
        if (p[item::kKind] == kItemRepeat) return;
        std::uint8_t base = p[item::kColour];
        if (p[item::kDisplay] & kDisplayInherit) {
            // The item has one colour byte for all its occurrences, so the colour under the first
            // decides for the rest. If that place is off the display, the map gives 0.
            const CellPlace first = Place(p, Repeat(p), 1);
            base = map_.At(first.row, first.column);
        }
        // Inherited colours get the blink, intensity and reverse bits too. The result goes to a
        // separate byte, so drawing again starts from the stored colour and does not apply the
        // modifiers twice.
        const std::uint8_t effective = EffectiveColour(Modified(base, p[item::kDisplay]));
        p[item::kEffectiveColour] = effective;
        if (HasSelectColour(p[item::kKind])) {
            p[item::kEffectiveSelect] = SelectColourOf(p, effective);
        }
    }

    void Texts(const FieldList& list) {
        for (const std::uint16_t offset : list.items) {
            const std::uint8_t* p = Item(offset);
            const std::uint8_t kind = p[item::kKind];
            const std::uint8_t colour = p[item::kEffectiveColour];
            const auto repeat = Repeat(p);
            std::string text;
            int length = 0;  // cells painted with their characters kept
            int height = 1;
            switch (kind) {
                case kItemSelector:
                case kItemString:
                    if (p[item::kDisplay] & kDisplayHasText) {
                        text = ItemText(p, screen_.text_pool);
                    } else {
                        length =
                            p[kind == kItemSelector ? item::kSelectorLength : item::kStringLength];
                    }
                    break;
                // Only the area is coloured for these kinds; their values are not written in this
                // pass.
                case kItemDisplay:
                case kItemPictureSelector:
                    length = ItemWidth(context_, *space_, offset, screen_.text_pool);
                    break;
                case kItemEntry:
                case kItemMenu:
                    length = FieldAreaLength(context_, p);
                    break;
                case kItemText:
                    height = p[item::kHeight];
                    length = p[item::kWidth];
                    break;
                // The continue moves on to the next item. Paint was already drawn in Register, and
                // the remaining kinds have nothing to show in this pass.
                default:
                    continue;
            }
            for (int k = 1; k <= Count(repeat); ++k) {
                const CellPlace at = Place(p, repeat, k);
                if (!text.empty()) {
                    // The text holds one byte per cell with the colour passed separately, unlike
                    // the pairs DrawPaint writes with kCellSource.
                    WriteCells(text, at.row, at.column, static_cast<int>(text.size()), colour,
                               kUseColour | kTransparent);
                } else if (length > 0 && height > 0) {
                    // Reached with length 0 when a picture is missing or a text item's text is
                    // empty; nothing is painted then.
                    PaintRect(at.row, at.column, height, length, colour);
                }
            }
        }
    }

    ScreenControlBlock& screen_;
    OperandContext context_;
    SymbolSpace* space_ = nullptr;
    ColourMap map_;
};

}  // namespace

// The item is looked up in space, but its picture through context, since the picture's symbol may
// be global. Entries and menus give 0 here; FieldAreaLength measures those.
int ItemWidth(OperandContext& context, SymbolSpace& space, std::uint16_t offset,
              const void* text_pool) {
    if (!space.table.HasEntry(offset)) return 0;
    const std::uint8_t* p = space.table.Entry(offset);
    switch (p[item::kKind]) {
        case kItemSelector:
            if (p[item::kDisplay] & kDisplayHasText) {
                return static_cast<int>(ItemText(p, text_pool).size());
            }
            return p[item::kSelectorLength];
        case kItemString:
            if (p[item::kDisplay] & kDisplayHasText) {
                return static_cast<int>(ItemText(p, text_pool).size());
            }
            return p[item::kStringLength];
        case kItemDisplay:
            return PictureLength(context, Word(p, item::kDisplayPicture));
        case kItemPictureSelector:
            return PictureLength(context, Word(p, item::kPicture));
        default:
            return 0;
    }
}

// The drawer lives only for this call. What remains is the field list in the screen block and the
// colour bytes written into the image.
void DrawImage(ScreenControlBlock& screen, OperandContext& context) {
    ImageDrawer(screen, context).Draw();
}

}  // namespace vdr::screen
