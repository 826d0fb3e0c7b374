// The text mode found at start, and the way back to it.
#include "platform/platform.h"
#include "svga/svga.h"
#include "svga/vga_io.h"

#define BIOS_DATA 0x0040
#define EQUIPMENT_WORD 0x10
#define VIDEO_CONTROL 0x87

int16_t saved_text_mode = 3;

static void bios(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, BiosRegs* out) {
    BiosRegs regs = {};
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    video_bios(&regs);
    if (out != 0) *out = regs;
}

int16_t text_rows() {
    BiosRegs regs;
    bios(0x1130, 0x0000, 0, 0x0000, &regs);
    uint8_t last_row = (uint8_t)(regs.dx & 0xFF);
    if (last_row == 0) last_row = 24;
    return (int16_t)(last_row + 1);
}

int16_t save_text_mode() {
    BiosRegs regs;
    bios(0x0F00, 0, 0, 0, &regs);
    int16_t mode = (int16_t)(regs.ax & 0xFF);
    if (text_rows() > 25) mode = (int16_t)(mode | 0x100);
    return mode;
}

void set_text_mode(int16_t value) {
    uint8_t mode = (uint8_t)(value & 0xFF);
    uint8_t equipment = mem_read(BIOS_DATA, EQUIPMENT_WORD);
    equipment = (uint8_t)((equipment & ~0x30) | (mode == 7 ? 0x30 : 0x20));
    mem_write(BIOS_DATA, EQUIPMENT_WORD, equipment);
    mem_write(BIOS_DATA, VIDEO_CONTROL, (uint8_t)(mem_read(BIOS_DATA, VIDEO_CONTROL) & ~0x01));
    bios((uint16_t)mode, 0, 0, 0, 0);
    if ((value & 0x100) == 0) return;

    bios(0x1112, 0x0000, 0, 0, 0);
    if (text_rows() <= 25) return;
    mem_write(BIOS_DATA, VIDEO_CONTROL, (uint8_t)(mem_read(BIOS_DATA, VIDEO_CONTROL) | 0x01));
    bios(0x0100, 0, 0x0607, 0, 0);
    bios(0x1200, 0x0020, 0, 0, 0);
}

// A graphics mode set within about 50 ms of a return to text mode (the
// next show of a batch file) is shown by DOSBox 0.74 with one scan line
// wrong in some starts. Three frames of the text mode pass before the
// program goes on: the smallest wait that showed no such line in 600
// back-to-back starts (about 50 ms).
#define SETTLE_FRAMES 3

void restore_text_mode() {
    set_text_mode(saved_text_mode);
    for (int16_t i = 0; i < SETTLE_FRAMES; i++) {
        while (port_in(INPUT_STATUS) & 0x08) {
        }
        while (!(port_in(INPUT_STATUS) & 0x08)) {
        }
    }
}
