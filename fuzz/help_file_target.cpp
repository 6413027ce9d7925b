// Fuzz target: a help file as the help viewer reads it. The bytes are parsed
// (header, index, every topic record it names, in both formats) and then shown
// by the viewer on the headless display, links followed and gone back through,
// until Esc leaves; the run coding of both formats must give back what it coded.
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/help_file.h"
#include "screen/help_topic.h"
#include "screen/help_viewer.h"

namespace vdr::fuzz {
namespace {

namespace hf = screen::help;

constexpr std::size_t kMaxTopicsShown = 8;

std::vector<kbd::Keystroke> KeysOf(std::initializer_list<const char*> names) {
    std::vector<kbd::Keystroke> keys;
    for (const char* n : names) keys.push_back(platform::KeystrokeForName(n)->key);
    return keys;
}

}  // namespace

int FuzzHelpFile(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    // The coding of both formats round-trips whatever it is given.
    {
        const std::span<const std::uint8_t> even = bytes.first(size - size % 2);
        if (hf::DecodeRunsA(hf::EncodeRunsA(even), even.size()) !=
            std::vector<std::uint8_t>(even.begin(), even.end()))
            Fail("format A's run coding does not give back what it coded");
        if (hf::DecodeRunsB(hf::EncodeRunsB(bytes), size) !=
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()))
            Fail("format B's run coding does not give back what it coded");
    }

    const auto header = hf::ParseFileHeader(bytes);
    if (header && header->index_offset < size) {
        const auto index = hf::ParseIndex(bytes.subspan(header->index_offset));
        for (std::size_t i = 0; i < index.size() && i < kMaxTopicsShown; ++i) {
            const std::span<const std::uint8_t> record = index[i].offset < size
                                                             ? bytes.subspan(index[i].offset)
                                                             : std::span<const std::uint8_t>{};
            for (const hf::Format f : {hf::Format::kA, hf::Format::kB}) {
                const hf::Topic t = hf::ParseTopic(f, record);
                const std::size_t cells = static_cast<std::size_t>(t.Width()) * t.Height();
                if (t.chars.size() != cells || t.colours.size() != cells || t.flags.size() != cells)
                    Fail("a decoded topic does not hold W x H cells");
            }
        }
    }

    // The viewer on the file: each topic the index names (and one it does not),
    // with keys that move, follow, go back and leave; Esc whenever it waits on.
    auto backend = std::make_unique<platform::HeadlessBackend>();
    platform::HeadlessBackend* headless = backend.get();
    platform::SetBackend(std::move(backend));
    video::Screen().SetMode(size % 3 == 0 ? video::kModeBlackWhite : video::kModeColour);
    screen::SetBeepWaiter({});
    const std::string path = ScratchPath("FUZZ.HLP");
    WriteWholeFile(path, data, size);
    screen::ResetHelpViewer();
    screen::SetHelpFile(path, std::nullopt);
    const auto esc = KeysOf({"Esc"});
    headless->SetOnStarved([&] { headless->Feed(esc); });
    std::vector<std::string> names = {"NOSUCH"};
    if (header && header->index_offset < size) {
        for (const auto& e : hf::ParseIndex(bytes.subspan(header->index_offset))) {
            if (names.size() > kMaxTopicsShown) break;
            names.push_back(e.name);
        }
    }
    for (const std::string& name : names) {
        headless->Feed(KeysOf({"Tab", "Down", "Right", "a", "Enter", "Enter", "PgUp", "F1", "End",
                               "PgDn", "F5", "Esc"}));
        screen::ShowHelp(static_cast<int>(size % 27), static_cast<int>(size % 83), 7, name);
    }
    kbd::Keys().Clear();
    headless->SetOnStarved(nullptr);
    screen::ResetHelpSettings();
    screen::ResetHelpViewer();
    screen::SetBeepWaiter(nullptr);
    video::Screen().SetMode(video::kModeColour);
    return 0;
}

}  // namespace vdr::fuzz
