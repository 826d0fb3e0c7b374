// The machine interface on a real-mode PC.
#include "platform/platform.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "dosrt.h"

void video_bios(BiosRegs* regs) {
    uint32_t a = regs->ax, b = regs->bx, c = regs->cx, d = regs->dx, si = regs->si, di = regs->di;
    // ES is the data segment throughout, so a buffer is ES:offset.
    if (regs->es_di) di = data_offset(regs->es_di);
    if (regs->es_dx) d = data_offset(regs->es_dx);
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "pushw %%ds\n\t"
        "popw %%es\n\t"
        "int $0x10\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%ebp\n\t"
        "cld"
        : "+a"(a), "+b"(b), "+c"(c), "+d"(d), "+S"(si), "+D"(di)
        :
        : "memory", "cc");
    regs->ax = (uint16_t)a;
    regs->bx = (uint16_t)b;
    regs->cx = (uint16_t)c;
    regs->dx = (uint16_t)d;
    regs->si = (uint16_t)si;
    regs->di = (uint16_t)di;
}

void vesa_move_window(uint16_t position) {
    uint32_t d = position;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw $0x4F05, %%ax\n\t"
        "xorw %%bx, %%bx\n\t"
        "int $0x10\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%ebp\n\t"
        "cld"
        : "+d"(d)
        :
        : "eax", "ebx", "ecx", "esi", "edi", "memory", "cc");
}

uint8_t port_in(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void port_out(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

void port_outw(uint16_t port, uint16_t value) {
    asm volatile("outw %0, %1" : : "a"(value), "Nd"(port));
}

uint8_t mem_read(uint16_t segment, uint16_t offset) { return far_read8(segment, offset); }

void mem_write(uint16_t segment, uint16_t offset, uint8_t value) {
    uint32_t off = offset;
    asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"(off), "q"(value)
                 : "memory");
}

void window_copy(uint16_t offset, const uint8_t* src, uint16_t count) {
    uint32_t di = offset;
    uint32_t si = data_offset(src);
    uint32_t n = count;
    asm volatile(
        "pushw %%es\n\t"
        "movw $0xA000, %%ax\n\t"
        "movw %%ax, %%es\n\t"
        "cld\n\t"
        "movw %%cx, %%ax\n\t"
        "shrw $2, %%cx\n\t"
        "rep movsl\n\t"
        "movw %%ax, %%cx\n\t"
        "andw $3, %%cx\n\t"
        "rep movsb\n\t"
        "popw %%es"
        : "+D"(di), "+S"(si), "+c"(n)
        :
        : "eax", "memory", "cc");
}

void window_fill(uint16_t offset, uint8_t value, uint32_t count) {
    if (count == 0) return;
    if (count > 0x10000u - offset) count = 0x10000u - offset;
    uint32_t di = offset;
    uint32_t words = count >> 2;
    uint32_t rest = count & 3;
    uint32_t v = value * 0x01010101u;
    asm volatile(
        "pushw %%es\n\t"
        "movw $0xA000, %%dx\n\t"
        "movw %%dx, %%es\n\t"
        "cld\n\t"
        "rep stosl\n\t"
        "movw %%bx, %%cx\n\t"
        "rep stosb\n\t"
        "popw %%es"
        : "+D"(di), "+c"(words)
        : "a"(v), "b"(rest)
        : "edx", "memory", "cc");
}

void interrupts_off() { asm volatile("cli" ::: "memory"); }
void interrupts_on() { asm volatile("sti" ::: "memory"); }

namespace {
// The scan code of an extended key whose 0 has been read already.
int16_t pending_scan = -1;
}  // namespace

int16_t key_waiting() {
    if (pending_scan >= 0) return 1;
    bool none;
    uint32_t a = 0x0100;
    asm volatile("pushl %%ebp\n\tint $0x16\n\tpopl %%ebp"
                 : "+a"(a), "=@ccz"(none)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "memory");
    return none ? 0 : 1;
}

int16_t key_read() {
    if (pending_scan >= 0) {
        int16_t scan = pending_scan;
        pending_scan = -1;
        return scan;
    }
    uint32_t a = 0x0000;
    asm volatile("pushl %%ebp\n\tint $0x16\n\tpopl %%ebp"
                 : "+a"(a)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    uint8_t ascii = (uint8_t)a;
    uint8_t scan = (uint8_t)(a >> 8);
    if (ascii == 0 || (ascii == 0xE0 && scan != 0)) {
        pending_scan = scan;
        return 0;
    }
    return ascii;
}

void cpu_idle() {
    // A multitasker (Windows, OS/2, DESQview) answers AL = 0 and has given
    // the time slice away; without one DOS leaves AL as it was.
    uint32_t a = 0x1680;
    asm volatile("pushl %%ebp\n\tint $0x2f\n\tpopl %%ebp"
                 : "+a"(a)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    if ((a & 0xFF) == 0) return;
    asm volatile("sti\n\thlt" ::: "memory");
}

bool bios_stuff_key(uint8_t ascii, uint8_t scan) {
    uint32_t a = 0x0500;
    uint32_t c = (uint32_t)((scan << 8) | ascii);
    asm volatile("pushl %%ebp\n\tint $0x16\n\tpopl %%ebp"
                 : "+a"(a), "+c"(c)
                 :
                 : "ebx", "edx", "esi", "edi", "memory", "cc");
    return (a & 0xFF) == 0;
}

// The screen is the PC's own: there is no title to name the picture in.
void picture_shown(const char*, int16_t, int16_t) {}

void clear_text_screen() {
    uint16_t columns = far_read16(0x40, 0x4A);
    uint16_t rows = (uint16_t)(far_read8(0x40, 0x84) + 1);
    if (rows < 2) rows = 25;
    if (columns == 0) columns = 80;
    BiosRegs r = {0x0600, 0x0700, 0x0000, (uint16_t)(((rows - 1) << 8) | ((columns - 1) & 0xFF)),
                  0,      0,      0,      0};
    video_bios(&r);
    BiosRegs home = {0x0200, (uint16_t)(far_read8(0x40, 0x62) << 8), 0, 0, 0, 0, 0, 0};
    video_bios(&home);
}

FILE* open_file(const char* name, const char* mode) { return fopen(name, mode); }

// MS-DOS opens no folder.
FILE* open_stream(const char* name) { return fopen(name, "rb"); }

int32_t read_file(FILE* file, uint8_t* buffer, int32_t size) {
    return (int32_t)fread(buffer, 1, (size_t)size, file);
}

int delete_file(const char* name) { return remove(name); }

// VUEPAK.EXE binds GIF files only.
int16_t picture_as_gif(const char*, int16_t, const char**, int16_t*, const char**) { return 0; }

int replace_file(const char* work, const char* target) {
    // A break between the two calls would lose both files.
    dos_hold_interruptions(true);
    remove(target);
    // INT 21h AH=56h: rename DS:DX to ES:DI (ES is the data segment).
    DosRegs r = {0x5600, 0, 0, data_offset(work), 0, data_offset(target)};
    int result = dos_int21(&r) ? -1 : 0;
    dos_hold_interruptions(false);
    return result;
}

namespace {

// The attributes of a file or folder (INT 21h AX=4300h); -1 with the DOS
// error code in *error when there is none.
int32_t attributes(const char* name, uint16_t* error) {
    DosRegs r = {0x4300, 0, 0, data_offset(name), 0, 0};
    if (dos_int21(&r)) {
        *error = (uint16_t)r.ax;
        return -1;
    }
    return (int32_t)(r.cx & 0xFFFF);
}

// The folder that a file name leads into exists (the root and the current
// folder of a drive always do).
bool folder_exists(const char* name) {
    char folder[128];
    size_t end = 0;
    for (size_t i = 0; name[i] != 0 && i < sizeof folder - 1; i++) {
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':') end = i + 1;
    }
    if (end == 0 || name[end - 1] == ':') return true;
    if (end == 1 || (end == 3 && name[1] == ':')) return true;  // the root
    memcpy(folder, name, end - 1);
    folder[end - 1] = 0;
    uint16_t error;
    int32_t found = attributes(folder, &error);
    return found >= 0 && (found & 0x10) != 0;
}

}  // namespace

FILE* create_new_file(const char* name, int* taken) {
    FILE* file = fopen(name, "wbx");
    if (file != 0) {
        *taken = 0;
        return file;
    }
    // 50h: the file exists. Some DOS versions answer 05h, access denied,
    // for a folder of that name.
    uint16_t error;
    *taken = dos_open_error == 0x50 || attributes(name, &error) >= 0;
    return 0;
}

int32_t work_name_limit() { return 36; }

int output_writable(const char* name) {
    uint16_t error = 0;
    int32_t found = attributes(name, &error);
    // No such file, in a folder that exists: the build makes it. (DOSBox
    // answers 2, file not found, for a missing folder too.)
    if (found < 0) return error == 2 && folder_exists(name);
    // A folder, a volume label or a read-only file cannot be replaced.
    if (found & 0x19) return 0;
    // Opened for writing and closed unwritten: DOS changes nothing.
    DosRegs r = {0x3D01, 0, 0, data_offset(name), 0, 0};
    if (dos_int21(&r)) return 0;
    DosRegs c = {0x3E00, r.ax, 0, 0, 0, 0};
    dos_int21(&c);
    return 1;
}

int path_word(char*) { return 0; }

// Lines are read in pieces of at most this many characters, line end included.
int16_t list_line_limit() { return 98; }

namespace {

bool file_exists(const char* name) {
    DosRegs r = {0x3D00, 0, 0, data_offset(name), 0, 0};
    if (dos_int21(&r)) return false;
    DosRegs c = {0x3E00, r.ax, 0, 0, 0, 0};
    dos_int21(&c);
    return true;
}

// The fully qualified upper-case name (INT 21h AH=60h, MS-DOS 3.0 and
// later); the name itself, upper-cased, when DOS cannot give it.
void true_name(const char* name, char* out) {
    DosRegs r = {0x6000, 0, 0, 0, data_offset(name), data_offset(out)};
    if (dos_int21(&r)) {
        strncpy(out, name, 127);
        out[127] = 0;
    }
    for (char* p = out; *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    }
}

}  // namespace

int same_file(const char* a, const char* b) {
    if (!file_exists(a) || !file_exists(b)) return 0;
    char name_a[128];
    char name_b[128];
    true_name(a, name_a);
    true_name(b, name_b);
    return strcmp(name_a, name_b) == 0;
}

const char* own_program_path(const char* argv0) { return argv0; }

int start_platform(int argc, char**) { return argc; }

FILE* program_image(FILE* own, int32_t own_length, int32_t* length) {
    *length = own_length;
    rewind(own);
    return own;
}

// The clock: PIT channel 0 counts down from 65536 once per BIOS tick, the
// tick count at 0040:006Ch counts the ticks. The BIOS leaves the channel in
// mode 3, whose count runs down twice per tick; the first reading sets mode
// 2 at the same rate (the tick is unchanged) and the program's exit puts
// mode 3 back.
namespace {

bool timer_set;
uint32_t last_ticks;  // the ticks and count at the last reading
uint32_t last_part;
uint32_t day_ticks;  // the ticks of the midnights passed
const uint32_t TICKS_PER_DAY = 0x1800B0;

// Channel 0 in the given mode (0x34: mode 2, 0x36: mode 3), counting from
// 65536 as the BIOS has it.
void set_timer_mode(uint8_t command) {
    asm volatile("cli" ::: "memory");
    port_out(0x43, command);
    port_out(0x40, 0);
    port_out(0x40, 0);
    asm volatile("sti" ::: "memory");
}

}  // namespace

void dos_restore_timer() {
    if (!timer_set) return;
    set_timer_mode(0x36);
    timer_set = false;
}

uint32_t clock_ms() {
    if (!timer_set) {
        set_timer_mode(0x34);
        timer_set = true;
    }
    asm volatile("cli" ::: "memory");
    port_out(0x43, 0x00);  // latch channel 0
    uint16_t count = port_in(0x40);
    count = (uint16_t)(count | (port_in(0x40) << 8));
    uint32_t ticks = (uint32_t)far_read16(0x40, 0x6C) | ((uint32_t)far_read16(0x40, 0x6E) << 16);
    // A tick that has come while interrupts were off is not counted yet:
    // IRQ 0 waits in the PIC's request register. It belongs to this reading
    // when the count has just started again from the top.
    port_out(0x20, 0x0A);
    bool pending = (port_in(0x20) & 1) != 0;
    asm volatile("sti" ::: "memory");
    uint32_t part = (uint32_t)(uint16_t)(0u - count);  // 0..65535 of 65536
    if (pending && part < 0x8000) ticks++;
    // The BIOS starts its count again at midnight.
    uint32_t all = ticks + day_ticks;
    if (all + TICKS_PER_DAY / 2 < last_ticks) {
        day_ticks += TICKS_PER_DAY;
        all += TICKS_PER_DAY;
    }
    // The count may start again from the top before the tick's interrupt is
    // even asked for (DOSBox): the tick has come all the same.
    if (all + 1 == last_ticks) all = last_ticks;
    if (all == last_ticks && part < last_part) all++;
    last_ticks = all;
    last_part = part;
    // One tick is 65536000 / 1193182 ms = 54 + 1104172 / 1193182 ms. The
    // fraction of the whole ticks is taken in two steps so that nothing
    // passes 32 bits: 1104172 / 1193182 = 0.92540... = 23135 / 25000 (to
    // under 2e-7).
    uint32_t whole = all * 54 + (all / 25000) * 23135 + (all % 25000) * 23135 / 25000;
    return whole + part * 1000 / 1193182;
}

namespace {

inline __attribute__((always_inline)) uint16_t data_segment() {
    uint16_t segment;
    asm volatile("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// Copies count bytes from from_segment:from to to_segment:to, four bytes a
// move (DOSBox counts each move as one instruction, whatever its width).
inline __attribute__((always_inline)) void far_copy(uint16_t to_segment, uint16_t to,
                                                    uint16_t from_segment, uint16_t from,
                                                    uint16_t count) {
    uint32_t di = to, si = from, n = count, a = from_segment, d = to_segment;
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %%dx, %%es\n\t"
        "movw %%ax, %%ds\n\t"
        "cld\n\t"
        "movl %%ecx, %%eax\n\t"
        "shrl $2, %%ecx\n\t"
        "rep movsl\n\t"
        "movl %%eax, %%ecx\n\t"
        "andl $3, %%ecx\n\t"
        "rep movsb\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+D"(di), "+S"(si), "+c"(n), "+a"(a), "+d"(d)
        :
        : "memory", "cc");
}

}  // namespace

void window_read(uint16_t offset, uint8_t* dst, uint16_t count) {
    far_copy(data_segment(), data_offset(dst), 0xA000, offset, count);
}

// Blocks are memory from DOS (INT 21h AH=48h), named by their segment. The
// program asks for no more paragraphs than it needs, so DOS has the rest.
// Their copies, like those of the graphics window, move four bytes at a
// time: a frame's rows pass through them twice.
uint16_t block_take(uint32_t bytes) {
    uint32_t paragraphs = (bytes + 15) >> 4;
    if (paragraphs == 0 || paragraphs > 0xFFFF) return 0;
    DosRegs r = {0x4800, paragraphs, 0, 0, 0, 0};
    if (dos_int21(&r)) return 0;
    return (uint16_t)r.ax;
}

void block_free(uint16_t block) {
    uint32_t a = 0x4900, b = block;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%es\n\t"
        "movw %%bx, %%es\n\t"
        "int $0x21\n\t"
        "popw %%es\n\t"
        "popl %%ebp"
        : "+a"(a), "+b"(b)
        :
        : "ecx", "edx", "esi", "edi", "memory", "cc");
}

void block_write(uint16_t block, uint32_t at, const uint8_t* src, uint16_t count) {
    far_copy((uint16_t)(block + (at >> 4)), (uint16_t)(at & 15), data_segment(), data_offset(src),
             count);
}

void block_read(uint16_t block, uint32_t at, uint8_t* dst, uint16_t count) {
    far_copy(data_segment(), data_offset(dst), (uint16_t)(block + (at >> 4)), (uint16_t)(at & 15),
             count);
}

void block_write_over(uint16_t block, uint32_t at, const uint8_t* src, const uint8_t* under,
                      uint16_t count, uint8_t skip) {
    if (count == 0) return;
    block_write(block, at, src, count);
    // Then each skip byte of src, found by a scan, is replaced in the block
    // by under's: the byte one before DI is at DI - 1 + (under - src) in
    // under and at DI - 1 + (at - src) in the block, which FS addresses.
    uint32_t segment = (uint16_t)(block + (at >> 4));
    uint32_t di = data_offset(src);
    uint32_t n = count;
    uint32_t a = skip;
    uint32_t to_under = (uint16_t)(data_offset(under) - data_offset(src));
    uint32_t to_block = (uint16_t)((at & 15) - data_offset(src));
    asm volatile(
        "movw %%bx, %%fs\n\t"
        "cld\n"
        "1:\n\t"
        "repne scasb\n\t"
        "jne 2f\n\t"
        "movw %%di, %%bx\n\t"
        "movb -1(%%bx,%%si), %%ah\n\t"
        "addw %%dx, %%bx\n\t"
        "movb %%ah, %%fs:-1(%%bx)\n\t"
        "testw %%cx, %%cx\n\t"
        "jnz 1b\n"
        "2:"
        : "+D"(di), "+c"(n), "+a"(a), "+b"(segment)
        : "S"(to_under), "d"(to_block)
        : "memory", "cc");
}

void block_to_window(uint16_t block, uint32_t at, uint16_t offset, uint16_t count) {
    far_copy(0xA000, offset, (uint16_t)(block + (at >> 4)), (uint16_t)(at & 15), count);
}

// The PC plays every animation at its delays.
int16_t frame_shown() { return 1; }
