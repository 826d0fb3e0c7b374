// Register access shared by the graphics library's modules (internal).
#ifndef VUEPAK_SVGA_VGA_IO_H
#define VUEPAK_SVGA_VGA_IO_H

#include <stdint.h>

#include "platform/platform.h"

enum : uint16_t {
    SEQ_INDEX = 0x3C4,
    GFX_INDEX = 0x3CE,
    CRTC_INDEX = 0x3D4,
    MISC_WRITE = 0x3C2,
    MISC_READ = 0x3CC,
    INPUT_STATUS = 0x3DA,
    BIOS_DATA_SEG = 0x0040,
    ROM_SEG = 0xC000,
    TEXT_SEG = 0xB800,
    GRAPHICS_SEG = 0xA000
};

// An indexed register: the index goes to port, the value to port + 1.
static inline void write_indexed(uint16_t port, uint8_t index, uint8_t value) {
    port_out(port, index);
    port_out((uint16_t)(port + 1), value);
}

static inline uint8_t read_indexed(uint16_t port, uint8_t index) {
    port_out(port, index);
    return port_in((uint16_t)(port + 1));
}

// The same register written as one 16-bit access (index low, value high).
static inline void write_indexed_word(uint16_t port, uint8_t index, uint8_t value) {
    port_outw(port, (uint16_t)(index | ((uint16_t)value << 8)));
}

// Miscellaneous output bit 5 (the odd/even page select that several chips
// use as a bank bit); the other bits are kept.
static inline void set_misc_page_bit(bool set) {
    uint8_t misc = port_in(MISC_READ);
    misc = (uint8_t)(set ? (misc | 0x20) : (misc & ~0x20));
    port_out(MISC_WRITE, misc);
}

#endif
