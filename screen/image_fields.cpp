// Menu neighbours, found geometrically on the screen.
//
// For each selector S, every other selector T is weighed by direction: along the
// same row the nearest to each side wins (or, with none on that side, the farthest
// on the other side, so a row wraps); up and down take only selectors whose columns
// overlap S, the nearest above and below (with wrap-around, and nothing on one side,
// the farthest on the other). What is still unset after that is filled by plain
// distance, the row difference scaled by 80/25 to weigh rows like columns.
//
// Invariants: a distance of 9999 stands for "unset"; links index the same list.
#include "screen/image_fields.h"

#include <cstdlib>

namespace vdr::screen {

namespace {

constexpr int kUnset = 9999;

struct Pick {
    int index = SelectorRecord::kNone;
    int distance = kUnset;
    bool Unset() const { return index == SelectorRecord::kNone; }
};

bool SameSign(int a, int b) {
    return (a < 0) == (b < 0);
}

// Along a row: the nearest on the positive side, else the most negative.
void WeighAlongRow(Pick& pick, int t, int d) {
    if (pick.Unset() || (SameSign(d, pick.distance) && d < pick.distance) ||
        (!SameSign(d, pick.distance) && pick.distance < 0)) {
        pick = {t, d};
    }
}

}  // namespace

void ComputeNeighbours(std::vector<SelectorRecord>& selectors, bool wrap) {
    const int n = static_cast<int>(selectors.size());
    for (int s = 0; s < n; ++s) {
        SelectorRecord& S = selectors[static_cast<std::size_t>(s)];
        const int R = S.row, C = S.column, E = S.column + S.width - 1;
        Pick up, down, left, right;
        for (int t = 0; t < n; ++t) {
            if (t == s) continue;
            const SelectorRecord& T = selectors[static_cast<std::size_t>(t)];
            const int r = T.row, c = T.column, e = T.column + T.width - 1;
            if (r == R) {
                WeighAlongRow(right, t, c - C);
                WeighAlongRow(left, t, C - c);
            }
            const bool overlap = (C >= c && C <= e) || (E >= c && E <= e) || (c >= C && e <= E);
            if (!overlap) continue;
            const int d = R - r;  // positive: T is above
            const int spread = std::abs(c - C);
            auto closer_sideways = [&](const Pick& p, bool to_right) {
                const SelectorRecord& P = selectors[static_cast<std::size_t>(p.index)];
                const int current = std::abs(P.column - C);
                if (spread != current) return spread < current;
                return to_right ? c > C : c < C;
            };
            if (d < 0 || wrap) {
                bool take = down.Unset();
                if (!take && !SameSign(d, down.distance)) {
                    take = down.distance >= 0;  // a selector below beats one above
                } else if (!take) {
                    take = d > down.distance || (d == down.distance && closer_sideways(down, true));
                }
                if (take) down = {t, d};
            }
            if (d > 0 || wrap) {
                bool take = up.Unset();
                if (!take && !SameSign(d, up.distance)) {
                    take = up.distance < 0;  // a selector above beats one below
                } else if (!take) {
                    take = d < up.distance || (d == up.distance && closer_sideways(up, false));
                }
                if (take) up = {t, d};
            }
        }

        Pick nearest;  // the nearest selector overall, however far
        int nearest_distance = 0;
        if (up.Unset() || down.Unset() || left.Unset() || right.Unset()) {
            Pick above, below, before, after;
            for (int t = 0; t < n; ++t) {
                if (t == s) continue;
                const SelectorRecord& T = selectors[static_cast<std::size_t>(t)];
                // Rows weigh 80/25 of a column. Places on the display keep this
                // below 12100, inside the 16 bits the distance was held in.
                const int rows = (R - T.row) * 80 / 25;
                const int columns = C - T.column;
                const int D = rows * rows + columns * columns;
                if (nearest.Unset() || D < nearest_distance) {
                    nearest = {t, kUnset};
                    nearest_distance = D;
                }
                if (D >= kUnset) continue;
                if (T.row < R) {
                    if (D < above.distance) above = {t, D};
                } else if (T.row > R) {
                    if (D < below.distance) below = {t, D};
                }
                if (T.column < C) {
                    if (D < before.distance) before = {t, D};
                } else if (T.column > C) {
                    if (D < after.distance) after = {t, D};
                }
            }
            if (up.Unset()) up = above;
            if (down.Unset()) down = below;
            if (left.Unset()) left = before;
            if (right.Unset()) right = after;
        }
        if (left.Unset()) left = nearest;
        if (right.Unset()) right = nearest;

        S.up = up.index;
        S.down = down.index;
        S.left = left.index;
        S.right = right.index;
    }
}

}  // namespace vdr::screen
