// Interrupted builds on MS-DOS: Ctrl+C and Ctrl+Break delete the build's
// work file, then end the program as DOS ends a program on Ctrl+C.
//
// DOS itself notices a break only in some of its calls (console I/O, or
// every call with BREAK ON) and then calls INT 23h: while a work file is
// guarded our INT 23h handler deletes it and returns to DOS with a far
// return and the carry flag set, which makes DOS end the program as on
// Ctrl+C. Between writes the build also looks at the keyboard itself
// (check_interruption): a Ctrl+C waiting there, or the BIOS's Ctrl+Break
// flag, ends the build the same way even where DOS would not look (BREAK
// OFF with the output redirected, or a DOS that never checks).
#include <stdint.h>
#include <stdio.h>

#include "dosrt.h"
#include "platform/platform.h"

extern "C" {
void dos_break_entry();
int dos_break_handler() __attribute__((used));
}

namespace {

const char* guarded_name;
volatile bool held;
bool installed;
uint16_t previous_offset, previous_segment;

// Closes every file, the work file among them, and deletes the work file.
void drop_work_file() {
    const char* name = guarded_name;
    guarded_name = 0;
    dos_close_all_files();
    if (name != 0) remove(name);
}

// The key waiting at the head of the BIOS keyboard buffer, or -1. Read
// from the buffer itself (head and tail at 0040:001A and 001C): cheaper
// than a BIOS call on every block of a build.
int32_t peek_key() {
    uint16_t head = far_read16(0x40, 0x1A);
    if (head == far_read16(0x40, 0x1C)) return -1;
    return far_read16(0x40, head);
}

void take_key() {
    uint32_t a = 0x0000;
    asm volatile("pushl %%ebp\n\tint $0x16\n\tpopl %%ebp"
                 : "+a"(a)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

const uint16_t BIOS_DATA = 0x40;
const uint16_t BREAK_FLAG = 0x71;  // bit 7: Ctrl+Break was pressed

}  // namespace

// Entered by DOS as INT 23h, on the program's stack, with DS and ES as the
// interrupted call had them. DS = SS = CS + code paragraphs, as at start.
asm(".text\n"
    "dos_break_entry:\n"
    "  pushw %ds\n"
    "  pushw %es\n"
    "  pushal\n"
    "  movw %cs, %ax\n"
    "  addw $__code_paras, %ax\n"
    "  movw %ax, %ds\n"
    "  movw %ax, %es\n"
    "  cld\n"
    "  calll dos_break_handler\n"
    "  testl %eax, %eax\n"
    "  popal\n"
    "  popw %es\n"
    "  popw %ds\n"
    "  jz 1f\n"
    // End the program: a far return with the carry flag set, the flags
    // of the interrupt left on the stack for DOS to drop.
    "  stc\n"
    "  lretw\n"
    // Go on: DOS carries on with the interrupted call.
    "1: iretw\n");

// 1: end the program (the work file is gone); 0: go on.
extern "C" int dos_break_handler() {
    if (guarded_name == 0 || held) return 0;
    drop_work_file();
    return 1;
}

// The vector calls below keep BP and give DOS every other register, as
// every INT 21h call of the runtime does: some DOS versions change the
// upper halves of 32-bit registers.
uint32_t dos_break_vector() {
    uint32_t segment, offset;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%es\n\t"
        "movw $0x3523, %%ax\n\t"
        "int $0x21\n\t"
        "movw %%es, %%ax\n\t"
        "popw %%es\n\t"
        "popl %%ebp"
        : "=a"(segment), "=b"(offset)
        :
        : "ecx", "edx", "esi", "edi", "memory", "cc");
    return ((segment & 0xFFFF) << 16) | (offset & 0xFFFF);
}

// Points INT 23h at segment:offset (INT 21h AH=25h).
static void set_break_vector(uint16_t segment, uint16_t offset) {
    uint32_t dx = offset;
    uint32_t cx = segment;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "movw %%cx, %%ds\n\t"
        "movw $0x2523, %%ax\n\t"
        "int $0x21\n\t"
        "popw %%ds\n\t"
        "popl %%ebp"
        : "+d"(dx), "+c"(cx)
        :
        : "eax", "ebx", "esi", "edi", "memory", "cc");
}

FILE* create_work_file(const char* name, int* taken) {
    uint32_t vector = dos_break_vector();
    previous_segment = (uint16_t)(vector >> 16);
    previous_offset = (uint16_t)vector;
    // A Ctrl+Break from before the build does not end it.
    mem_write(BIOS_DATA, BREAK_FLAG, (uint8_t)(mem_read(BIOS_DATA, BREAK_FLAG) & 0x7F));
    // Until the file is made the handler lets DOS go on: a break then is
    // not acted on, rather than acted on with a file half made.
    held = false;
    guarded_name = 0;
    installed = true;
    uint16_t code_segment;
    asm volatile("movw %%cs, %0" : "=r"(code_segment));
    set_break_vector(code_segment, (uint16_t)(uintptr_t)&dos_break_entry);
    FILE* file = create_new_file(name, taken);
    if (file == 0)
        unguard_work_file();
    else
        guarded_name = name;
    return file;
}

void check_interruption() {
    if (guarded_name == 0 || held) return;
    // Every 16th block (16 KB): a look on every block made a build 2-3%
    // slower at a low emulated speed.
    static uint8_t calls;
    if ((++calls & 15) != 1) return;
    bool interrupted = (mem_read(BIOS_DATA, BREAK_FLAG) & 0x80) != 0;
    int32_t key = peek_key();
    // Ctrl+C is character 3; Ctrl+Break leaves an empty key in the buffer.
    if (key == 0 || (key >= 0 && (key & 0xFF) == 3)) {
        take_key();
        interrupted = true;
    }
    if (!interrupted) return;
    mem_write(BIOS_DATA, BREAK_FLAG, (uint8_t)(mem_read(BIOS_DATA, BREAK_FLAG) & 0x7F));
    drop_work_file();
    // As DOS does on Ctrl+C: "^C" on the console, exit code 0.
    dos_write(1, "^C\r\n", 4);
    DosRegs r = {0x4C00, 0, 0, 0, 0, 0};
    dos_int21(&r);
    for (;;) {
    }
}

void unguard_work_file() {
    guarded_name = 0;
    if (!installed) return;
    installed = false;
    set_break_vector(previous_segment, previous_offset);
}

void dos_hold_interruptions(bool hold) { held = hold; }
