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

// A menu laid out as the program's menus are: a hot letter at column 30 and its
// text at column 34 on rows 8, 9 and 12 (rows 10-11 empty); letter i is selector
// 2i, its text 2i + 1.
std::vector<SelectorRecord> LetterMenu() {
    const int rows[] = {8, 9, 12};
    const int widths[] = {6, 16, 8};
    std::vector<SelectorRecord> menu;
    for (int i = 0; i < 3; ++i) {
        menu.push_back(At(rows[i], 30, 1));
        menu.push_back(At(rows[i], 34, widths[i]));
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

TEST(MenuNeighboursTest, LettersAndTextsWithWrapAround) {
    auto menu = LetterMenu();
    ComputeNeighbours(menu, true);
    // Left and Right move between a letter and its text, each way round the row.
    ExpectLinks(menu[0], {4, 2, 1, 1}, "first letter");  // up wraps to the bottom letter
    ExpectLinks(menu[4], {2, 0, 5, 5}, "last letter");   // down wraps; rows 10-11 are empty
    ExpectLinks(menu[1], {5, 3, 0, 0}, "first text");
    ExpectLinks(menu[5], {3, 1, 4, 4}, "last text");
}

TEST(MenuNeighboursTest, WithoutWrapTheEndsHaveNoVerticalNeighbour) {
    auto menu = LetterMenu();
    ComputeNeighbours(menu, false);
    ExpectLinks(menu[0], {kNone, 2, 1, 1}, "first letter");
    ExpectLinks(menu[5], {3, kNone, 4, 4}, "last text");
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
