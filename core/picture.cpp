// Pictures: formatting a value text into a picture's display text and reading it
// back (see picture.h).
#include "core/picture.h"

#include <algorithm>

namespace vdr {

namespace pl = picture_layout;

PictureView::PictureView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    if (bytes_.size() < pl::kHeaderSize || bytes_[pl::kKindByte] != pl::kKind ||
        (bytes_[pl::kClassFlags] & pl::kClassMask) > 5) {
        valid_ = false;
        return;
    }
    valid_ = bytes_.size() >= EntrySize();
}

std::size_t PictureView::EntrySize() const {
    if (bytes_.size() < pl::kHeaderSize) return 0;
    if ((bytes_[pl::kClassFlags] & pl::kClassMask) == 5) return pl::kHeaderSize;
    return pl::kHeaderSize + 2 * static_cast<std::size_t>(bytes_[pl::kLength]);
}

PictureClass PictureView::Class() const {
    return static_cast<PictureClass>(bytes_[pl::kClassFlags] & pl::kClassMask);
}
bool PictureView::BlankWhenZero() const {
    return (bytes_[pl::kClassFlags] & pl::kBlankWhenZero) != 0;
}
bool PictureView::CalculatorMode() const {
    return (bytes_[pl::kClassFlags] & pl::kCalculatorMode) != 0;
}

std::string_view PictureView::Prefix() const {
    std::size_t n = bytes_[pl::kNumericFlags] & pl::kPrefixLengthMask;
    if ((bytes_[pl::kNumericFlags] & pl::kFlagPrefix) == 0) n = 0;
    return {reinterpret_cast<const char*>(bytes_.data() + pl::kPrefix), n};
}

PicturePosition PictureView::Position(int i) const {
    std::size_t at = pl::kHeaderSize + 2 * static_cast<std::size_t>(i);
    if (i < 0 || at + 1 >= bytes_.size()) return {};
    return {bytes_[at], bytes_[at + 1]};
}

CompiledPicture::CompiledPicture(std::span<const std::uint8_t> bytes) {
    PictureView view(bytes);
    std::size_t size = std::min(view.EntrySize(), bytes.size());
    bytes_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

std::string FormatPicture(std::string_view value_text, PictureView picture) {
    std::size_t n = picture.Bytes().empty() ? 0 : static_cast<std::size_t>(picture.Length());
    std::string out(value_text.substr(0, n));
    out.resize(n, ' ');
    return out;
}

std::string DeformatPicture(std::string_view display_text, const PictureView* picture) {
    (void)picture;
    return std::string(display_text);
}

std::string DeformatPicture(std::string_view display_text, PictureView picture) {
    return DeformatPicture(display_text, &picture);
}

}  // namespace vdr
