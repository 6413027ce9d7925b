// The screen image builder: one stored item per call, the derived counts filled in
// when the bytes are taken.
//
// Invariants: the item bytes are written field by field at the offsets of
// image_layout.h; nothing but the header's count and the repeats' derived words is
// changed after an item has been appended (apart from SetWord).
#include "screen/image_builder.h"

#include <stdexcept>

namespace vdr::screen {

namespace {

// Serialises one screen into a flat byte image: a header followed by items packed end to end. The
// item methods fill a zeroed buffer, mostly through Prefix or FieldItem, and hand it to Append,
// which places it and yields its symbol. A Repeat has to be appended before the items that name
// it, because Prefix looks the symbol up in repeats_. Texts go to the shared pool just before
// their item is appended. Bytes works on a copy of bytes_, so it can be called more than once and
// further items may follow.
void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    WriteWord(b.data() + at, v);
}

}  // namespace

// The pool is kept by reference and must outlive the builder. Byte 4 and the word at 14 stay 0
// here; Bytes writes the item count into the latter.
ImageBuilder::ImageBuilder(TextPool& pool, const ScreenSpec& screen, std::uint16_t at)
    : pool_(pool), at_(at), bytes_(ScreenHeader::kSize, 0) {
    bytes_[0] = kScreenKind;
    Put(bytes_, 1, screen.flags);
    bytes_[3] = screen.colour;
    bytes_[5] = screen.height;
    bytes_[6] = screen.width;
    Put(bytes_, 7, screen.row_symbol);
    Put(bytes_, 9, screen.column_symbol);
    Put(bytes_, 11, screen.help_topic);
    bytes_[13] = screen.border;
}

std::uint16_t ImageBuilder::Append(std::vector<std::uint8_t> item) {
    // The sum is taken in size_t so that it cannot wrap at 16 bits, and the test precedes any
    // change, so a refused item leaves the image as it was. With at_ = 7 the header and items may
    // take 32761 bytes, which puts End() at exactly 0x8000.
    if (std::size_t{at_} + bytes_.size() + item.size() > 0x8000) {
        throw std::invalid_argument("screen image beyond the symbol space");
    }
    const auto symbol = End();
    bytes_.insert(bytes_.end(), item.begin(), item.end());
    ++items_;
    return symbol;
}

std::vector<std::uint8_t> ImageBuilder::Prefix(std::uint8_t kind, const ItemSpec& desc,
                                               std::size_t size) {
    if (desc.repeat != kNoSymbol && !repeats_.contains(desc.repeat)) {
        throw std::invalid_argument("repeat symbol names no repeat of this image");
    }
    std::vector<std::uint8_t> b(size, 0);
    b[item::kKind] = kind;
    // The caller's text bit is dropped because the drawing code reads a text length and pool
    // offset wherever it is set; Selector and String set it again once they store both.
    b[item::kDisplay] = static_cast<std::uint8_t>(desc.display & ~kDisplayHasText);
    b[item::kBehaviour] = desc.behaviour;
    b[item::kColour] = desc.colour;
    b[item::kRow] = desc.row;
    b[item::kColumn] = desc.column;
    Put(b, item::kRepeatSymbol, desc.repeat);
    return b;
}

// Extends Prefix with the bytes the field kinds share. Writes are not bounds-checked, so size must
// be the ItemSize of the same kind.
std::vector<std::uint8_t> ImageBuilder::FieldItem(std::uint8_t kind, const FieldSpec& desc,
                                                  std::size_t size) {
    auto b = Prefix(kind, desc.item, size);
    b[item::kSelectColour] = desc.select_colour;
    Put(b, item::kHelpTopic, desc.help_topic);
    Put(b, item::kPicture, desc.picture);
    Put(b, item::kBackTarget, desc.back_target);
    Put(b, item::kUseVariable, desc.use);
    return b;
}

std::uint32_t ImageBuilder::AddText(std::string_view text) {
    // An item stores its text length in one byte, hence the limit: 255 bytes pass, 256 are
    // refused. Run-coded text is counted as stored, not as expanded.
    if (text.size() > 255) throw std::invalid_argument("screen text longer than 255 bytes");
    return pool_.Add(text);
}

std::uint16_t ImageBuilder::Repeat(const RepeatSpec& desc) {
    std::vector<std::uint8_t> b(*ItemSize(kItemRepeat, false), 0);
    b[item::kKind] = kItemRepeat;
    b[item::kDisplay] = static_cast<std::uint8_t>(desc.display & ~kDisplayHasText);
    b[item::kColour] = desc.colour;
    b[item::kRow] = desc.row;
    b[item::kColumn] = desc.column;
    b[item::kDownCount] = desc.down;
    b[item::kAcrossCount] = desc.across;
    b[item::kRowStep] = desc.row_step;
    b[item::kColumnStep] = desc.column_step;
    Put(b, item::kIndexVariable, desc.index);
    // Must be read before Append grows bytes_. It equals symbol - at_ and tells Bytes where to
    // patch the derived words, which stay 0 until then.
    const std::size_t offset = bytes_.size();
    const auto symbol = Append(std::move(b));
    repeats_[symbol] = offset;
    return symbol;
}

std::uint16_t ImageBuilder::Selector(const SelectorSpec& desc) {
    const bool has_text = desc.text.has_value();
    // The item size depends on whether there is text. A present but empty text still makes a text
    // item, of length 0. Prefix also runs before AddText, so a wrong repeat symbol is refused
    // before the pool is touched.
    auto b = Prefix(kItemSelector, desc.item, *ItemSize(kItemSelector, has_text));
    b[item::kSelectColour] = desc.select_colour;
    Put(b, item::kHelpTopic, desc.help_topic);
    Put(b, item::kPicture, desc.picture);
    Put(b, item::kShownValue, desc.shown_value);
    Put(b, item::kHotKey, desc.hot_key);
    if (has_text) {
        b[item::kDisplay] |= kDisplayHasText;
        b[item::kSelectorLength] = static_cast<std::uint8_t>(desc.text->size());
        WritePoolOffset(b.data() + item::kSelectorText, AddText(*desc.text));
    } else {
        b[item::kSelectorLength] = desc.length;
    }
    return Append(std::move(b));
}

std::uint16_t ImageBuilder::String(const ItemSpec& desc, std::string_view text) {
    auto b = Prefix(kItemString, desc, *ItemSize(kItemString, true));
    b[item::kDisplay] |= kDisplayHasText;
    // The cast may cut the length (300 would become 44), but AddText throws for such a text on the
    // next statement and the buffer is discarded.
    b[item::kStringLength] = static_cast<std::uint8_t>(text.size());
    WritePoolOffset(b.data() + item::kStringText, AddText(text));
    return Append(std::move(b));
}

std::uint16_t ImageBuilder::StringVariable(const ItemSpec& desc, std::uint8_t length) {
    auto b = Prefix(kItemString, desc, *ItemSize(kItemString, false));
    b[item::kStringLength] = length;
    return Append(std::move(b));
}

std::uint16_t ImageBuilder::Display(const ItemSpec& desc, std::uint16_t picture) {
    auto b = Prefix(kItemDisplay, desc, *ItemSize(kItemDisplay, false));
    Put(b, item::kDisplayPicture, picture);
    return Append(std::move(b));
}

std::uint16_t ImageBuilder::Entry(const FieldSpec& desc) {
    return Append(FieldItem(kItemEntry, desc, *ItemSize(kItemEntry, false)));
}

std::uint16_t ImageBuilder::Menu(const FieldSpec& desc, std::uint16_t selectors) {
    auto b = FieldItem(kItemMenu, desc, *ItemSize(kItemMenu, false));
    // The count is stored as given. When drawn, the menu takes that many selector items from those
    // after it, so its selectors must be appended after this call.
    Put(b, item::kMenuCount, selectors);
    return Append(std::move(b));
}

std::uint16_t ImageBuilder::Pause(const FieldSpec& desc) {
    return Append(FieldItem(kItemPause, desc, *ItemSize(kItemPause, false)));
}

std::uint16_t ImageBuilder::Point(const FieldSpec& desc, std::uint8_t bar_height,
                                  std::uint8_t bar_width) {
    auto b = FieldItem(kItemPoint, desc, *ItemSize(kItemPoint, false));
    b[item::kHeight] = bar_height;
    b[item::kWidth] = bar_width;
    return Append(std::move(b));
}

std::uint16_t ImageBuilder::Paint(const ItemSpec& desc, std::uint8_t height, std::uint8_t width) {
    auto b = Prefix(kItemPaint, desc, *ItemSize(kItemPaint, false));
    b[item::kPaintHeight] = height;
    b[item::kPaintWidth] = width;
    return Append(std::move(b));
}

std::uint16_t ImageBuilder::Text(const FieldSpec& desc, std::uint8_t height, std::uint8_t width) {
    auto b = FieldItem(kItemText, desc, *ItemSize(kItemText, false));
    b[item::kHeight] = height;
    b[item::kWidth] = width;
    return Append(std::move(b));
}

// The text and length of desc are not used: the width of this kind comes from its picture when it
// is drawn.
std::uint16_t ImageBuilder::PictureSelector(const SelectorSpec& desc) {
    auto b = Prefix(kItemPictureSelector, desc.item, *ItemSize(kItemPictureSelector, false));
    b[item::kSelectColour] = desc.select_colour;
    Put(b, item::kHelpTopic, desc.help_topic);
    Put(b, item::kPicture, desc.picture);
    Put(b, item::kShownValue, desc.shown_value);
    Put(b, item::kHotKey, desc.hot_key);
    return Append(std::move(b));
}

void ImageBuilder::SetWord(std::uint16_t symbol, std::size_t at, std::uint16_t value) {
    // Symbols inside the header are refused, and the whole word must end within the image. The
    // caller has to pass a symbol returned by an item method and an offset inside that item.
    if (symbol < at_ + ScreenHeader::kSize || symbol >= End() ||
        symbol - at_ + at + 2 > bytes_.size()) {
        throw std::invalid_argument("no such item in this image");
    }
    Put(bytes_, symbol - at_ + at, value);
}

std::vector<std::uint8_t> ImageBuilder::Bytes() const {
    std::vector<std::uint8_t> out = bytes_;
    WriteWord(out.data() + 14, items_);
    struct Derived {
        std::uint16_t first = 0, last = 0, named_by = 0;
    };
    std::map<std::uint16_t, Derived> derived;
    std::uint16_t field = 0;
    for (std::size_t at = ScreenHeader::kSize; at < out.size();) {
        const std::uint8_t* p = out.data() + at;
        const std::size_t size = *ItemSizeAt(p, out.size() - at);
        // Counted before use, so fields are numbered from 1 and 0 can stand for no field.
        if (IsFieldKind(p[0])) ++field;
        if (p[0] != kItemRepeat) {
            const std::uint16_t repeat = Word(p, item::kRepeatSymbol);
            if (repeat != kNoSymbol) {
                Derived& d = derived[repeat];
                ++d.named_by;
                // If fields 2 and 4 and one String name a repeat, it gets first 2, last 4 and
                // named_by 3: items that are no fields count only in named_by.
                if (IsFieldKind(p[0])) {
                    if (d.first == 0) d.first = field;
                    d.last = field;
                }
            }
        }
        at += size;
    }
    for (const auto& [symbol, offset] : repeats_) {
        // A repeat that no item names gets zeros in all three words.
        const Derived d = derived.contains(symbol) ? derived.at(symbol) : Derived{};
        WriteWord(out.data() + offset + item::kFirstField, d.first);
        WriteWord(out.data() + offset + item::kLastField, d.last);
        WriteWord(out.data() + offset + item::kNamedBy, d.named_by);
    }
    return out;
}

}  // namespace vdr::screen
