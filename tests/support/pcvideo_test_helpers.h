// Helpers shared by the PC video model's tests: the registers of a BIOS
// call and the settings of a machine.
#ifndef VUEPAK_PCVIDEO_TEST_HELPERS_H
#define VUEPAK_PCVIDEO_TEST_HELPERS_H

#include <stdint.h>

#include "pcvideo/pcvideo.h"
#include "platform/platform.h"

// The registers of a video BIOS call. SI and DI hold marks that no call
// takes, so that a call that changes them shows.
inline BiosRegs regs(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    BiosRegs r = {};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.si = 0x1111;
    r.di = 0x2222;
    return r;
}

// A machine of this adapter kind, with kb of video memory (0: the kind's
// default) and a VESA window granularity of gran KB.
inline pcvideo::Config config_of(int kind, uint32_t kb = 0, uint16_t gran = 64) {
    pcvideo::Config c;
    c.kind = kind;
    c.video_kb = kb;
    c.vesa_granularity_kb = gran;
    return c;
}

#endif
