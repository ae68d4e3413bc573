// The audio processing unit. (Record completed by the APU's own code.)
#pragma once
#include <cstdint>

typedef uint8_t (*apu_mask_fn)();

struct apu_state {
    uint64_t clock;
    uint8_t last_4017;
    uint32_t sample_rate;
    uint32_t ring_write, ring_read;
    uint64_t samples;
};

extern apu_state apu;
extern int16_t apu_ring[65536];
extern apu_mask_fn apu_mask_hook;

void apu_reset();
void apu_run_to(uint64_t cycle);
void apu_write(uint16_t addr, uint8_t value);
uint8_t apu_read_status();
void apu_set_sample_rate(uint32_t rate);
uint32_t apu_samples_available();
uint32_t apu_read_samples(int16_t* buffer, uint32_t n);
void apu_flush_samples();
