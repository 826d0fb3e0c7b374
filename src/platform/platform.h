// The narrow interface through which the system reaches the machine.
//
// Everything outside src/platform/ talks to the PC only through these calls
// and through the C library functions listed in CORE_LIBC below. The DOS
// implementation (dos/) maps them onto real mode; the host implementation
// (host/) onto POSIX files and console and a software model of the video
// hardware.
#ifndef VUEPAK_PLATFORM_H
#define VUEPAK_PLATFORM_H

#include <stdint.h>
#include <stdio.h>

// C library functions the core may call (the DOS runtime supplies exactly
// these): fopen fclose fread fwrite fseek ftell rewind fgets fgetc setvbuf
// remove printf sprintf calloc malloc free exit memcpy memset memcmp strcmp
// strncmp strlen strcpy strncpy strchr strrchr strcat.
// Headers the core may include: <stdint.h> <stddef.h> <stdio.h> <stdlib.h>
// <string.h>. Files are opened through open_file() below, not fopen().

// Registers of a video BIOS call (INT 10h). On return they hold what the
// BIOS left there. When es_di (es_dx) is set, ES:DI (ES:DX) addresses that
// buffer for the call; the buffer lies in the program's data.
struct BiosRegs {
    uint16_t ax, bx, cx, dx, si, di;
    void* es_di;
    void* es_dx;
};

// INT 10h; BP, DS and ES are preserved.
void video_bios(BiosRegs* regs);

// I/O ports. port_outw writes the low byte to port and the high byte to
// port + 1 in one 16-bit access.
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
void port_outw(uint16_t port, uint16_t value);

// Bytes of real-mode memory: the BIOS data area (0040h), the adapter ROM
// (C000h), the text window (B800h) and the graphics window (A000h).
uint8_t mem_read(uint16_t segment, uint16_t offset);
void mem_write(uint16_t segment, uint16_t offset, uint8_t value);

// Block access to the graphics window at A000:offset. offset + count must
// not pass 10000h.
void window_copy(uint16_t offset, const uint8_t* src, uint16_t count);
void window_fill(uint16_t offset, uint8_t value, uint32_t count);

// The processor's interrupt flag.
void interrupts_off();
void interrupts_on();

// Console: non-zero when a key is waiting; read one key without echo (a
// function or cursor key reads as 0, then as its scan code).
int16_t key_waiting();
int16_t key_read();

// Clear the text screen and home the cursor.
void clear_text_screen();

// Files. Names follow MS-DOS rules (case-blind, '\' separates folders).
FILE* open_file(const char* name, const char* mode);
int delete_file(const char* name);
// Gives the file work the name target, replacing any file of that name;
// 0 on success.
int replace_file(const char* work, const char* target);
// Non-zero when both names lead to one and the same existing file.
int same_file(const char* a, const char* b);

// Interrupted builds. Between guard_work_file(name) and
// unguard_work_file(), an interruption of the program deletes the file of
// that name (the build's work file) before the program ends as that
// interruption ends a program: on MS-DOS Ctrl+C and Ctrl+Break, on the host
// SIGINT, SIGTERM and SIGHUP. A write beyond the host's file-size limit
// meanwhile fails as a write instead of ending the program. The guard is
// set before the file is created; name must stay unchanged until the guard
// ends. check_interruption(), called between writes, acts on an
// interruption that the system has seen but not acted on yet (on MS-DOS a
// Ctrl+C or Ctrl+Break waiting at the keyboard, which DOS itself checks for
// only now and then).
void guard_work_file(const char* name);
void check_interruption();
void unguard_work_file();

// The full path of the running program's file, given main's argv[0]
// (MS-DOS 3.0 and later pass it there already).
const char* own_program_path(const char* argv0);

#endif
