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

#define LZW_STR2(x) #x
#define LZW_STR(x) LZW_STR2(x)

static int16_t run_adding(LzwRun* const r) {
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
#define ADD_ROOT ADD_ENTRY(%%bl, 2)
#define ADD_TWO ADD_ENTRY(%%al, 3)
#define ADD_THREE ADD_ENTRY(%%al, 4)
// The gen path's entry: its first byte is in AL, n + 1 in AH.
#define ADD_GEN                        \
    "movb %%al, (%%esi,%%ebp,4)\n\t"   \
    "incw %%bp\n\t"                   \
    "movw %%bx, 2(%%esi,%%ebp,4)\n\t"  \
    "movb %%ah, 1(%%esi,%%ebp,4)\n\t"
#include "lzw_body.inc"
#undef ADD_ROOT
#undef ADD_TWO
#undef ADD_THREE
#undef ADD_GEN
}

// A full table: every code is defined, none adds an entry and the width
// stays 12, so the window is the whole sub-block.
static int16_t run_full(LzwRun* const r) {
    lim_less_2 = r->lim - 2;
    for (int i = 1; i < 4; i++) row_end_less[i] = r->row_end - i;
#define ADD_ROOT ""
#define ADD_TWO ""
#define ADD_THREE ""
#define ADD_GEN ""
#include "lzw_body.inc"
#undef ADD_ROOT
#undef ADD_TWO
#undef ADD_THREE
#undef ADD_GEN
}

int16_t lzw_run() {
    LzwRun* const r = &lzw_state;
    return r->next_code < 4096 ? run_adding(r) : run_full(r);
}
