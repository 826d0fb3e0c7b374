// CLOCK.EXE: prints the machine's time in timer counts, for timing the
// program that runs between two of its calls.
//   CLOCK START   sets timer 0 to count down linearly (mode 2, the usual
//                 18.2 Hz tick stays) and prints the time
//   CLOCK         prints the time
// The time printed is "ticks count": the BIOS tick count at 0040:006C and
// the counts (of 65536 per tick, 1193182 a second) gone by in this tick.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "bios_ticks.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "START") == 0) {
        port_out(0x43, 0x34);
        port_out(0x40, 0);
        port_out(0x40, 0);
    }
    interrupts_off();
    port_out(0x43, 0x00);
    uint16_t count = port_in(0x40);
    count = (uint16_t)(count | (port_in(0x40) << 8));
    uint32_t ticks = bios_ticks();
    // A tick that came due after interrupts went off is not yet counted:
    // the counter has just started again from the top.
    port_out(0x20, 0x0A);
    if ((port_in(0x20) & 1) && count > 0x8000u) ticks++;
    interrupts_on();
    uint32_t gone = (uint32_t)(0x10000u - count) & 0xFFFFu;
    printf("%lu %lu\n", (unsigned long)ticks, (unsigned long)gone);
    return 0;
}
