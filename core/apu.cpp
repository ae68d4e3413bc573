// Placeholder until the APU lands.
#include "core/apu.h"
apu_state apu;
int16_t apu_ring[65536];
apu_mask_fn apu_mask_hook;
uint8_t apu_span_mask = 31;
void apu_reset() { uint32_t r = apu.sample_rate ? apu.sample_rate : 48000; apu = apu_state{}; apu.sample_rate = r; }
void apu_run_to(uint64_t cycle) { if (apu.clock < cycle) apu.clock = cycle; }
void apu_write(uint16_t, uint8_t) {}
uint8_t apu_read_status() { return 0; }
int apu_set_sample_rate(uint32_t rate) { if (!rate) return -1; apu.sample_rate = rate; return 0; }
uint32_t apu_samples_available() { return (apu.ring_write - apu.ring_read) & 0xFFFF; }
uint32_t apu_read_samples(int16_t*, uint32_t) { return 0; }
void apu_flush_samples() { apu.ring_read = apu.ring_write; }
