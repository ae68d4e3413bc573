// Device lists kept across hot-plugging; the keyboard is read from SDL's key state.
#include "shell/view/input.h"
#include <cstring>
#include <strings.h>

// Keeps the open game controllers in pads and the unmapped joysticks in sticks, and merges them
// with the keyboard into one byte. input_init opens what is present, input_handle_event then opens
// and closes devices as they come and go, and the summary text is rebuilt along with the lists.
// Both arrays are packed, entries 0 to count - 1 being open, and the loops rely on that.
// input_read and input_held look at SDL's current state, so events must be pumped for them to see
// changes. input_shutdown closes the devices and empties both lists.
struct pad_name { int code; const char* name; };
// Codes 0 to 20 are SDL's controller button numbers; the triggers are axes in SDL and so have
// codes of their own.
static const pad_name pad_names[] = {
    {0, "A"}, {1, "B"}, {2, "X"}, {3, "Y"}, {4, "Back"}, {5, "Guide"}, {6, "Start"},
    {7, "LS"}, {8, "RS"}, {9, "LB"}, {10, "RB"}, {PAD_CODE_LT, "LT"}, {PAD_CODE_RT, "RT"},
    {11, "D-pad Up"}, {12, "D-pad Down"}, {13, "D-pad Left"}, {14, "D-pad Right"},
    {15, "Misc"}, {16, "Paddle 1"}, {17, "Paddle 2"}, {18, "Paddle 3"}, {19, "Paddle 4"},
    {20, "Touchpad"},
};

static SDL_GameController* pads[INPUT_MAX_PADS];
static int npads;
static SDL_Joystick* sticks[INPUT_MAX_STICKS];
static int nsticks;
static char summary[240] = "none detected";

// Axis values run to 32767, so a trigger counts from about half its travel and a stick from about
// 30 percent of its deflection.
static const int TRIGGER_HELD = 16000;
static const int STICK_DEAD = 10000;

const char* input_pad_name(int code) {
    for (const pad_name& p : pad_names)
        if (p.code == code) return p.name;
    return "none";
}

int input_pad_from_name(const char* name) {
    for (const pad_name& p : pad_names)
        if (strcasecmp(p.name, name) == 0) return p.code;
    // A name outside the table is tried as one of SDL's own, such as "leftshoulder". An unknown
    // one gives -1, which input_pad_name shows as "none" and pad_code_down treats as not held.
    return (int)SDL_GameControllerGetButtonFromString(name);
}

void input_default_pads(int32_t* b) { memcpy(b, default_pad_bindings, 8 * sizeof *b); }

int input_controller_count() { return npads + nsticks; }
const char* input_controller_summary() { return summary; }

static void rebuild_summary() {
    int total = npads + nsticks;
    if (total == 0) {
        snprintf(summary, sizeof summary, "none detected");
        return;
    }
    char out[512] = "";
    int named = 0;
    // At most two devices are named, controllers first; three controllers read as two names and "
    // +1 more". With names cut at 200 bytes, out has room for both.
    for (int i = 0; i < npads && named < 2; i++, named++) {
        const char* n = SDL_GameControllerName(pads[i]);
        if (named) strcat(out, ", ");
        strncat(out, n ? n : "controller", 200);
    }
    for (int i = 0; i < nsticks && named < 2; i++, named++) {
        const char* n = SDL_JoystickName(sticks[i]);
        char item[220];
        snprintf(item, sizeof item, "%.200s (generic)", n ? n : "joystick");
        if (named) strcat(out, ", ");
        strcat(out, item);
    }
    if (total > named) {
        char more[32];
        snprintf(more, sizeof more, " +%d more", total - named);
        strcat(out, more);
    }
    snprintf(summary, sizeof summary, "%s", out);
}

// A hint lists a device when one of its comma-separated items equals the id, ignoring case.
static int hint_lists(const char* hint, const char* id) {
    size_t idlen = strlen(id);
    const char* p = hint;
    while (*p) {
        while (*p == ' ' || *p == ',') p++;
        const char* start = p;
        while (*p && *p != ',') p++;
        if ((size_t)(p - start) == idlen && strncasecmp(start, id, idlen) == 0) return 1;
    }
    return 0;
}

static int instance_open(SDL_JoystickID id) {
    for (int i = 0; i < npads; i++)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) == id) return 1;
    for (int i = 0; i < nsticks; i++)
        if (SDL_JoystickInstanceID(sticks[i]) == id) return 1;
    return 0;
}

static void open_device(int index) {
    if (index < 0 || index >= SDL_NumJoysticks()) return;
    // SDL reports a game controller both as a joystick and as a controller, and also announces
    // devices at start that input_init has already opened; this check keeps a second handle from
    // being opened.
    if (instance_open(SDL_JoystickGetDeviceInstanceID(index))) return;
    if (SDL_IsGameController(index)) {
        if (npads >= INPUT_MAX_PADS) return;
        SDL_GameController* c = SDL_GameControllerOpen(index);
        if (c) {
            pads[npads++] = c;
            char* mapping = SDL_GameControllerMapping(c);
            const char* name = SDL_GameControllerName(c);
            printf("controller: %s\n  mapping: %s\n", name ? name : "controller", mapping ? mapping : "(none)");
            if (mapping) SDL_free(mapping);
        }
        rebuild_summary();
        return;
    }
    char id[16];
    snprintf(id, sizeof id, "0x%04x/0x%04x", SDL_JoystickGetDeviceVendor(index) & 0xFFFF,
             SDL_JoystickGetDeviceProduct(index) & 0xFFFF);
    const char* except = SDL_GetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT);
    const char* ignore = SDL_GetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES);
    // A filled except list wins: a device not on it is ignored, and the other list is not looked
    // at. Without one, only devices on the ignore list are skipped.
    int ignored = (except && *except) ? !hint_lists(except, id) : (ignore && hint_lists(ignore, id));
    if (ignored) {
        const char* name = SDL_JoystickNameForIndex(index);
        printf("joystick left to Steam Input: %s\n", name ? name : "joystick");
        return;
    }
    if (nsticks >= INPUT_MAX_STICKS) return;
    SDL_Joystick* j = SDL_JoystickOpen(index);
    if (j) {
        sticks[nsticks++] = j;
        const char* name = SDL_JoystickName(j);
        printf("joystick (generic layout): %s\n", name ? name : "joystick");
    }
    rebuild_summary();
}

static void close_instance(SDL_JoystickID id) {
    for (int i = 0; i < npads; i++) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) == id) {
            SDL_GameControllerClose(pads[i]);
            // The last entry fills the gap so that the array stays packed, which can change the
            // order of the pads. Removing the last one copies it onto itself before the slot is
            // cleared.
            pads[i] = pads[--npads];
            pads[npads] = nullptr;
            break;
        }
    }
    for (int i = 0; i < nsticks; i++) {
        if (SDL_JoystickInstanceID(sticks[i]) == id) {
            SDL_JoystickClose(sticks[i]);
            sticks[i] = sticks[--nsticks];
            sticks[nsticks] = nullptr;
            break;
        }
    }
    rebuild_summary();
}

void input_init() {
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; i++) open_device(i);
    rebuild_summary();
}

void input_shutdown() {
    for (int i = 0; i < npads; i++) SDL_GameControllerClose(pads[i]);
    for (int i = 0; i < nsticks; i++) SDL_JoystickClose(sticks[i]);
    memset(pads, 0, sizeof pads);
    memset(sticks, 0, sizeof sticks);
    npads = nsticks = 0;
    rebuild_summary();
}

void input_handle_event(const SDL_Event* e) {
    switch (e->type) {
    // In SDL's added events the which field is a device index, in removed events an instance id;
    // hence the two different lookups.
    case SDL_JOYDEVICEADDED: open_device(e->jdevice.which); break;
    case SDL_CONTROLLERDEVICEADDED: open_device(e->cdevice.which); break;
    case SDL_JOYDEVICEREMOVED: close_instance(e->jdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: close_instance(e->cdevice.which); break;
    default: break;
    }
}

static int key_down(int32_t keycode) {
    // Bindings are keycodes but the state array is indexed by scancode, so the current keyboard
    // layout decides which physical key is meant.
    SDL_Scancode sc = SDL_GetScancodeFromKey(keycode);
    if (sc == SDL_SCANCODE_UNKNOWN) return 0;
    int n = 0;
    const Uint8* keys = SDL_GetKeyboardState(&n);
    return sc < n && keys[sc];
}

static int pad_code_down(SDL_GameController* c, int32_t code) {
    if (code == PAD_CODE_LT) return SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > TRIGGER_HELD;
    if (code == PAD_CODE_RT) return SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > TRIGGER_HELD;
    if (code >= 0 && code <= 20) return SDL_GameControllerGetButton(c, (SDL_GameControllerButton)code) != 0;
    return 0;
}

// Bits 16, 32, 64 and 128 are up, down, left and right, as in the hat code of input_read. x =
// -20000 with y = 15000 gives 64 + 32 = 96, a diagonal.
static uint8_t stick_dirs(int x, int y) {
    uint8_t m = 0;
    if (x < -STICK_DEAD) m |= 64;
    if (x > STICK_DEAD) m |= 128;
    if (y < -STICK_DEAD) m |= 16;
    if (y > STICK_DEAD) m |= 32;
    return m;
}

uint8_t input_read(const int32_t* keys, const int32_t* pad_codes) {
    uint8_t m = 0;
    // Binding b sets bit b. The sources are ORed, so two devices together can hold opposite
    // directions.
    for (int b = 0; b < 8; b++)
        if (key_down(keys[b])) m |= (uint8_t)(1 << b);
    for (int i = 0; i < npads; i++) {
        for (int b = 0; b < 8; b++)
            if (pad_code_down(pads[i], pad_codes[b])) m |= (uint8_t)(1 << b);
        m |= stick_dirs(SDL_GameControllerGetAxis(pads[i], SDL_CONTROLLER_AXIS_LEFTX),
                        SDL_GameControllerGetAxis(pads[i], SDL_CONTROLLER_AXIS_LEFTY));
    }
    for (int i = 0; i < nsticks; i++) {
        SDL_Joystick* j = sticks[i];
        int nb = SDL_JoystickNumButtons(j);
        // Generic joysticks ignore pad_codes and have a fixed layout: button 0 is bit 0, button 1
        // or 2 is bit 1, 6 is bit 2 and 7 is bit 3. The count is checked first, as such a device
        // may have fewer buttons.
        if (nb > 0 && SDL_JoystickGetButton(j, 0)) m |= 1;
        if ((nb > 1 && SDL_JoystickGetButton(j, 1)) || (nb > 2 && SDL_JoystickGetButton(j, 2))) m |= 2;
        if (nb > 6 && SDL_JoystickGetButton(j, 6)) m |= 4;
        if (nb > 7 && SDL_JoystickGetButton(j, 7)) m |= 8;
        if (SDL_JoystickNumHats(j) > 0) {
            Uint8 h = SDL_JoystickGetHat(j, 0);
            if (h & SDL_HAT_UP) m |= 16;
            if (h & SDL_HAT_RIGHT) m |= 128;
            if (h & SDL_HAT_DOWN) m |= 32;
            if (h & SDL_HAT_LEFT) m |= 64;
        }
        if (SDL_JoystickNumAxes(j) >= 2)
            m |= stick_dirs(SDL_JoystickGetAxis(j, 0), SDL_JoystickGetAxis(j, 1));
    }
    return m;
}

// Generic joysticks are not asked, since their buttons do not follow the pad codes.
int input_held(int32_t keycode, int32_t pad_code) {
    if (key_down(keycode)) return 1;
    for (int i = 0; i < npads; i++)
        if (pad_code_down(pads[i], pad_code)) return 1;
    return 0;
}

void input_list_controllers(FILE* out) {
    int n = SDL_NumJoysticks();
    fprintf(out, "%d input device(s)\n", n);
    for (int i = 0; i < n; i++) {
        const char* name = SDL_JoystickNameForIndex(i);
        int gc = SDL_IsGameController(i);
        fprintf(out, "  %d: %s  [%s]\n", i, name ? name : "", gc ? "game controller mapping available"
                                                                  : "no mapping, generic joystick fallback");
        // Works by device index, so nothing has to be opened for the report; SDL allocates the
        // text and the caller frees it.
        char* mapping = SDL_GameControllerMappingForDeviceIndex(i);
        if (mapping) {
            fprintf(out, "     %s\n", mapping);
            SDL_free(mapping);
        }
    }
}
