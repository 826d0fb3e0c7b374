// Pixel runs into packed 256-colour video memory, and the DAC block load.
#include "svga/svga.h"
#include "svga/vga_io.h"

#include <string.h>

enum { WRITE_XOR = 0, WRITE_OR = 1, WRITE_COPY = 2 };

// The combining modes go byte by byte, from the last byte to the first.
static void combine_part(uint16_t offset, const uint8_t* pixels, uint16_t count, int16_t mode) {
    for (uint16_t i = count; i-- > 0;) {
        uint16_t at = (uint16_t)(offset + i);
        uint8_t screen = mem_read(GRAPHICS_SEG, at);
        uint8_t value = (mode == WRITE_XOR) ? (uint8_t)(screen ^ pixels[i])
                                            : (uint8_t)(screen | pixels[i]);
        mem_write(GRAPHICS_SEG, at, value);
    }
}

// One part of a run, wholly inside the window position of (x, y).
static inline void put_part(uint16_t x, int16_t y, uint16_t offset, const uint8_t* pixels,
                            uint16_t count, int16_t mode) {
    select_bank_at((int16_t)x, y);
    if (mode == WRITE_COPY) {
        window_copy(offset, pixels, count);
    } else if (mode == WRITE_XOR || mode == WRITE_OR) {
        combine_part(offset, pixels, count, mode);
    }
    // An unknown write mode moves the window and writes nothing.
}

void put_pixel_run(int16_t x, int16_t y, int16_t count, const uint8_t* pixels, int16_t mode) {
    if (count < 1) {
        return;
    }
    uint16_t ux = (uint16_t)x;
    uint16_t left = (uint16_t)count;
    uint16_t offset = (uint16_t)((uint16_t)y * (uint32_t)(uint16_t)video_state.mode_width + ux);
    for (;;) {
        uint16_t part = left;
        if ((uint16_t)(left - 1) > (uint16_t)(0xFFFF - offset)) {
            // The run passes the end of the window: this part ends there
            // and the rest starts at offset 0 of the next position.
            part = (uint16_t)(0x10000UL - offset);
        }
        put_part(ux, y, offset, pixels, part, mode);
        left = (uint16_t)(left - part);
        if (left == 0) {
            return;
        }
        ux = (uint16_t)(ux + part);
        pixels += part;
        offset = 0;
    }
}

void put_block_run(int16_t x, int16_t y, uint16_t count, uint16_t block, uint32_t at) {
    uint32_t address = (uint32_t)(uint16_t)y * (uint16_t)video_state.mode_width + (uint16_t)x;
    while (count > 0) {
        uint16_t offset = (uint16_t)address;
        uint16_t part = count;
        if ((uint16_t)(count - 1) > (uint16_t)(0xFFFF - offset))
            part = (uint16_t)(0x10000UL - offset);
        select_bank_for(address);
        block_to_window(block, at, offset, part);
        count = (uint16_t)(count - part);
        address += part;
        at += part;
    }
}

// Runs part(offset, done, n) over the window's pieces of count pixels from
// x, y: n pixels at offset in the bank selected for them, done before them.
template <typename Part>
static void each_window_part(int16_t x, int16_t y, int16_t count, Part part) {
    if (count < 1) return;
    uint16_t ux = (uint16_t)x;
    uint16_t left = (uint16_t)count;
    uint16_t done = 0;
    uint16_t offset = (uint16_t)((uint16_t)y * (uint32_t)(uint16_t)video_state.mode_width + ux);
    for (;;) {
        uint16_t n = left;
        if ((uint16_t)(left - 1) > (uint16_t)(0xFFFF - offset)) n = (uint16_t)(0x10000UL - offset);
        select_bank_at((int16_t)ux, y);
        part(offset, done, n);
        left = (uint16_t)(left - n);
        if (left == 0) return;
        ux = (uint16_t)(ux + n);
        done = (uint16_t)(done + n);
        offset = 0;
    }
}

void get_pixel_run(int16_t x, int16_t y, int16_t count, uint8_t* pixels) {
    each_window_part(x, y, count, [pixels](uint16_t offset, uint16_t done, uint16_t n) {
        window_read(offset, pixels + done, n);
    });
}

#ifndef GIF_READ_BACK
#define GIF_READ_BACK 1
#endif
#if GIF_READ_BACK
void put_pixels_over(int16_t x, int16_t y, int16_t count, const uint8_t* pixels, uint8_t skip) {
    each_window_part(x, y, count, [pixels, skip](uint16_t offset, uint16_t done, uint16_t n) {
        window_put_over(offset, pixels + done, n, skip);
    });
}
#endif

int16_t palette_level = PALETTE_FULL;
static uint8_t kept_palette[768];
static uint8_t dimmed_palette[768];

void wait_for_retrace() {
    // Let a retrace in progress end, then wait for the next one to begin.
    while (port_in(INPUT_STATUS) & 0x08) {
    }
    while (!(port_in(INPUT_STATUS) & 0x08)) {
    }
}

static void load_dac_block(const uint8_t* table, int16_t first, int16_t count) {
    BiosRegs regs;
    regs.ax = 0x1012;
    regs.bx = (uint16_t)first;
    regs.cx = (uint16_t)count;
    regs.dx = 0;
    regs.si = 0;
    regs.di = 0;
    regs.es_di = 0;
    regs.es_dx = const_cast<uint8_t*>(table);
    video_bios(&regs);
}

// The kept colours first..first+count-1 at the level, into dimmed_palette.
static const uint8_t* dimmed(int16_t first, int16_t count) {
    uint16_t level = (uint16_t)palette_level;
    for (int16_t i = (int16_t)(first * 3); i < (first + count) * 3; i++)
        dimmed_palette[i] = (uint8_t)((kept_palette[i] * level) / PALETTE_FULL);
    return dimmed_palette + first * 3;
}

void set_palette_block(const uint8_t* table, int16_t first, int16_t count) {
    wait_for_retrace();
    bool kept = first >= 0 && count > 0 && first + count <= 256;
    if (kept) memcpy(kept_palette + first * 3, table, (size_t)count * 3);
    if (palette_level >= PALETTE_FULL || !kept) {
        load_dac_block(table, first, count);
        return;
    }
    load_dac_block(dimmed(first, count), first, count);
}

void keep_palette() {
    BiosRegs regs;
    regs.ax = 0x1017;
    regs.bx = 0;
    regs.cx = 256;
    regs.dx = 0;
    regs.si = 0;
    regs.di = 0;
    regs.es_di = 0;
    regs.es_dx = kept_palette;
    video_bios(&regs);
    for (int i = 0; i < 768; i++) kept_palette[i] &= 0x3F;
}

void show_palette_at(int16_t level) {
    if (level < 0) level = 0;
    if (level > PALETTE_FULL) level = PALETTE_FULL;
    if (level == palette_level) return;
    palette_level = level;
    load_dac_block(level == PALETTE_FULL ? kept_palette : dimmed(0, 256), 0, 256);
}
