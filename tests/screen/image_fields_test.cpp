// Menu neighbours: the main menu's two columns of hot letters and texts with and
// without wrap-around, wrapping along a row, the choice between equally near
// selectors below, the distance pass for selectors that share no columns, and
// menus too small or too spread out to have every neighbour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/image_fields.h"

namespace vdr::screen::testing {
namespace {

constexpr int kNone = SelectorRecord::kNone;

SelectorRecord At(int row, int column, int width) {
    SelectorRecord s;
    s.row = row;
    s.column = column;
    s.width = width;
    return s;
}

// The main menu: a hot letter at column 30 and its text at column 34 on rows 8-13,
// 15 and 17; letter i is selector 2i, its text 2i + 1.
std::vector<SelectorRecord> MainMenu() {
    const int rows[] = {8, 9, 10, 11, 12, 13, 15, 17};
    const char* texts[] = {"Show Database By Product",
                           "Show Database By Classification",
                           "Show Database By Vendor",
                           "Show Database By Contact",
                           "Show Database By City",
                           "Show Database By State",
                           "Reports Menu",
                           "Quit, Exit To DOS"};
    std::vector<SelectorRecord> menu;
    for (int i = 0; i < 8; ++i) {
        menu.push_back(At(rows[i], 30, 1));
        menu.push_back(At(rows[i], 34, static_cast<int>(std::string(texts[i]).size())));
    }
    return menu;
}

struct Links {
    int up, down, left, right;
};
Links LinksOf(const SelectorRecord& s) {
    return {s.up, s.down, s.left, s.right};
}
void ExpectLinks(const SelectorRecord& s, Links want, const char* what) {
    const Links got = LinksOf(s);
    EXPECT_EQ(got.up, want.up) << what << " up";
    EXPECT_EQ(got.down, want.down) << what << " down";
    EXPECT_EQ(got.left, want.left) << what << " left";
    EXPECT_EQ(got.right, want.right) << what << " right";
}

TEST(MenuNeighboursTest, MainMenuWithWrapAround) {
    auto menu = MainMenu();
    ComputeNeighbours(menu, true);
    // Left and Right move between a letter and its text, each way round the row.
    ExpectLinks(menu[0], {14, 2, 1, 1}, "letter A");     // up wraps to the bottom letter
    ExpectLinks(menu[14], {12, 0, 15, 15}, "letter Q");  // down wraps to the top letter
    ExpectLinks(menu[1], {15, 3, 0, 0}, "text A");
    ExpectLinks(menu[12], {10, 14, 13, 13}, "letter R");  // rows 14 and 16 are empty
    ExpectLinks(menu[13], {11, 15, 12, 12}, "text R");
}

TEST(MenuNeighboursTest, WithoutWrapTheEndsHaveNoVerticalNeighbour) {
    auto menu = MainMenu();
    ComputeNeighbours(menu, false);
    ExpectLinks(menu[0], {kNone, 2, 1, 1}, "letter A");
    ExpectLinks(menu[15], {13, kNone, 14, 14}, "text Q");
}

TEST(MenuNeighboursTest, RowWrapsFromEitherEnd) {
    std::vector<SelectorRecord> row{At(5, 10, 4), At(5, 20, 4), At(5, 30, 4)};
    ComputeNeighbours(row, false);
    ExpectLinks(row[0], {kNone, kNone, 2, 1}, "leftmost");
    ExpectLinks(row[1], {kNone, kNone, 0, 2}, "middle");
    ExpectLinks(row[2], {kNone, kNone, 1, 0}, "rightmost");
}

TEST(MenuNeighboursTest, NearestBelowWinsAndTiesGoToTheRight) {
    // S at columns 10-14; two selectors two rows down, each overlapping S and each
    // two columns off; a third, further down, straight below.
    std::vector<SelectorRecord> menu{At(5, 10, 5), At(7, 8, 5), At(7, 12, 5), At(9, 10, 5)};
    ComputeNeighbours(menu, false);
    EXPECT_EQ(menu[0].down, 2);
    // Up from the far one: both at the same distance, the tie goes to the left.
    EXPECT_EQ(menu[3].up, 1);
}

TEST(MenuNeighboursTest, SelectorsSharingNoColumnsAreJoinedByDistance) {
    std::vector<SelectorRecord> menu{At(5, 10, 3), At(8, 40, 3)};
    ComputeNeighbours(menu, false);
    ExpectLinks(menu[0], {kNone, 1, 1, 1}, "upper");
    ExpectLinks(menu[1], {0, kNone, 0, 0}, "lower");
}

TEST(MenuNeighboursTest, FarCornersStillHaveLeftAndRight) {
    // Too far apart for the distance pass (76^2 + 79^2 >= 9999): left and right fall
    // back to the nearest selector, up and down stay unset.
    std::vector<SelectorRecord> menu{At(1, 1, 1), At(25, 80, 1)};
    ComputeNeighbours(menu, false);
    ExpectLinks(menu[0], {kNone, kNone, 1, 1}, "top left");
    ExpectLinks(menu[1], {kNone, kNone, 0, 0}, "bottom right");
}

TEST(MenuNeighboursTest, ALoneSelectorHasNoNeighbours) {
    std::vector<SelectorRecord> menu{At(3, 3, 5)};
    ComputeNeighbours(menu, true);
    ExpectLinks(menu[0], {kNone, kNone, kNone, kNone}, "alone");
    std::vector<SelectorRecord> none;
    ComputeNeighbours(none, true);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace vdr::screen::testing
