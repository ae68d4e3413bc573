// The settings file: defaults, range checks, the quirks of the key and value rules, and
// writes that never leave a truncated file.
#include "shell/view/config_file.h"
#include "shell/view/hotkeys.h"
#include "shell/view/input.h"
#include "shell/view/touchpad.h"
#include <SDL.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <cstddef>
#include <vector>

namespace {

std::string tmp_path(const char* name) {
    return std::string(::testing::TempDir()) + "quill_cfg_" + std::to_string(getpid()) + "_" + name;
}

void write_text(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

std::string read_text(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

app_config load_text(const std::string& text) {
    config_defaults(&cfg);
    std::string p = tmp_path("load.ini");
    write_text(p, text);
    load_config_from(p.c_str());
    remove(p.c_str());
    return cfg;
}

TEST(Config, DefaultsAreTheDocumentedOnes) {
    app_config c;
    config_defaults(&c);
    EXPECT_EQ(SDLK_x, c.key_bindings[BIND_A]);
    EXPECT_EQ(SDLK_RSHIFT, c.key_bindings[BIND_COIN]);
    EXPECT_EQ(SDLK_TAB, c.key_bindings[BIND_FAST_FORWARD]);
    const int pads[BIND_COUNT] = {0, 2, 4, 6, 11, 12, 13, 14, -1, 10, PAD_CODE_RT};
    for (int i = 0; i < BIND_COUNT; i++) EXPECT_EQ(pads[i], c.pad_bindings[i]) << i;
    EXPECT_EQ(3, c.window_size);
    EXPECT_EQ(1, c.scaling);
    EXPECT_EQ(1, c.aspect);
    EXPECT_EQ(2, c.filter);
    EXPECT_EQ(1, c.overscan);
    EXPECT_EQ(100, c.volume);
    EXPECT_EQ(1, c.runahead);
    EXPECT_EQ(1, c.state_slot);
    EXPECT_EQ(1, c.velmora);
    EXPECT_EQ(1, c.touch_controls);
}

TEST(Config, ValuesOutsideTheirRangeKeepThePreviousOnes) {
    struct { const char* line; int32_t app_config::*field; int want; } cases[] = {
        {"display_mode=-1", &app_config::display_mode, 0},
        {"display_mode=2", &app_config::display_mode, 2},
        {"volume=101", &app_config::volume, 100},
        {"volume=0", &app_config::volume, 0},
        {"window_size=7", &app_config::window_size, 3},
        {"scale=4", &app_config::window_size, 4},
        {"scale=4\nwindow_size=5", &app_config::window_size, 5},
        {"state_slot=0", &app_config::state_slot, 1},
        {"coinage=7", &app_config::coinage, 7},
        {"shader=5", &app_config::shader, 0},
        {"overscan=0", &app_config::overscan, 0},
        {"overscan=7", &app_config::overscan, 1},
        {"lives=abc", &app_config::lives, 0},
        {"AUDIO_LATENCY = 2", &app_config::audio_latency, 2},
        {"music=2 ; comment", &app_config::music, 2},
        {"runahead=3#x", &app_config::runahead, 3},
    };
    for (auto& c : cases) {
        app_config r = load_text(std::string(c.line) + "\n");
        EXPECT_EQ(c.want, r.*c.field) << c.line;
    }
}

TEST(Config, Resolutions) {
    struct { const char* v; int w, h; } cases[] = {
        {"1920x1080", 1920, 1080}, {"2", 1280, 800}, {"6", 3840, 2160}, {"255x240", 0, 0},
        {"9", 0, 0}, {"auto", 0, 0}, {"256x239", 0, 0}, {"16384x16384", 16384, 16384},
    };
    for (auto& c : cases) {
        app_config r = load_text(std::string("resolution=") + c.v + "\n");
        EXPECT_EQ(c.w, r.res_w) << c.v;
        EXPECT_EQ(c.h, r.res_h) << c.v;
    }
}

TEST(Config, PathsKeysAndPads) {
    app_config r = load_text(
        "rom = /games/vs #1/quill.nes  \n"
        "velmora_rom=/roms/velmora.sfc ; the remake\n"
        "a=A\n"
        "b=space\n"
        "coin=no such key\n"
        "pad_a=ls\n"
        "pad_b=rightshoulder\n"
        "pad_coin=Whatever\n"
        "pad_start=none\n");
    EXPECT_STREQ("/games/vs #1/quill.nes", r.rom);
    EXPECT_STREQ("/roms/velmora.sfc", r.velmora_rom);
    EXPECT_EQ(SDLK_a, r.key_bindings[BIND_A]);
    EXPECT_EQ(SDLK_SPACE, r.key_bindings[BIND_B]);
    EXPECT_EQ(SDLK_RSHIFT, r.key_bindings[BIND_COIN]);   // unknown key name: kept
    EXPECT_EQ(SDL_CONTROLLER_BUTTON_LEFTSTICK, r.pad_bindings[BIND_A]);
    EXPECT_EQ(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, r.pad_bindings[BIND_B]);
    EXPECT_EQ(-1, r.pad_bindings[BIND_COIN]);           // unknown pad name: none
    EXPECT_EQ(-1, r.pad_bindings[BIND_START]);
}

TEST(Config, GarbageAndUnknownKeysAreIgnoredAndTheRestKept) {
    std::string text = "\x01\x02garbage without equals\n;volume=5\n#volume=6\nnonsense=1\n=3\nvolume=40\n";
    text += std::string(5000, 'x') + "\n";   // one line without an equals sign
    text += "\xff\xfe=\xff\n";
    text += "shader=2\n";
    app_config r = load_text(text);
    EXPECT_EQ(40, r.volume);
    EXPECT_EQ(2, r.shader);
    EXPECT_EQ(3, r.window_size);
}

TEST(Config, WriteThenReadGivesTheRecordBack) {
    config_defaults(&cfg);
    cfg.key_bindings[BIND_A] = SDLK_k;
    cfg.key_bindings[BIND_REWIND] = SDLK_KP_5;
    cfg.pad_bindings[BIND_B] = PAD_CODE_LT;
    cfg.pad_bindings[BIND_START_2P] = 3;
    cfg.window_size = 5;
    cfg.display_mode = 2;
    cfg.res_w = 2560;
    cfg.res_h = 1440;
    cfg.scaling = 2;
    cfg.aspect = 3;
    cfg.colors = 1;
    cfg.filter = 0;
    cfg.shader = 4;
    cfg.shader_strength = 2;
    cfg.overscan = 0;
    cfg.no_sprite_limit = 1;
    cfg.walk_to_edge = 0;
    cfg.volume = 35;
    cfg.low_latency = 0;
    cfg.runahead = 3;
    cfg.audio_latency = 2;
    cfg.rewind_enabled = 0;
    cfg.state_slot = 7;
    cfg.coinage = 5;
    cfg.lives = 1;
    cfg.extra_life = 2;
    cfg.fast_timer = 1;
    cfg.continue_lives = 1;
    cfg.velmora = 0;
    cfg.music = 1;
    snprintf(cfg.rom, sizeof cfg.rom, "/a b/c#d;e.nes");
    snprintf(cfg.velmora_rom, sizeof cfg.velmora_rom, "/x/velmora.sfc");
    app_config written = cfg;
    std::string p = tmp_path("round.ini");
    ASSERT_EQ(0, write_config_to(p.c_str()));
    config_defaults(&cfg);
    load_config_from(p.c_str());
    EXPECT_EQ(0, memcmp(written.key_bindings, cfg.key_bindings, sizeof cfg.key_bindings));
    EXPECT_EQ(0, memcmp(written.pad_bindings, cfg.pad_bindings, sizeof cfg.pad_bindings));
    written.res_index = cfg.res_index;
    written.touch_controls = cfg.touch_controls;   // written only in touch mode
    EXPECT_EQ(0, memcmp(&written, &cfg, offsetof(app_config, rom)));
    EXPECT_STREQ(written.rom, cfg.rom);
    EXPECT_STREQ(written.velmora_rom, cfg.velmora_rom);
    EXPECT_EQ(4, window_size_idx);

    std::string text = read_text(p);
    EXPECT_EQ(0u, text.find("; VS. Quillrun native port - settings (also editable from the in-game menu, Esc)\n"));
    EXPECT_NE(std::string::npos, text.find("\nresolution=2560x1440  ; auto (window size), or WxH"));
    EXPECT_NE(std::string::npos, text.find("\nrunahead=3            ; frames of run-ahead (0-3; none while velmora=1 "
                                           "draws the Velmora graphics); the game shows a press 1 frame after it\n"));
    EXPECT_EQ(std::string::npos, text.find("touch_controls="));
    EXPECT_NE(std::string::npos,
              text.find(";             F11 or Alt+Enter = fullscreen, F12 = screenshot, Ctrl+R = reset\n"));
    remove(p.c_str());
}

// One field at a time away from its default, every other field at its own: after a write
// and a read the record is exactly that, so no two fields share a key or a line, even two
// flags whose values could only be 0 and 1 (lives and continue_lives among them).
TEST(Config, EachFieldAloneComesBackInItsOwnPlace) {
    struct change { std::string name; std::function<void(app_config&)> set; };
    std::vector<change> rows = {
        {"window_size", [](app_config& c) { c.window_size = 6; }},
        {"display_mode", [](app_config& c) { c.display_mode = 1; }},
        {"resolution", [](app_config& c) { c.res_w = 1920, c.res_h = 1080; }},
        {"scaling", [](app_config& c) { c.scaling = 0; }},
        {"aspect", [](app_config& c) { c.aspect = 2; }},
        {"colors", [](app_config& c) { c.colors = 1; }},
        {"filter", [](app_config& c) { c.filter = 1; }},
        {"shader", [](app_config& c) { c.shader = 3; }},
        {"shader_strength", [](app_config& c) { c.shader_strength = 0; }},
        {"overscan", [](app_config& c) { c.overscan = 0; }},
        {"no_sprite_limit", [](app_config& c) { c.no_sprite_limit = 1; }},
        {"walk_to_edge", [](app_config& c) { c.walk_to_edge = 0; }},
        {"volume", [](app_config& c) { c.volume = 64; }},
        {"low_latency", [](app_config& c) { c.low_latency = 0; }},
        {"runahead", [](app_config& c) { c.runahead = 2; }},
        {"audio_latency", [](app_config& c) { c.audio_latency = 0; }},
        {"rewind_enabled", [](app_config& c) { c.rewind_enabled = 0; }},
        {"state_slot", [](app_config& c) { c.state_slot = 4; }},
        {"coinage", [](app_config& c) { c.coinage = 3; }},
        {"lives", [](app_config& c) { c.lives = 1; }},
        {"extra_life", [](app_config& c) { c.extra_life = 3; }},
        {"fast_timer", [](app_config& c) { c.fast_timer = 1; }},
        {"continue_lives", [](app_config& c) { c.continue_lives = 1; }},
        {"velmora", [](app_config& c) { c.velmora = 0; }},
        {"music", [](app_config& c) { c.music = 2; }},
        {"touch_controls", [](app_config& c) { c.touch_controls = 0; }},
        {"rom", [](app_config& c) { snprintf(c.rom, sizeof c.rom, "/r/quill.nes"); }},
        {"velmora_rom", [](app_config& c) { snprintf(c.velmora_rom, sizeof c.velmora_rom, "/r/v.sfc"); }},
    };
    for (int i = 0; i < BIND_COUNT; i++) {
        // Letters a to k: none is a fixed key, which no binding takes.
        rows.push_back({binding_names[i], [i](app_config& c) { c.key_bindings[i] = SDLK_a + i; }});
        rows.push_back({std::string("pad_") + binding_names[i], [i](app_config& c) { c.pad_bindings[i] = i == 0 ? 1 : 0; }});
    }
    touchpad_enable(1);   // the touch flag is written only then
    std::string p = tmp_path("alone.ini");
    for (const change& r : rows) {
        config_defaults(&cfg);
        r.set(cfg);
        app_config written = cfg;
        ASSERT_EQ(0, write_config_to(p.c_str())) << r.name;
        config_defaults(&cfg);
        load_config_from(p.c_str());
        written.res_index = cfg.res_index;
        EXPECT_EQ(0, memcmp(&written, &cfg, offsetof(app_config, rom))) << r.name << " did not come back alone";
        EXPECT_STREQ(written.rom, cfg.rom) << r.name;
        EXPECT_STREQ(written.velmora_rom, cfg.velmora_rom) << r.name;
    }
    touchpad_enable(0);
    remove(p.c_str());
    config_defaults(&cfg);
}

// Writes cfg, resets it to defaults with every binding set to a value no read gives, and
// reads the file back; returns the file's text.
std::string round_trip() {
    app_config written = cfg;
    std::string p = tmp_path("trip.ini");
    EXPECT_EQ(0, write_config_to(p.c_str()));
    config_defaults(&cfg);
    for (int i = 0; i < BIND_COUNT; i++) {
        cfg.key_bindings[i] = 0x7ABCDEF;
        cfg.pad_bindings[i] = 55;
    }
    if (written.volume == cfg.volume) ADD_FAILURE() << "the round trip needs a volume other than the default";
    load_config_from(p.c_str());
    std::string text = read_text(p);
    remove(p.c_str());
    return text;
}

// Every key the menu can take (a key code of any scancode, every printable character,
// characters of other layouts) and every pad code come back from the file, ';', '#' and
// Keypad # among them; ordinary names stay as SDL writes them.
TEST(Config, EveryBindableKeyAndPadReadsBack) {
    std::vector<SDL_Keycode> keys = {SDLK_SEMICOLON, SDLK_HASH, SDLK_KP_HASH, SDLK_KP_5, SDLK_x, SDLK_RSHIFT};
    for (int sc = 1; sc < SDL_NUM_SCANCODES; sc++) keys.push_back(SDL_SCANCODE_TO_KEYCODE(sc));
    for (int c = 32; c < 127; c++) keys.push_back(c);
    for (SDL_Keycode c : {0xE9, 0xDF, 0xFC, 0xA7, 0xB4, 0x20AC, 0x3042, 0x1F3AE}) keys.push_back(c);
    // The fixed keys and pad buttons are no bindings (the next test).
    std::erase_if(keys, [](SDL_Keycode k) { return hotkey_of_key(k, 0) != HOTKEY_NONE; });
    std::vector<int> pads = {-1, PAD_CODE_LT, PAD_CODE_RT};
    for (int b = 0; b <= 20; b++)
        if (hotkey_of_pad(b) == HOTKEY_NONE) pads.push_back(b);
    std::string first;
    for (size_t at = 0; at < keys.size(); at += BIND_COUNT) {
        config_defaults(&cfg);
        cfg.volume = 35;
        for (int i = 0; i < BIND_COUNT; i++) {
            cfg.key_bindings[i] = keys[(at + i) % keys.size()];
            cfg.pad_bindings[i] = pads[(at / BIND_COUNT + i) % pads.size()];
        }
        app_config written = cfg;
        std::string text = round_trip();
        if (at == 0) first = text;
        for (int i = 0; i < BIND_COUNT; i++) {
            EXPECT_EQ(written.key_bindings[i], cfg.key_bindings[i])
                << "key 0x" << std::hex << written.key_bindings[i] << " '" << SDL_GetKeyName(written.key_bindings[i]) << "'";
            EXPECT_EQ(written.pad_bindings[i], cfg.pad_bindings[i]) << "pad " << written.pad_bindings[i];
        }
        EXPECT_EQ(35, cfg.volume);
    }
    // The first file: names SDL gives stay plain, the comment signs are quoted.
    for (const char* line : {"\na=\";\"\n", "\nb=\"#\"\n", "\ncoin=\"Keypad #\"\n", "\nstart=Keypad 5\n", "\nup=X\n",
                             "\ndown=Right Shift\n"})
        EXPECT_NE(std::string::npos, first.find(line)) << line;
}

// A binding the settings file gives a fixed key or pad button (the game would pause, save
// or open the menu at every press) falls back to its default, each saying so once: on the
// standard error and in the note the Controls tab shows. Keys that are fixed only with a
// modifier (Ctrl+R, Alt+Return) stay bindings. Once written, the file says nothing more.
TEST(Config, AFixedKeyInTheFileFallsBackAndSaysSoOnce) {
    app_config d;
    config_defaults(&d);
    struct { const char* line; int bind; bool pad; int want; const char* says; } rows[] = {
        {"a=P", BIND_A, false, SDLK_x, "a=P is the fixed key for pause: a is X again"},
        {"b=f5", BIND_B, false, SDLK_z, "b=F5 is the fixed key for save state: b is Z again"},
        {"start=escape", BIND_START, false, SDLK_RETURN, "start=Escape is the fixed key for the menu: start is Return again"},
        {"rewind=F12", BIND_REWIND, false, SDLK_BACKSPACE, "rewind=F12 is the fixed key for screenshot: rewind is Backspace again"},
        {"pad_coin=LB", BIND_COIN, true, d.pad_bindings[BIND_COIN],
         "pad_coin=LB is the fixed pad button for the menu: pad_coin is Back again"},
        {"pad_fast_forward=guide", BIND_FAST_FORWARD, true, PAD_CODE_RT,
         "pad_fast_forward=Guide is the fixed pad button for the menu: pad_fast_forward is RT again"},
        {"left=r", BIND_LEFT, false, SDLK_r, nullptr},
        {"right=return", BIND_RIGHT, false, SDLK_RETURN, nullptr},
    };
    std::string text;
    for (auto& r : rows) text += std::string(r.line) + "\n";
    testing::internal::CaptureStderr();
    app_config got = load_text(text);
    std::string err = testing::internal::GetCapturedStderr();
    int lines = 0;
    for (auto& r : rows) {
        EXPECT_EQ(r.want, r.pad ? got.pad_bindings[r.bind] : got.key_bindings[r.bind]) << r.line;
        if (!r.says) continue;
        lines++;
        std::string line = std::string("settings: ") + r.says + " (choose another ";
        size_t at = err.find(line);
        EXPECT_NE(std::string::npos, at) << r.line << "\n" << err;
        EXPECT_EQ(std::string::npos, at == std::string::npos ? at : err.find(line, at + 1)) << "said twice: " << r.line;
        EXPECT_NE(std::string::npos, std::string(config_binding_note).find(r.says)) << config_binding_note;
    }
    EXPECT_EQ(lines, (int)std::count(err.begin(), err.end(), '\n')) << err;
    // Written with the fallbacks, the file is quiet at the next start.
    std::string p = tmp_path("fixed.ini");
    ASSERT_EQ(0, write_config_to(p.c_str()));
    std::string again = read_text(p);
    remove(p.c_str());
    EXPECT_NE(std::string::npos, again.find("\na=X\n"));
    testing::internal::CaptureStderr();
    load_text(again);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_STREQ("", config_binding_note);
}

// Paths with any byte but NUL: written so that they read back, nothing of them read as a
// setting of its own, ordinary paths as plain text.
TEST(Config, PathsWithAnyByteReadBack) {
    std::string every;
    for (int c = 1; c < 256; c++) every += (char)c;
    const std::string paths[] = {
        "/games/quill.nes",
        "/games/a;b#c=d.nes",
        "/x/line\nvolume=5\nfeed.nes",
        "/x/cr\rlf.nes",
        "  blanks at both ends  ",
        "\"quoted\" name",
        "C:\\games\\new\\x41.nes",
        "tab\tin\x01 and \x7f",
        "=",
        "; not a comment",
        "caf\xc3\xa9 \xff\xfe",
        every,
        std::string(sizeof cfg.rom - 1, 'p'),
    };
    for (const std::string& path : paths) {
        config_defaults(&cfg);
        cfg.volume = 35;
        snprintf(cfg.rom, sizeof cfg.rom, "%s", path.c_str());
        snprintf(cfg.velmora_rom, sizeof cfg.velmora_rom, "%s", path.c_str());
        std::string text = round_trip();
        EXPECT_EQ(path, cfg.rom) << text.substr(0, 200);
        EXPECT_EQ(path, cfg.velmora_rom) << text.substr(0, 200);
        EXPECT_EQ(35, cfg.volume) << path;
        EXPECT_EQ(SDLK_x, cfg.key_bindings[BIND_A]) << path;
        if (path == paths[0]) {
            EXPECT_NE(std::string::npos, text.find("\nrom=/games/quill.nes\nvelmora_rom=/games/quill.nes\n"));
        }
        if (path == paths[1]) {  // the dump's path is not cut at comment signs: it stays plain
            EXPECT_NE(std::string::npos, text.find("\nrom=/games/a;b#c=d.nes\n"));
        }
    }
}

// A line is one line however long: nothing of its tail becomes a setting, a path that does
// not fit is not cut to another path, and a NUL ends a line's text but not the line.
TEST(Config, ALongLineIsOneLine) {
    struct { const char* what; std::string text; int volume; int shader; const char* rom; } cases[] = {
        {"tail past 2400 bytes", "x=" + std::string(2397, 'a') + "volume=5\nshader=2\n", 100, 2, ""},
        {"path past the field", "rom=/" + std::string(sizeof cfg.rom, 'p') + "\nshader=2\n", 100, 2, ""},
        {"past 64 KiB", "volume=7" + std::string(70000, ' ') + "3\nshader=2\n", 100, 2, ""},
        {"a long comment", "rom=/r.nes\n;" + std::string(9000, 'c') + "volume=9\nvolume=40\n", 40, 0, "/r.nes"},
        {"a NUL", std::string("volume=40\0volume=9\nshader=2\n", 29), 40, 2, ""},
        {"last line without a line feed", "shader=1\nvolume=" + std::string(2390, ' ') + "44", 44, 1, ""},
    };
    for (auto& c : cases) {
        app_config r = load_text(c.text);
        EXPECT_EQ(c.volume, r.volume) << c.what;
        EXPECT_EQ(c.shader, r.shader) << c.what;
        EXPECT_STREQ(c.rom, r.rom) << c.what;
    }
}

TEST(Config, AnEmptyFileKeepsEveryDefault) {
    app_config d;
    config_defaults(&d);
    app_config r = load_text("");
    EXPECT_EQ(0, memcmp(&d, &r, sizeof d));
}

// A write that cannot complete leaves the old file whole and no temporary behind.
TEST(Config, WritesReplaceTheFileWholeOrNotAtAll) {
    std::string p = tmp_path("atomic.ini");
    write_text(p, "volume=40\n");
    config_defaults(&cfg);
    cfg.volume = 55;
    ASSERT_EQ(0, write_config_to(p.c_str()));
    std::string text = read_text(p);
    EXPECT_NE(std::string::npos, text.find("\nvolume=55\n"));
    EXPECT_EQ(text.size(), text.rfind("Ctrl+R = reset\n") + strlen("Ctrl+R = reset\n"));

    std::string bad = std::string(::testing::TempDir()) + "no_such_folder_quill/quillport.ini";
    EXPECT_EQ(-1, write_config_to(bad.c_str()));

    // A folder in the file's place cannot be replaced: the write fails, nothing is left over.
    std::string dir = tmp_path("dir.ini");
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    EXPECT_EQ(-1, write_config_to(dir.c_str()));
    rmdir(dir.c_str());
    std::string listing;
    // Only this process's names: other tests run beside this one in the same folder.
    std::string mine = "quill_cfg_" + std::to_string(getpid()) + "_.*tmp";
    FILE* ls = popen(("ls " + std::string(::testing::TempDir()) + " | grep -c '" + mine + "' || true").c_str(), "r");
    char buf[64] = "";
    if (ls) {
        if (!fgets(buf, sizeof buf, ls)) buf[0] = 0;
        pclose(ls);
    }
    EXPECT_STREQ("0\n", buf);
    remove(p.c_str());
}

} // namespace
