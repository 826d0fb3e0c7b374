// CLOCKMS.EXE: checks clock_ms against the BIOS tick count. From the start
// of a tick it reads the clock without pause for 91 ticks (5 s), then
// prints "elapsed E back B step S": the milliseconds the clock moved, how
// many readings went backwards and the largest step between two readings.
#include <stdint.h>
#include <stdio.h>

#include "bios_ticks.h"
#include "platform/platform.h"

int main() {
    clock_ms();  // the first reading sets the timer up
    uint32_t t0 = bios_ticks();
    while (bios_ticks() == t0) {
    }
    uint32_t start = clock_ms();
    uint32_t last = start;
    uint32_t back = 0, step = 0;
    while (bios_ticks() - t0 < 92) {
        uint32_t now = clock_ms();
        if ((int32_t)(now - last) < 0) back++;
        else if (now - last > step) step = now - last;
        last = now;
    }
    printf("elapsed %lu back %lu step %lu\n", (unsigned long)(last - start), (unsigned long)back,
           (unsigned long)step);
    return 0;
}
