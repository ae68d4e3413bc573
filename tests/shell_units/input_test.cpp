// Controllers and joysticks through SDL's virtual devices: hot-plug, bindings, the
// generic layout, the summary and the ignore hints; then what the board sees.
#include "shell/play/cabinet.h"
#include "shell/settings/config.h"
#include "shell/view/input.h"
#include "shell/view/pads.h"
#include "core/cart.h"
#include "core/sys.h"
#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Feeds made-up device states to the input code and checks which pad bits, hotkeys and names come
// out. Each Input test gets a fresh SDL and a default cfg. attach() creates a device and pumps its
// event into the input lists, and the test then sets virtual buttons, axes or hats, calls
// SDL_JoystickUpdate and reads the result through input_read, hotkey_held or input_held. The
// PadNames and Cabinet tests need no SDL: they call plain functions, and the Cabinet ones share
// the globals cfg, cart, ram and sys, so they reset what they use.
class Input : public ::testing::Test {
protected:
    void SetUp() override {
        // Lets SDL take joystick state even while no window has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");   // the keymap comes with the video subsystem
        // A failed start ends SetUp here; gtest then skips the test body but still runs TearDown.
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS))
            << SDL_GetError();
        // cfg is one global for the whole program, so a binding changed by one test, as
        // KeyboardBindings does, is put back before the next.
        config_defaults(&cfg);
        input_init();
    }
    void TearDown() override {
        input_shutdown();
        // Runs from the highest index down, because detaching a device renumbers the ones above
        // it.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        // Empties both lists that IgnoreHintsLeaveGenericJoysticksAlone fills, so they cannot
        // filter another test's devices.
        SDL_SetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES, "");
        SDL_SetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT, "");
        SDL_Quit();
    }
    // Hands every pending device event to the input lists, as the main loop does.
    void pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) input_handle_event(&e);
    }
    // A virtual device; SDL gives a game-controller mapping to the controller type.
    int attach(SDL_JoystickType type, int axes, int buttons, int hats, uint16_t vendor = 0, uint16_t product = 0,
               const char* name = nullptr) {
        SDL_VirtualJoystickDesc d;
        // Zeroes the whole descriptor first, so the fields not set below, the callbacks among
        // them, are null or 0.
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = (Uint16)type;
        d.naxes = (Uint16)axes;
        d.nbuttons = (Uint16)buttons;
        d.nhats = (Uint16)hats;
        d.vendor_id = vendor;
        d.product_id = product;
        d.name = name;
        // Returns a device index, negative on failure. The index holds only until the device list
        // changes, and it is checked with EXPECT because ASSERT cannot be used in a method that
        // returns a value.
        int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        pump();
        return index;
    }
    // SDL_JoystickFromInstanceID finds only joysticks that are already open, so a non-null result
    // also shows that the input code opened the device when its event was pumped.
    SDL_Joystick* handle(int index) { return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index)); }
};

TEST_F(Input, ControllerHotPlugAndDefaultBindings) {
    EXPECT_EQ(0, input_controller_count());
    EXPECT_STREQ("none detected", input_controller_summary());
    int idx = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0, 0,
                     0, "Test Pad");
    ASSERT_EQ(1, input_controller_count());
    EXPECT_TRUE(SDL_IsGameController(idx));
    EXPECT_STREQ("Test Pad", input_controller_summary());
    SDL_Joystick* j = handle(idx);
    ASSERT_TRUE(j);

    // Pad X, not pad B, gives PAD_B; the last row checks that pad B is bound to nothing.
    struct { int button; uint8_t bit; } buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, PAD_A}, {SDL_CONTROLLER_BUTTON_X, PAD_B}, {SDL_CONTROLLER_BUTTON_BACK, PAD_COIN},
        {SDL_CONTROLLER_BUTTON_START, PAD_START}, {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DOWN}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_RIGHT}, {SDL_CONTROLLER_BUTTON_B, 0},
    };
    for (auto& b : buttons) {
        SDL_JoystickSetVirtualButton(j, b.button, 1);
        // Setting a virtual button only stores the state; this call carries it into the joystick.
        // The release below has no update of its own, so it arrives together with the next row's
        // press.
        SDL_JoystickUpdate();
        EXPECT_EQ(b.bit, input_read(cfg.key_bindings, cfg.pad_bindings)) << b.button;
        SDL_JoystickSetVirtualButton(j, b.button, 0);
    }
    // The left stick steers beyond 10000; the right trigger is the fast-forward binding.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, -12000);
    // A positive Y is down, so 12000 gives PAD_DOWN.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, 12000);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
    SDL_JoystickUpdate();
    EXPECT_EQ(PAD_LEFT | PAD_DOWN, input_read(cfg.key_bindings, cfg.pad_bindings));
    EXPECT_TRUE(hotkey_held(BIND_FAST_FORWARD));
    // The left trigger was not touched, so the hotkey above comes from the right one alone.
    EXPECT_FALSE(input_held(0, PAD_CODE_LT));
    // 9000 is short of 10000, so Left drops out while the Y axis, still at 12000, keeps Down. The
    // raw trigger value -1000 becomes about 15900, which is not held, where 20000 became about
    // 26400, which was.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 9000);
    // Trigger axes come in as -32768..32767 and reach the controller as 0..32767.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -1000);
    SDL_JoystickUpdate();
    EXPECT_EQ(PAD_DOWN, input_read(cfg.key_bindings, cfg.pad_bindings));
    EXPECT_FALSE(hotkey_held(BIND_FAST_FORWARD));

    // The count falls only after pump() has handed over the removal event.
    SDL_JoystickDetachVirtual(idx);
    pump();
    EXPECT_EQ(0, input_controller_count());
    EXPECT_STREQ("none detected", input_controller_summary());
}

TEST_F(Input, GenericJoystickLayout) {
    // With no controller mapping the device is still counted, and the summary marks it
    // "(generic)".
    int idx = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 8, 1, 0x1234, 0x5678, "Arcade Stick");
    ASSERT_EQ(1, input_controller_count());
    EXPECT_FALSE(SDL_IsGameController(idx));
    EXPECT_STREQ("Arcade Stick (generic)", input_controller_summary());
    SDL_Joystick* j = handle(idx);
    // Raw button numbers here: 1 and 2 both give PAD_B, and 3 gives nothing.
    struct { int button; uint8_t bit; } buttons[] = {
        {0, PAD_A}, {1, PAD_B}, {2, PAD_B}, {3, 0}, {6, PAD_COIN}, {7, PAD_START},
    };
    for (auto& b : buttons) {
        SDL_JoystickSetVirtualButton(j, b.button, 1);
        SDL_JoystickUpdate();
        EXPECT_EQ(b.bit, input_read(cfg.key_bindings, cfg.pad_bindings)) << b.button;
        SDL_JoystickSetVirtualButton(j, b.button, 0);
    }
    // A diagonal hat position must set both of its directions at once.
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHTUP);
    SDL_JoystickUpdate();
    EXPECT_EQ(PAD_UP | PAD_RIGHT, input_read(cfg.key_bindings, cfg.pad_bindings));
    // The hat is centred first, so that the same two bits now come from the axes alone: X at 20000
    // is right, Y at -20000 is up.
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_CENTERED);
    SDL_JoystickSetVirtualAxis(j, 0, 20000);
    SDL_JoystickSetVirtualAxis(j, 1, -20000);
    SDL_JoystickUpdate();
    EXPECT_EQ(PAD_UP | PAD_RIGHT, input_read(cfg.key_bindings, cfg.pad_bindings));
    // Generic joysticks do not answer single bindings.
    SDL_JoystickSetVirtualButton(j, 7, 1);
    SDL_JoystickUpdate();
    // Button 7 reads as PAD_START through input_read, as the table above shows, yet input_held
    // does not report it.
    EXPECT_FALSE(input_held(0, SDL_CONTROLLER_BUTTON_START));
}

TEST_F(Input, SummaryNamesTwoAndCountsTheRest) {
    attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0, 0, 0, "Pad One");
    attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0, 0x1111, 0x2222, "Stick");
    attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0, 0, 0, "Pad Two");
    EXPECT_EQ(3, input_controller_count());
    // The stick was attached second but is the one left to the count: mapped controllers are named
    // before generic joysticks.
    EXPECT_STREQ("Pad One, Pad Two +1 more", input_controller_summary());
}

TEST_F(Input, IgnoreHintsLeaveGenericJoysticksAlone) {
    // The entries are vendor/product pairs. The second one matches although it follows a space and
    // its hex digits differ in case from the device's.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES, "0x0001/0x0002, 0x1234/0xABCD");
    attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0, 0x1234, 0xabcd, "Steam Stick");
    EXPECT_EQ(0, input_controller_count());
    // Once this list is set, only devices on it count: 0x0ccc/0x0ddd is on neither list and is
    // still left out.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT, "0x0aaa/0x0bbb");
    attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0, 0x0aaa, 0x0bbb, "Listed");
    attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0, 0x0ccc, 0x0ddd, "Not listed");
    EXPECT_EQ(1, input_controller_count());
    EXPECT_STREQ("Listed (generic)", input_controller_summary());
}

TEST_F(Input, KeyboardBindings) {
    int n = 0;
    // SDL hands out a pointer to its own key array, indexed by scancode. Writing to it holds keys
    // down without any event.
    Uint8* keys = const_cast<Uint8*>(SDL_GetKeyboardState(&n));
    keys[SDL_SCANCODE_X] = 1;
    keys[SDL_SCANCODE_RSHIFT] = 1;
    keys[SDL_SCANCODE_LEFT] = 1;
    EXPECT_EQ(PAD_A | PAD_COIN | PAD_LEFT, input_read(cfg.key_bindings, cfg.pad_bindings));
    // An unbound action must add no bit, so the result stays the same.
    cfg.key_bindings[BIND_B] = SDLK_UNKNOWN;
    EXPECT_EQ(PAD_A | PAD_COIN | PAD_LEFT, input_read(cfg.key_bindings, cfg.pad_bindings));
    EXPECT_TRUE(input_held(SDLK_x, PAD_CODE_NONE));
    EXPECT_FALSE(input_held(SDLK_z, PAD_CODE_NONE));
    keys[SDL_SCANCODE_X] = keys[SDL_SCANCODE_RSHIFT] = keys[SDL_SCANCODE_LEFT] = 0;
}

TEST(PadNames, TableAndSdlNames) {
    EXPECT_STREQ("A", input_pad_name(0));
    EXPECT_STREQ("LT", input_pad_name(PAD_CODE_LT));
    EXPECT_STREQ("D-pad Right", input_pad_name(14));
    EXPECT_STREQ("Touchpad", input_pad_name(20));
    // Codes on either side of the table, -1 and 21, give "none", and "none" leads back to -1
    // below.
    EXPECT_STREQ("none", input_pad_name(-1));
    EXPECT_STREQ("none", input_pad_name(21));
    // Names are matched without regard to case, and SDL's own names, such as "leftstick", are
    // taken as well.
    EXPECT_EQ(PAD_CODE_RT, input_pad_from_name("rt"));
    EXPECT_EQ(12, input_pad_from_name("d-pad down"));
    EXPECT_EQ(SDL_CONTROLLER_BUTTON_LEFTSTICK, input_pad_from_name("leftstick"));
    EXPECT_EQ(-1, input_pad_from_name("none"));
}

// What the board sees: one four-frame coin signal per press, Start on the Select line,
// the second player's controls on the second controller during their turn.
TEST(Cabinet, CoinStartAndTwoPlayerRouting) {
    config_defaults(&cfg);
    cabinet_reset();
    int coin_frames = 0;
    // The coin is held for all 20 frames, yet bit 0 may be up in only 4 of them.
    for (int f = 0; f < 20; f++) {
        vs_input({PAD_COIN, 0});
        coin_frames += sys.vs_coin & 1;
    }
    EXPECT_EQ(4, coin_frames);
    // One frame without the coin ends the press; the next press raises the bit in its very first
    // frame.
    vs_input({0, 0});
    vs_input({PAD_COIN, 0});
    EXPECT_EQ(1, sys.vs_coin & 1);

    cabinet_reset();
    cart.vs = 1;
    ram[0x077A] = 1;
    ram[0x0753] = 1;
    // With ram[0x0753] at 1, A and Right of the first controller land in sys.pad[1], while Start
    // stays in sys.pad[0] as 4. At 0 everything is in sys.pad[0].
    vs_input({PAD_START | PAD_A | PAD_RIGHT, 0});
    EXPECT_EQ(4, sys.pad[0]);
    EXPECT_EQ(PAD_A | PAD_RIGHT, sys.pad[1]);
    ram[0x0753] = 0;
    vs_input({PAD_START | PAD_A | PAD_RIGHT, 0});
    EXPECT_EQ(4 | PAD_A | PAD_RIGHT, sys.pad[0]);
    EXPECT_EQ(0, sys.pad[1]);
    // Puts the shared globals back for the tests that follow.
    cart.vs = 0;
    ram[0x077A] = ram[0x0753] = 0;
}

TEST(Cabinet, DipBits) {
    config_defaults(&cfg);
    // Indexed by cfg.coinage. The whole result is compared, so the defaults of the other settings
    // must add no bits.
    const uint8_t coinage[8] = {7, 0, 4, 2, 6, 1, 5, 3};
    for (int c = 0; c < 8; c++) {
        cfg.coinage = c;
        EXPECT_EQ(coinage[c], dip_bits()) << c;
    }
    cfg.coinage = 0;
    // The same setting gives 7 from dip_bits.
    EXPECT_EQ(0, dip_bits_launcher());   // free play runs as 1 coin 1 credit behind the menu
    cfg.lives = 1;
    cfg.extra_life = 1;
    cfg.fast_timer = 1;
    cfg.continue_lives = 1;
    EXPECT_EQ(0x07 | 0x08 | 0x20 | 0x40 | 0x80, dip_bits());
    // extra_life fills the 0x30 field, but not in counting order: 1 gives 0x20, 2 gives 0x10 and 3
    // gives 0x30.
    cfg.extra_life = 2;
    EXPECT_EQ(0x10, dip_bits() & 0x30);
    cfg.extra_life = 3;
    EXPECT_EQ(0x30, dip_bits() & 0x30);
}

} // namespace
