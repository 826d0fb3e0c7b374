// The GIF decoder's inner loop for real mode: the same steps as the C++
// of host/lzw_run.cpp, written for the fewest instructions per code.
//
// Registers in the loop: EDX the bit buffer, CL the code width, CH the
// bits held, ESI the table, BP next_code, EDI the output pointer, EBX the
// code, EAX scratch. The direction flag is set for the whole run, so that
// stosb writes a string backwards from its last byte. Everything else
// stays in lzw_state. The first byte of the last string is the last byte
// of the newest entry (next_code - 1), which is where the routine finds it.
#include <stdint.h>

#include "platform/platform.h"

LzwRun lzw_state;

namespace {
const uint8_t* lim_less_2;  // the last position two bytes can be taken from
uint8_t* string_end;        // where out goes after the string being written
uint32_t saved_ecx;
}  // namespace

int16_t lzw_run() {
    LzwRun* const r = &lzw_state;
    lim_less_2 = r->lim - 2;
        int16_t result;
    asm volatile(
        "pushl %%ebp\n\t"
        "movl %[table], %%esi\n\t"
        "movzwl %[next], %%ebp\n\t"
        "movl %[bits], %%edx\n\t"
        "movb %[width], %%cl\n\t"
        "movb %[count], %%ch\n\t"
        "movl %[out], %%edi\n\t"
        "xorl %%ebx, %%ebx\n\t"
        "std\n"
        // The next code: two more bytes when the bits held are too few.
        "1:\n\t"
        "cmpb %%cl, %%ch\n\t"
        "jae 2f\n\t"
        "movl %[p], %%ebx\n\t"
        "cmpl %[lim2], %%ebx\n\t"
        "ja 8f\n\t"
        "movzwl (%%ebx), %%eax\n\t"
        "addl $2, %[p]\n\t"
        "xchgb %%cl, %%ch\n\t"
        "shll %%cl, %%eax\n\t"
        "xchgb %%cl, %%ch\n\t"
        "orl %%eax, %%edx\n\t"
        "addb $16, %%ch\n"
        "2:\n\t"
        "movzwl %%dx, %%ebx\n\t"
        "andw %[mask], %%bx\n\t"
        "shrl %%cl, %%edx\n\t"
        "subb %%cl, %%ch\n\t"
        "cmpw %[clear], %%bx\n\t"
        "jb 5f\n\t"
        "cmpw %%bp, %%bx\n\t"
        "ja 9f\n\t"
        "je 6f\n\t"
        // A table entry of n bytes (n in EAX). The clear and end codes
        // have length 255 too.
        "movzbl 1(%%esi,%%ebx,4), %%eax\n\t"
        "cmpb $2, %%al\n\t"
        "je 7f\n\t"
        "cmpb $255, %%al\n\t"
        "je 9f\n"
        "3:\n\t"
        "addl %%edi, %%eax\n\t"
        "cmpl %[row_end], %%eax\n\t"
        "jae 9f\n\t"
        "cmpw %[grow_at], %%bp\n\t"
        "jae 9f\n\t"
        // The new entry is the pending one, its first byte still to come.
        "movl %%eax, %[string_end]\n\t"
        "pushl %[pending]\n\t"
        "popl (%%esi,%%ebp,4)\n\t"
        "incw %%bp\n\t"
        "movw %%bx, 2+%[pending]\n\t"
        "subl %%edi, %%eax\n\t"
        "movl %%ecx, %[saved_ecx]\n\t"
        "movl %%eax, %%ecx\n\t"
        "incl %%eax\n\t"
        "movb %%al, 1+%[pending]\n\t"
        "leal -1(%%edi,%%ecx), %%edi\n"
        // The string, from its last byte back to its root.
        "4:\n\t"
        "movb (%%esi,%%ebx,4), %%al\n\t"
        "stosb\n\t"
        "movzwl 2(%%esi,%%ebx,4), %%ebx\n\t"
        "loop 4b\n\t"
        "movl %[saved_ecx], %%ecx\n\t"
        "movb %%al, -4(%%esi,%%ebp,4)\n\t"
        "movl %[string_end], %%edi\n\t"
        "jmp 1b\n"
        // A root: its one byte.
        "5:\n\t"
        "leal 1(%%edi), %%eax\n\t"
        "cmpl %[row_end], %%eax\n\t"
        "jae 9f\n\t"
        "cmpw %[grow_at], %%bp\n\t"
        "jae 9f\n\t"
        "movb %%bl, (%%edi)\n\t"
        "incl %%edi\n\t"
        "movb %%bl, %[pending]\n\t"
        "pushl %[pending]\n\t"
        "popl (%%esi,%%ebp,4)\n\t"
        "incw %%bp\n\t"
        "movw %%bx, 2+%[pending]\n\t"
        "movb $2, 1+%[pending]\n\t"
        "jmp 1b\n"
        // The code this very step defines: the previous string and its own
        // first byte, stored now so that it can be walked.
        "6:\n\t"
        "movb -4(%%esi,%%ebp,4), %%al\n\t"
        "movb %%al, %[pending]\n\t"
        "movzbl 1+%[pending], %%eax\n\t"
        "cmpb $255, %%al\n\t"
        "je 9f\n\t"
        "pushl %[pending]\n\t"
        "popl (%%esi,%%ebx,4)\n\t"
        "jmp 3b\n"
        // A string of two bytes: the entry's last byte and its prefix, a
        // root.
        "7:\n\t"
        "leal 2(%%edi), %%eax\n\t"
        "cmpl %[row_end], %%eax\n\t"
        "jae 9f\n\t"
        "cmpw %[grow_at], %%bp\n\t"
        "jae 9f\n\t"
        "pushl %[pending]\n\t"
        "popl (%%esi,%%ebp,4)\n\t"
        "incw %%bp\n\t"
        "movw %%bx, 2+%[pending]\n\t"
        "movb $3, 1+%[pending]\n\t"
        "movl (%%esi,%%ebx,4), %%eax\n\t"
        "movb %%al, 1(%%edi)\n\t"
        "shrl $16, %%eax\n\t"
        "movb %%al, (%%edi)\n\t"
        "movb %%al, -4(%%esi,%%ebp,4)\n\t"
        "addl $2, %%edi\n\t"
        "jmp 1b\n"
        // Too few bits: 0.
        "8:\n\t"
        "xorl %%eax, %%eax\n\t"
        "jmp 10f\n"
        // A code for the caller: 1.
        "9:\n\t"
        "movw %%bx, %[code]\n\t"
        "movl $1, %%eax\n"
        "10:\n\t"
        "cld\n\t"
        "movb -4(%%esi,%%ebp,4), %%bl\n\t"
        "movb %%bl, %[first]\n\t"
        "movl %%edx, %[bits]\n\t"
        "movb %%ch, %[count]\n\t"
        "movb $0, 1+%[count]\n\t"
        "movw %%bp, %[next]\n\t"
        "movl %%edi, %[out]\n\t"
        "popl %%ebp\n\t"
        : "=&a"(result), [p] "+m"(r->p), [out] "+m"(r->out), [bits] "+m"(r->bits),
          [pending] "+m"(r->pending), [count] "+m"(r->count), [next] "+m"(r->next_code),
          [code] "=m"(r->code), [first] "=m"(r->first), [string_end] "=m"(string_end),
          [saved_ecx] "=m"(saved_ecx)
        : [table] "m"(r->table), [width] "m"(r->width), [mask] "m"(r->mask),
          [clear] "m"(r->clear), [lim2] "m"(lim_less_2),
          [row_end] "m"(r->row_end), [grow_at] "m"(r->grow_at)
        : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    return result;
}
