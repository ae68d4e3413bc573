// Placeholder sandbox bus until the subroutine sandbox lands: every register read faults,
// every write is dropped.
#include "core/mem.h"
#include "core/sys.h"

uint8_t mem_sandbox_read(uint16_t) {
    sys.sandbox_fault = 1;
    return 0;
}

void mem_sandbox_write(uint16_t, uint8_t) {}
