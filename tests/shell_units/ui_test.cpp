// The widget engine's keys, mouse and capture, and the font's word wrap.
#include "shell/settings/config.h"
#include "shell/view/font.h"
#include "shell/view/menu.h"
#include "shell/view/ui.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

namespace {

// Every field not set here is zero, so the press carries no modifiers. A nonzero repeat marks the
// auto-repeat of a held key, which the tests use to show that repeats of Return and repeats during
// a capture do nothing.
SDL_Event key(SDL_Keycode k, int repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.repeat = (Uint8)repeat;
    return e;
}

// Only the press is built, with no release, because the view acts on the press. The coordinates
// are in the same space as the rectangles a test puts into the view.
SDL_Event click(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// A view of three tabs: one with mixed rows and an info row between them, one with info rows
// alone, and one with no rows at all. The actions 7, 8, 9 and 14 differ so that a result shows
// which row produced it. Rows and tabs point at the fixture's own members, so a copied fixture
// would still change the values of the first one.
struct fixture {
    // The number starts one step of 5 from either end of its range 0 to 10, so a single key press
    // reaches a limit.
    int choice = 0, number = 5, binding = SDLK_x, pad = 0;
    const char* names[3] = {"one", "two", "three"};
    menu_row rows[5];
    menu_row infos[2];
    menu_tab tabs[3];
    // Zeroed, the view starts on the first tab with the focus on the tab list, which the tests
    // count on when they send their first key.
    menu_view v{};
    fixture() {
        rows[0] = menu_row{};
        rows[0].label = "Button";
        rows[0].kind = ROW_BUTTON;
        rows[0].action = 7;
        rows[1] = menu_row{};
        rows[1].kind = ROW_INFO;
        rows[2] = menu_row{};
        rows[2].kind = ROW_CHOICE;
        rows[2].action = 8;
        rows[2].value = &choice;
        rows[2].choices = names;
        rows[2].choice_count = 3;
        rows[3] = menu_row{};
        rows[3].kind = ROW_NUMBER;
        rows[3].action = 9;
        rows[3].value = &number;
        rows[3].min = 0;
        rows[3].max = 10;
        rows[3].step = 5;
        rows[4] = menu_row{};
        rows[4].kind = ROW_BINDING;
        rows[4].action = 14;
        rows[4].value = &binding;
        rows[4].pad = &pad;
        infos[0] = menu_row{};
        infos[0].kind = ROW_INFO;
        infos[1] = infos[0];
        tabs[0] = menu_tab{"Rows", rows, 5, 0};
        tabs[1] = menu_tab{"Infos", infos, 2, 0};
        tabs[2] = menu_tab{"Empty", nullptr, 0, 0};
        v.tabs = tabs;
        v.tab_count = 3;
        // Zero would be a real index, so -1 stands for nothing under the mouse.
        v.hover_tab = v.hover_row = -1;
    }
    // Returns what the view reports: an action packed with what happened to it, or 0 when the key
    // had nothing to report.
    uint64_t send(SDL_Keycode k, int repeat = 0) {
        SDL_Event e = key(k, repeat);
        return ui_handle_event(&v, &e);
    }
};

// Follows the focus between the tab list and the rows, where the same key means different things:
// Escape closes from the list but only steps back from the rows.
TEST(Ui, TabListAndRows) {
    fixture f;
    EXPECT_EQ(ui_result(0, UI_CLOSE), f.send(SDLK_ESCAPE));   // Escape on the tab list closes
    f.send(SDLK_UP);
    EXPECT_EQ(0, f.v.cur_tab);                           // the first tab stays
    f.send(SDLK_RETURN);
    EXPECT_EQ(FOCUS_ROWS, f.v.focus);
    EXPECT_EQ(0u, f.send(SDLK_ESCAPE));                  // Escape on the rows only moves back
    EXPECT_EQ(FOCUS_TABS, f.v.focus);
    f.send(SDLK_RIGHT);
    EXPECT_EQ(ui_result(7, UI_ACTIVATED), f.send(SDLK_RETURN));     // a button is activated
    // From row 0 the selection passes info row 1 and lands on row 2.
    f.send(SDLK_DOWN);                                   // the info row is skipped
    EXPECT_EQ(2, f.tabs[0].selected);
    f.send(SDLK_UP);
    // The first Up goes from row 2 over the info row to row 0, and this one goes on from there to
    // row 4.
    f.send(SDLK_UP);                                     // wraps to the last row
    EXPECT_EQ(4, f.tabs[0].selected);
    // Down from the last row wraps to row 0, the button, which has no value for Left to change.
    f.send(SDLK_DOWN);
    f.send(SDLK_LEFT);                                   // Left on a button: back to the tabs
    EXPECT_EQ(FOCUS_TABS, f.v.focus);
    EXPECT_EQ(0u, f.send(SDLK_RETURN, 1));               // repeats of Return are ignored
    EXPECT_EQ(FOCUS_TABS, f.v.focus);
}

// A choice wraps at both ends while a number stops at its limits. Left from choice 0 of three
// gives 2, and Return steps on from 2 to 0.
TEST(Ui, ChoicesAndNumbers) {
    fixture f;
    f.v.focus = FOCUS_ROWS;
    f.tabs[0].selected = 2;
    EXPECT_EQ(ui_result(8, UI_CHANGED), f.send(SDLK_LEFT));       // Left on a choice changes it
    EXPECT_EQ(2, f.choice);
    EXPECT_EQ(ui_result(8, UI_CHANGED), f.send(SDLK_RETURN));
    EXPECT_EQ(0, f.choice);
    f.tabs[0].selected = 3;
    EXPECT_EQ(ui_result(9, UI_CHANGED), f.send(SDLK_RIGHT));
    EXPECT_EQ(10, f.number);
    EXPECT_EQ(0u, f.send(SDLK_RIGHT));                   // at its maximum: no change reported
    EXPECT_EQ(ui_result(9, UI_CHANGED), f.send(SDLK_LEFT));
    EXPECT_EQ(5, f.number);
    // Left changed the values of these rows, so it must not also have moved the focus back to the
    // tab list as it does on a button.
    EXPECT_EQ(FOCUS_ROWS, f.v.focus);
}

// One row holds both a key and a pad binding, and the kind of event that ends the capture decides
// which of them is written. Each part starts its own capture with Return, since a bind or a cancel
// ends the one before.
TEST(Ui, BindingCapture) {
    fixture f;
    f.v.focus = FOCUS_ROWS;
    f.tabs[0].selected = 4;
    f.send(SDLK_RETURN);
    EXPECT_EQ(CAPTURE_BINDING, f.v.capture);
    EXPECT_EQ(0u, f.send(SDLK_ESCAPE));                  // Escape cancels
    EXPECT_EQ(CAPTURE_NONE, f.v.capture);
    EXPECT_EQ(SDLK_x, f.binding);
    f.send(SDLK_RETURN);
    // The Return that opened the capture may still be held down, and its repeats would otherwise
    // be bound at once.
    EXPECT_EQ(0u, f.send(SDLK_q, 1));                    // repeats do not bind
    EXPECT_EQ(ui_result(14, UI_CHANGED), f.send(SDLK_q));
    EXPECT_EQ(SDLK_q, f.binding);
    f.send(SDLK_RETURN);
    SDL_Event c = click(1, 1);
    EXPECT_EQ(0u, ui_handle_event(&f.v, &c));            // a click ends the capture only
    EXPECT_EQ(CAPTURE_NONE, f.v.capture);
    EXPECT_EQ(SDLK_q, f.binding);
    f.send(SDLK_RETURN);
    SDL_Event b{};
    b.type = SDL_CONTROLLERBUTTONDOWN;
    b.cbutton.button = SDL_CONTROLLER_BUTTON_Y;
    EXPECT_EQ(ui_result(14, UI_CHANGED), ui_handle_event(&f.v, &b));
    EXPECT_EQ(SDL_CONTROLLER_BUTTON_Y, f.pad);
    f.send(SDLK_RETURN);
    SDL_Event t{};
    t.type = SDL_CONTROLLERAXISMOTION;
    t.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    // An axis reports a position from -32768 to 32767, not a press. 20000 is far enough along to
    // count as the trigger being pulled.
    t.caxis.value = 20000;
    EXPECT_EQ(ui_result(14, UI_CHANGED), ui_handle_event(&f.v, &t));
    // A trigger has no SDL button number, so the binding holds a value of its own, well above the
    // button numbers.
    EXPECT_EQ(101, f.pad);
}

// Moving the selection must come to an end even when no row can take it, and the tab whose row
// pointer is null must accept the focus and give it back without its rows being read.
TEST(Ui, TabsWithoutSelectableRows) {
    fixture f;
    f.send(SDLK_DOWN);
    EXPECT_EQ(1, f.v.cur_tab);
    EXPECT_EQ(0, f.tabs[1].selected);
    // The focus does enter a tab of info rows, and the selection simply stays at 0.
    f.send(SDLK_RETURN);
    f.send(SDLK_DOWN);
    f.send(SDLK_UP);
    EXPECT_EQ(0, f.tabs[1].selected);                    // info rows never take the selection
    EXPECT_EQ(0u, f.send(SDLK_RETURN));
    f.send(SDLK_ESCAPE);
    f.send(SDLK_DOWN);
    EXPECT_EQ(2, f.v.cur_tab);
    f.send(SDLK_RIGHT);
    EXPECT_EQ(FOCUS_ROWS, f.v.focus);
    EXPECT_EQ(0u, f.send(SDLK_ESCAPE));
    EXPECT_EQ(FOCUS_TABS, f.v.focus);
    EXPECT_EQ(ui_result(0, UI_CLOSE), f.send(SDLK_ESCAPE));
}

// Nothing is drawn here, so the rectangles a drawn frame would leave behind are filled in by hand.
// Both arrows lie inside the row's rectangle: the point 282,45 is in the row (x 100 to 299) and in
// the right arrow (280 to 287), and the arrow has to win.
TEST(Ui, MouseOnRowsAndArrows) {
    fixture f;
    f.v.row_rects[2] = SDL_Rect{100, 40, 200, 12};
    f.v.less_rects[2] = SDL_Rect{200, 40, 8, 12};
    f.v.more_rects[2] = SDL_Rect{280, 40, 8, 12};
    f.v.tab_rects[1] = SDL_Rect{0, 60, 90, 12};
    SDL_Event e = click(282, 45);
    EXPECT_EQ(ui_result(8, UI_CHANGED), ui_handle_event(&f.v, &e));
    EXPECT_EQ(1, f.choice);
    // The click also moved the focus from the tab list to the rows.
    EXPECT_EQ(FOCUS_ROWS, f.v.focus);
    e = click(203, 45);
    ui_handle_event(&f.v, &e);
    EXPECT_EQ(0, f.choice);
    e = click(150, 45);                                  // elsewhere on the row: activate
    ui_handle_event(&f.v, &e);
    EXPECT_EQ(1, f.choice);
    e = click(10, 65);
    ui_handle_event(&f.v, &e);
    EXPECT_EQ(1, f.v.cur_tab);
    EXPECT_EQ(FOCUS_TABS, f.v.focus);
}

// Text is edited in the row's own buffer, so Escape has to put the earlier text back, while Return
// keeps the edit and reports the change.
TEST(Ui, TextField) {
    char buf[8] = "ab";
    menu_row row{};
    row.kind = ROW_TEXT;
    row.action = 3;
    row.buf = buf;
    row.buf_size = sizeof buf;
    menu_tab tab{"T", &row, 1, 0};
    menu_view v{};
    v.tabs = &tab;
    v.tab_count = 1;
    v.focus = FOCUS_ROWS;
    SDL_Event e = key(SDLK_RETURN);
    ui_handle_event(&v, &e);
    ASSERT_EQ(CAPTURE_TEXT, v.capture);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the d is one. Of the eight bytes in the buffer seven can hold text: ab, c, d, the two
    // bytes of the accented letter and one z fill them, and the other three z's are dropped.
    snprintf(t.text.text, sizeof t.text.text, "c\x7f" "d\xc3\xa9zzzz");
    ui_handle_event(&v, &t);
    EXPECT_STREQ("abcd\xc3\xa9z", buf);                  // 127 is dropped, the buffer stays ended
    e = key(SDLK_BACKSPACE);
    ui_handle_event(&v, &e);
    // The first Backspace removed the z, and this one removes both bytes of the accented letter.
    // Taking only one would leave broken UTF-8 behind.
    ui_handle_event(&v, &e);
    EXPECT_STREQ("abcd", buf);                           // the whole UTF-8 character goes
    e = key(SDLK_ESCAPE);
    EXPECT_EQ(0u, ui_handle_event(&v, &e));
    EXPECT_STREQ("ab", buf);
    e = key(SDLK_RETURN);
    ui_handle_event(&v, &e);
    e = key(SDLK_BACKSPACE);
    ui_handle_event(&v, &e);
    e = key(SDLK_RETURN);
    EXPECT_EQ(ui_result(3, UI_CHANGED), ui_handle_event(&v, &e));
    EXPECT_STREQ("a", buf);
    EXPECT_EQ(CAPTURE_NONE, v.capture);
}

// Checks the number of lines the wrap returns. At 6 pixels a character, "two words and more words"
// gives "two words", "and more" and "words", because a fourth word on either full line would pass
// ten characters.
TEST(Font, WordWrap) {
    const int scale = 1, width = 60;   // ten characters
    struct wrap_case {
        std::string text;
        int lines;
    } cases[] = {
        {"", 1},
        {"short", 1},
        {"exactly10c", 1},
        {"two words and more words", 3},
        {std::string(300, 'w'), 30},                      // a word wider than a line breaks where it ends
        {"abcdefghijklmno pq", 2},                        // ... and the rest starts the next line
        {"a\n\nb", 3},                                    // an empty paragraph is a line
        {"a\n", 1},                                       // a trailing newline adds none
        {"first line\nsecond", 2},
        {"spaces      between", 2},
    };
    // With a null renderer the text is only measured, so the test needs no window.
    for (const auto& c : cases) EXPECT_EQ(c.lines, wrap_text(nullptr, 0, 0, width, scale, c.text.c_str(), 0)) << c.text;
    EXPECT_EQ(6 * 3 * 5, font_width("hello", 3));
}

// A page is accepted only when https and the host are followed by a slash. That slash ends the
// host name, so a longer host that merely begins with the same letters, or a user name before an
// @, does not match. Scheme and host are compared without regard to case, and a space or control
// character anywhere refuses the link.
TEST(Menu, ReleasePagesOnlyOnTheReleaseHost) {
    struct page_case {
        const char* url;
        int ok;
    } cases[] = {
        {"https://github.com/quillport/quillport/releases/tag/v1.4.0", 1},
        {"HTTPS://GitHub.com/quillport/quillport/releases", 1},
        {"http://github.com/quillport/quillport/releases", 0},
        {"https://github.com.example.org/x", 0},
        {"https://github.com@example.org/x", 0},
        {"https://example.org/https://github.com/", 0},
        {"file:///etc/passwd", 0},
        {"https://github.com/a b", 0},
        {"https://github.com/a\n", 0},
        {"https://github.com", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ok, release_page_ok(c.url)) << (c.url ? c.url : "(null)");
}

// No binding row takes a fixed key or pad button: the capture goes on waiting, the binding
// stays as it was, and the status line names the hotkey and the row; a free key then binds
// and the status line is again what it was.
TEST(Menu, BindingsRefuseTheFixedKeys) {
    // This test works on the program's global menu and settings, not on a fixture, so it has to
    // put back what it changes.
    build_menu();
    menu_show_tab(TAB_CONTROLS);
    menu.focus = FOCUS_ROWS;
    snprintf(menu.status, sizeof menu.status, "the status before");
    // A key of 0 marks an entry for a pad button, and -1 fills the button of a key entry.
    struct { SDL_Keycode key; int button; const char* says; } fixed[] = {
        {SDLK_p, -1, "P is the fixed key for pause: "},
        {SDLK_F2, -1, "F2 is the fixed key for the overscan crop: "},
        {SDLK_F5, -1, "F5 is the fixed key for save state: "},
        {SDLK_F6, -1, "F6 is the fixed key for the previous save slot: "},
        {SDLK_F7, -1, "F7 is the fixed key for the next save slot: "},
        {SDLK_F8, -1, "F8 is the fixed key for load state: "},
        {SDLK_F11, -1, "F11 is the fixed key for fullscreen: "},
        {SDLK_F12, -1, "F12 is the fixed key for screenshot: "},
        {SDLK_AC_BACK, -1, "AC Back is the fixed key for the menu: "},
        {0, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "LB is the fixed pad button for the menu: "},
        {0, SDL_CONTROLLER_BUTTON_GUIDE, "Guide is the fixed pad button for the menu: "},
    };
    // A copy of the whole record, used both to compare against during the refusals and to restore
    // after each row.
    const app_config before = cfg;
    for (int row = 0; row < BIND_COUNT; row++) {
        // The first BIND_COUNT rows of this tab are in the order of the binding arrays, so the row
        // number also indexes both arrays below.
        menu.tabs[TAB_CONTROLS].selected = row;
        const std::string label = menu.tabs[TAB_CONTROLS].rows[row].label;
        SDL_Event e = key(SDLK_RETURN);
        menu_handle_event(&e);
        ASSERT_EQ(CAPTURE_BINDING, menu.capture) << label;
        // Return is not sent again between these presses: each refusal must leave the same capture
        // open for the next one.
        for (auto& f : fixed) {
            SDL_Event p{};
            if (f.key) {
                p = key(f.key);
            } else {
                p.type = SDL_CONTROLLERBUTTONDOWN;
                p.cbutton.button = (Uint8)f.button;
            }
            EXPECT_EQ(MENU_GO_ON, menu_handle_event(&p));
            EXPECT_EQ(CAPTURE_BINDING, menu.capture) << label << ": " << f.says;
            EXPECT_EQ(before.key_bindings[row], cfg.key_bindings[row]) << label << ": " << f.says;
            EXPECT_EQ(before.pad_bindings[row], cfg.pad_bindings[row]) << label << ": " << f.says;
            EXPECT_EQ(std::string(f.says) + "press another key or pad button for " + label +
                          ", or Esc to leave it as it is",
                      menu.status);
        }
        e = key(SDLK_c);
        menu_handle_event(&e);
        EXPECT_EQ(CAPTURE_NONE, menu.capture) << label;
        EXPECT_EQ(SDLK_c, cfg.key_bindings[row]) << label;
        EXPECT_STREQ("the status before", menu.status) << label;
        // Without this, C would stay bound to the row just tested while the next rows bind it too.
        cfg = before;
    }
}

}  // namespace
