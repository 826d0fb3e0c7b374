// The GIF decoder's inner loop for real mode: the same steps as the C++
// of gif/lzw_run.cpp, written for the fewest instructions per code.
//
// Registers in the loop: EDX the bit buffer, CL the code width, CH the
// bits held, ESI the table, BP next_code, EDI the output pointer, EBX the
// code, EAX scratch. The direction flag is set for the whole run, so that
// stosb writes a string backwards from its last byte. Everything else
// stays in lzw_state. Each path ends with its own copy of the step that
// takes the next code (TAKE_CODE), and roots and strings of two and three
// bytes have paths of their own.
#include <stdint.h>

#include "platform/platform.h"

LzwRun lzw_state;

// The routine loads and stores these fields by their sizes: pointers and
// the bit buffer as 32-bit words; width and count as their low bytes (a
// 16-bit field, low byte first; count's high byte is written 0); mask,
// next_code and code as 16-bit words; first as a byte.
static_assert(sizeof(void*) == 4, "32-bit pointers");
static_assert(sizeof(lzw_state.bits) == 4, "bits");
static_assert(sizeof(lzw_state.width) == 2 && sizeof(lzw_state.count) == 2, "width, count");
static_assert(sizeof(lzw_state.mask) == 2 && sizeof(lzw_state.next_code) == 2, "mask, next_code");
static_assert(sizeof(lzw_state.code) == 2 && sizeof(lzw_state.first) == 1, "code, first");

namespace {
const uint8_t* lim_less_2;  // the last position two bytes can be taken from
uint8_t* row_end_less[4];   // row_end - n: a string of n bytes must start below
uint8_t* string_end;        // where out goes after the string being written
uint32_t saved_ecx;
uint16_t saved_code;
}  // namespace

// Takes the next code into EBX and sends it on by its entry's length
// (through the table at the routine's end): roots, entries of two and three
// bytes and other entries (length in EAX) each to their path. Only a root
// has length 1, so the root path takes codes below next_code only; the
// others send codes from next_code on (whose lengths may be left from
// earlier tables) to a path of their own. Too few bits in the window end
// the run.
#define TAKE_CODE                          \
    "cmpb %%cl, %%ch\n\t" \
    "jae 1f\n\t" \
    "movl %[p], %%ebx\n\t" \
    "cmpl %[lim2], %%ebx\n\t" \
    "ja .Lbits%=\n\t" \
    "movzwl (%%ebx), %%eax\n\t" \
    "addl $2, %[p]\n\t" \
    "xchgb %%cl, %%ch\n\t" \
    "shll %%cl, %%eax\n\t" \
    "xchgb %%cl, %%ch\n\t" \
    "orl %%eax, %%edx\n\t" \
    "addb $16, %%ch\n" \
    "1:\n\t" \
    "movzwl %%dx, %%ebx\n\t" \
    "andw %[mask], %%bx\n\t" \
    "shrl %%cl, %%edx\n\t" \
    "subb %%cl, %%ch\n\t" \
    "movzbl 1(%%esi,%%ebx,4), %%eax\n\t" \
    "jmp *%%cs:.Llength%=(,%%eax,4)\n"

// The waiting entry (at BP) ends in `first`, the string's first byte; the
// next one waits for the code in BX, with length n + 1.
#define ADD_ENTRY(first, n_plus_1)                 \
    "movb " #first ", (%%esi,%%ebp,4)\n\t"         \
    "incw %%bp\n\t"                               \
    "movw %%bx, 2(%%esi,%%ebp,4)\n\t"             \
    "movb $" #n_plus_1 ", 1(%%esi,%%ebp,4)\n\t"

int16_t lzw_run() {
    LzwRun* const r = &lzw_state;
    // No code of the run may add the entry at grow_at: the window is cut
    // to the bytes that cannot complete more codes than there are entries
    // before it, and the run stops short at the cut like at the window's
    // end.
    int32_t entries = (int32_t)r->grow_at - r->next_code;
    int32_t bytes = (entries * r->width - r->count) / 8;
    if (entries <= 0 || bytes < 0) return 0;
    const uint8_t* lim = r->lim;
    if (bytes < lim - r->p) lim = r->p + bytes;
    lim_less_2 = lim - 2;
    for (int i = 1; i < 4; i++) row_end_less[i] = r->row_end - i;
    int16_t result;
    asm volatile(
        "pushl %%ebp\n\t"
        "movl %[table], %%esi\n\t"
        "movzwl %[next], %%ebp\n\t"
        "movl %[bits], %%edx\n\t"
        "movb %[width], %%cl\n\t"
        "movb %[count], %%ch\n\t"
        "movl %[out], %%edi\n\t"
        "std\n\t"
        TAKE_CODE
        // A table entry of 4 to 254 bytes (n in EAX).
        ".Lgen%=:\n\t"
        "cmpw %%bp, %%bx\n\t"
        "jae .Lhigh%=\n"
        ".Lwalk%=:\n\t"
        "addl %%edi, %%eax\n\t"
        "cmpl %[row_end], %%eax\n\t"
        "jae .Lstop%=\n\t"
        "movl %%eax, %[string_end]\n\t"
        "subl %%edi, %%eax\n\t"
        "movl %%ecx, %[saved_ecx]\n\t"
        "movw %%bx, %[saved_code]\n\t"
        "movl %%eax, %%ecx\n\t"
        "leal -1(%%edi,%%ecx), %%edi\n\t"
        "incl %%eax\n\t"
        "movb %%al, %%ah\n"
        // From the last byte back to the root; AH keeps n + 1.
        "2:\n\t"
        "movb (%%esi,%%ebx,4), %%al\n\t"
        "stosb\n\t"
        "movzwl 2(%%esi,%%ebx,4), %%ebx\n\t"
        "loop 2b\n\t"
        "movl %[saved_ecx], %%ecx\n\t"
        "movw %[saved_code], %%bx\n\t"
        "movb %%al, (%%esi,%%ebp,4)\n\t"
        "incw %%bp\n\t"
        "movw %%bx, 2(%%esi,%%ebp,4)\n\t"
        "movb %%ah, 1(%%esi,%%ebp,4)\n\t"
        "movl %[string_end], %%edi\n\t"
        TAKE_CODE
        // A root: its one byte.
        ".Lroot%=:\n\t"
        "cmpl %[re1], %%edi\n\t"
        "jae .Lstop%=\n\t"
        "movb %%bl, (%%edi)\n\t"
        "incl %%edi\n\t"
        ADD_ENTRY(%%bl, 2)
        TAKE_CODE
        // Two bytes: the entry's prefix, a root, and its last byte.
        ".Ltwo%=:\n\t"
        "cmpw %%bp, %%bx\n\t"
        "jae .Lhigh%=\n\t"
        "cmpl %[re2], %%edi\n\t"
        "jae .Lstop%=\n\t"
        "movb 2(%%esi,%%ebx,4), %%al\n\t"
        "movb (%%esi,%%ebx,4), %%ah\n\t"
        "movw %%ax, (%%edi)\n\t"
        "addl $2, %%edi\n\t"
        ADD_ENTRY(%%al, 3)
        TAKE_CODE
        // Three bytes.
        ".Lthree%=:\n\t"
        "cmpw %%bp, %%bx\n\t"
        "jae .Lhigh%=\n\t"
        "cmpl %[re3], %%edi\n\t"
        "jae .Lstop%=\n\t"
        "movl (%%esi,%%ebx,4), %%eax\n\t"
        "movb %%al, 2(%%edi)\n\t"
        "shrl $16, %%eax\n\t"
        "movl (%%esi,%%eax,4), %%eax\n\t"
        "movb %%al, 1(%%edi)\n\t"
        "shrl $16, %%eax\n\t"
        "movb %%al, (%%edi)\n\t"
        "addl $3, %%edi\n\t"
        ADD_ENTRY(%%al, 4)
        TAKE_CODE
        // From next_code on: next_code itself is the waiting entry, ended
        // by its own first byte, the last byte of the newest entry. Any
        // code above it is damaged data.
        ".Lhigh%=:\n\t"
        "jne .Lstop%=\n\t"
        "movb -4(%%esi,%%ebp,4), %%al\n\t"
        "movb %%al, (%%esi,%%ebx,4)\n\t"
        "movzbl 1(%%esi,%%ebx,4), %%eax\n\t"
        "cmpb $255, %%al\n\t"
        "jne .Lwalk%=\n"
        // A code for the caller: 1.
        ".Lstop%=:\n\t"
        "movw %%bx, %[code]\n\t"
        "movl $1, %%eax\n\t"
        "jmp .Lexit%=\n"
        // Too few bits: 0.
        ".Lbits%=:\n\t"
        "xorl %%eax, %%eax\n"
        ".Lexit%=:\n\t"
        "cld\n\t"
        "movl %%edx, %[bits]\n\t"
        "movb %%ch, %[count]\n\t"
        "movb $0, 1+%[count]\n\t"
        "movw %%bp, %[next]\n\t"
        "movl %%edi, %[out]\n\t"
        "movb -4(%%esi,%%ebp,4), %%bl\n\t"
        "movb %%bl, %[first]\n\t"
        "popl %%ebp\n\t"
        // The path for each string length: roots have length 1, the clear
        // and end codes 255.
        ".pushsection .text.lzw_lengths,\"ax\",@progbits\n\t"
        ".balign 4\n"
        ".Llength%=:\n\t"
        ".long .Lstop%=, .Lroot%=, .Ltwo%=, .Lthree%=\n\t"
        ".rept 251\n\t"
        ".long .Lgen%=\n\t"
        ".endr\n\t"
        ".long .Lstop%=\n\t"
        ".popsection\n\t"
        : "=&a"(result), [p] "+m"(r->p), [out] "+m"(r->out), [bits] "+m"(r->bits),
          [count] "+m"(r->count), [next] "+m"(r->next_code), [code] "=m"(r->code),
          [first] "=m"(r->first), [string_end] "=m"(string_end), [saved_ecx] "=m"(saved_ecx),
          [saved_code] "=m"(saved_code)
        : [table] "m"(r->table), [width] "m"(r->width), [mask] "m"(r->mask),
          [lim2] "m"(lim_less_2), [row_end] "m"(r->row_end),
          [re1] "m"(row_end_less[1]), [re2] "m"(row_end_less[2]), [re3] "m"(row_end_less[3])
        : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    return result;
}
