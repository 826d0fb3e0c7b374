// The Linux program's clock: the system's monotonic clock in milliseconds.
#include <stdint.h>
#include <time.h>

#include "platform/platform.h"

uint32_t clock_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)((uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u);
}
