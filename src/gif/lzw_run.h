// The contract between the GIF decoder and its inner loop, lzw_run: the
// LZW codes that take only the common steps. The DOS program has a routine
// of its own for it, in assembly (platform/dos/lzw_run.cpp); the Linux
// program does the same in C++ (gif/lzw_run.cpp). The decoder's own loop
// (gif/gif_lzw.cpp) takes every other code.
#ifndef VUEPAK_GIF_LZW_RUN_H
#define VUEPAK_GIF_LZW_RUN_H

#include <stddef.h>
#include <stdint.h>

// A table entry: the last byte of its string, the string's length and the
// code of the string without its last byte. Strings of LZW_LONG bytes or
// more have length 255 here; their length is in the table's spans, with
// LZW_SOLID set when the string is one byte over and over. Only the C++
// loop of the decoder makes or writes such entries.
//
// Beside the entries the table keeps a side word of LZW_SIDE_BYTES bytes
// per entry. Its first two bytes hold a long entry's span. With 4 bytes
// (the Linux program), an entry of up to 4 bytes keeps its whole string
// there too, its head: the first byte lowest, zeros after the string; and
// an entry of 5 to 8 bytes the code of its entry 4 bytes long and its
// bytes 4 and 5. lzw_run writes short strings from them. The DOS program,
// short of heap, keeps spans alone (its build sets 2), after the entries;
// the Linux program keeps each side word beside its entry, so that a code
// reads one cache line for both.
#ifndef LZW_SIDE_BYTES
#define LZW_SIDE_BYTES 4
#endif
static_assert(LZW_SIDE_BYTES == 2 || LZW_SIDE_BYTES == 4, "a span, or a span or a head");
struct LzwEntry {
    uint8_t suffix;
    uint8_t length;
    uint16_t prefix;
#if LZW_SIDE_BYTES == 4
    uint8_t side[4];  // read and written through LzwRun::spans only
#endif
};
// Bytes from one side word to the next.
#define LZW_SIDE_STEP (LZW_SIDE_BYTES == 4 ? 8 : 2)
// The DOS routine addresses entries as table + 4 * code, with these fields
// at these offsets.
static_assert(sizeof(LzwEntry) == (LZW_SIDE_BYTES == 4 ? 8 : 4), "LzwEntry is 4 bytes on MS-DOS");
static_assert(offsetof(LzwEntry, suffix) == 0, "suffix");
static_assert(offsetof(LzwEntry, length) == 1, "length");
static_assert(offsetof(LzwEntry, prefix) == 2, "prefix");
#define LZW_LONG 16
#define LZW_SOLID 0x8000u
#define LZW_SPAN_LENGTH 0x0FFFu
// 1 when lzw_run also writes long strings and completes long waiting
// entries (the Linux program's loop); the DOS routine leaves both to the
// decoder's own loop (its build sets 0).
#ifndef LZW_RUN_LONG
#define LZW_RUN_LONG 1
#endif

// The loop's state, one for the program. Between codes fewer than `width`
// bits may be held. The entry at next_code (below 4096) already holds the
// previous code as its prefix and the length its string will have; the
// next code completes it with its own string's first byte. The newest
// entry (next_code - 1) ends in the first byte of the last string, kept in
// `first` too. The entries of the clear and end codes have length 255, and
// only roots have length 1. Once next_code is 4096 the table is full: codes
// add no entries and the width stays 12.
struct LzwRun {
    const uint8_t* p;    // the next data byte
    const uint8_t* lim;  // the end of the window: data of one sub-block
    uint8_t* out;        // where the next string is written
    uint8_t* row_end;    // strings must end before it
    LzwEntry* table;
    uint16_t* spans;     // the side words: see LZW_SIDE_BYTES
    uint32_t bits;       // data bits not yet used, the oldest lowest
    uint16_t count;      // how many bits `bits` holds
    uint16_t width;      // the code width, 1..12
    uint16_t mask;       // 2^width - 1
    uint16_t clear;      // the clear code; the end code follows it
    uint16_t next_code;  // the next free entry
    uint16_t grow_at;    // entries are added without further steps below it
    uint16_t code;       // the code that ended a run
    uint16_t known;      // lzw_run has seen the entries below it, unchanged since
    uint8_t first;       // the first byte of the last string written
    // Where the stream buffer's bytes end, and the bytes of the window's
    // sub-block not yet in the window (the DOS routine may join the
    // sub-blocks that follow onto the window, and moves these on).
    const uint8_t* held_end;
    int16_t block_left;
};
extern LzwRun lzw_state;

// Decodes codes while each is a root or a table entry of under LZW_LONG - 1
// bytes (with LZW_RUN_LONG, of any length) that ends before row_end, or the
// code defined by that very step, and adds its entry while next_code is
// below grow_at, or adds none once the table is full. Gives 1 when a code needs more (the code is taken from the
// bits and left in `code`, nothing else of it done), 0 when it stops short of
// a code: the window holds too few bits for it, or (the DOS routine) the code
// might add the entry at grow_at at 12 bits (below 12 the DOS routine takes
// that code and widens the codes itself: width and mask). Bytes from `out` up
// to row_end may be written past the strings; the strings that follow write
// them again. Both routines go on past a window that ends with its
// sub-block while the stream buffer holds the next sub-block's size: they
// move the window's last bytes over that size byte, so that the data run on,
// and give the new window in lim and block_left.
int16_t lzw_run();

#endif
