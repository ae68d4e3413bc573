// Column decorations: the remake dresses its level columns up from their neighbours
// (floor edges, grass ends, staircase caps). The metatile numbers it places come from the
// remake's own decoration code (deco, read by velmora_attach); a last pass puts back every
// cell whose solidity would change, so collision never moves.
#include "remake/velmora_decor.h"
#include "remake/velmora_tables.h"

namespace {

// The number is data read at run time, so cells are compared with it in if chains; it cannot be a
// case label.
inline int d(int i) { return tables_deco[i]; }

inline bool is_any(int v, int a, int b) { return v == a || v == b; }

// Window access: o in -3..3, null for an absent column.
inline const uint8_t* win(const uint8_t* const w[7], int o) { return (o < -3 || o > 3) ? nullptr : w[o + 3]; }

// Measures a neighbour against the run in rows j to e - 1. If it has d(16) at row e, the result is
// the length of its own 0x6A run above that, provided a 0 tops it. 64 means rows j to e are all 0,
// and 65 means no match. With e = 10, 0x6A in rows 7 to 9 and 0 in row 6 give 3.
int a_value(const uint8_t* u, int j, int e) {
    if (!u) return 65;
    if (u[e] == d(16)) {
        int n = 0, r = e - 1;
        while (r >= 0 && u[r] == 0x6A) { n++; r--; }
        if (r < 0) return 65;
        return u[r] == 0 ? n : 65;
    }
    for (int r = j; r <= e; r++)
        if (u[r] != 0) return 65;
    return 64;
}

// Looks from the top for a 0x6A run with 0 above and d(16) below, then compares its length n with
// two columns on each side. Tests read c, so pieces already written to out cannot affect them.
void staircase(uint8_t* out, const uint8_t* c, const uint8_t* const w[7], int column) {
    int j = 1;
    while (j <= 12) {
        if (!(c[j] == 0x6A && c[j - 1] == 0)) { j++; continue; }
        int e = j;
        while (e <= 12 && c[e] == 0x6A) e++;
        if (e > 12) return;
        if (c[e] != d(16)) { j = e; continue; }
        int n = e - j;
        int av[5];
        for (int o = -2; o <= 2; o++) {
            if (o == 0) continue;
            const uint8_t* u = win(w, o);
            // Columns numbered below 0 are replaced by column 0: for column 1, o = -2 would be
            // column -1, so window offset -1 is read.
            if (o < 0 && column + o < 0) u = win(w, -column);
            av[o + 2] = a_value(u, j, e);
        }
        int am2 = av[0], am1 = av[1], ap1 = av[3], ap2 = av[4];
        if (am2 == n && am1 == n && ap1 == n && (ap2 == n || ap2 == n - 1) && n >= 2) {
            out[j] = (uint8_t)d(2);
            for (int r = j + 1; r < e; r++) out[r] = (uint8_t)d(3);
        } else {
            // The cap marks where the heights start or go on falling to the right. For n = 3,
            // neighbours 3, 3 | 2, 1 match the first form and 5, 4 | 2, 1 the second.
            bool cap = (am2 == n && am1 == n && n >= 2 && ap1 == n - 1 && (ap2 == n - 2 || ap2 == 64)) ||
                       (am1 == n + 1 && (am2 == n + 1 || am2 == n + 2) &&
                        (ap1 == 64 || (ap1 == n - 1 && (n == 1 || ap2 == n - 2 || ap2 == 64))));
            if (cap) {
                out[j] = (uint8_t)d(0);
                if (j + 1 < e) out[j + 1] = (uint8_t)d(1);
                for (int r = j + 2; r < e; r++) out[r] = (uint8_t)d(3);
            }
        }
        // Only the first run standing on d(16) is judged, whether or not it got a piece.
        return;
    }
}

// Turns a slab with 0 beneath it into 0x6A: d(16) in row 5, d(20) in rows 6 and 7 and 0 in row 8
// change rows 5 to 7. Ground reaching row 12 stays.
void filled_ground(uint8_t* out, const uint8_t* c) {
    int i = 0;
    while (i <= 12) {
        if (c[i] != d(16)) { i++; continue; }
        if (i == 12) return;
        int k = i + 1;
        while (k <= 12 && c[k] == d(20)) k++;
        if (k > 12) return;
        if (c[k] == 0)
            for (int r = i; r < k; r++) out[r] = 0x6A;
        i = k;
    }
}

inline bool d56(int v) { return v == d(5) || v == d(6); }

// Decides from the undecorated columns, so one replacement never triggers another. An absent
// neighbour does not count as a mismatch for d(5) and d(6).
void row_pass(uint8_t* out, const uint8_t* c, const uint8_t* l, const uint8_t* r, int kind) {
    for (int y = 0; y <= 12; y++) {
        int v = c[y];
        if (v == d(5)) {
            if (r && !d56(r[y])) out[y] = (uint8_t)d(4);
        } else if (v == d(6)) {
            if (l && !d56(l[y])) out[y] = (uint8_t)d(4);
        } else if (v == 0x6A && kind == 3 && y >= 1 && y <= 11) {
            // Rows 0 and 12 are excluded above because this branch reads the cells at y - 1 and y
            // + 1.
            if ((!l || !d56(l[y])) && d56(c[y - 1]) && c[y + 1] == d(10) && !(r && d56(r[y]))) {
                out[y] = (uint8_t)d(4);
            } else if (c[y + 1] == d(16) && (c[y - 1] == 0 || c[y - 1] == d(10))) {
                const uint8_t* x = l ? l : r;
                if (c[y - 1] == d(10) || (x && x[y] == 0x6A && x[y + 1] == d(16) && x[y - 1] == d(10)))
                    out[y] = (uint8_t)d(4);
            }
        } else if ((v == d(16) || v == d(20)) && kind == 0) {
            if (l && r) {
                bool lf = is_any(l[y], d(16), d(20)), rf = is_any(r[y], d(16), d(20));
                if ((d56(l[y]) && !rf) || (d56(r[y]) && !lf)) out[y] = (uint8_t)d(4);
            }
        }
    }
    if (kind == 0 && c[12] == 0x73 && c[11] == 0x72) {
        bool any73 = false;
        for (int k = 0; k <= 10; k++) any73 |= c[k] == 0x73;
        if (!any73)
            for (int k = 0; k <= 10; k++)
                if (c[k] == 0x72) out[k] = (uint8_t)d(26);
    }
}

void left_step_up(uint8_t* out, int p) {
    // Cells holding d(10) are kept by all the step and end functions; as this cell is 0, testing
    // d(10) against 0 does the same.
    if (p >= 1 && out[p - 1] == 0 && d(10) != 0) out[p - 1] = (uint8_t)d(14);
    if (out[p] != d(10)) out[p] = (uint8_t)d(15);
}

void right_step_up(uint8_t* out, int p) {
    if (p >= 1 && out[p - 1] == 0 && d(10) != 0) out[p - 1] = (uint8_t)d(24);
    if (out[p] != d(10)) out[p] = (uint8_t)d(25);
}

// Needs lt > p, which also keeps lt - 1 inside the column.
void left_step_down(uint8_t* out, int p, int lt) {
    if (out[lt - 1] != d(10)) out[lt - 1] = (uint8_t)(out[lt - 1] == d(16) ? d(21) : d(22));
    if (out[lt] != d(10)) out[lt] = (uint8_t)d(23);
    for (int y = lt + 1; y <= 12; y++)
        if (out[y] != d(10)) out[y] = (uint8_t)d(20);
    // Comes last because the end's downward fill must see the pieces just written: it stops at the
    // first d(12).
    if (lt - p >= 2) floor_left_end(out, p);
}

void right_step_down(uint8_t* out, int p, int rt) {
    if (out[rt - 1] != d(10)) out[rt - 1] = (uint8_t)(out[rt - 1] == d(16) ? d(17) : d(18));
    if (out[rt] != d(10)) out[rt] = (uint8_t)d(19);
    if (out[12] != d(10)) out[12] = (uint8_t)d(20);
    if (rt - p >= 2) floor_right_end(out, p);
}

inline bool edge_piece(int v) { return v == d(4) || v == d(5) || v == d(6) || v == 0x72 || v == 0x73; }

void floor_edges(uint8_t* out, const uint8_t* const w[7]) {
    const uint8_t* c = w[3];
    const uint8_t* l = w[2];
    const uint8_t* r = w[4];
    int p = eff_top(w, 0);
    if (p < 0) return;
    int lt = eff_top(w, -1), rt = eff_top(w, 1);
    // Rows count downwards, so a smaller top is a higher floor. The -1 test must come first, since
    // lt is then used as an index.
    bool up_left = lt != -1 && lt < p && deco_open(c[lt]);
    bool down_left = lt > p && deco_open(l[p]);
    bool down_right = rt > p && deco_open(r[p]);
    bool up_right = rt != -1 && rt < p && deco_open(c[rt]);
    // The two ends exclude each other: this one needs a floor on the right, right_end needs none
    // there.
    bool left_end = lt == -1 && l && !edge_piece(l[p]) && rt != -1 && !down_right;
    bool right_end = rt == -1 && r && !edge_piece(r[p]) && (r[p] == 0x8D || lt != -1);
    if (right_end) {
        if (down_left) left_step_down(out, p, lt);
        else if (up_left) left_step_up(out, p);
    } else {
        if (up_left) left_step_up(out, p);
        if (down_left) left_step_down(out, p, lt);
        if (down_right) right_step_down(out, p, rt);
        if (up_right) right_step_up(out, p);
    }
    if (left_end) floor_left_end(out, p);
    if (right_end && !down_left) floor_right_end(out, p);
}

} // namespace

// The top two bits pick one of four bounds: 0x6A is in group 1 and is open only if it is below
// bound 1.
int deco_open(uint8_t m) { return m < tables_deco_bound[m >> 6]; }

// Climbs from row 12 through 0x6A, d(20) and d(10) to the first d(16), or to the row under any
// other cell. If row 12 is itself another cell the result is -1; if the filler reaches the top it
// is 0.
int floor_top(const uint8_t* col) {
    for (int r = 12; r >= 0; r--) {
        int v = col[r];
        if (v == d(16)) return r;
        if (v != 0x6A && v != d(20) && v != d(10)) return r == 12 ? -1 : r + 1;
    }
    return 0;
}

// Accepts the top from floor_top if d(16) or d(20) lies at or below it. A column of only 0x6A and
// d(10) there needs a neighbour with the same top.
int eff_top(const uint8_t* const w[7], int o) {
    const uint8_t* u = win(w, o);
    if (!u) return -1;
    int t = floor_top(u);
    if (t < 0) return -1;
    for (int r = t; r <= 12; r++)
        if (u[r] == d(16) || u[r] == d(20)) return t;
    // The neighbours are asked through floor_top, as eff_top would call back and forth between the
    // columns.
    const uint8_t* a = win(w, o - 1);
    const uint8_t* b = win(w, o + 1);
    if ((a && floor_top(a) == t) || (b && floor_top(b) == t)) return t;
    return -1;
}

int covered(const uint8_t* col, int p) {
    auto stair = [](int v) { return v == d(0) || v == d(1) || v == d(2) || v == d(3); };
    if (p > 0) return col[p - 1] == 0x6A || stair(col[p - 1]);
    return stair(0);
}

// Does nothing under a stair piece or 0x6A. Otherwise it places the top piece at p and fills
// downwards; top, stop and fill are indices for d, not metatiles.
static void floor_end(uint8_t* col, int p, int top, int stop, int fill) {
    if (covered(col, p)) return;
    if (col[p] != d(10)) col[p] = (uint8_t)d(top);
    for (int r = p + 1; r <= 12; r++) {
        if (col[r] == d(stop)) break;
        if (col[r] != d(10)) col[r] = (uint8_t)d(fill);
    }
}

void floor_left_end(uint8_t* col, int p) { floor_end(col, p, 11, 12, 13); }
void floor_right_end(uint8_t* col, int p) { floor_end(col, p, 7, 8, 9); }

void decorate(uint8_t out[13], const uint8_t* const window[7], int kind, int column) {
    const uint8_t* c = window[3];
    for (int r = 0; r < 13; r++) out[r] = c[r];
    if (!tables_deco_ok) return;
    kind &= 3;
    if (kind == 1) {
        // Going upwards lets a removal carry on: a 0x13 without 0x4E below becomes 0, and the 0x11
        // above it then goes too. Downwards, that 0x11 would stay.
        for (int r = 11; r >= 0; r--) {
            int v = out[r], below = out[r + 1];
            if (((v == 0x12 || v == 0x13) && below != 0x4E) || (v == 0x11 && below != 0x13)) out[r] = 0;
        }
    } else if (kind != 2) {
        if (kind == 3) {
            // Must precede floor_edges, whose end pieces check out for the stair pieces and 0x6A
            // above the floor.
            staircase(out, c, window, column);
            filled_ground(out, c);
        }
        row_pass(out, c, window[2], window[4], kind);
        floor_edges(out, window);
    }
    // Compares with the original cell, so each rejected piece is undone alone and the rest of the
    // column keeps its decoration.
    for (int r = 0; r < 13; r++)
        if (deco_open(c[r]) != deco_open(out[r])) out[r] = c[r];
}
