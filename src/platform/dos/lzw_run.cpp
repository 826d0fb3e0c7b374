// The GIF decoder's inner loop for real mode: the same steps as the C++
// of gif/lzw_run.cpp, written for the fewest instructions per code.
//
// Registers in the loop: ECX the position of the next code in bits (the
// data byte's address times 8, plus the bits of it already used), ESI the
// table, BP next_code, EDI the output pointer, EBX the code, EAX and EDX
// scratch. Each code is taken from the two 32-bit words that hold it,
// shifted by CL (the position's low 5 bits): no bits are held between
// codes. The two words may reach 7 bytes past the window: still inside the
// stream buffer's heap block or the heap after it, below the stack.
// Codes of 10 to 12 bits are taken in groups instead (GROUP_FETCH), with
// the position in EDX and CL. Everything else stays in lzw_state. Each
// path ends with its own copy of the step that takes the next code
// (TAKE_CODE), and roots and strings of two and three bytes have paths of
// their own.
//
// The assembly and its macros are laid out by hand: the formatter would
// split their %% operands.
// clang-format off
#include <stdint.h>

#include "gif/lzw_run.h"

LzwRun lzw_state;

// The fast paths come in sets that take one code each in turn: only the
// first tests the position, for all. LZW_FAST, set before each use of
// lzw_body.inc, is the most codes between two tests: 8 while entries are
// added (8 sets for codes of 11 and 12 bits, 4 for 10 bits, 2 below) and
// 4 for a full table.

// The routine loads and stores these fields by their sizes: pointers as
// 32-bit words; next_code and code as 16-bit words; first as a byte. Data
// addresses are offsets in the data segment, so that 8 times one fits in
// 32 bits.
static_assert(sizeof(void*) == 4, "32-bit pointers");
static_assert(sizeof(lzw_state.next_code) == 2 && sizeof(lzw_state.code) == 2, "next_code, code");
static_assert(sizeof(lzw_state.first) == 1, "first");

// The masks of the group paths' codes, read from memory (two bytes
// shorter than an immediate).
extern "C" {
extern const uint32_t lzw_mask_10 = 0x3FF;
extern const uint32_t lzw_mask_11 = 0x7FF;
extern const uint32_t lzw_mask_12 = 0xFFF;
}

namespace {
uint32_t bit_pos;          // where the next code starts, in bits
uint32_t bit_limit;        // the last position a code may start at
uint32_t grow_limit;       // the last one before the codes widen (or the table fills)
uint32_t fast_limit;       // the fast paths take LZW_FAST codes from up to it
uint32_t fast_window;      // bit_limit less LZW_FAST - 1 codes
uint32_t fast_back;        // LZW_FAST - 1 codes, in bits
uint32_t width32;          // the code width
uint32_t mask32;           // 2^width - 1
uint8_t* row_end_less[4];  // row_end - n: a string of n bytes must start below
uint8_t* string_end;       // where out goes after the string being written
uint16_t saved_code;

uint32_t address(const uint8_t* p) { return (uint32_t)(uintptr_t)p; }

// The run starts where the C++ loop left the data: it holds under 8 bits,
// the unused top of the byte before p. False (nothing is taken) for more.
bool start_run(const LzwRun* r, uint32_t width) {
    if (r->count > 7) return false;
    bit_pos = address(r->p) * 8 - r->count;
    width32 = width;
    mask32 = (1u << width) - 1;
    for (int i = 1; i < 4; i++) row_end_less[i] = r->row_end - i;
    return true;
}

// The run ends where the window ends or at `grow`, whichever comes first;
// the fast paths take `sets` codes for each test of the position.
void set_limits(const LzwRun* r, uint32_t grow, uint32_t sets) {
    uint32_t window = address(r->lim) * 8 - width32;
    grow_limit = grow;
    bit_limit = window < grow ? window : grow;
    fast_back = (sets - 1) * width32;
    fast_window = bit_limit - fast_back;
}

// Gives the C++ loop the data as it takes them: p the next whole byte, and
// the unused bits of the one before it.
void end_run(LzwRun* r) {
    uint32_t used = bit_pos & 7;
    r->p = (const uint8_t*)(uintptr_t)((bit_pos + 7) >> 3);
    r->count = (uint16_t)(used ? 8 - used : 0);
    r->bits = used ? (uint32_t)(r->p[-1] >> used) : 0;
}
}  // namespace

// Takes the next code into EBX and sends it on by its entry's length
// (through the tables at the routine's end): roots, entries of two and
// three bytes and other entries (length in EAX) each to their path. Only a
// root has length 1, so the root paths take codes below next_code only;
// the others send codes from next_code on (whose lengths may be left from
// earlier tables) to a path of their own. `paths` is the table of one set
// of paths.
#define FETCH(paths)                       \
    "movl %%ecx, %%ebx\n\t"                \
    "shrl $5, %%ebx\n\t"                   \
    "movl 4(,%%ebx,4), %%eax\n\t"          \
    "movl (,%%ebx,4), %%ebx\n\t"           \
    "shrdl %%cl, %%eax, %%ebx\n\t"         \
    "andl %[mask32], %%ebx\n\t"            \
    "addl %[width32], %%ecx\n\t"           \
    "movsbl 1(%%esi,%%ebx,4), %%eax\n\t"   \
    "jmp *%%cs:." #paths "%=(,%%eax,2)\n"
// The same when a code starts past `limit`: it goes to `past` instead.
#define TAKE_CODE(limit, past, paths) \
    "cmpl %[" #limit "], %%ecx\n\t"   \
    "ja ." #past "%=\n\t"             \
    FETCH(paths)
// The slow paths: past bit_limit too few bits are left, or the codes
// widen, or the code might add the table's last entry.
#define TAKE_SLOW TAKE_CODE(limit, Lbits, Lslow_paths)

// The waiting entry (at BP) ends in `first`, the string's first byte; the
// next one waits for the code in BX, with length n + 1.
#define ADD_ENTRY(first, n_plus_1)                 \
    "movb " #first ", (%%esi,%%ebp,4)\n\t"         \
    "incw %%bp\n\t"                               \
    "movw %%bx, 2(%%esi,%%ebp,4)\n\t"             \
    "movb $" #n_plus_1 ", 1(%%esi,%%ebp,4)\n\t"

// The fast paths of a root and of two bytes (the entry's prefix, a root,
// and its last byte), at the labels given, each ending in `take`; a code
// from next_code on goes to `high`.
#define ROOT_AND_TWO(root, two, high, take) \
    root ":\n\t"                            \
    "movb %%bl, (%%edi)\n\t"                \
    "incl %%edi\n\t"                        \
    ADD_ROOT                                \
    take                                    \
    two ":\n\t"                             \
    "cmpw %%bp, %%bx\n\t"                   \
    "jae " high "\n\t"                      \
    "movb 2(%%esi,%%ebx,4), %%al\n\t"       \
    "movb (%%esi,%%ebx,4), %%ah\n\t"        \
    "stosw\n\t"                             \
    ADD_TWO                                 \
    take

// One set of fast paths (see lzw_body.inc), set k, each ending in `take`:
// a root, two bytes, three bytes (the last, then the prefix's two).
#define FAST_PATHS(k, take)                                         \
    ROOT_AND_TWO(".Lroot" #k "%=", ".Ltwo" #k "%=", ".Lhigh%=", take) \
    ".Lthree" #k "%=:\n\t"                  \
    "cmpw %%bp, %%bx\n\t"                   \
    "jae .Lhigh%=\n\t"                      \
    "movl (%%esi,%%ebx,4), %%eax\n\t"       \
    "movb %%al, 2(%%edi)\n\t"               \
    "shrl $16, %%eax\n\t"                   \
    "movb 2(%%esi,%%eax,4), %%dl\n\t"       \
    "movb (%%esi,%%eax,4), %%dh\n\t"        \
    "movw %%dx, (%%edi)\n\t"                \
    "addl $3, %%edi\n\t"                    \
    ADD_THREE                               \
    take

// The table of a set of paths: the path for each string length. Roots
// have length 1; the clear and end codes and long strings 255, taken as
// -1; no entry has another length from LZW_LONG on. The paths are near
// (16-bit) addresses.
#define PATH_TABLE(name, root, two, three)                                   \
    ".word .Lstop%=\n"                                                       \
    "." #name "%=:\n\t"                                                      \
    ".word .Lstop%=, ." #root "%=, ." #two "%=, ." #three "%=\n\t"            \
    ".rept " LZW_STR(LZW_LONG) "-5\n\t"                                      \
    ".word .Lgen%=\n\t"                                                     \
    ".endr\n\t"                                                             \
    ".word .Lstop%=\n"

// Codes of 10 to 12 bits in groups. The codes of a group of LZW_FAST
// lie at fixed places from its first: code i at width * i bits. In the
// group paths EDX holds the address of the byte where the group starts
// and CL (the rest of ECX is 0) the bits of that byte already used, 0 to
// 7, so that code i is the 32-bit word at EDX + width * i / 8, shifted
// right by CL and by width * i % 8 more: no position to keep per code. The
// first set of paths moves EDX to the next group and tests it. The paths
// of group kind g (a for 12 bits, b for 11, c for 10) and set k are .Lg{root,two,
// three,gen,stop}k.
#define GROUP_FETCH(g, mask, offset, shift, next)  \
    "movl " #offset "(%%edx), %%ebx\n\t"           \
    "shrl %%cl, %%ebx\n\t"                         \
    shift                                          \
    "andl lzw_mask_" #mask ", %%ebx\n\t"           \
    "movsbl 1(%%esi,%%ebx,4), %%eax\n\t"           \
    "jmp *%%cs:.L" #g "fast" #next "%=(,%%eax,2)\n"
#define SHIFT(n) "shrl $" #n ", %%ebx\n\t"
// The first set's step: the next group, `bytes` on, if not past
// fast_limit (a group address in the group paths).
#define GROUP_NEXT(g, mask, bytes)          \
    "addl $" #bytes ", %%edx\n\t"          \
    "cmpl %[fast_limit], %%edx\n\t"         \
    "ja .Lgroom%=\n\t"                      \
    GROUP_FETCH(g, mask, 0, "", 1)

// Set k of group kind g, with `after` the bits from the group's start to
// the end of the code it takes: the fast paths as above (the three-byte
// one keeps its bytes in BX, and sets the next entry's prefix first:
// THREE_PREFIX), and for what leaves the group, the position in bits put
// back into ECX before the shared path. A code from next_code on goes
// through .Lgen, which sends it on to .Lhigh.
#define GROUP_PATHS(g, k, after, take)                   \
    ROOT_AND_TWO(".L" #g "root" #k "%=", ".L" #g "two" #k "%=", \
                 ".L" #g "gen" #k "%=", take)           \
    ".L" #g "three" #k "%=:\n\t"                        \
    "cmpw %%bp, %%bx\n\t"                              \
    "jae .L" #g "gen" #k "%=\n\t"                       \
    "movl (%%esi,%%ebx,4), %%eax\n\t"                  \
    THREE_PREFIX                                       \
    "movb %%al, 2(%%edi)\n\t"                          \
    "shrl $16, %%eax\n\t"                              \
    "movb 2(%%esi,%%eax,4), %%bl\n\t"                  \
    "movb (%%esi,%%eax,4), %%bh\n\t"                   \
    "movw %%bx, (%%edi)\n\t"                           \
    "addl $3, %%edi\n\t"                               \
    THREE_REST                                         \
    take                                               \
    ".L" #g "gen" #k "%=:\n\t"                          \
    "leal " #after "(%%ecx,%%edx,8), %%ecx\n\t"        \
    "jmp .Lgen%=\n"                                     \
    ".L" #g "stop" #k "%=:\n\t"                         \
    "leal " #after "(%%ecx,%%edx,8), %%ecx\n\t"        \
    "jmp .Lstop%=\n"

#define GROUP_TABLE(g, k)                                                    \
    ".word .L" #g "stop" #k "%=\n"                                           \
    ".L" #g "fast" #k "%=:\n\t"                                              \
    ".word .L" #g "stop" #k "%=, .L" #g "root" #k "%=, .L" #g "two" #k "%=\n\t" \
    ".word .L" #g "three" #k "%=\n\t"                                        \
    ".rept " LZW_STR(LZW_LONG) "-5\n\t"                                      \
    ".word .L" #g "gen" #k "%=\n\t"                                          \
    ".endr\n\t"                                                             \
    ".word .L" #g "stop" #k "%=\n"

#define LZW_STR2(x) #x
#define LZW_STR(x) LZW_STR2(x)

static int16_t run_adding(LzwRun* const r) {
    // Under 12 bits the run goes on up to the code that adds the entry at
    // grow_at, and after it widens the codes itself. At 12 bits no code of
    // the run may add the table's last entry: the run takes no more codes
    // than there are entries before it, and stops short at the last like
    // at the window's end.
    int32_t entries = (int32_t)r->grow_at - r->next_code;
    if (r->width == 12) entries--;
    if (entries < 0 || !start_run(r, r->width)) return 0;
#define LZW_FAST 8
    set_limits(r, bit_pos + (uint32_t)entries * r->width, LZW_FAST);
#define ADD_ROOT ADD_ENTRY(%%bl, 2)
#define ADD_TWO ADD_ENTRY(%%al, 3)
#define ADD_THREE ADD_ENTRY(%%dl, 4)
#define THREE_PREFIX "movw %%bx, 6(%%esi,%%ebp,4)\n\t"
#define THREE_REST                   \
    "movb %%bl, (%%esi,%%ebp,4)\n\t" \
    "incw %%bp\n\t"                 \
    "movb $4, 1(%%esi,%%ebp,4)\n\t"
#define LZW_UNDER_12 1
// The gen path's entry: its first byte is in AL, n + 1 in AH.
#define ADD_GEN                        \
    "movb %%al, (%%esi,%%ebp,4)\n\t"   \
    "incw %%bp\n\t"                   \
    "movw %%bx, 2(%%esi,%%ebp,4)\n\t"  \
    "movb %%ah, 1(%%esi,%%ebp,4)\n\t"
#include "lzw_body.inc"
    end_run(r);
    r->width = (uint16_t)width32;
    r->mask = (uint16_t)mask32;
    return result;
}

// A full table: every code is defined, none adds an entry and the width
// stays 12, so the window is the whole sub-block.
static int16_t run_full(LzwRun* const r) {
    if (!start_run(r, 12)) return 0;
#define LZW_FAST 4
    set_limits(r, 0xFFFFFFFFu, LZW_FAST);
#define ADD_ROOT ""
#define ADD_TWO ""
#define ADD_THREE ""
#define THREE_PREFIX ""
#define THREE_REST ""
#define ADD_GEN ""
#define LZW_UNDER_12 0
#include "lzw_body.inc"
    end_run(r);
    return result;
}

int16_t lzw_run() {
    LzwRun* const r = &lzw_state;
    // No room in the row (a picture drawn larger, a row cut to the screen,
    // data past the last row): the C++ loop takes every code.
    if (r->row_end <= r->out) return 0;
    return r->next_code < 4096 ? run_adding(r) : run_full(r);
}
