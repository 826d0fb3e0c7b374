// The BIOS tick count at 0040:006Ch, for the DOS test tools that time.
#ifndef VUEPAK_TESTS_BIOS_TICKS_H
#define VUEPAK_TESTS_BIOS_TICKS_H

#include <stdint.h>

#include "platform/platform.h"

// Read with interrupts off: a tick between the bytes' reads would give a
// count of its old upper bytes and new lower one (256 ticks short at a
// carry), and end a timed loop early.
inline uint32_t bios_ticks() {
    uint32_t t = 0;
    interrupts_off();
    for (int i = 3; i >= 0; --i) t = (t << 8) | mem_read(0x40, (uint16_t)(0x6C + i));
    interrupts_on();
    return t;
}

#endif
