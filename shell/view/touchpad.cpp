// On-screen touch controls: a d-pad, A, B, COIN, START, MENU and a small corner button
// that switches them off and on. Fingers become the game's pad byte; the controls step
// aside while a controller is used and come back with the next touch.
#include "shell/view/touchpad.h"
#include "shell/view/font.h"
#include "core/sys.h"
#include <cmath>
#include <cstdio>
#include <cstring>

// Turns SDL finger events into pad bits and menu or switch taps, and draws the controls those
// touches aim at. Both paths first call layout(), which places the controls for the window size,
// so a touch and its picture share the geometry in lay. A finger is tied to a zone when it goes
// down and keeps it until it lifts; touchpad_buttons() works out the bits afresh from the stored
// positions at each call. The flags enabled, hidden and controls_on decide together what shows and
// reacts. The self-check sends made-up events through the same handler.
struct touch_layout {
    int w, h;
    float u;
    float dpad_x, dpad_y, dpad_r;
    float a_x, a_y, a_r;
    float b_x, b_y, b_r;
    float corner_x, corner_y, corner_r;
    float coin_x, coin_y, start_x, start_y, menu_x, menu_y;
    float box_w, box_h;
};

// A zone is what a finger went down on, not what it is over now. A and B share one zone so that a
// thumb can slide between them or press both.
enum { ZONE_DPAD = 1, ZONE_AB = 2, ZONE_COIN = 3, ZONE_START = 4, ZONE_MENU = 5, ZONE_CORNER = 6 };
enum { FINGERS = 10 };

// One touch being followed. The slot is free while active is 0; x and y are pixels in the width
// and height that layout() was given.
struct finger {
    SDL_FingerID id;
    int zone;
    int active;
    float x, y;
};

static touch_layout lay;
static finger fingers[FINGERS];
static int enabled;
// Set by controller or joystick input and cleared by the next finger press. Unlike controls_on it
// takes the corner button off the screen too.
static int hidden;
// The switch behind the corner button. While it is 0 that button stays on screen, so that the
// controls can be brought back.
static int controls_on = 1;

// Sizes scale with u, a hundredth of the shorter side: at 2400 x 1080 u is 10.8, so the d-pad's
// radius of 16u is 172.8 pixels. Positions count from an edge or from the middle, so a wider
// window moves the controls apart without stretching them.
static void layout(int w, int h) {
    // The stored size is the cache key; setting lay.w and lay.h to 0 forces a new layout.
    if (w == lay.w && h == lay.h) return;
    lay.w = w;
    lay.h = h;
    float u = (float)(w < h ? w : h) / 100.0f;
    lay.u = u;
    lay.dpad_x = 21 * u;
    lay.dpad_y = h - 27 * u;
    lay.dpad_r = 16 * u;
    lay.a_x = w - 13 * u;
    lay.a_y = h - 32 * u;
    lay.a_r = 8 * u;
    lay.b_x = w - 31 * u;
    lay.b_y = h - 22 * u;
    lay.b_r = 8 * u;
    lay.corner_x = w - 14 * u;
    lay.corner_y = 7 * u;
    lay.corner_r = 3 * u;
    lay.coin_x = w / 2.0f - 11 * u;
    lay.coin_y = h - 7 * u;
    lay.start_x = w / 2.0f + 11 * u;
    lay.start_y = h - 7 * u;
    lay.menu_x = w / 2.0f;
    lay.menu_y = 7 * u;
    lay.box_w = 16 * u;
    lay.box_h = 6 * u;
}

// The touch area reaches 2u beyond the drawn box on each side: 20u by 10u for a box of 16u by 6u.
// COIN and START have centres 22u apart, so 2u stay free between their areas.
static int in_box(float x, float y, float cx, float cy) {
    return fabsf(x - cx) <= lay.box_w / 2 + 2 * lay.u && fabsf(y - cy) <= lay.box_h / 2 + 2 * lay.u;
}

static int within(float x, float y, float cx, float cy, float radius) {
    float dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= radius * radius;
}

// Forgets the fingers without reporting a tap. One still on the glass then has no slot, so its
// moves and its lift are ignored until it touches anew.
void touchpad_release_all() {
    for (finger& f : fingers) f = finger{};
}

// Clears hidden as well, so the corner button shows at once, but leaves controls_on as it was.
void touchpad_enable(int flag) {
    enabled = flag != 0;
    hidden = 0;
    touchpad_release_all();
}

int touchpad_enabled() { return enabled; }

void touchpad_set_controls(int on) {
    controls_on = on != 0;
    touchpad_release_all();
}

int touchpad_controls() { return controls_on; }
// Speaks of the game controls, not of the corner button, which is also drawn while controls_on is
// 0.
int touchpad_visible() { return enabled && !hidden && controls_on; }

// Takes the direction from the angle around the d-pad's centre. There is no outer limit, so a
// thumb that slides over the edge keeps steering.
static uint8_t dpad_bits(const finger& f) {
    float dx = f.x - lay.dpad_x, dy = f.y - lay.dpad_y;
    // Compares squares, which needs no root: 0.04 is 0.2 squared, so the inner fifth of the radius
    // gives no direction.
    if (dx * dx + dy * dy < 0.04f * lay.dpad_r * lay.dpad_r) return 0;
    // Screen y grows downward, so the angles run clockwise: 0 is right, 90 down, 180 left and 270
    // up.
    double a = atan2((double)dy, (double)dx) * 180.0 / M_PI;
    if (a < 0) a += 360.0;
    // Straight directions get 60 degrees each and diagonals 30, so a slightly slanted thumb does
    // not add a second direction. An offset of (-0.8, -0.25) radii gives about 197 degrees, which
    // is still left.
    if (a >= 330 || a < 30) return PAD_RIGHT;
    if (a < 60) return PAD_RIGHT | PAD_DOWN;
    if (a < 120) return PAD_DOWN;
    if (a < 150) return PAD_DOWN | PAD_LEFT;
    if (a < 210) return PAD_LEFT;
    if (a < 240) return PAD_LEFT | PAD_UP;
    if (a < 300) return PAD_UP;
    return PAD_UP | PAD_RIGHT;
}

// Merges the bits of the active fingers, so two thumbs work together. The MENU and corner zones
// add no bits; they count when the finger lifts, in touchpad_handle_event().
uint8_t touchpad_buttons() {
    if (!touchpad_visible()) return 0;
    uint8_t b = 0;
    for (const finger& f : fingers) {
        if (!f.active) continue;
        switch (f.zone) {
        case ZONE_DPAD: b |= dpad_bits(f); break;
        case ZONE_AB:
            // The touch circles have a radius of 11.2u and centres about 20.6u apart, so they
            // overlap: the midpoint is 10.3u from each and presses both.
            if (within(f.x, f.y, lay.a_x, lay.a_y, 1.4f * lay.a_r)) b |= PAD_A;
            if (within(f.x, f.y, lay.b_x, lay.b_y, 1.4f * lay.b_r)) b |= PAD_B;
            break;
        case ZONE_COIN:
            // Tested again at each call: sliding off COIN lets it go, and sliding back presses it
            // again.
            if (in_box(f.x, f.y, lay.coin_x, lay.coin_y)) b |= PAD_COIN;
            break;
        case ZONE_START:
            if (in_box(f.x, f.y, lay.start_x, lay.start_y)) b |= PAD_START;
            break;
        default: break;
        }
    }
    return b;
}

// Returns the zone under a new touch, or 0 for the bare picture. The order settles overlaps: in a
// portrait window 100u wide, the point (30u, h - 11u) lies in the COIN box and in the d-pad's
// circle, and COIN wins.
static int pick_zone(float x, float y, int was_hidden) {
    // Tested before controls_on, or the button could not switch the controls back on. A touch that
    // has just revealed the button does not press it as well.
    if (within(x, y, lay.corner_x, lay.corner_y, 1.5f * lay.corner_r)) return was_hidden ? 0 : ZONE_CORNER;
    if (!controls_on) return 0;
    if (in_box(x, y, lay.menu_x, lay.menu_y)) return ZONE_MENU;
    if (in_box(x, y, lay.coin_x, lay.coin_y)) return ZONE_COIN;
    if (in_box(x, y, lay.start_x, lay.start_y)) return ZONE_START;
    if (within(x, y, lay.a_x, lay.a_y, 1.4f * lay.a_r) || within(x, y, lay.b_x, lay.b_y, 1.4f * lay.b_r))
        return ZONE_AB;
    if (within(x, y, lay.dpad_x, lay.dpad_y, 1.35f * lay.dpad_r)) return ZONE_DPAD;
    return 0;
}

// Returns 1 for a MENU tap, 2 when the corner button switched the controls, else 0. Taps count on
// the lift, while game buttons count from the press on. With playing at 0 new presses are not
// followed, but a lift still frees its slot.
int touchpad_handle_event(const SDL_Event* e, int width, int height, int playing) {
    if (!enabled) return 0;
    if (e->type == SDL_JOYHATMOTION || e->type == SDL_JOYBUTTONDOWN || e->type == SDL_CONTROLLERBUTTONDOWN) {
        hidden = 1;
        // Without this, a finger's bits would be back as soon as hidden is cleared.
        touchpad_release_all();
        return 0;
    }
    if (e->type != SDL_FINGERDOWN && e->type != SDL_FINGERUP && e->type != SDL_FINGERMOTION) return 0;
    SDL_TouchDeviceType kind = SDL_GetTouchDeviceType(e->tfinger.touchId);
    // Indirect devices are touch surfaces away from the screen, so their positions do not point at
    // the drawn controls.
    if (kind == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || kind == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE) return 0;
    layout(width, height);
    // SDL gives finger positions as fractions of the window, from 0 to 1.
    float x = e->tfinger.x * (float)width, y = e->tfinger.y * (float)height;
    finger* slot = nullptr;
    // active must be tested along with the id: an emptied slot has id 0, which a real finger may
    // have too.
    for (finger& f : fingers)
        if (f.active && f.id == e->tfinger.fingerId) slot = &f;

    if (e->type != SDL_FINGERDOWN) {
        // Such a finger went down on no control or outside play, or was released since.
        if (!slot) return 0;
        slot->x = x;
        slot->y = y;
        if (e->type == SDL_FINGERMOTION) return 0;
        // Kept aside because the slot is emptied before the tap tests that need it.
        int zone = slot->zone;
        *slot = finger{};
        // Letting go outside the box cancels the tap.
        if (zone == ZONE_MENU && in_box(x, y, lay.menu_x, lay.menu_y)) return 1;
        if (zone == ZONE_CORNER && within(x, y, lay.corner_x, lay.corner_y, 1.5f * lay.corner_r)) {
            // This also releases the other fingers, so nothing stays held across the switch.
            touchpad_set_controls(!controls_on);
            return 2;
        }
        return 0;
    }

    int was_hidden = hidden;
    // Cleared before the playing test, so a touch during the menu brings the controls back too.
    // The old value is kept for pick_zone().
    hidden = 0;
    if (!playing) return 0;
    int zone = pick_zone(x, y, was_hidden);
    if (!zone) {
        if (slot) *slot = finger{};
        return 0;
    }
    // A repeated press with a known id reuses its slot. When ten fingers are followed already,
    // slot stays null and the touch is dropped.
    if (!slot)
        for (finger& f : fingers)
            if (!f.active) {
                slot = &f;
                break;
            }
    if (!slot) return 0;
    *slot = finger{e->tfinger.fingerId, zone, 1, x, y};
    return 0;
}

// ---- drawing ----

static SDL_Renderer* ren;

// Fills an outline with triangles from (cx, cy) to each edge; the modulo closes the last edge to
// the first point. The centre must see the whole outline in straight lines, as it does in the
// shapes below. The triangles meet without overlapping, so a translucent colour is blended once.
static void fill_fan(float cx, float cy, const SDL_FPoint* pts, int n, SDL_Color c) {
    if (n < 2) return;
    // Room for 64 triangles; the circle, the largest shape here, needs 48.
    SDL_Vertex v[3 * 64];
    int k = 0;
    for (int i = 0; i < n && k + 3 <= (int)(sizeof v / sizeof v[0]); i++) {
        const SDL_FPoint& a = pts[i];
        const SDL_FPoint& b = pts[(i + 1) % n];
        v[k++] = SDL_Vertex{{cx, cy}, c, {0, 0}};
        v[k++] = SDL_Vertex{a, c, {0, 0}};
        v[k++] = SDL_Vertex{b, c, {0, 0}};
    }
    SDL_RenderGeometry(ren, nullptr, v, k, nullptr, 0);
}

static SDL_Color colour(int white, int alpha) {
    Uint8 l = white ? 255 : 0;
    return SDL_Color{l, l, l, (Uint8)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha)};
}

static void fill_circle(float cx, float cy, float r, SDL_Color c) {
    SDL_FPoint p[48];
    for (int i = 0; i < 48; i++) {
        double a = i * 7.5 * M_PI / 180.0;
        p[i] = SDL_FPoint{cx + (float)(r * cos(a)), cy + (float)(r * sin(a))};
    }
    fill_fan(cx, cy, p, 48, c);
}

// arm runs from the centre to a tip, thick is an arm's full width. A single outline is used
// because two crossed bars would blend their middle twice.
static void fill_cross(float cx, float cy, float arm, float thick, SDL_Color c) {
    float t = thick / 2;
    SDL_FPoint p[12] = {
        {cx - t, cy - arm}, {cx + t, cy - arm}, {cx + t, cy - t}, {cx + arm, cy - t},
        {cx + arm, cy + t}, {cx + t, cy + t},   {cx + t, cy + arm}, {cx - t, cy + arm},
        {cx - t, cy + t},   {cx - arm, cy + t}, {cx - arm, cy - t}, {cx - t, cy - t},
    };
    fill_fan(cx, cy, p, 12, c);
}

static void fill_round_box(float cx, float cy, float w, float h, float radius, SDL_Color c) {
    // A radius above half a side would make the insets below negative and cross the corners. At
    // the limit the ends become half circles, which is how draw_box() gets its shape.
    if (radius > w / 2) radius = w / 2;
    if (radius > h / 2) radius = h / 2;
    float ox = w / 2 - radius, oy = h / 2 - radius;
    // Corners bottom right, bottom left, top left, top right; 9 points each.
    const float sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
    SDL_FPoint p[36];
    int k = 0;
    for (int q = 0; q < 4; q++)
        for (int i = 0; i < 9; i++) {
            // Nine points in steps of 11.25 degrees cover 0 to 90 with both ends, so the edge from
            // one quarter to the next is a straight side.
            double a = (q * 90 + i * 11.25) * M_PI / 180.0;
            p[k++] = SDL_FPoint{cx + sx[q] * ox + (float)(radius * cos(a)), cy + sy[q] * oy + (float)(radius * sin(a))};
        }
    fill_fan(cx, cy, p, 36, c);
}

static void fill_bar(float x0, float y0, float x1, float y1, float thick, SDL_Color c) {
    float dx = x1 - x0, dy = y1 - y0;
    float len = sqrtf(dx * dx + dy * dy);
    // Equal ends give no direction, and len is a divisor below.
    if (len <= 0) return;
    // A vector at right angles to the bar, half its thickness long, added and taken away to get
    // the four corners.
    float nx = -dy / len * thick / 2, ny = dx / len * thick / 2;
    SDL_Vertex v[6] = {
        {{x0 + nx, y0 + ny}, c, {0, 0}}, {{x1 + nx, y1 + ny}, c, {0, 0}}, {{x1 - nx, y1 - ny}, c, {0, 0}},
        {{x0 + nx, y0 + ny}, c, {0, 0}}, {{x1 - nx, y1 - ny}, c, {0, 0}}, {{x0 - nx, y0 - ny}, c, {0, 0}},
    };
    SDL_RenderGeometry(ren, nullptr, v, 6, nullptr, 0);
}

static void fill_triangle(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, SDL_Color col) {
    SDL_Vertex v[3] = {{a, col, {0, 0}}, {b, col, {0, 0}}, {c, col, {0, 0}}};
    SDL_RenderGeometry(ren, nullptr, v, 3, nullptr, 0);
}

// The font grows in whole steps of 7 pixels: at u = 10.8 the A button asks for 64.8 pixels and
// gets scale 9, 63 pixels high. Alpha goes into the top byte of the colour.
static void label(float x, float y, float size, const char* text, int alpha) {
    int s = (int)(size / 7) > 1 ? (int)(size / 7) : 1;
    int w = font_width(text, s);
    font_draw(ren, (int)(x - w / 2.0f + 0.5f), (int)(y - 3.5f * s + 0.5f), s, 0x00FFFFFFu | (uint32_t)alpha << 24, 1,
              text);
}

// Serves MENU and the corner button, which have no bit in touchpad_buttons().
static int zone_down(int zone) {
    for (const finger& f : fingers)
        if (f.active && f.zone == zone) return 1;
    return 0;
}

// The dark disc is a little larger than the white one, so a rim sets the button off from a bright
// picture.
static void draw_button(float x, float y, float r, const char* text, int pressed) {
    fill_circle(x, y, 1.07f * r, colour(0, 70));
    fill_circle(x, y, r, colour(1, pressed ? 120 : 50));
    label(x, y, 0.75f * r, text, pressed ? 230 : 160);
}

static void draw_box(float x, float y, const char* text, int pressed) {
    float w = lay.box_w, h = lay.box_h, u = lay.u;
    fill_round_box(x, y, w + u, h + u, u / 2 + h / 2, colour(0, 70));
    fill_round_box(x, y, w, h, h / 2, colour(1, pressed ? 120 : 50));
    label(x, y, 0.5f * h, text, pressed ? 230 : 160);
}

void touchpad_draw(SDL_Renderer* r, int width, int height) {
    if (!enabled || hidden) return;
    // The fill helpers draw through ren, so it must be set before the first of them.
    ren = r;
    layout(width, height);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);

    float x = lay.corner_x, y = lay.corner_y, cr = lay.corner_r;
    int circle_a, icon_a, detail_a;
    if (zone_down(ZONE_CORNER)) {
        circle_a = 90, icon_a = 220, detail_a = 146;
    } else if (controls_on) {
        circle_a = 30, icon_a = 120, detail_a = 80;
    } else {
        circle_a = 30, icon_a = 150, detail_a = 100;
    }
    fill_circle(x, y, 1.08f * cr, colour(0, 55));
    fill_circle(x, y, cr, colour(1, circle_a));
    fill_round_box(x, y + 0.04f * cr, 1.3f * cr, 0.74f * cr, 0.3f * cr, colour(1, icon_a));
    fill_cross(x - 0.33f * cr, y + 0.04f * cr, 0.21f * cr, 0.09f * cr, colour(0, detail_a));
    fill_circle(x + 0.25f * cr, y + 0.12f * cr, 0.08f * cr, colour(0, detail_a));
    fill_circle(x + 0.41f * cr, y - 0.04f * cr, 0.08f * cr, colour(0, detail_a));
    // A slash with a dark edge marks the off state; what follows belongs to the game controls and
    // is left out.
    if (!controls_on) {
        fill_bar(x - 0.62f * cr, y - 0.62f * cr, x + 0.62f * cr, y + 0.62f * cr, 0.26f * cr, colour(0, 55));
        fill_bar(x - 0.62f * cr, y - 0.62f * cr, x + 0.62f * cr, y + 0.62f * cr, 0.13f * cr, colour(1, icon_a));
        return;
    }

    // The highlights come from the same byte the game reads, so the picture shows what is really
    // pressed.
    uint8_t held = touchpad_buttons();
    float R = lay.dpad_r, cx = lay.dpad_x, cy = lay.dpad_y;
    fill_cross(cx, cy, 1.06f * R, 0.78f * R, colour(0, 70));
    fill_cross(cx, cy, R, 0.66f * R, colour(1, 50));
    struct dir { float dx, dy; uint8_t bit; };
    static const dir dirs[4] = {{0, -1, PAD_UP}, {0, 1, PAD_DOWN}, {-1, 0, PAD_LEFT}, {1, 0, PAD_RIGHT}};
    float K = 0.198f * R;
    for (const dir& d : dirs) {
        int on = (held & d.bit) != 0;
        if (on) {
            // The lit part is centred 0.55R out and 0.9R long, so it covers its arm from 0.1R to
            // R.
            float bw = d.dx != 0 ? 0.9f * R : 0.66f * R, bh = d.dx != 0 ? 0.66f * R : 0.9f * R;
            fill_round_box(cx + 0.55f * R * d.dx, cy + 0.55f * R * d.dy, bw, bh, 0.066f * R, colour(1, 80));
        }
        // The arrow runs from about 0.58R to 0.82R. (hx, hy) is at right angles to its direction
        // and gives the base its half width.
        SDL_FPoint tip = {cx + (0.62f * R + K) * d.dx, cy + (0.62f * R + K) * d.dy};
        SDL_FPoint base = {cx + (0.62f * R - 0.2f * K) * d.dx, cy + (0.62f * R - 0.2f * K) * d.dy};
        float hx = -d.dy * 0.75f * K, hy = d.dx * 0.75f * K;
        fill_triangle(tip, SDL_FPoint{base.x + hx, base.y + hy}, SDL_FPoint{base.x - hx, base.y - hy},
                      colour(1, on ? 230 : 110));
    }
    draw_button(lay.b_x, lay.b_y, lay.b_r, "B", (held & PAD_B) != 0);
    draw_button(lay.a_x, lay.a_y, lay.a_r, "A", (held & PAD_A) != 0);
    draw_box(lay.coin_x, lay.coin_y, "COIN", (held & PAD_COIN) != 0);
    draw_box(lay.start_x, lay.start_y, "START", (held & PAD_START) != 0);
    draw_box(lay.menu_x, lay.menu_y, "MENU", zone_down(ZONE_MENU));
}

// ---- the scripted self-check ----

static int send(Uint32 type, SDL_FingerID id, float x, float y, int playing) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 77;
    e.tfinger.fingerId = id;
    e.tfinger.x = x / (float)lay.w;
    e.tfinger.y = y / (float)lay.h;
    return touchpad_handle_event(&e, lay.w, lay.h, playing);
}

static void controller_press() {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    touchpad_handle_event(&e, lay.w, lay.h, 1);
}

static int failures;

static void check(int ok, const char* name) {
    if (ok) return;
    failures++;
    printf("touch-test: FAILED %s\n", name);
}

// Checks the controls at a fixed 2400 x 1080, whatever the real window is. The steps build on each
// other, above all on hidden and controls_on, so their order matters. Each press has a finger id
// of its own, so a leftover slot cannot pass for the new finger. Returns 1 if any check failed.
int touchpad_selftest() {
    int saved_enabled = enabled, saved_on = controls_on;
    failures = 0;
    touchpad_enable(1);
    touchpad_set_controls(1);
    lay.w = lay.h = 0;
    layout(2400, 1080);
    const float R = lay.dpad_r, dx = lay.dpad_x, dy = lay.dpad_y, u = lay.u;
    const float cx = lay.corner_x, cy = lay.corner_y, cr = lay.corner_r;
    const float mx = lay.w / 2.0f, my = lay.h / 2.0f;

    send(SDL_FINGERDOWN, 1, dx + 0.8f * R, dy, 1);
    check(touchpad_buttons() == PAD_RIGHT, "d-pad right");
    send(SDL_FINGERMOTION, 1, dx, dy + 0.8f * R, 1);
    check(touchpad_buttons() == PAD_DOWN, "slide to down");
    send(SDL_FINGERMOTION, 1, dx + 0.6f * R, dy + 0.6f * R, 1);
    check(touchpad_buttons() == (PAD_RIGHT | PAD_DOWN), "diagonal down-right");
    send(SDL_FINGERMOTION, 1, dx - 0.8f * R, dy - 0.25f * R, 1);
    check(touchpad_buttons() == PAD_LEFT, "near left is left (narrow diagonals)");
    send(SDL_FINGERMOTION, 1, dx + 0.05f * R, dy, 1);
    check(touchpad_buttons() == 0, "the centre is no direction");
    send(SDL_FINGERMOTION, 1, dx, dy - 2.5f * R, 1);
    check(touchpad_buttons() == PAD_UP, "the d-pad keeps its finger beyond its edge");
    send(SDL_FINGERUP, 1, dx, dy - 2.5f * R, 1);
    check(touchpad_buttons() == 0, "lifted");

    send(SDL_FINGERDOWN, 2, lay.a_x, lay.a_y, 1);
    check(touchpad_buttons() == PAD_A, "A");
    send(SDL_FINGERMOTION, 2, (lay.a_x + lay.b_x) / 2, (lay.a_y + lay.b_y) / 2, 1);
    check(touchpad_buttons() == (PAD_A | PAD_B), "between A and B: both");
    send(SDL_FINGERMOTION, 2, lay.b_x, lay.b_y, 1);
    check(touchpad_buttons() == PAD_B, "slid onto B");
    send(SDL_FINGERDOWN, 3, dx, dy - 0.8f * R, 1);
    check(touchpad_buttons() == (PAD_B | PAD_UP), "two fingers: B and up");
    send(SDL_FINGERUP, 2, lay.b_x, lay.b_y, 1);
    send(SDL_FINGERUP, 3, dx, dy - 0.8f * R, 1);
    check(touchpad_buttons() == 0, "both lifted");

    send(SDL_FINGERDOWN, 4, lay.start_x, lay.start_y, 1);
    check(touchpad_buttons() == PAD_START, "Start");
    send(SDL_FINGERMOTION, 4, lay.start_x, lay.start_y - 20 * u, 1);
    check(touchpad_buttons() == 0, "slid off Start");
    send(SDL_FINGERUP, 4, lay.start_x, lay.start_y - 20 * u, 1);
    send(SDL_FINGERDOWN, 5, lay.coin_x, lay.coin_y, 1);
    send(SDL_FINGERDOWN, 6, lay.start_x, lay.start_y, 1);
    check(touchpad_buttons() == (PAD_COIN | PAD_START), "Select + Start together");
    send(SDL_FINGERUP, 5, lay.coin_x, lay.coin_y, 1);
    send(SDL_FINGERUP, 6, lay.start_x, lay.start_y, 1);

    send(SDL_FINGERDOWN, 7, lay.menu_x, lay.menu_y, 1);
    check(send(SDL_FINGERUP, 7, lay.menu_x, lay.menu_y, 1) == 1, "MENU tap");
    send(SDL_FINGERDOWN, 8, lay.menu_x, lay.menu_y, 1);
    check(send(SDL_FINGERUP, 8, mx, my, 1) == 0, "MENU let go elsewhere is no tap");
    send(SDL_FINGERDOWN, 9, mx, my, 1);
    check(touchpad_buttons() == 0 && send(SDL_FINGERUP, 9, lay.menu_x, lay.menu_y, 1) == 0,
          "the picture itself is no control");

    send(SDL_FINGERDOWN, 10, lay.a_x, lay.a_y, 0);
    check(touchpad_buttons() == 0, "fingers in the menu are the menu's");
    // playing is 1 again, but the finger has no slot from its press, so moving over A must give
    // nothing.
    send(SDL_FINGERMOTION, 10, lay.a_x, lay.a_y, 1);
    check(touchpad_buttons() == 0, "and stay so after it closes");
    send(SDL_FINGERUP, 10, lay.a_x, lay.a_y, 1);

    controller_press();
    int was_hidden = !touchpad_visible();
    send(SDL_FINGERDOWN, 11, lay.a_x, lay.a_y, 1);
    check(was_hidden && touchpad_visible() && touchpad_buttons() == PAD_A, "the next touch shows them and plays");
    send(SDL_FINGERUP, 11, lay.a_x, lay.a_y, 1);

    send(SDL_FINGERDOWN, 12, cx, cy, 1);
    check(touchpad_buttons() == 0, "the corner button is no game button");
    check(send(SDL_FINGERUP, 12, cx, cy, 1) == 2 && !controls_on, "the corner button switches the controls off");
    check(!touchpad_visible(), "off: the controls do not show");
    send(SDL_FINGERDOWN, 13, lay.a_x, lay.a_y, 1);
    check(touchpad_buttons() == 0, "off: A does nothing");
    send(SDL_FINGERUP, 13, lay.a_x, lay.a_y, 1);
    send(SDL_FINGERDOWN, 14, lay.menu_x, lay.menu_y, 1);
    check(send(SDL_FINGERUP, 14, lay.menu_x, lay.menu_y, 1) == 0, "off: no MENU either");

    controller_press();
    check(hidden == 1, "a controller press hides the corner button too");
    send(SDL_FINGERDOWN, 15, cx, cy, 1);
    check(hidden == 0, "the next touch shows it again");
    check(send(SDL_FINGERUP, 15, cx, cy, 1) == 0 && !controls_on, "that touch does not press it (it was not showing)");
    send(SDL_FINGERDOWN, 16, cx, cy, 1);
    check(send(SDL_FINGERUP, 16, cx, cy + 8 * cr, 1) == 0 && !controls_on, "let go elsewhere: no switch");
    send(SDL_FINGERDOWN, 17, cx, cy, 0);
    check(send(SDL_FINGERUP, 17, cx, cy, 0) == 0 && !controls_on, "in the menu the finger is the menu's");
    send(SDL_FINGERDOWN, 18, cx, cy, 1);
    check(send(SDL_FINGERUP, 18, cx, cy, 1) == 2 && controls_on, "a tap brings the controls back");
    send(SDL_FINGERDOWN, 19, lay.a_x, lay.a_y, 1);
    check(touchpad_buttons() == PAD_A, "and they play");
    send(SDL_FINGERUP, 19, lay.a_x, lay.a_y, 1);
    // Two radii from the centre is outside the touch circle of 1.5 radii.
    send(SDL_FINGERDOWN, 20, cx + 2 * cr, cy, 1);
    check(send(SDL_FINGERUP, 20, cx + 2 * cr, cy, 1) == 0 && controls_on, "a touch beside the small button misses it");

    enabled = saved_enabled;
    controls_on = saved_on;
    touchpad_release_all();
    hidden = 0;
    // Makes the next draw or touch compute the layout for the real window.
    lay.w = lay.h = 0;
    printf("touch-test: %s (%d failure%s)\n", failures ? "FAILED" : "all passed", failures, failures == 1 ? "" : "s");
    return failures ? 1 : 0;
}
