// The GIF decoder's inner loop in C++, on lzw_state: the same codes taken,
// entries added and bytes written as by the DOS program's own routine
// (platform/dos/lzw_run.cpp). Strings of up to three bytes are put together
// without tests on their length, which suits a processor that predicts
// branches. A full table has a loop of its own, which adds no entries.
#include <stdint.h>

#include "gif/gif_decoder.h"
#include "platform/platform.h"

LzwRun lzw_state;

namespace {

template <bool FULL>
int16_t run(LzwRun* r) {
    const uint8_t* p = r->p;
    const uint8_t* const lim = r->lim;
    uint8_t* out = r->out;
    uint8_t* const row_end = r->row_end;
    LzwEntry* const table = r->table;
    uint32_t bits = r->bits;
    uint32_t count = r->count;
    const uint32_t width = r->width;
    const uint32_t mask = r->mask;
    uint32_t next_code = r->next_code;
    const uint32_t grow_at = r->grow_at;
    uint8_t first = r->first;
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
        if (!FULL) {
            if (code > next_code || next_code >= grow_at) {
                // Not yet defined (damaged data), or an entry that widens
                // the codes or is the table's last.
                r->code = (uint16_t)code;
                result = 1;
                break;
            }
            // The code this very step defines: the previous string and its
            // own first byte, the last byte of the newest entry.
            if (code == next_code) table[code].suffix = table[next_code - 1].suffix;
        }
        // Roots have length 1; the clear and end codes and long strings 255.
        uint32_t n = table[code].length;
        const LzwEntry e = table[code];
        if (n <= 3 && row_end - out > 3) {
            // Up to three bytes, without a test on the length: the entry's
            // last byte, and before it the last byte and the prefix of its
            // prefix. A root's prefix field may hold any code (left from an
            // earlier image, where that index was an entry): the entry it
            // names is read, inside the table, and its bytes are shifted
            // out. Four bytes are stored; those past the string are written
            // again by the next one.
            const LzwEntry e2 = table[e.prefix];
            uint32_t head = ((uint32_t)(uint8_t)e2.prefix | (uint32_t)e2.suffix << 8) >>
                            (8 * (3 - n));
            uint32_t word = head | (uint32_t)e.suffix << (8 * (n - 1));
            out[0] = (uint8_t)word;
            out[1] = (uint8_t)(word >> 8);
            out[2] = (uint8_t)(word >> 16);
            out[3] = 0;
            first = (uint8_t)word;
        } else {
            if (n >= LZW_LONG - 1 || (int32_t)n >= row_end - out) {
                r->code = (uint16_t)code;
                result = 1;
                break;
            }
            first = write_string<true>(r, code, out, (int32_t)n);
        }
        out += n;
        if (!FULL) {
            // The waiting entry ends in this string's first byte; the next
            // one waits for the next string.
            table[next_code].suffix = first;
            next_code++;
            table[next_code].prefix = (uint16_t)code;
            table[next_code].length = (uint8_t)(n + 1);
        }
    }
    r->p = p;
    r->out = out;
    r->bits = bits;
    r->count = (uint16_t)count;
    r->next_code = (uint16_t)next_code;
    r->first = FULL ? first : table[next_code - 1].suffix;
    return result;
}

}  // namespace

int16_t lzw_run() {
    LzwRun* r = &lzw_state;
    return r->next_code < GIF_TABLE_SIZE ? run<false>(r) : run<true>(r);
}
