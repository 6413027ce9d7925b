// The main menu's image as the program stores it, against the two items the
// stored image is known by: the selector of "A" with its text at pool offset
// 0xED, and the repeat of the side lines of rows 2-3. Read from the procedure's
// own table and pool as built, nothing padded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/main_menu.h"
#include "screen/image_layout.h"
#include "screen/image_text_pool.h"

namespace vdr::app {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MainMenuImage, TheSelectorOfAAndTheFirstRepeatAreStoredByteForByte) {
    Globals g = BuildGlobals();
    const MainMenuLocals menu(*g.FindProcedure("MAIN_MENU"));
    const SymbolTable& table = menu.space.table;
    Bytes selector, repeat;
    for (std::uint16_t item : screen::ImageItems(table, 7)) {
        const std::uint8_t* e = table.Entry(item);
        if (e[0] == 10 && selector.empty()) selector.assign(e, e + 23);
        if (e[0] == 9 && repeat.empty()) repeat.assign(e, e + 19);
    }
    EXPECT_EQ(selector,
              (Bytes{0x0A, 0x20, 0x00, 0x1F, 0x00, 0x08, 0x1E, 0xFF, 0xFF, 0x4E, 0x00, 0xFF,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0xED, 0x00}));
    EXPECT_EQ(repeat, (Bytes{0x09, 0x41, 0x00, 0x00, 0x00, 0x02, 0x01, 0x02, 0x01, 0x01, 0x01, 0xFF,
                             0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}));
    const auto a = menu.pool.At(0xED, 1);
    EXPECT_EQ(std::string(a.begin(), a.end()), "A");
}

}  // namespace
}  // namespace vdr::app
