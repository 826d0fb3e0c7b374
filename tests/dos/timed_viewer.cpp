// The viewer with a timing log: the program image of TIMED.EXE is the
// viewer's own (the whole core), linked with calls to video_bios,
// decode_gif, show_picture, frame_shown, key_read and clock_ms passing
// through here first (ld --wrap). A program made of this image and the pictures of a produced
// program shows them exactly as that program does and writes TIMES.LOG
// when it returns to the text mode: one 12-byte entry an event, the BIOS
// tick count (4 bytes) and the timer counts gone by in that tick (2), the
// kind (2: the INT 10h AX, or one of the marks below) and a value (4: for
// a DAC block load the sum of the components of its first 16 colours, for
// the marks the picture index, the key or how far the clock went back). A
// long show keeps its last 1360 entries.
//
// The time is read as CLOCK.EXE reads it, with the timer in mode 2, which
// the first entry sets by taking clock_ms() once: the viewer's clock would
// otherwise set it later, in the middle of the times taken.
#include <stdint.h>
#include <stdio.h>

#include "dosrt.h"
#include "platform/platform.h"

#define MARK_DECODE_START 0xD000u
#define MARK_DECODE_END 0xD001u
#define MARK_PICTURE_END 0xD002u
#define MARK_FRAME 0xD003u  // a frame of an animation is complete
#define MARK_KEY 0xD004u    // a key read, its code the value
// The viewer's clock went back from one reading to the next: the value is
// how far, in ms.
#define MARK_CLOCK_BACK 0xD005u
// The log lives in a block of DOS memory of its own: the viewer needs all
// of its data segment.
#define ENTRIES 1360
#define ENTRY_BYTES 12

static uint16_t log_segment;
static uint32_t used;  // entries noted; the newest ENTRIES are kept
static bool started;

static void put(uint16_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) mem_write(log_segment, (uint16_t)(at + i), (uint8_t)(value >> (8 * i)));
}

static void note(uint16_t kind, uint32_t value) {
    if (!started) {
        started = true;
        DosRegs r = {0x4800, (ENTRIES * ENTRY_BYTES + 15) / 16, 0, 0, 0, 0};
        if (dos_int21(&r) == 0) log_segment = (uint16_t)r.ax;
        clock_ms();
    }
    interrupts_off();
    port_out(0x43, 0x00);
    uint16_t count = port_in(0x40);
    count = (uint16_t)(count | (port_in(0x40) << 8));
    uint32_t ticks = 0;
    for (int i = 3; i >= 0; --i) ticks = (ticks << 8) | mem_read(0x40, (uint16_t)(0x6C + i));
    // A tick due while interrupts are off is not counted yet.
    port_out(0x20, 0x0A);
    if ((port_in(0x20) & 1) && count > 0x8000u) ticks++;
    interrupts_on();
    if (log_segment != 0) {
        uint16_t at = (uint16_t)(used++ % ENTRIES * ENTRY_BYTES);
        put(at, ticks, 4);
        put((uint16_t)(at + 4), (0x10000u - count) & 0xFFFFu, 2);
        put((uint16_t)(at + 6), kind, 2);
        put((uint16_t)(at + 8), value, 4);
    }
}

extern "C" void __real__Z10video_biosP8BiosRegs(BiosRegs* regs);
extern "C" int16_t __real__Z10decode_gifPKcssiss(const char* path, int16_t x, int16_t y,
                                                   int32_t offset, int16_t defer_palette,
                                                   int16_t autoscale);
extern "C" int16_t __real__Z12show_pictures(int16_t index);
extern "C" int16_t __real__Z11frame_shownv();
extern "C" int16_t __real__Z8key_readv();
extern "C" uint32_t __real__Z8clock_msv();

static void write_log() {
    FILE* f = fopen("TIMES.LOG", "wb");
    if (f == 0) return;
    uint8_t buffer[ENTRY_BYTES];
    uint32_t first = used > ENTRIES ? used - ENTRIES : 0;
    for (uint32_t i = first; i < used; i++) {
        uint16_t at = (uint16_t)(i % ENTRIES * ENTRY_BYTES);
        for (int b = 0; b < ENTRY_BYTES; b++) buffer[b] = far_read8(log_segment, (uint16_t)(at + b));
        fwrite(buffer, 1, ENTRY_BYTES, f);
    }
    fclose(f);
}

extern "C" void __wrap__Z10video_biosP8BiosRegs(BiosRegs* regs) {
    uint16_t ax = regs->ax;
    if (ax == 0x1012) {
        const uint8_t* table = (const uint8_t*)regs->es_dx;
        uint16_t n = regs->cx < 16 ? regs->cx : 16;
        uint32_t sum = 0;
        for (uint16_t i = 0; i < 3 * n; i++) sum += table[i];
        note(ax, sum);
    } else if ((ax >> 8) == 0x00 || ax == 0x4F02) {
        note(ax, regs->bx);
    }
    __real__Z10video_biosP8BiosRegs(regs);
    // The return to the text mode ends the show.
    if ((ax >> 8) == 0x00 && ((ax & 0x7F) == 3 || (ax & 0x7F) == 7)) write_log();
}

extern "C" int16_t __wrap__Z10decode_gifPKcssiss(const char* path, int16_t x, int16_t y,
                                                   int32_t offset, int16_t defer_palette,
                                                   int16_t autoscale) {
    note(MARK_DECODE_START, 0);
    int16_t result = __real__Z10decode_gifPKcssiss(path, x, y, offset, defer_palette, autoscale);
    note(MARK_DECODE_END, (uint32_t)(uint16_t)result);
    return result;
}

extern "C" int16_t __wrap__Z12show_pictures(int16_t index) {
    int16_t key = __real__Z12show_pictures(index);
    note(MARK_PICTURE_END, (uint32_t)(uint16_t)index);
    return key;
}

extern "C" int16_t __wrap__Z11frame_shownv() {
    note(MARK_FRAME, 0);
    return __real__Z11frame_shownv();
}

extern "C" int16_t __wrap__Z8key_readv() {
    int16_t key = __real__Z8key_readv();
    note(MARK_KEY, (uint32_t)(uint16_t)key);
    return key;
}

extern "C" uint32_t __wrap__Z8clock_msv() {
    static uint32_t last;
    static bool read_once;
    uint32_t now = __real__Z8clock_msv();
    if (read_once && (int32_t)(now - last) < 0) note(MARK_CLOCK_BACK, last - now);
    last = now;
    read_once = true;
    return now;
}
