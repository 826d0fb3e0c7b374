// Start-up and exit of the real-mode program.
//
// MS-DOS enters at CS:0000 with DS = ES = the PSP. The data segment follows
// the code, paragraph aligned, so DS = SS = CS + code paragraphs needs no
// relocation. The stack sits at the top of the 64 KB data segment; the heap
// lies between the end of the zeroed data and the stack.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dosrt.h"

#ifndef DOS_STACK_SIZE
#error "DOS_STACK_SIZE must give the stack size"
#endif

#define DOS_STACK_TOP 0xFFF0

asm(".section .text.start,\"ax\",@progbits\n"
    ".globl _start\n"
    "_start:\n"
    "  cli\n"
    "  movw %cs, %ax\n"
    "  addw $__code_paras, %ax\n"
    "  movw %ax, %ss\n"
    "  movl $0xFFF0, %esp\n"
    "  sti\n"
    "  movw %es, %bx\n"
    "  movw %ax, %ds\n"
    "  movw %ax, %es\n"
    "  cld\n"
    // The zeroed data start and end on 4-byte bounds (dos.ld): cleared a
    // double word at a time.
    "  movw $__bss_start, %di\n"
    "  movw $__bss_end, %cx\n"
    "  subw %di, %cx\n"
    "  shrw $2, %cx\n"
    "  xorl %eax, %eax\n"
    "  rep stosl\n"
    "  movw %bx, dos_psp_segment\n"
    "  xorl %ebp, %ebp\n"
    "  calll dos_start\n"
    "1: hlt\n"
    "  jmp 1b\n"
    ".text\n");

extern "C" {
uint16_t dos_psp_segment;
extern char __bss_end[];
typedef void (*InitFunction)();
extern InitFunction __init_array_start[];
extern InitFunction __init_array_end[];
void dos_start() __attribute__((noreturn, used));
}

int main(int argc, char** argv);

int dos_int21(DosRegs* regs) {
    uint32_t a = regs->ax, b = regs->bx, c = regs->cx, d = regs->dx, si = regs->si, di = regs->di;
    bool carry;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%ebp"
        : "+a"(a), "+b"(b), "+c"(c), "+d"(d), "+S"(si), "+D"(di), "=@ccc"(carry)
        :
        : "memory");
    regs->ax = a & 0xFFFF;
    regs->bx = b & 0xFFFF;
    regs->cx = c & 0xFFFF;
    regs->dx = d & 0xFFFF;
    regs->si = si & 0xFFFF;
    regs->di = di & 0xFFFF;
    return carry ? 1 : 0;
}

int32_t dos_write(uint16_t handle, const void* data, uint16_t count) {
    DosRegs r = {0x4000, handle, count, data_offset(data), 0, 0};
    if (dos_int21(&r)) return -1;
    return (int32_t)r.ax;
}

// The heap's bounds, read by the allocator.
uint16_t dos_heap_start() { return data_offset(__bss_end); }
uint16_t dos_heap_end() { return (uint16_t)(DOS_STACK_TOP - DOS_STACK_SIZE); }

namespace {

const int MAX_ARGS = 64;
char program_path[128];
char command_tail[128];
char* arg_vector[MAX_ARGS + 1];

// argv[0]: MS-DOS 3.0 and later put the program's full path after the
// environment block: the strings, an empty one, a word count, the path.
void find_program_path() {
    program_path[0] = 0;
    DosRegs r = {0x3000, 0, 0, 0, 0, 0};
    dos_int21(&r);
    if ((r.ax & 0xFF) < 3) return;
    uint16_t env = far_read16(dos_psp_segment, 0x2C);
    if (env == 0) return;
    uint16_t i = 0;
    while (far_read8(env, i) != 0) {
        while (far_read8(env, i) != 0) {
            if (++i >= 0x8000) return;
        }
        ++i;
    }
    i = (uint16_t)(i + 3);  // the empty string and the count word
    uint16_t n = 0;
    while (n < sizeof(program_path) - 1) {
        char c = (char)far_read8(env, (uint16_t)(i + n));
        if (c == 0) break;
        program_path[n++] = c;
    }
    program_path[n] = 0;
}

// The command tail at PSP:80h: a length byte, the text, a CR. Arguments
// are separated by spaces and tabs.
int split_command_tail() {
    uint16_t length = far_read8(dos_psp_segment, 0x80);
    if (length > 126) length = 126;
    uint16_t n = 0;
    for (; n < length; ++n) {
        char c = (char)far_read8(dos_psp_segment, (uint16_t)(0x81 + n));
        if (c == '\r') break;
        command_tail[n] = c;
    }
    command_tail[n] = 0;
    int argc = 1;
    arg_vector[0] = program_path;
    char* p = command_tail;
    while (*p && argc < MAX_ARGS) {
        while (*p == ' ' || *p == '\t') *p++ = 0;
        if (!*p) break;
        arg_vector[argc++] = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    arg_vector[argc] = 0;
    return argc;
}

}  // namespace

extern "C" void dos_start() {
    for (InitFunction* f = __init_array_start; f != __init_array_end; ++f) (*f)();
    find_program_path();
    int argc = split_command_tail();
    exit(main(argc, arg_vector));
}

extern "C" void exit(int code) {
    dos_restore_timer();
    dos_close_all_files();
    DosRegs r = {(uint32_t)(0x4C00 | (code & 0xFF)), 0, 0, 0, 0, 0};
    dos_int21(&r);
    for (;;) {
    }
}
