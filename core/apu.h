// The audio processing unit: pulse x2, triangle, noise, DMC, frame counter,
// the non-linear mixer, the output filters and the output ring.
#pragma once
#include <cstddef>
#include <cstdint>

// The snapshot stores the record whole as a 208-byte block whose rule puts
// every field at the next multiple of its own width, counting across the
// channel groups. The noise group ends on an odd byte, so the noise and DMC
// groups are packed (with explicit filler) to keep the DMC's first byte at 67
// instead of letting the compiler round the group up.
struct apu_pulse {
    uint8_t enabled;             // $4015 enable bit
    uint8_t duty;                // 0-3
    uint8_t halt;                // length halt and envelope loop
    uint8_t constant;            // constant volume
    uint8_t volume;              // volume or envelope period 0-15
    uint8_t env_start;
    uint8_t env_divider;
    uint8_t env_decay;           // envelope level 0-15
    uint8_t sweep_enabled;
    uint8_t sweep_negate;
    uint8_t sweep_reload;
    uint8_t sweep_period;        // 0-7
    uint8_t sweep_shift;         // 0-7
    uint8_t sweep_divider;
    uint16_t period;             // 11 bits
    uint16_t timer;
    uint8_t step;                // duty sequencer position 0-7
    uint8_t length;
};

struct apu_triangle {
    uint8_t enabled;
    uint8_t control;             // $4008 bit 7: length halt, linear control
    uint8_t linear_load;         // 0-127
    uint8_t linear;
    uint8_t linear_reload;
    uint16_t period;
    uint16_t timer;
    uint8_t step;                // 0-31
    uint8_t length;
};

struct [[gnu::packed]] apu_noise {
    uint8_t enabled;
    uint8_t halt;
    uint8_t constant;
    uint8_t volume;
    uint8_t env_start;
    uint8_t env_divider;
    uint8_t env_decay;
    uint8_t mode;                // 1 = short sequence
    uint16_t period;
    uint16_t timer;
    uint16_t lfsr;               // 15 bits
    uint8_t length;
};

struct [[gnu::packed]] apu_dmc {
    uint8_t enabled;             // $4015 bit 4
    uint8_t irq_enable;
    uint8_t loop;
    uint8_t rate_index;
    uint8_t fill0;               // zero
    uint16_t rate;
    uint16_t timer;
    uint8_t level;               // 0-127
    uint8_t fill1;               // zero
    uint16_t start_addr;
    uint16_t start_len;
    uint16_t addr;               // next sample byte
    uint16_t remaining;          // bytes left
    uint8_t buffer;
    uint8_t buffer_empty;
    uint8_t shift;
    uint8_t bits;
    uint8_t silence;
    uint8_t irq_flag;
};

struct apu_state {
    apu_pulse pulse[2];
    apu_triangle tri;
    apu_noise noise;
    apu_dmc dmc;
    uint64_t clock;              // CPU cycles run; equals cpu.cycles after a catch-up
    uint8_t toggle;              // pulse timers run when it becomes 1
    uint8_t five_step;
    uint8_t irq_inhibit;         // $4017 bit 6
    uint8_t frame_irq;
    uint32_t frame_counter;      // cycles since the frame sequence began
    int32_t frame_delay;         // cycles until a $4017 write takes effect
    uint8_t last_4017;
    uint32_t sample_rate;        // output samples per second
    uint64_t rate_acc;           // resampling accumulator
    double mix_sum;
    uint32_t mix_count;
    double hp90_in, hp90_out;
    double hp440_in, hp440_out;
    double lp_out;
    uint32_t ring_write, ring_read;
    uint64_t samples;            // output samples since reset
};

inline constexpr size_t apu_snapshot_size = 208;
static_assert(sizeof(apu_state) == apu_snapshot_size);
static_assert(offsetof(apu_state, pulse[1]) == 20);
static_assert(offsetof(apu_state, tri) == 40);
static_assert(offsetof(apu_state, tri.period) == 46);
static_assert(offsetof(apu_state, noise) == 52);
static_assert(offsetof(apu_state, noise.length) == 66);
static_assert(offsetof(apu_state, dmc) == 67);
static_assert(offsetof(apu_state, dmc.rate) == 72);
static_assert(offsetof(apu_state, dmc.start_addr) == 78);
static_assert(offsetof(apu_state, dmc.irq_flag) == 91);
static_assert(offsetof(apu_state, clock) == 96);
static_assert(offsetof(apu_state, frame_counter) == 108);
static_assert(offsetof(apu_state, frame_delay) == 112);
static_assert(offsetof(apu_state, last_4017) == 116);
static_assert(offsetof(apu_state, sample_rate) == 120);
static_assert(offsetof(apu_state, rate_acc) == 128);
static_assert(offsetof(apu_state, mix_sum) == 136);
static_assert(offsetof(apu_state, mix_count) == 144);
static_assert(offsetof(apu_state, hp90_in) == 152);
static_assert(offsetof(apu_state, lp_out) == 184);
static_assert(offsetof(apu_state, ring_write) == 192);
static_assert(offsetof(apu_state, ring_read) == 196);
static_assert(offsetof(apu_state, samples) == 200);

// The channels, one bit each: the $4015 enables and length states, and the
// channel mask.
enum : uint8_t {
    APU_PULSE1 = 0x01,
    APU_PULSE2 = 0x02,
    APU_TRIANGLE = 0x04,
    APU_NOISE = 0x08,
    APU_DMC = 0x10,
    APU_ALL_CHANNELS = 0x1F,
};
// $4015 read: the two interrupt flags above the channel bits.
enum : uint8_t { APU_STATUS_FRAME_IRQ = 0x40, APU_STATUS_DMC_IRQ = 0x80 };
// $4017 frame counter.
enum : uint8_t { APU_FRAME_FIVE_STEP = 0x80, APU_FRAME_IRQ_INHIBIT = 0x40 };
// $4010 DMC control.
enum : uint8_t { APU_DMC_IRQ_ENABLE = 0x80, APU_DMC_LOOP = 0x40, APU_DMC_RATE = 0x0F };

// Channel-mask hook: returns the channels to be heard (APU_PULSE1 ...
// APU_DMC; APU_ALL_CHANNELS all).
typedef uint8_t (*apu_mask_fn)();

inline constexpr uint32_t apu_ring_size = 65536;
inline constexpr uint32_t apu_cpu_hz = 1789773;

extern apu_state apu;
extern int16_t apu_ring[65536];
extern apu_mask_fn apu_mask_hook;
extern uint8_t apu_span_mask;    // mask in force until the next catch-up
// Tests: run every cycle through the per-cycle model instead of the spans.
extern uint8_t apu_plain_cycles;

void apu_reset();
void apu_run_to(uint64_t cycle);
void apu_write(uint16_t addr, uint8_t value);
uint8_t apu_read_status();
// Rebuilds the filter coefficients; a rate of 0 is refused (returns -1).
int apu_set_sample_rate(uint32_t rate);
uint32_t apu_samples_available();
uint32_t apu_read_samples(int16_t* buffer, uint32_t n);
void apu_flush_samples();
// A clock at or before the next APU cycle that can raise an IRQ, read memory
// outside the PRG windows, or change when those come (the frame counter's IRQ
// steps and delayed restart, the fetch of a sample's last byte).
uint64_t apu_next_event_cycle();

// Checks a record from outside (a snapshot) for values that would index past
// a table or leave the unit stuck: null when sound, else the offending field.
const char* apu_state_check(const apu_state& s);
