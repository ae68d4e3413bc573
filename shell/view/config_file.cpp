// The settings file: key=value lines with comments, written whole after every change.
#include "shell/view/config_file.h"
#include "shell/play/folders.h"
#include "shell/settings/config.h"
#include "shell/view/hotkeys.h"
#include "shell/view/input.h"
#include "shell/view/touchpad.h"
#include "platform/files.h"
#include <SDL.h>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// SDL's names of the keys and the button the record's defaults spell as codes.
static_assert(DEFAULT_KEY_A == (int32_t)SDLK_x && DEFAULT_KEY_B == (int32_t)SDLK_z &&
              DEFAULT_KEY_COIN == (int32_t)SDLK_RSHIFT && DEFAULT_KEY_START == (int32_t)SDLK_RETURN &&
              DEFAULT_KEY_UP == (int32_t)SDLK_UP && DEFAULT_KEY_DOWN == (int32_t)SDLK_DOWN &&
              DEFAULT_KEY_LEFT == (int32_t)SDLK_LEFT && DEFAULT_KEY_RIGHT == (int32_t)SDLK_RIGHT &&
              DEFAULT_KEY_START_2P == (int32_t)SDLK_2 && DEFAULT_KEY_REWIND == (int32_t)SDLK_BACKSPACE &&
              DEFAULT_KEY_FAST_FORWARD == (int32_t)SDLK_TAB);
static_assert(DEFAULT_PAD_REWIND == (int)SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);

char config_binding_note[1024];
int window_size_idx = 2;

char* trim(char* s) {
    while (*s && isspace((unsigned char)*s)) s++;
    size_t n = strlen(s);
    while (n > 0 && isspace((unsigned char)s[n - 1])) s[--n] = 0;
    return s;
}

// ---- Values the plain rules cannot carry ----
// A value is written as it is when the reader's plain rules give it back unchanged (cut at
// ';' or '#' for most keys, blanks trimmed at both ends, one line). Any other value -- a
// key named ";" or "Keypad #", a path with a line feed, a comment sign or blanks at its
// ends -- is written in double quotes with the escapes \\ \" \n \r \t and \xHH, which the
// reader undoes before any other rule. Ordinary values keep the plain form.

static bool plain_value(const char* v, bool cut_at_comment) {
    size_t n = strlen(v);
    if (n == 0) return true;
    if (isspace((unsigned char)v[0]) || isspace((unsigned char)v[n - 1]) || v[0] == '"') return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)v[i];
        if (c < 0x20 || c == 0x7F) return false;
        if (cut_at_comment && (c == ';' || c == '#')) return false;
    }
    return true;
}

static std::string value_text(const char* v, bool cut_at_comment) {
    if (plain_value(v, cut_at_comment)) return v;
    std::string out = "\"";
    for (const char* p = v; *p; p++) {
        unsigned char c = (unsigned char)*p;
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += (char)c;
            }
        }
    }
    return out + "\"";
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes value_text in place for a value that opens with a quote. After the closing
// quote only blanks or a comment may follow. False (v untouched) when it is not such a
// value: the plain rules apply then.
static bool unquote(char* v) {
    if (v[0] != '"') return false;
    std::string out;
    const char* p = v + 1;
    for (;; p++) {
        if (!*p) return false;
        if (*p == '"') break;
        if (*p != '\\') {
            out += *p;
            continue;
        }
        char e = p[1];
        if (e == '\\' || e == '"') out += e;
        else if (e == 'n') out += '\n';
        else if (e == 'r') out += '\r';
        else if (e == 't') out += '\t';
        else if (e == 'x' && hex_digit(p[2]) >= 0 && hex_digit(p[3]) >= 0) {
            int c = hex_digit(p[2]) * 16 + hex_digit(p[3]);
            if (c == 0) return false;
            out += (char)c;
            p += 2;
        } else {
            out += '\\';  // not an escape: the backslash itself
            continue;
        }
        p++;
    }
    for (const char* q = p + 1; *q && *q != ';' && *q != '#'; q++)
        if (!isspace((unsigned char)*q)) return false;
    memcpy(v, out.c_str(), out.size() + 1);
    return true;
}

// A key binding's value: an SDL key name (a single character in either case), or "0x" and
// the hexadecimal key code for a key whose name does not lead back to it. 0 for neither.
static SDL_Keycode key_from_value(const char* v) {
    size_t n = strlen(v);
    if (n == 0 || n > 63) return 0;
    char name[64];
    memcpy(name, v, n + 1);
    if (n == 1) name[0] = (char)tolower((unsigned char)name[0]);
    SDL_Keycode k = SDL_GetKeyFromName(name);
    if (k == 0 && n > 2 && n <= 10 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X') &&
        strspn(v + 2, "0123456789abcdefABCDEF") == n - 2) {
        // Only codes a key can have: a character, or a scancode SDL knows.
        uint32_t code = (uint32_t)strtoul(v + 2, nullptr, 16);
        bool scancode = (code & SDLK_SCANCODE_MASK) && (code & ~(uint32_t)SDLK_SCANCODE_MASK) < SDL_NUM_SCANCODES;
        if (scancode || (code > 0 && code < 0x110000)) k = (SDL_Keycode)code;
    }
    return k;
}

static std::string key_text(SDL_Keycode k) {
    if (k == 0) return "";
    const char* name = SDL_GetKeyName(k);
    if (name[0] && key_from_value(name) == k) return value_text(name, true);
    char hex[16];
    snprintf(hex, sizeof hex, "0x%X", (unsigned)k);
    return hex;
}

// Sets *field to v when lo <= v <= hi (compared unsigned, so negatives are refused).
static void set_ranged(int32_t* field, const char* value, int lo, int hi) {
    int v = atoi(value);
    if ((unsigned)(v - lo) <= (unsigned)(hi - lo)) *field = v;
}

static void apply_line(char* line) {
    if (line[0] == ';' || line[0] == '#') return;
    char* eq = strchr(line, '=');
    if (!eq) return;
    *eq = 0;
    char* key = trim(line);
    char* value = eq + 1;
    while (isspace((unsigned char)*value)) value++;
    if (!unquote(value)) {
        if (strcmp(key, "rom") != 0) value[strcspn(value, ";#")] = 0;
        value = trim(value);
    }
    for (char* p = key; *p; p++) *p = (char)tolower((unsigned char)*p);

    for (int i = 0; i < BIND_COUNT; i++) {
        if (strcmp(key, binding_names[i]) == 0) {
            SDL_Keycode k = key_from_value(value);
            if (k != 0) cfg.key_bindings[i] = k;
            return;
        }
        if (strncmp(key, "pad_", 4) == 0 && strcmp(key + 4, binding_names[i]) == 0) {
            cfg.pad_bindings[i] = input_pad_from_name(value);
            return;
        }
    }

    struct flag_key { const char* name; int32_t* field; };
    const flag_key flags[] = {
        {"colors", &cfg.colors}, {"velmora", &cfg.velmora}, {"overscan", &cfg.overscan},
        {"no_sprite_limit", &cfg.no_sprite_limit}, {"walk_to_edge", &cfg.walk_to_edge},
        {"touch_controls", &cfg.touch_controls}, {"rewind_enabled", &cfg.rewind_enabled},
        {"lives", &cfg.lives}, {"fast_timer", &cfg.fast_timer},
        {"continue_lives", &cfg.continue_lives}, {"low_latency", &cfg.low_latency},
    };
    struct num_key { const char* name; int32_t* field; int lo, hi; };
    const num_key nums[] = {
        {"window_size", &cfg.window_size, 1, 6}, {"scale", &cfg.window_size, 1, 6},
        {"display_mode", &cfg.display_mode, 0, 2}, {"scaling", &cfg.scaling, 0, 2},
        {"aspect", &cfg.aspect, 0, 3}, {"filter", &cfg.filter, 0, 2},
        {"shader", &cfg.shader, 0, 4}, {"shader_strength", &cfg.shader_strength, 0, 2},
        {"state_slot", &cfg.state_slot, 1, 9}, {"coinage", &cfg.coinage, 0, 7},
        {"extra_life", &cfg.extra_life, 0, 3}, {"runahead", &cfg.runahead, 0, 3},
        {"audio_latency", &cfg.audio_latency, 0, 2}, {"volume", &cfg.volume, 0, 100},
        {"music", &cfg.music, 0, 2},
    };

    // A path that does not fit is left out whole: cut short it would name another file.
    if (strcmp(key, "rom") == 0) {
        if (strlen(value) < sizeof cfg.rom) memcpy(cfg.rom, value, strlen(value) + 1);
        return;
    }
    if (strcmp(key, "velmora_rom") == 0) {
        if (strlen(value) < sizeof cfg.velmora_rom) memcpy(cfg.velmora_rom, value, strlen(value) + 1);
        return;
    }
    for (const flag_key& f : flags)
        if (strcmp(key, f.name) == 0) { *f.field = atoi(value) != 0; return; }
    for (const num_key& n : nums)
        if (strcmp(key, n.name) == 0) { set_ranged(n.field, value, n.lo, n.hi); return; }
    if (strcmp(key, "resolution") == 0) {
        static const int legacy_res[7][2] = {
            {0, 0}, {1280, 720}, {1280, 800}, {1920, 1080}, {2560, 1440}, {2560, 1600}, {3840, 2160},
        };
        int w = 0, h = 0;
        if (sscanf(value, "%dx%d", &w, &h) == 2 && w >= 256 && w <= 16384 && h >= 240 && h <= 16384) {
            cfg.res_w = w;
            cfg.res_h = h;
        } else if (value[0] >= '0' && value[0] <= '6' && !value[1]) {
            cfg.res_w = legacy_res[value[0] - '0'][0];
            cfg.res_h = legacy_res[value[0] - '0'][1];
        } else {
            cfg.res_w = cfg.res_h = 0;
        }
    }
}

void load_config_from(const char* path) {
    input_default_pads(cfg.pad_bindings);
    FILE* f = plat_fopen(path, "r");
    if (!f) return;
    // A line is one line however long; one longer than any the program writes (a path
    // in escapes is under 9 KiB) is passed over whole, so no tail of it becomes a setting.
    const size_t longest = 64 * 1024;
    std::string line;
    bool too_long = false;
    for (int c = getc(f);; c = getc(f)) {
        if (c != EOF && c != '\n') {
            if (line.size() < longest) line += (char)c;
            else too_long = true;
            continue;
        }
        if (!too_long && !line.empty()) {
            line.resize(strcspn(line.c_str(), "\r"));  // a NUL ends the text as well
            apply_line(line.data());
        }
        line.clear();
        too_long = false;
        if (c == EOF) break;
    }
    fclose(f);
    window_size_idx = cfg.window_size - 1;
    config_binding_note[0] = 0;
    hotkeys_fall_back(&cfg, config_binding_note, sizeof config_binding_note);
}

void load_config() { load_config_from(ini_path); }

static void addf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
static void addf(std::string& out, const char* fmt, ...) {
    char buf[4400];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    out += buf;
}

int write_config_to(const char* path) {
    std::string o;
    o.reserve(8192);
    addf(o, "; VS. Quillrun native port - settings (also editable from the in-game menu, Esc)\n");
    o += "rom=" + value_text(cfg.rom, false) + "\n";
    o += "velmora_rom=" + value_text(cfg.velmora_rom, true) + "\n";
    addf(o, "; keyboard: SDL key names (single letters/digits, or return, space, right shift, left ctrl, up, keypad 5 ...)\n");
    for (int i = 0; i < BIND_COUNT; i++)
        o += std::string(binding_names[i]) + "=" + key_text(cfg.key_bindings[i]) + "\n";
    addf(o, "; gamepad buttons: A B X Y Back Start LB RB LS RS D-pad Up/Down/Left/Right, or none (left stick is always the d-pad)\n");
    for (int i = 0; i < BIND_COUNT; i++)
        addf(o, "pad_%s=%s\n", binding_names[i], input_pad_name(cfg.pad_bindings[i]));
    addf(o, "window_size=%d\n", cfg.window_size);
    addf(o, "display_mode=%d        ; 0 windowed, 1 fullscreen, 2 fullscreen exclusive\n", cfg.display_mode);
    const char* res_note = "; auto (window size), or WxH: the window size, the display mode in exclusive fullscreen, or the render size in fullscreen\n";
    if (cfg.res_w < 1) addf(o, "resolution=auto       %s", res_note);
    else addf(o, "resolution=%dx%d  %s", cfg.res_w, cfg.res_h, res_note);
    addf(o, "scaling=%d             ; 0 integer (exact pixels, may leave borders), 1 fit (fills the screen), 2 stretch (distorts)\n", cfg.scaling);
    addf(o, "aspect=%d              ; 0 square pixels, 1 4:3 CRT, 2 16:9 widescreen, 3 16:10 widescreen (the level drawn beside the picture, black bars elsewhere)\n", cfg.aspect);
    addf(o, "colors=%d              ; 0 arcade (the RGB monitor of the cabinet), 1 NES (the colours a console shows)\n", cfg.colors);
    addf(o, "velmora=%d            ; graphics: 1 those of Velmora (from velmora_rom above), 0 the arcade's\n", cfg.velmora);
    addf(o, "music=%d               ; 0 the one that goes with the graphics, 1 the arcade's, 2 Velmora' (from velmora_rom)\n", cfg.music);
    addf(o, "filter=%d              ; 0 nearest, 1 linear, 2 sharp\n", cfg.filter);
    addf(o, "shader=%d              ; 0 off, 1 scanlines, 2 CRT, 3 CRT curved, 4 glow\n", cfg.shader);
    addf(o, "shader_strength=%d     ; 0 light, 1 medium, 2 strong\n", cfg.shader_strength);
    addf(o, "overscan=%d            ; crop 8 lines at the top and bottom\n", cfg.overscan);
    addf(o, "no_sprite_limit=%d     ; 1: draw every sprite on a line instead of 8 (no flicker)\n", cfg.no_sprite_limit);
    addf(o, "walk_to_edge=%d        ; 1: in a widescreen view the player may walk left into the band beside the picture\n", cfg.walk_to_edge);
    if (touchpad_enabled())
        addf(o, "touch_controls=%d      ; 1: the on-screen controls show; 0: only the small button at the top right that brings them back\n", cfg.touch_controls);
    addf(o, "low_latency=%d       ; 1: vsynced present on a 60 or 120 Hz display, else timer (Linux has no vertical blank to lock to); 0: timer, vsync off\n", cfg.low_latency);
    addf(o, "runahead=%d            ; frames of run-ahead (0-3; none while velmora=1 draws the Velmora graphics); the game shows a press %d frame%s after it\n", cfg.runahead, 1, "");
    addf(o, "audio_latency=%d       ; 0 low (~25 ms), 1 normal (~45 ms), 2 safe (~90 ms)\n", cfg.audio_latency);
    addf(o, "volume=%d\n", cfg.volume);
    addf(o, "rewind_enabled=%d      ; keep a rewind history; hold the rewind key (above) to go back\n", cfg.rewind_enabled);
    addf(o, "state_slot=%d          ; save state slot 1-9 (F6 / F7 in game)\n", cfg.state_slot);
    addf(o, "; the board's DIP switches, read when the game starts\n");
    addf(o, "coinage=%d             ; 0 free play, 1 1 coin 1 credit, 2 2c/1c, 3 3c/1c, 4 1c/2c, 5 1c/3c, 6 1c/4c, 7 1c/5c\n", cfg.coinage);
    addf(o, "lives=%d               ; 0 three, 1 two\n", cfg.lives);
    addf(o, "extra_life=%d          ; coins for an extra life: 0 100, 1 150, 2 200, 3 250\n", cfg.extra_life);
    addf(o, "fast_timer=%d          ; 1: the clock runs faster\n", cfg.fast_timer);
    addf(o, "continue_lives=%d      ; lives after a continue: 0 four, 1 three\n", cfg.continue_lives);
    addf(o, ";\n");
    addf(o, "; Fixed keys (no binding above takes them): Esc or Start + Insert coin together = menu (also LT + RT on\n");
    addf(o, ";             Android and the Steam Deck), Guide or LB on a pad = menu, P = pause, F5 = save state,\n");
    addf(o, ";             F8 = load state, F6 / F7 = slot, F2 = overscan crop,\n");
    addf(o, ";             F11 or Alt+Enter = fullscreen, F12 = screenshot, Ctrl+R = reset\n");
    return plat_write_file_atomic(path, o.data(), o.size());
}

int write_config() { return write_config_to(ini_path); }
