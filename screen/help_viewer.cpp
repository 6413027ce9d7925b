// The help viewer: finding the file, its index, drawing a topic's window, the
// links with their colours and neighbours, the key loop, the history and the
// three messages.
//
// Readings kept here:
// - PATH is split at ":" as Linux writes it and at ";" as DOS did; a "/" is added
//   to a directory that lacks one.
// - A window larger than the display is cut to 25 x 80, and a fixed window is
//   moved up or left as far as it must to lie on the display, so a damaged file
//   cannot put cells off the screen.
// - A link to "RETURN" leaves help, whether or not the file has such a topic;
//   following a link to a topic the index lacks shows "No help for this topic
//   can be found" and leaves help, as a first topic that is not there does.
// - A link of width 0 is never painted; a link whose text is all blank and that
//   names no hot letter has none.
#include "screen/help_viewer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "core/language_block.h"
#include "platform/dos.h"
#include "platform/program_path.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/field_position.h"
#include "screen/help_file.h"
#include "screen/help_topic.h"
#include "screen/image_fields.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"
#include "screen/message_box.h"
#include "screen/screen_state.h"

namespace vdr::screen {
namespace {

constexpr std::uint16_t kHelpCursorShape = 0x0F00;
constexpr int kMessageTop = 9, kMessageLeft = 20, kMessageHeight = 3, kMessageWidth = 40;
// Padded to 8 characters because it is compared whole with names in index form.
const std::string kReturnTopic = "RETURN  ";

using LoadedIndex = HelpIndex;

// The index is kept in the engine's state, so it outlasts a request, while the file itself is
// opened and closed by each one.
LoadedIndex& Index() {
    return ScreenEngine().help_index;
}

std::size_t& HistoryBytes() {
    return ScreenEngine().help_history_bytes;
}

bool IsRegularFile(const std::string& path) {
    dos::FindResult found;
    return dos::FindFirst(path, &found) == dos::kOk && found.exists && !found.directory;
}

bool HasDirectory(const std::string& name) {
    return name.find_first_of("/\\:") != std::string::npos;
}

// The help file of one request: opened at its start, closed at its end.
class OpenFile {
  public:
    // A failed open leaves -1, which `IsOpen` and the destructor test; the caller has to ask,
    // since nothing is thrown.
    explicit OpenFile(const std::string& path) {
        if (dos::Open(path, dos::kRead | dos::kDenyNone, &handle_) != dos::kOk) handle_ = -1;
    }
    ~OpenFile() {
        if (handle_ >= 0) dos::Close(handle_);
    }
    // A copy would close the same handle a second time.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool IsOpen() const { return handle_ >= 0; }

    // Up to `count` bytes from `offset`; what cannot be read reads as 0 bytes.
    std::vector<std::uint8_t> Read(std::uint32_t offset, std::size_t count) const {
        // Filled with zeros first, so the result has `count` bytes whatever happens below, and a
        // record cut short decodes as the help file format expects.
        std::vector<std::uint8_t> bytes(count, 0);
        std::uint32_t at = 0;
        if (dos::Seek(handle_, offset, dos::Whence::kStart, &at) != dos::kOk) return bytes;
        std::size_t done = 0;
        while (done < count) {
            std::size_t got = 0;
            // One read may bring fewer bytes than asked, so the loop goes on from `done`. Zero
            // bytes means the end of the file; without that test the loop would not end.
            if (dos::Read(handle_, bytes.data() + done, count - done, &got) != dos::kOk || got == 0)
                break;
            done += got;
        }
        return bytes;
    }
    // Moves the file position to the end, which does not disturb `Read`, as that seeks before it
    // reads.
    std::uint32_t Size() const {
        std::uint32_t end = 0;
        if (dos::Seek(handle_, 0, dos::Whence::kEnd, &end) != dos::kOk) return 0;
        return end;
    }

  private:
    dos::Handle handle_ = -1;
};

// Shows one line of the language block in a box and holds the program until a leaving key is
// pressed. Other keys are swallowed, the help keys with a beep, so help cannot be started again
// from its own message.
void Message(std::size_t text_offset, std::size_t text_size) {
    const std::string_view text = Language().Text(text_offset, text_size);
    MessageBox box(kMessageTop, kMessageLeft, kMessageHeight, kMessageWidth, HelpMessageColour());
    box.WriteCentred(kMessageTop + 1, text);
    video::Screen().SetCursorShape(kCursorHidden);
    SoundBeep();
    for (;;) {
        const KeyCode k = ReadRawKey();
        if (k == kKeyEsc || k == kKeyEnter || k == kKeyCtrlEsc || k == CtrlKey('Q') ||
            k == kKeyCtrlEnter || k == kKeyPgDn)
            break;
        if (k == kKeyF1 || k == kKeyShiftF1) SoundBeep();
    }
    box.Close();
}

// Compares two index names as the runtime orders text: byte by byte, or through
// the collating table an options file brought.
int CompareNames(const std::string& a, const std::string& b) {
    const LanguageBlock& lang = Language();
    // Both names must have the full 8 characters, as the bytes are taken without a length check.
    // Names from the index, from `IndexName` and from the start of `ShowHelp` are all of that
    // length.
    for (std::size_t i = 0; i < help::kNameSize; ++i) {
        auto x = static_cast<std::uint8_t>(a[i]), y = static_cast<std::uint8_t>(b[i]);
        if (lang.FromOptionsFile()) {
            x = lang.Weight(x);
            y = lang.Weight(y);
        }
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Binary search, which relies on the entries standing in ascending order as `CompareNames` sees
// it. The pointer leads into the loaded index, so a link number stored through it is still there
// in later requests; it is good until the index is replaced.
help::IndexEntry* FindTopic(const std::string& name) {
    auto& entries = Index().entries;
    std::size_t low = 0, high = entries.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        const int c = CompareNames(entries[mid].name, name);
        if (c == 0) return &entries[mid];
        // The range is half open, `high` being outside it. With 5 entries the first try is 2; a
        // name after it leaves 3 to 4, and the next try is 4.
        if (c < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return nullptr;
}

// Loads the index when none is loaded, and opens the file for this request. The
// message for a failure has been shown when it returns nullptr.
std::unique_ptr<OpenFile> OpenHelpFile() {
    LoadedIndex& index = Index();
    // A name set since the index was loaded makes it stale; the code below then loads from the new
    // file.
    if (index.loaded && index.generation != HelpIndexGeneration()) index = LoadedIndex{};
    if (index.loaded) {
        // Only the index is kept between requests, so the file is opened again. The stored name is
        // by now the path it was found at, which is tried before any search.
        const auto path = FindHelpFile(HelpFileName());
        auto file = path ? std::make_unique<OpenFile>(*path) : nullptr;
        // The index stays loaded here, so a later request needs only the file to be back.
        if (!file || !file->IsOpen()) {
            Message(LanguageBlock::kNoHelpFile, 26);
            return nullptr;
        }
        return file;
    }
    const auto path = FindHelpFile(HelpFileName());
    auto file = path ? std::make_unique<OpenFile>(*path) : nullptr;
    // A file that is not found, one that does not open and one with an unusable header all end in
    // the same message.
    const auto header = file && file->IsOpen()
                            ? help::ParseFileHeader(file->Read(0, help::kFileHeaderSize))
                            : std::nullopt;
    if (!header) {
        Message(LanguageBlock::kNoHelp, 21);
        return nullptr;
    }
    const std::uint32_t size = file->Size();
    // An offset past the end is cut to the size, which gives an empty index in which no topic is
    // found. Uncut, the unsigned `size - from` would wrap to a huge length.
    const std::uint32_t from = std::min(header->index_offset, size);
    try {
        index.entries = help::ParseIndex(file->Read(from, size - from));
    } catch (const std::bad_alloc&) {
        // `loaded` is still false, so the next request tries the whole load again.
        index.entries.clear();
        Message(LanguageBlock::kNoHelp, 21);
        return nullptr;
    }
    index.format = header->format;
    index.loaded = true;
    // Stamps the index with the name count it was read under, the number compared at the top of
    // this function.
    index.generation = HelpIndexGeneration();
    SetFoundHelpFile(*path);
    return file;
}

// One link on the display.
struct ShownLink {
    // Row and column are those of the display, not of the window as in `help::Link`.
    int row = 0, column = 0, width = 0;
    std::uint8_t normal = 0, highlight = 0;
    std::uint8_t hot = 0;  // upper case; 0: none
    std::string target;
};

std::uint8_t Modified(std::uint8_t colour, std::uint8_t bits) {
    // Reversing comes first, so the two bits set afterwards are not moved by it. Cell flags can be
    // passed as well as link rules, since reverse, intensity and blink have the same values in
    // format B. Colour 0x17 with bits 0x0C becomes 0x1F, then 0x9F.
    if (bits & help::kRuleReverse) colour = Reverse(colour);
    if (bits & help::kRuleIntensity) colour |= 0x08;
    if (bits & help::kRuleBlink) colour |= 0x80;
    return colour;
}

std::uint8_t MappedForMode(std::uint8_t colour, bool reverse) {
    if (!BlackWhiteMode()) return colour;
    // A reversed cell is turned round for the mapping and back again, then mapped like any other.
    // In colour mode the function has already returned, and the reverse flag has no effect.
    if (reverse) colour = Reverse(MapBlackWhite(Reverse(colour)));
    return MapBlackWhite(colour);
}

// What the user did in a topic.
struct Outcome {
    // `target` is filled only for kFollow. kBack and kFirst are returned only when there is a
    // history, which `History::Pop` depends on.
    enum Kind { kLeave, kFollow, kBack, kFirst } kind = kLeave;
    std::string target;
};

// One topic on the display, for a single `Run`: the link lists are filled while drawing and not
// cleared. It keeps a reference to the topic's index entry to remember the link followed, so the
// index must stay in place while the window lives.
class TopicWindow {
  public:
    TopicWindow(help::Format format, help::Topic topic, help::IndexEntry& entry)
        : format_(format), topic_(std::move(topic)), entry_(entry) {}

    Outcome Run(int row, int column, int width, bool have_history) {
        // Saved before drawing and put back at the end, so the next topic is drawn over the user's
        // screen and not over this window.
        const SavedArea display = SaveRect(1, 1, 0, 0);
        Draw(row, column, width);
        const Outcome outcome = Keys(have_history);
        RestoreRect(display);
        return outcome;
    }

  private:
    // Chooses the top left corner from the field's row r, column c and width w. `width_` and
    // `height_` must be cut to the display first, or the upper limits given to `clamp` could fall
    // below 1.
    void Place(int r, int c, int w) {
        const help::TopicHeader& h = topic_.header;
        if (h.Fixed()) {
            top_ = std::clamp(h.Top(), 1, kRows - height_ + 1);
            left_ = std::clamp(static_cast<int>(h.left), 1, kColumns - width_ + 1);
            return;
        }
        // Right of the field if it fits, else left of it, else centred. For a window 30 wide, a
        // field at column 10 of width 5 gives columns 15 to 44; one at column 60 of width 10 would
        // need column 99, so the window takes 30 to 59.
        if (c + w + width_ - 1 < kColumns + 1) {
            left_ = c + w;
        } else if (c - width_ > 0) {
            left_ = c - width_;
        } else {
            left_ = 41 - width_ / 2;
        }
        // Below the field if it fits, else above it, else centred. For a window 8 high, a field in
        // row 10 gives rows 11 to 18; one in row 20 gives rows 12 to 19.
        if (r + height_ < kRows + 1) {
            top_ = r + 1;
        } else if (r - height_ > 0) {
            top_ = r - height_;
        } else {
            top_ = 13 - height_ / 2;
        }
    }

    // The cell (character, colour) of window cell i over what the display shows
    // at (row, column).
    std::pair<std::uint8_t, std::uint8_t> Cell(std::size_t i, int row, int column) const {
        std::uint8_t ch = topic_.chars[i];
        std::uint8_t colour = topic_.colours[i];
        const std::uint8_t flags = topic_.flags[i];
        // Bit 0x40 means reverse only in format A. In format B the same bit keeps the stored
        // colour, so the answer is replaced there.
        bool reverse = (flags & help::kFlagReverseA) != 0;
        if (format_ == help::Format::kB) {
            reverse = (flags & help::kFlagReverseB) != 0;
            if (flags & help::kFlagTransparent) {
                // Only a blank lets the character beneath show through. This works because `Draw`
                // collects all cells before it writes one, so the display still holds what lies
                // under the window.
                if (ch == ' ') ch = ReadChars(row, column, 1)[0];
                // Without the keep bit the cell takes the colour beneath it, changed by its own
                // flags.
                if (!(flags & help::kFlagKeepColour))
                    colour = Modified(ReadColour(row, column), flags);
            }
        }
        return {ch, MappedForMode(colour, reverse)};
    }

    void Draw(int row, int column, int width) {
        width_ = std::min(static_cast<int>(topic_.header.width), kColumns);
        height_ = std::min(static_cast<int>(topic_.header.height), kRows);
        // A field position that was never set is 0, 0 and is treated as the top left corner.
        if (row < 1 || row > kRows) row = 1;
        if (column < 1 || column > kColumns) column = 1;
        Place(row, column, width);
        if (width_ > 0 && height_ > 0) {
            SavedArea area;
            // Row in the high byte and column in the low one, both from 0: top 5 and left 10 give
            // 0x0409.
            const std::uint16_t cursor =
                static_cast<std::uint16_t>(((top_ - 1) << 8) | (left_ - 1));
            // The window is built as a saved area, nine bytes of header and then a character and a
            // colour per cell, so that one `RestoreRect` writes it together with the cursor's
            // place and shape. The order of these bytes must stay as that function reads it.
            area.bytes = {AdapterFlags(),
                          static_cast<std::uint8_t>(top_),
                          static_cast<std::uint8_t>(left_),
                          static_cast<std::uint8_t>(width_),
                          static_cast<std::uint8_t>(height_),
                          static_cast<std::uint8_t>(cursor),
                          static_cast<std::uint8_t>(cursor >> 8),
                          static_cast<std::uint8_t>(kHelpCursorShape),
                          static_cast<std::uint8_t>(kHelpCursorShape >> 8)};
            for (int y = 0; y < height_; ++y) {
                for (int x = 0; x < width_; ++x) {
                    // Steps by the stored width, not the cut one: in a topic 100 wide, the second
                    // row starts at cell 100 although only 80 columns are shown.
                    const std::size_t i = static_cast<std::size_t>(y) * topic_.header.width + x;
                    const auto [ch, colour] = Cell(i, top_ + y, left_ + x);
                    area.bytes.push_back(ch);
                    area.bytes.push_back(colour);
                }
            }
            RestoreRect(area);
        }
        // Has to follow the drawing, as the links take their colours and letters from the display.
        ShowLinks();
    }

    void ShowLinks() {
        const LanguageBlock& lang = Language();
        for (const help::Link& l : topic_.links) {
            ShownLink s;
            // Both numbers count from 1, hence the - 1: link row 3 in a window with top 5 is
            // display row 7.
            s.row = top_ + l.row - 1;
            s.column = left_ + l.column - 1;
            s.width = l.width;
            s.target = l.target;
            // The colour of the link's first cell stands for the whole link; `Paint` puts it back
            // over the full width.
            s.normal = ReadColour(s.row, s.column);
            s.highlight =
                (l.rule & help::kRuleUseColour) ? l.highlight : Modified(s.normal, l.rule);
            s.highlight = MapBlackWhite(s.highlight);
            // Compared after the mapping, which may make two colours equal. A highlight the same
            // as the normal colour would leave the current link invisible, so it is reversed
            // instead.
            if (s.highlight == s.normal) s.highlight = Reverse(s.normal);
            std::uint8_t hot = l.hot;
            if (hot == ' ' || hot == 0) {
                hot = 0;
                for (char ch : ReadChars(s.row, s.column, s.width)) {
                    if (ch != ' ') {
                        hot = static_cast<std::uint8_t>(ch);
                        break;
                    }
                }
            }
            // Upper case, because `Keys` turns a typed letter into upper case before comparing.
            s.hot = hot ? lang.ToUpper(hot) : 0;
            // `links_` and `places_` grow together, so one index serves both.
            links_.push_back(s);
            SelectorRecord r;
            r.row = s.row;
            r.column = s.column;
            r.width = s.width;
            places_.push_back(r);
        }
        // Needs the complete list, since a link's neighbours may come after it.
        ComputeNeighbours(places_, true);
    }

    int Count() const { return static_cast<int>(links_.size()); }

    void Paint(int i, bool highlight) const {
        const ShownLink& l = links_[static_cast<std::size_t>(i)];
        if (l.width > 0) PaintRect(l.row, l.column, 1, l.width, highlight ? l.highlight : l.normal);
    }

    // The neighbour in a direction; without one, the far end the other way.
    template <typename Towards, typename Away>
    int Neighbour(int cur, Towards towards, Away away) const {
        const int next = towards(places_[static_cast<std::size_t>(cur)]);
        if (next != SelectorRecord::kNone) return next;
        // Wraps round by walking the opposite way to the end. With three links one above another,
        // Down on the lowest follows `up` twice and lands on the highest.
        int i = cur;
        // The limit on steps ends a walk whose neighbours form a ring that does not pass through
        // `cur`.
        for (int step = 0; step < Count(); ++step) {
            const int back = away(places_[static_cast<std::size_t>(i)]);
            if (back == SelectorRecord::kNone || back == cur) break;
            i = back;
        }
        return i;
    }

    // Runs until a key leaves the topic; moving between links only changes `cur`. In the switch,
    // `continue` goes on to the next key, while `break` leads to the tests for letters and other
    // keys below it.
    Outcome Keys(bool have_history) {
        const bool placed = !links_.empty();
        // A topic with a link count of 1 has no placed links, only a single target, so `placed` is
        // false for it.
        const int count = topic_.header.link_count;
        int cur = 0;
        if (placed) {
            // `last_link` counts from 1. Coming back to a topic therefore starts on the link
            // followed from it, and a number outside the links falls back to the first.
            cur = entry_.last_link >= 1 && entry_.last_link <= Count() ? entry_.last_link - 1 : 0;
        }
        for (;;) {
            if (placed) Paint(cur, true);
            KeyCode k = ReadRawKey();
            // The highlight is removed before the key is acted on, so at most one link is
            // highlighted whichever way `cur` moves.
            if (placed) Paint(cur, false);
            if (k == kKeyShiftF1) k = kKeyF1;
            const auto up = [](const SelectorRecord& s) { return s.up; };
            const auto down = [](const SelectorRecord& s) { return s.down; };
            const auto left = [](const SelectorRecord& s) { return s.left; };
            const auto right = [](const SelectorRecord& s) { return s.right; };
            switch (k) {
                case kKeyTab:
                    if (placed) cur = (cur + 1) % Count();
                    continue;
                case kKeyShiftTab:
                    // Adding the count before subtracting keeps the value from going below 0: with
                    // 4 links, 0 goes to 3.
                    if (placed) cur = (cur + Count() - 1) % Count();
                    continue;
                case kKeyHome:
                    cur = 0;
                    continue;
                case kKeyEnd:
                    if (placed) cur = Count() - 1;
                    continue;
                case kKeyUp:
                    if (placed) cur = Neighbour(cur, up, down);
                    continue;
                case kKeyDown:
                    if (placed) cur = Neighbour(cur, down, up);
                    continue;
                case kKeyLeft:
                    if (placed) cur = Neighbour(cur, left, right);
                    continue;
                case kKeyRight:
                    if (placed) cur = Neighbour(cur, right, left);
                    continue;
                case kKeyEnter:
                case kKeyCtrlEnter:
                case kKeyPgDn:
                    if (placed) {
                        // Written to the index entry, as this window is gone when the topic is
                        // shown again. A topic has at most 254 placed links, so the number fits
                        // the byte.
                        entry_.last_link = static_cast<std::uint8_t>(cur + 1);
                        return {Outcome::kFollow, links_[static_cast<std::size_t>(cur)].target};
                    }
                    // Enter follows the single target where there is one; in a topic without links
                    // it closes help.
                    if (count == 1) return {Outcome::kFollow, topic_.single_target};
                    return {Outcome::kLeave, {}};
                case kKeyPgUp:
                    // Ignored without a sound in the first topic, where F1 beeps.
                    if (have_history) return {Outcome::kBack, {}};
                    continue;
                case kKeyEsc:
                case kKeyCtrlEsc:
                    return {Outcome::kLeave, {}};
                case kKeyF1:
                    if (have_history) return {Outcome::kFirst, {}};
                    SoundBeep();
                    continue;
                default:
                    break;
            }
            if (k == CtrlKey('Q')) return {Outcome::kLeave, {}};
            if (k & 0x0800) {
                SoundBeep();
            } else if (k <= 0xFF) {
                const std::uint8_t want = Language().ToUpper(static_cast<std::uint8_t>(k));
                int found = -1;
                // The search starts after the current link and comes to it last, so pressing a
                // letter again goes round the links that share it. With 4 links and `cur` 1 the
                // order is 2, 3, 0, 1. A match only moves the highlight; Enter is still needed to
                // follow it.
                for (int step = 1; step <= Count() && found < 0; ++step) {
                    const int i = (cur + step) % Count();
                    if (links_[static_cast<std::size_t>(i)].hot == want) found = i;
                }
                if (found >= 0)
                    cur = found;
                else
                    SoundBeep();
            } else if (placed) {
                // Without placed links such a key is ignored silently.
                SoundBeep();
            }
        }
    }

    help::Format format_;
    help::Topic topic_;
    help::IndexEntry& entry_;
    int top_ = 1, left_ = 1, width_ = 0, height_ = 0;
    std::vector<ShownLink> links_;
    std::vector<SelectorRecord> places_;
};

// The names of the topics left by following links, oldest first, in the memory
// one request may use.
class History {
  public:
    bool Empty() const { return names_.empty(); }
    void Clear() { names_.clear(); }
    // Forgets the oldest names until 100 bytes are free, then adds one if at least 101 are. With
    // 120 bytes three names fit; the fourth finds 96 free and pushes out the oldest. A budget
    // below 101 stores nothing, so PgUp and F1 find no history.
    void Push(const std::string& name) {
        while (!names_.empty() && Free() < 100) names_.erase(names_.begin());
        if (Free() >= 101) names_.push_back(name);
    }
    // The list must not be empty; `ShowHelp` gets here only for kBack.
    std::string Pop() {
        std::string name = names_.back();
        names_.pop_back();
        return name;
    }

  private:
    std::size_t Free() const {
        // Counts 8 bytes a name, not the memory the strings really take. The test below keeps the
        // unsigned subtraction from wrapping when the budget is smaller than what is used.
        const std::size_t used = names_.size() * help::kNameSize;
        return used < HistoryBytes() ? HistoryBytes() - used : 0;
    }
    std::vector<std::string> names_;
};

}  // namespace

#ifndef VDR_DATA_FROM_BINDIR
#define VDR_DATA_FROM_BINDIR "../share/vdr1"
#endif
// The installed data folder, relative to the folder of the installed programs.
constexpr const char* kInstalledDataFolder = VDR_DATA_FROM_BINDIR;

// Tries the name as it stands, then each PATH directory, the folder of the executable and the
// installed data folder; the first regular file wins. A name with a directory part is tried only
// as it stands.
std::optional<std::string> FindHelpFile(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (IsRegularFile(name)) return name;
    if (HasDirectory(name)) return std::nullopt;
    if (const char* path = std::getenv("PATH")) {
        const std::string dirs(path);
        std::size_t start = 0;
        // `start` moves past each separator and so passes the size after the last piece, which
        // ends the loop. Empty pieces are skipped.
        while (start <= dirs.size()) {
            std::size_t end = dirs.find_first_of(":;", start);
            if (end == std::string::npos) end = dirs.size();
            std::string dir = dirs.substr(start, end - start);
            if (!dir.empty()) {
                if (dir.back() != '/' && dir.back() != '\\') dir += '/';
                if (IsRegularFile(dir + name)) return dir + name;
            }
            start = end + 1;
        }
    }
    const std::string beside = platform::ExecutableDirectory();
    // Joined without a separator, so this relies on the executable's directory ending in one.
    if (!beside.empty() && IsRegularFile(beside + name)) return beside + name;
    // Installed, the help file is in the data folder of the executable's prefix
    // (bin/../share/vdr1), found from where the executable is, so that a prefix
    // moved as a whole still works.
    const std::string installed = beside + kInstalledDataFolder + "/" + name;
    if (!beside.empty() && IsRegularFile(installed)) return installed;
    return std::nullopt;
}

// Shows the topic and those reached from it until the user leaves. The result is 0 on every path,
// a failure included.
int ShowHelp(int row, int column, int width, std::string_view topic) {
    std::string first(topic.substr(0, help::kNameSize));
    first.resize(help::kNameSize, ' ');
    first = Language().UpperText(first);
    // Tested before the file is opened, so this topic gives no message even when there is no help
    // file.
    if (first == kReturnTopic) return 0;

    const auto file = OpenHelpFile();
    if (!file) return 0;
    const help::Format format = Index().format;

    History history;
    std::string current = first;
    for (;;) {
        // Searched by name each time round; the history holds names, not entries. The index is not
        // reloaded while this loop runs, so the entry stays valid for the window.
        help::IndexEntry* entry = FindTopic(current);
        if (!entry) {
            Message(LanguageBlock::kNoHelpTopic, 36);
            return 0;
        }
        const auto header = file->Read(entry->offset, help::kTopicHeaderSize);
        // The record is read twice from the same offset: the header alone tells its length, and
        // `ParseTopic` then wants the whole record, header included.
        const auto record =
            file->Read(entry->offset, help::RecordLength(help::ParseTopicHeader(header)));
        TopicWindow window(format, help::ParseTopic(format, record), *entry);
        // Row, column and width are the caller's for each topic, so a window is placed by the
        // user's field and not by the window before it.
        const Outcome outcome = window.Run(row, column, width, !history.Empty());
        switch (outcome.kind) {
            case Outcome::kLeave:
                return 0;
            case Outcome::kFollow: {
                // Brought to index form so that it can be compared with the padded name below and
                // looked up in the index.
                const std::string target = help::IndexName(outcome.target);
                if (target == kReturnTopic) return 0;
                history.Push(current);
                current = target;
                break;
            }
            case Outcome::kBack:
                // The topic being left is not pushed, so there is no way forward again except by
                // its link.
                current = history.Pop();
                break;
            case Outcome::kFirst:
                // With the history empty, the first topic behaves as it did at the start: PgUp
                // does nothing and F1 beeps.
                history.Clear();
                current = first;
                break;
        }
    }
}

// False only when no topic is in force. A request that ended in a message still counts as handled.
bool HelpKeyPressed() {
    const std::string topic = CurrentHelpTopic();
    if (topic.empty()) return false;
    const FieldPosition& at = CurrentFieldPosition();
    ShowHelp(at.row, at.column, at.width, topic);
    return true;
}

void SetHelpHistoryBytes(std::size_t bytes) {
    // Takes effect at the next `Push`, which asks for the budget afresh.
    HistoryBytes() = bytes;
}

void ResetHelpViewer() {
    // An index that is not loaded makes the next request read the file again.
    Index() = LoadedIndex{};
    HistoryBytes() = kHelpHistoryBytes;
}

}  // namespace vdr::screen
