// The GIF decoder's inner loop in C++: the same steps as the DOS program's
// own routine (dos/lzw_run.cpp), on lzw_state.
#include <stdint.h>

#include "platform/platform.h"

LzwRun lzw_state;

int16_t lzw_run() {
    LzwRun* r = &lzw_state;
    const uint8_t* p = r->p;
    const uint8_t* const lim = r->lim;
    uint8_t* out = r->out;
    uint8_t* const row_end = r->row_end;
    LzwEntry* const table = r->table;
    uint32_t bits = r->bits;
    uint32_t count = r->count;
    const uint32_t width = r->width;
    const uint32_t mask = r->mask;
    const uint32_t clear = r->clear;
    uint32_t next_code = r->next_code;
    const uint32_t grow_at = r->grow_at;
    int16_t result;
    for (;;) {
        if (count < width) {
            // Two bytes at a time, from one sub-block.
            if (lim - p < 2) {
                result = 0;
                break;
            }
            bits |= (uint32_t)(p[0] | p[1] << 8) << count;
            p += 2;
            count += 16;
        }
        uint32_t code = bits & mask;
        bits >>= width;
        count -= width;
        uint32_t n;
        uint8_t first;
        if (code < clear) {
            // A root: its one byte.
            if (row_end - out <= 1 || next_code >= grow_at) {
                r->code = (uint16_t)code;
                result = 1;
                break;
            }
            *out++ = (uint8_t)code;
            first = (uint8_t)code;
            n = 1;
        } else {
            if (code > next_code) {
                // Not yet defined: damaged data.
                r->code = (uint16_t)code;
                result = 1;
                break;
            }
            // The code this very step defines: the previous string and its
            // own first byte, the last byte of the newest entry.
            if (code == next_code) table[code].suffix = table[next_code - 1].suffix;
            // The clear and end codes have length 255 and stop here.
            n = table[code].length;
            if (n == 255 || (int32_t)n >= row_end - out || next_code >= grow_at) {
                r->code = (uint16_t)code;
                result = 1;
                break;
            }
            const LzwEntry e = table[code];
            if (n == 2) {
                // The entry's prefix, a root, and its last byte.
                first = (uint8_t)e.prefix;
                out[0] = first;
                out[1] = e.suffix;
            } else if (n == 3) {
                const LzwEntry e2 = table[e.prefix];
                first = (uint8_t)e2.prefix;
                out[0] = first;
                out[1] = e2.suffix;
                out[2] = e.suffix;
            } else {
                // The string backwards from its last byte; the walk ends at
                // the root, its first byte.
                uint8_t* q = out + n;
                uint32_t c = code;
                do {
                    *--q = table[c].suffix;
                    c = table[c].prefix;
                } while (q != out);
                first = *out;
            }
            out += n;
        }
        // The waiting entry ends in this string's first byte; the next one
        // waits for the next string.
        table[next_code].suffix = first;
        next_code++;
        table[next_code].prefix = (uint16_t)code;
        table[next_code].length = (uint8_t)(n + 1);
    }
    r->p = p;
    r->out = out;
    r->bits = bits;
    r->count = (uint16_t)count;
    r->next_code = (uint16_t)next_code;
    r->first = table[next_code - 1].suffix;
    return result;
}
