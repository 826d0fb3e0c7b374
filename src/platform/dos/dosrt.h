// Internals of the real-mode runtime: MS-DOS calls and far memory access.
#ifndef VUEPAK_DOS_DOSRT_H
#define VUEPAK_DOS_DOSRT_H

#include <stdint.h>

// Registers of an INT 21h call, in and out. ES is the data segment, so a
// pointer in DX or DI addresses the program's data.
struct DosRegs {
    uint32_t ax, bx, cx, dx, si, di;
};

// INT 21h. Returns non-zero when the carry flag came back set (an error,
// with the code in ax).
int dos_int21(DosRegs* regs);

// Offsets of the program's data as 16-bit register values.
inline uint16_t data_offset(const void* p) { return (uint16_t)(uintptr_t)p; }

// Bytes anywhere in the first megabyte (FS is used; it is not otherwise
// used by the program).
inline uint8_t far_read8(uint16_t segment, uint16_t offset) {
    uint8_t value;
    uint32_t off = offset;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(off)
                 : "memory");
    return value;
}

inline uint16_t far_read16(uint16_t segment, uint16_t offset) {
    return (uint16_t)(far_read8(segment, offset) |
                      (far_read8(segment, (uint16_t)(offset + 1)) << 8));
}

// Set by the start-up code: the segment of the program segment prefix.
extern "C" uint16_t dos_psp_segment;

// Writes bytes to a DOS handle; returns the count written, -1 on error.
int32_t dos_write(uint16_t handle, const void* data, uint16_t count);

// Puts a key into the BIOS keyboard buffer (INT 16h AH=05h); false when
// the buffer is full. For the test tools.
bool bios_stuff_key(uint8_t ascii, uint8_t scan);

// While held, a Ctrl+C or Ctrl+Break does not end a build (the moment the
// finished work file takes the output's name).
void dos_hold_interruptions(bool hold);

// The Ctrl+C vector (INT 23h) as segment << 16 | offset (INT 21h AH=35h).
uint32_t dos_break_vector();

// The DOS error code of the last fopen that failed in DOS (AH=5Bh: 50h
// when the file exists).
extern uint16_t dos_open_error;

// Puts the timer back as the BIOS had it when clock_ms changed it (called
// by exit).
void dos_restore_timer();

// Streams: flush and close every open file (called by exit).
void dos_close_all_files();

#endif
