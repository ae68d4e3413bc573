// The menu's widget engine: a title, a list of tabs, the rows of the current tab, a status
// and a hint line, drawn with the bitmap font at a scale that follows the output height.
#include "shell/view/ui.h"
#include "shell/view/font.h"
#include "shell/view/input.h"
#include <cstdio>
#include <cstring>

// Lays out and draws a menu_view, and turns keyboard, mouse, joystick and controller events into
// changes to it. ui_draw() stores the rectangles of the tabs, rows and arrows it drew, and
// ui_handle_event() tests the mouse against them, so clicks and hovering refer to the last drawn
// frame. Joystick and controller buttons that stand for a key take the keyboard's path through
// key_event() and key_action(). The view's capture mode sends input to a key binding or a text
// field instead. The result is 0 or an action and event joined by ui_result().
static SDL_Renderer* last_renderer;

// One unit per 240 pixels of height, from 1 to 6: 720 gives 3, 1080 gives 4, and from 1680 on it
// stays at 6.
static int unit_for(int height) {
    if (height < 240) return 1;
    if (height >= 1680) return 6;
    return height / 240;
}

static void fill(SDL_Renderer* r, int x, int y, int w, int h, Uint8 cr, Uint8 cg, Uint8 cb, Uint8 ca) {
    SDL_SetRenderDrawColor(r, cr, cg, cb, ca);
    SDL_Rect rc = {x, y, w, h};
    SDL_RenderFillRect(r, &rc);
}

// Null when there are no tabs or cur_tab is out of range, so callers test the pointer instead of
// the index.
static menu_tab* cur_tab(menu_view* v) {
    if (!v->tabs || v->cur_tab < 0 || v->cur_tab >= v->tab_count) return nullptr;
    return &v->tabs[v->cur_tab];
}

// May return an info row: ui_select_first() leaves selected at 0 when a tab has nothing to select.
static menu_row* sel_row(menu_view* v) {
    menu_tab* t = cur_tab(v);
    if (!t || t->row_count <= 0 || t->selected < 0 || t->selected >= t->row_count) return nullptr;
    return &t->rows[t->selected];
}

// The value text of a row (at most 95 characters).
static void value_text(const menu_view* v, const menu_row* row, int editing, char* out, size_t size) {
    out[0] = 0;
    switch (row->kind) {
    case ROW_CHOICE:
        if (row->choices && row->choice_count > 0) {
            int i = row->value ? *row->value : 0;
            // A stored value outside the list shows the first choice; the value itself is not
            // corrected here.
            if (i < 0 || i >= row->choice_count) i = 0;
            snprintf(out, size, "%s", row->choices[i]);
        }
        break;
    case ROW_NUMBER: snprintf(out, size, "%d%s", row->value ? *row->value : 0, row->suffix ? row->suffix : ""); break;
    case ROW_BINDING:
        if (editing && v->capture == CAPTURE_BINDING) {
            snprintf(out, size, "%s", row->pad ? "press a key or pad button..." : "press a key...");
        } else {
            const char* key = SDL_GetKeyName(row->value ? (SDL_Keycode)*row->value : SDLK_UNKNOWN);
            if (row->pad) snprintf(out, size, "%s  /  pad %s", key, input_pad_name(*row->pad));
            else snprintf(out, size, "%s", key);
        }
        break;
    case ROW_TEXT: {
        if (!row->buf) break;
        size_t n = strlen(row->buf);
        if (row->masked) {
            // 94 stars, the cursor and the closing zero fill the 96 bytes of row_look's val. The
            // stars count bytes, not characters.
            size_t k = n > 94 ? 94 : n;
            memset(out, '*', k);
            out[k] = 0;
        } else {
            // A long text shows its end, where typing goes on: of 100 bytes the last 94 appear.
            snprintf(out, size, "%s", n > 94 ? row->buf + n - 94 : row->buf);
        }
        if (editing && v->capture == CAPTURE_TEXT) {
            size_t len = strlen(out);
            if (len + 1 < size) {
                out[len] = '_';
                out[len + 1] = 0;
            }
        }
        break;
    }
    default: break;
    }
}

// One line of text cut to the whole glyphs that fit in max_w pixels.
static void draw_fitting(SDL_Renderer* r, int x, int y, int scale, uint32_t colour, const char* text, int max_w) {
    // A glyph cell is 6 pixels wide at scale 1, so 100 pixels at scale 2 hold 8 glyphs.
    int n = (int)strlen(text), fit = max_w > 0 ? max_w / (6 * scale) : 0;
    if (n <= fit) {
        font_draw(r, x, y, scale, colour, 0, text);
        return;
    }
    char line[400];
    if (fit > (int)sizeof line - 1) fit = (int)sizeof line - 1;
    memcpy(line, text, (size_t)fit);
    line[fit] = 0;
    font_draw(r, x, y, scale, colour, 0, line);
}

// How a row that is not an info row is laid out: its value text, and whether the label and
// the value share one line or the value goes below the label (on as many lines as it needs).
struct row_look {
    char val[96];
    // 1 when < and > stand around the value: a number, or a choice with more than one entry.
    int arrows;
    int value_lines;             // 0: beside the label; else the lines below it
};

// Works in two passes: the first measures each row and fixes its place, the second draws with
// those same figures. The scroll offset lies between them, since it needs the height of the whole
// content. It is derived anew from the selection on each draw, so no scroll position has to be
// stored.
void ui_draw(SDL_Renderer* r, menu_view* v, int width, int height) {
    last_renderer = r;
    const int u = unit_for(height);
    // The small scale for info rows, the hint and a long status: one below u, but at least 1.
    const int h = u - 1 > 1 ? u - 1 : 1;
    const int R = 12 * u;
    const int T = 36 * u;

    // The status and the hint wrap to the width; the status drops to the small scale first
    // when it needs more than a line. The panels give up what the lines need beyond the
    // bottom reserve of 32u.
    const int foot_w = width - 16 * u;
    int ss = u, sl = v->status[0] ? wrap_text(r, 0, 0, foot_w, u, v->status, 0) : 0;
    if (sl > 1 && h < u) {
        ss = h;
        sl = wrap_text(r, 0, 0, foot_w, h, v->status, 0);
    }
    int hl = v->hint ? wrap_text(r, 0, 0, foot_w, h, v->hint, 0) : 0;
    const int status_block = sl > 1 ? (sl - 1) * 9 * ss + 8 * ss : 8 * u;
    const int hint_block = hl > 1 ? (hl - 1) * 9 * h + 8 * h : 8 * h;
    // With one line each this comes to 4u + 8u + 4u + 8h + 16u - 8h, exactly the 32u reserve. At u
    // = 4 and h = 3, a hint of two lines needs 155 pixels instead of 128, which is one line of 9h
    // more.
    const int needed = 4 * u + status_block + 4 * u + hint_block + 16 * u - 8 * h;
    const int footer = needed > 32 * u ? needed : 32 * u;
    // Keeps at least one row's height when the window is too low for the panels.
    const int CH = height - T - footer > R ? height - T - footer : R;

    int TW = 102 * u < width / 3 ? 102 * u : width / 3;
    // In a very small window the rows get the room the tab names do not need, so that a
    // label and its value still fit side by side.
    if (width - TW - 24 * u < 40 * 6 * u && v->tabs) {
        int names = 0;
        for (int i = 0; i < v->tab_count && i < 8; i++)
            if (v->tabs[i].name && font_width(v->tabs[i].name, u) > names) names = font_width(v->tabs[i].name, u);
        // The names start 8u inside the panel and keep 4u free on their right, hence 12u.
        if (names + 12 * u < TW) TW = names + 12 * u;
    }
    // Over a picture every text sits on a panel or a band of the menu's own colour, so opaque
    // (235) that even the dimmest text, C_DIM, keeps a contrast of 4.5 : 1 where the picture
    // behind is white; the picture shows between them.
    const Uint8 A = v->translucent ? 235 : 255;
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);

    if (!v->translucent) {
        fill(r, 0, 0, width, height, 14, 18, 22, 255);
    } else {
        fill(r, 0, 0, width, T - 4 * u, 14, 18, 22, A);             // the title, subtitle and rule
        fill(r, 0, height - footer, width, footer, 14, 18, 22, A);   // the status and the hint
    }
    font_draw(r, 8 * u, 8 * u, 2 * u, C_ACCENT, 1, v->title ? v->title : "");
    if (v->subtitle) font_draw(r, width - 8 * u - font_width(v->subtitle, u), 16 * u, u, C_DIM, 0, v->subtitle);
    fill(r, 8 * u, 28 * u, width - 16 * u, (u >> 1) + 1, 46, 58, 68, 255);

    fill(r, 8 * u, T, TW, CH, 22, 28, 34, A);
    // Emptied first, so a tab that is no longer drawn cannot be hit; in_rect() refuses a width of
    // 0.
    for (SDL_Rect& rc : v->tab_rects) rc = SDL_Rect{0, 0, 0, 0};
    int ntabs = v->tab_count < 8 ? v->tab_count : 8;
    for (int i = 0; i < ntabs && v->tabs; i++) {
        SDL_Rect rc = {8 * u, T + 4 * u + i * (R + u), TW, R};
        v->tab_rects[i] = rc;
        uint32_t col = C_DIM;
        if (i == v->cur_tab) {
            if (v->focus == FOCUS_TABS) fill(r, rc.x, rc.y, rc.w, rc.h, 31, 42, 51, 255);
            else fill(r, rc.x, rc.y, rc.w, rc.h, 26, 35, 43, 255);
            fill(r, rc.x, rc.y, 2 * u, R, 53, 196, 162, 255);
            col = C_TEXT;
        } else if (i == v->hover_tab) {
            fill(r, rc.x, rc.y, rc.w, rc.h, 26, 35, 43, 255);
        }
        font_draw(r, 16 * u, rc.y + 2 * u, u, col, 0, v->tabs[i].name ? v->tabs[i].name : "");
    }

    // The tab panel begins at 8u and another 8u separates the two panels, which makes the 16u.
    const int x0 = TW + 16 * u, y0 = T, w0 = width - x0 - 8 * u;
    // The right edge for the row texts, 8u inside the panel.
    const int RX = x0 + w0 - 8 * u;
    fill(r, x0, y0, w0, CH, 22, 28, 34, A);

    for (int i = 0; i < 24; i++) v->row_rects[i] = v->less_rects[i] = v->more_rects[i] = SDL_Rect{0, 0, 0, 0};
    menu_tab* t = cur_tab(v);
    // The rectangle arrays in the view hold 24 rows; rows beyond that are neither drawn nor
    // clickable.
    int n = t ? (t->row_count < 24 ? t->row_count : 24) : 0;
    // Row tops count from the top of the panel, before scrolling. start has one entry more than
    // hgt, for the end of the content.
    int start[25], hgt[24];
    static row_look looks[24];
    int pos = 4 * u;
    for (int i = 0; i < n; i++) {
        const menu_row& row = t->rows[i];
        start[i] = pos;
        looks[i].value_lines = 0;
        if (row.kind == ROW_INFO) {
            // wrap_text() is called here with its last argument 0 to count lines; the drawing pass
            // must use the same width and scale, or the height would not fit the text.
            hgt[i] = wrap_text(r, 0, 0, w0 - 16 * u, h, row.text, 0) * h * 9 + 2 * u;
        } else {
            row_look& k = looks[i];
            value_text(v, &row, i == t->selected, k.val, sizeof k.val);
            k.arrows = (row.kind == ROW_CHOICE && row.choice_count > 1) || row.kind == ROW_NUMBER;
            // Where the label ends, plus a gap of 6u that the value must not enter.
            int label_end = x0 + 8 * u + font_width(row.label ? row.label : "", u) + 6 * u;
            int vw = font_width(k.val, u);
            if (row.kind == ROW_BINDING && row.pad && RX - 8 * u - vw < label_end &&
                !(i == t->selected && v->capture == CAPTURE_BINDING)) {
                // Short of room: the key and the pad button without the words between them.
                const char* key = SDL_GetKeyName(row.value ? (SDL_Keycode)*row.value : SDLK_UNKNOWN);
                snprintf(k.val, sizeof k.val, "%s / %s", key, input_pad_name(*row.pad));
                vw = font_width(k.val, u);
            }
            // The left edge the value would have beside the label, with 8u more for the < arrow.
            // The 8u at the right are kept free in rows without arrows too, so the values line up.
            int left = RX - 8 * u - vw - (k.arrows ? 8 * u : 0);
            int empty_text = row.kind == ROW_TEXT && row.buf && !row.buf[0] && !(i == t->selected && v->capture == CAPTURE_TEXT);
            // Still too narrow: the value goes below the label, wrapped when even its own line
            // is too short.
            if (k.val[0] && !empty_text && left < label_end)
                k.value_lines = left >= x0 + 8 * u ? 1 : wrap_text(r, 0, 0, RX - 8 * u - (x0 + 8 * u), u, k.val, 0);
            // A plain row is 12u high and one with its value below is 24u. A value of 3 lines
            // needs 12u + 27u + 2u = 41u.
            if (k.value_lines == 1) hgt[i] = 2 * R;
            else if (k.value_lines > 1) hgt[i] = R + k.value_lines * 9 * u + 2 * u;
            else hgt[i] = R;
        }
        pos += hgt[i] + u;
    }
    start[n] = pos;
    const int content = start[n];

    int scroll = 0, max_scroll = 0;
    if (t && content > CH) {
        max_scroll = content - CH;
        int last_sel = -1;
        // Finds the last row that can be selected; info rows may follow it.
        for (int i = 0; i < t->row_count; i++)
            if (t->rows[i].kind != ROW_INFO) last_sel = i;
        int s = t->selected;
        // Goes to the very end on the last selectable row, as info rows below it could not be
        // reached by selecting them.
        if (s == last_sel || s >= n) {
            scroll = max_scroll;
        } else if (s >= 0) {
            int bottom = start[s] + hgt[s];
            // Scrolls just far enough to show the selected row with 4u below it: a bottom at 200
            // in a panel of 180 with u = 1 gives 24.
            if (bottom + 4 * u > CH) scroll = bottom + 4 * u - CH < max_scroll ? bottom + 4 * u - CH : max_scroll;
        }
    }

    SDL_Rect clip = {x0, y0, w0 > 0 ? w0 : 0, CH};
    // Rows that stick out at the top or bottom are cut at the panel's edge.
    SDL_RenderSetClipRect(r, &clip);
    for (int i = 0; i < n; i++) {
        const menu_row& row = t->rows[i];
        int y = y0 + start[i] - scroll;
        if (y + hgt[i] <= y0 || y >= y0 + CH) continue;
        int inside = y >= y0 && y + hgt[i] <= y0 + CH;
        // A row that is partly cut off is drawn but gets no rectangle, so it takes no click.
        if (inside) v->row_rects[i] = SDL_Rect{x0, y, w0, hgt[i]};
        if (row.kind == ROW_INFO) {
            wrap_text(r, x0 + 8 * u, y + u, w0 - 16 * u, h, row.text, 1);
            continue;
        }
        // While the focus is on the tabs the selection is kept but not highlighted.
        int selected = v->focus == FOCUS_ROWS && i == t->selected;
        uint32_t col = C_DIM, arrow = C_DIM;
        if (selected) {
            fill(r, x0, y, w0, hgt[i], 31, 42, 51, 255);
            fill(r, x0, y, 2 * u, hgt[i], 53, 196, 162, 255);
            col = C_TEXT;
            arrow = C_ACCENT;
        } else if (i == v->hover_row) {
            fill(r, x0, y, w0, hgt[i], 26, 35, 43, 255);
        }
        const char* lab = row.label ? row.label : "";
        const int room = RX - (x0 + 8 * u);
        // An empty text field shows its placeholder until it is being edited; then the value holds
        // the cursor and is drawn below like any other.
        if (row.kind == ROW_TEXT && row.buf && !row.buf[0] && !(i == t->selected && v->capture == CAPTURE_TEXT)) {
            draw_fitting(r, x0 + 8 * u, y + 2 * u, u, col, lab, room);
            const char* ph = row.placeholder ? row.placeholder : "(none)";
            font_draw(r, RX - font_width(ph, u), y + 2 * u, u, C_DIM, 0, ph);
            continue;
        }
        const row_look& k = looks[i];
        draw_fitting(r, x0 + 8 * u, y + 2 * u, u, col, lab, room);
        if (!k.val[0]) continue;
        if (k.value_lines > 1) {
            // The width must equal the one measured in the first pass, RX - 8u - (x0 + 8u), or the
            // lines would not fit the row's height.
            font_wrap(r, x0 + 8 * u, y + R + u, room - 8 * u, u, col, k.val, 1);
            continue;
        }
        int vy = k.value_lines ? y + R : y;
        int vx = RX - 8 * u - font_width(k.val, u);
        font_draw(r, vx, vy + 2 * u, u, col, 0, k.val);
        if (k.arrows) {
            int lx = vx - 8 * u, gx = RX - 6 * u;
            font_draw(r, lx, vy + 2 * u, u, arrow, 0, "<");
            font_draw(r, gx, vy + 2 * u, u, arrow, 0, ">");
            if (inside) {
                // The click areas are wider than the glyphs, 8u by a full row height. They lie
                // inside the row's rectangle, so the mouse code has to test them before the row
                // itself.
                v->less_rects[i] = SDL_Rect{lx - u, vy, 8 * u, R};
                v->more_rects[i] = SDL_Rect{gx - u, vy, 8 * u, R};
            }
        }
    }
    // The clip stays set in the renderer until it is lifted, and would cut off the status and the
    // hint.
    SDL_RenderSetClipRect(r, nullptr);
    // The scroll marks sit in the panel's right margin, clear of the rows' texts and arrows.
    const int mark_x = x0 + w0 - 8 * u + (8 * u - 5 * h) / 2;
    if (scroll > 0) font_draw(r, mark_x, y0 + u, h, C_ACCENT, 0, "^");
    if (scroll < max_scroll) font_draw(r, mark_x, y0 + CH - 8 * h - u, h, C_ACCENT, 0, "v");

    const int status_y = height - footer + 4 * u;
    if (sl) font_wrap(r, 8 * u, status_y, foot_w, ss, C_TEXT, v->status, 1);
    if (hl) wrap_text(r, 8 * u, status_y + status_block + 4 * u, foot_w, h, v->hint, 1);
}

// Puts the selection on the first row that is not an info row, or on 0 when there is none.
void ui_select_first(menu_view* v) {
    menu_tab* t = cur_tab(v);
    if (!t) return;
    t->selected = 0;
    for (int i = 0; i < t->row_count; i++)
        if (t->rows[i].kind != ROW_INFO) {
            t->selected = i;
            return;
        }
}

// Steps a choice or number by delta, and returns a result only when there is a change to report.
// Other kinds of row give 0.
static uint64_t change(menu_row* row, int delta) {
    if (row->kind == ROW_CHOICE && row->value && row->choices && row->choice_count > 1) {
        // Choices wrap around: with n = 3, value 0 and delta -1 the sum is 2, the last entry. The
        // second modulo keeps the index from 0 to n - 1 even when the stored value was negative.
        int n = row->choice_count;
        *row->value = ((delta + n + *row->value) % n + n) % n;
        return ui_result(row->action, UI_CHANGED);
    }
    if (row->kind == ROW_NUMBER && row->value) {
        // A step of 0 counts as 1, or the row could not be changed at all.
        int step = row->step ? row->step : 1;
        int nv = *row->value + delta * step;
        // Numbers stop at their limits instead of wrapping: 95 plus a step of 15 with a maximum of
        // 100 gives 100. Pressing on at the limit reports nothing.
        if (nv < row->min) nv = row->min;
        if (nv > row->max) nv = row->max;
        if (nv != *row->value) {
            *row->value = nv;
            return ui_result(row->action, UI_CHANGED);
        }
    }
    return 0;
}

// Ends either kind of capture, but stops SDL's text input only when a text capture had started it.
static void stop_text(menu_view* v) {
    if (v->capture == CAPTURE_TEXT) SDL_StopTextInput();
    v->capture = CAPTURE_NONE;
}

// What Enter or a click does to a row. A binding or text row only begins its capture here; its
// result comes later, when the input has arrived.
static uint64_t activate(menu_view* v, menu_row* row) {
    switch (row->kind) {
    case ROW_BUTTON: return ui_result(row->action, UI_ACTIVATED);
    case ROW_CHOICE: return change(row, +1);
    case ROW_BINDING: v->capture = CAPTURE_BINDING; return 0;
    case ROW_TEXT:
        // Below 2 bytes there is room for the closing zero but not for a character.
        if (row->buf && row->buf_size > 1) {
            // Kept so that Escape can put the old text back.
            snprintf(v->saved_text, sizeof v->saved_text, "%s", row->buf);
            v->capture = CAPTURE_TEXT;
            SDL_StartTextInput();
        }
        return 0;
    default: return 0;
    }
}

// Serves both typed and pasted text. It adds byte by byte at the end, since the field has no
// movable cursor.
static void text_append(menu_row* row, const char* text) {
    if (!row->buf || row->buf_size < 1) return;
    size_t n = strlen(row->buf);
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        // One byte stays reserved for the closing zero.
        if (n + 1 >= (size_t)row->buf_size) break;
        // Drops control characters, such as the line breaks of a pasted text. Bytes from 128 up
        // pass, since they belong to UTF-8 characters.
        if (*p < 32 || *p == 127) continue;
        row->buf[n++] = (char)*p;
    }
    row->buf[n] = 0;
}

// Handles only the editing keys; the characters themselves arrive as SDL_TEXTINPUT events.
// row->buf is not tested, because activate() starts a text capture only on a row that has a
// buffer.
static uint64_t text_key(menu_view* v, menu_row* row, SDL_Keycode key, Uint16 mod) {
    if (key == SDLK_BACKSPACE) {
        // Removes a whole UTF-8 character: the loop passes over its continuation bytes (binary
        // 10xxxxxx) and the next step takes the lead byte. For C3 A9 both bytes go with one press.
        size_t n = strlen(row->buf);
        while (n > 0 && ((unsigned char)row->buf[n - 1] & 0xC0) == 0x80) n--;
        if (n > 0) n--;
        row->buf[n] = 0;
        return 0;
    }
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        stop_text(v);
        // Enter reports a change even when the text is the same as before.
        return ui_result(row->action, UI_CHANGED);
    }
    if (key == SDLK_ESCAPE) {
        snprintf(row->buf, (size_t)row->buf_size, "%s", v->saved_text);
        stop_text(v);
        return 0;
    }
    if (key == SDLK_v && (mod & KMOD_CTRL)) {
        if (char* clip = SDL_GetClipboardText()) {
            text_append(row, clip);
            // SDL hands over a copy of the clipboard that the caller must free.
            SDL_free(clip);
        }
    }
    return 0;
}

// SDLK_AC_BACK is what SDL reports for Android's Back button.
static int is_close_key(SDL_Keycode k) { return k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK; }
static int is_enter_key(SDL_Keycode k) { return k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_SPACE; }

// Stops at the first and last tab. The row selection is reset even when the tab stays the same.
static void move_tab(menu_view* v, int delta) {
    int nt = v->cur_tab + delta;
    if (nt >= 0 && nt < v->tab_count) v->cur_tab = nt;
    ui_select_first(v);
}

// The menu's key rules. A capture comes first, then the focus decides: the tab column moves
// between tabs and can close the menu, while the rows change values and lead back to the tabs.
static uint64_t key_action(menu_view* v, SDL_Keycode key, Uint16 mod) {
    menu_tab* t = cur_tab(v);
    menu_row* s = sel_row(v);
    if (v->capture == CAPTURE_TEXT) {
        if (s && s->kind == ROW_TEXT) return text_key(v, s, key, mod);
        stop_text(v);
    }
    if (v->capture == CAPTURE_BINDING) {
        if (s && s->kind == ROW_BINDING) {
            v->capture = CAPTURE_NONE;
            // Escape leaves the old key in place, so it cannot be bound itself.
            if (key == SDLK_ESCAPE || !s->value) return 0;
            *s->value = (int)key;
            return ui_result(s->action, UI_CHANGED);
        }
        v->capture = CAPTURE_NONE;
    }
    if (v->focus == FOCUS_TABS) {
        if (key == SDLK_UP) move_tab(v, -1);
        else if (key == SDLK_DOWN) move_tab(v, +1);
        else if (key == SDLK_RIGHT || is_enter_key(key)) {
            v->focus = FOCUS_ROWS;
            // The selection may still rest on an info row, which takes no input.
            if (s && s->kind == ROW_INFO) ui_select_first(v);
        } else if (is_close_key(key)) {
            // Closing happens from the tab column. From the rows the same key first goes back to
            // the tabs, so it takes two presses to leave.
            return ui_result(0, UI_CLOSE);
        }
        return 0;
    }
    // A tab without a selected row still has to offer a way back.
    if (!t || !s) {
        if (is_close_key(key) || key == SDLK_LEFT) v->focus = FOCUS_TABS;
        return 0;
    }
    if (key == SDLK_UP || key == SDLK_DOWN) {
        int d = key == SDLK_UP ? -1 : 1, i = t->selected;
        // Wraps at both ends and passes over info rows. The count limits the search, so a tab with
        // nothing but info rows does not loop forever.
        for (int k = 0; k < t->row_count; k++) {
            i = (i + d + t->row_count) % t->row_count;
            if (t->rows[i].kind != ROW_INFO) {
                t->selected = i;
                break;
            }
        }
        return 0;
    }
    if (key == SDLK_RIGHT) return change(s, +1);
    if (key == SDLK_LEFT) {
        // On a value Left means less, so from a choice or number row the way back to the tabs is a
        // close key.
        if (s->kind == ROW_CHOICE || s->kind == ROW_NUMBER) return change(s, -1);
        v->focus = FOCUS_TABS;
        return 0;
    }
    if (is_enter_key(key)) return activate(v, s);
    if (is_close_key(key)) v->focus = FOCUS_TABS;
    return 0;
}

// Window coordinates to the renderer's output (they differ on high-density displays).
static void to_output(int* x, int* y) {
    // Before the first ui_draw() there is no renderer to ask, and the point stays as it is.
    if (!last_renderer) return;
    SDL_Window* w = SDL_RenderGetWindow(last_renderer);
    int ww = 0, wh = 0, ow = 0, oh = 0;
    if (!w) return;
    // With a window 800 wide and an output of 1600, x = 100 becomes 200. The products are formed
    // in long long so that they cannot overflow an int.
    SDL_GetWindowSize(w, &ww, &wh);
    if (SDL_GetRendererOutputSize(last_renderer, &ow, &oh) != 0 || ww <= 0 || wh <= 0) return;
    *x = (int)((long long)*x * ow / ww);
    *y = (int)((long long)*y * oh / wh);
}

// The right and bottom edges do not belong to the rectangle, so neighbours that touch do not both
// match. An emptied rectangle fails on its width.
static int in_rect(const SDL_Rect& r, int x, int y) { return r.w > 0 && x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// An opened game controller sends joystick events beside its own controller events. Taking the
// joystick ones from plain joysticks alone keeps one press from acting twice.
static int is_plain_joystick(SDL_JoystickID id) { return SDL_GameControllerFromInstanceID(id) == nullptr; }

static uint64_t key_event(menu_view* v, SDL_Keycode k, Uint16 mod, int repeat) {
    // Repeats are ignored: the Enter key that started the capture may still be held, and would
    // otherwise bind itself.
    if (v->capture == CAPTURE_BINDING) return repeat ? 0 : key_action(v, k, mod);
    if (v->capture == CAPTURE_TEXT) {
        menu_row* s = sel_row(v);
        // Repeats pass here, so holding Backspace keeps deleting.
        if (s && s->kind == ROW_TEXT) return text_key(v, s, k, mod);
        stop_text(v);
        return 0;
    }
    // A held Escape would otherwise go from the rows to the tabs and close the menu at once, and a
    // held Enter would fire a button again and again. Arrow keys may repeat.
    if (repeat && (is_close_key(k) || is_enter_key(k))) return 0;
    return key_action(v, k, mod);
}

// Takes one event, changes the view and returns 0 or a packed result for the caller to act on. The
// mouse cases depend on the rectangles of an earlier ui_draw().
uint64_t ui_handle_event(menu_view* v, const SDL_Event* e) {
    menu_tab* t = cur_tab(v);
    switch (e->type) {
    case SDL_KEYDOWN: return key_event(v, e->key.keysym.sym, e->key.keysym.mod, e->key.repeat);
    case SDL_TEXTINPUT: {
        menu_row* s = sel_row(v);
        if (v->capture == CAPTURE_TEXT && s && s->kind == ROW_TEXT) text_append(s, e->text.text);
        return 0;
    }
    case SDL_MOUSEMOTION: {
        int x = e->motion.x, y = e->motion.y;
        to_output(&x, &y);
        // Cleared on each move, so leaving a row or tab removes its highlight.
        v->hover_tab = v->hover_row = -1;
        for (int i = 0; i < 8 && i < v->tab_count; i++)
            if (in_rect(v->tab_rects[i], x, y)) v->hover_tab = i;
        if (t)
            for (int i = 0; i < 24 && i < t->row_count; i++)
                if (t->rows[i].kind != ROW_INFO && in_rect(v->row_rects[i], x, y)) v->hover_row = i;
        return 0;
    }
    case SDL_MOUSEBUTTONDOWN: {
        if (e->button.button != SDL_BUTTON_LEFT) return 0;
        // A click during a capture only ends it, and does not also press what lies under the
        // pointer.
        if (v->capture != CAPTURE_NONE) {
            stop_text(v);
            return 0;
        }
        int x = e->button.x, y = e->button.y;
        to_output(&x, &y);
        for (int i = 0; i < 8 && i < v->tab_count; i++)
            if (in_rect(v->tab_rects[i], x, y)) {
                v->cur_tab = i;
                v->focus = FOCUS_TABS;
                ui_select_first(v);
                return 0;
            }
        if (!t) return 0;
        for (int i = 0; i < 24 && i < t->row_count; i++) {
            menu_row* row = &t->rows[i];
            if (row->kind == ROW_INFO || !in_rect(v->row_rects[i], x, y)) continue;
            t->selected = i;
            v->focus = FOCUS_ROWS;
            // The arrows lie inside the row, so they are tested before the row as a whole. A click
            // elsewhere on a choice steps it forward; on a number it just selects the row.
            if (in_rect(v->less_rects[i], x, y)) return change(row, -1);
            if (in_rect(v->more_rects[i], x, y)) return change(row, +1);
            return activate(v, row);
        }
        return 0;
    }
    case SDL_MOUSEWHEEL: {
        // Relies on the row found by the last mouse motion. It is checked against the current tab,
        // which may have fewer rows.
        if (!t || v->hover_row < 0 || v->hover_row >= t->row_count) return 0;
        menu_row* row = &t->rows[v->hover_row];
        if (row->kind != ROW_CHOICE && row->kind != ROW_NUMBER) return 0;
        t->selected = v->hover_row;
        v->focus = FOCUS_ROWS;
        return change(row, e->wheel.y > 0 ? +1 : -1);
    }
    case SDL_JOYHATMOTION: {
        if (!is_plain_joystick(e->jhat.which)) return 0;
        Uint8 h = e->jhat.value;
        // A diagonal has two bits set; testing up and down first gives one key for each event.
        if (h & SDL_HAT_UP) return key_event(v, SDLK_UP, 0, 0);
        if (h & SDL_HAT_DOWN) return key_event(v, SDLK_DOWN, 0, 0);
        if (h & SDL_HAT_LEFT) return key_event(v, SDLK_LEFT, 0, 0);
        if (h & SDL_HAT_RIGHT) return key_event(v, SDLK_RIGHT, 0, 0);
        return 0;
    }
    case SDL_JOYBUTTONDOWN: {
        if (!is_plain_joystick(e->jbutton.which)) return 0;
        if (e->jbutton.button == 0) return key_event(v, SDLK_RETURN, 0, 0);
        if (e->jbutton.button == 1) return key_event(v, SDLK_ESCAPE, 0, 0);
        if (e->jbutton.button == 7) return ui_result(0, UI_CLOSE);
        return 0;
    }
    case SDL_CONTROLLERAXISMOTION: {
        // The triggers matter only while a binding waits for input; otherwise the menu ignores the
        // axes.
        if (v->capture != CAPTURE_BINDING) return 0;
        Uint8 a = e->caxis.axis;
        // An axis runs up to 32767, so a trigger has to be pulled about halfway. Smaller movements
        // leave the capture waiting.
        if ((a != SDL_CONTROLLER_AXIS_TRIGGERLEFT && a != SDL_CONTROLLER_AXIS_TRIGGERRIGHT) || e->caxis.value <= 16000)
            return 0;
        // Ended at once, because a trigger sends more motion events as it moves on and these must
        // not bind again.
        v->capture = CAPTURE_NONE;
        menu_row* s = sel_row(v);
        if (!s || s->kind != ROW_BINDING || !s->pad) return 0;
        *s->pad = a == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? PAD_CODE_LT : PAD_CODE_RT;
        return ui_result(s->action, UI_CHANGED);
    }
    case SDL_CONTROLLERBUTTONDOWN: {
        Uint8 b = e->cbutton.button;
        // While a text is edited A confirms it and B restores the old one; other buttons are
        // swallowed so that they do not move the menu.
        if (v->capture == CAPTURE_TEXT) {
            if (b == SDL_CONTROLLER_BUTTON_A) return key_event(v, SDLK_RETURN, 0, 0);
            if (b == SDL_CONTROLLER_BUTTON_B) return key_event(v, SDLK_ESCAPE, 0, 0);
            return 0;
        }
        if (v->capture == CAPTURE_BINDING) {
            // The next button of any kind ends the capture, B and START included, so these can be
            // bound too. On a row without a pad binding the capture just ends and nothing changes.
            v->capture = CAPTURE_NONE;
            menu_row* s = sel_row(v);
            if (!s || s->kind != ROW_BINDING || !s->pad) return 0;
            *s->pad = b;
            return ui_result(s->action, UI_CHANGED);
        }
        switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return key_event(v, SDLK_RETURN, 0, 0);
        case SDL_CONTROLLER_BUTTON_B: return key_event(v, SDLK_ESCAPE, 0, 0);
        // START closes from anywhere in the menu, while B steps back through the tabs like Escape.
        case SDL_CONTROLLER_BUTTON_START: return ui_result(0, UI_CLOSE);
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return key_event(v, SDLK_UP, 0, 0);
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return key_event(v, SDLK_DOWN, 0, 0);
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return key_event(v, SDLK_LEFT, 0, 0);
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return key_event(v, SDLK_RIGHT, 0, 0);
        default: return 0;
        }
    }
    default: return 0;
    }
}
