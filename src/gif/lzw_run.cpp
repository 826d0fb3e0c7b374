// The GIF decoder's inner loop in C++, on lzw_state: the same codes taken,
// entries added and bytes written as by the DOS program's own routine
// (platform/dos/lzw_run.cpp). A full table has a loop of its own, which
// adds no entries.
//
// Strings of up to 4 bytes are written whole from their heads (the side
// words of platform.h), one store each, without tests on their length.
// A longer string is walked from its last byte back to the entry 4 bytes
// long, whose head gives the rest. The loop keeps the heads of the
// entries it adds; those that the decoder's own loop added since the last
// run (every entry from `known` on) are brought up to date first.
#include <stdint.h>
#include <string.h>

#include "gif/gif_decoder.h"
#include "platform/platform.h"

static_assert(LZW_SIDE_BYTES == 4, "the loop keeps heads in the side words");

LzwRun lzw_state;

namespace {

inline uint32_t head_of(const uint8_t* side, uint32_t code) {
    uint32_t h;
    memcpy(&h, side + 4 * code, 4);
    return h;
}

inline void set_head(uint8_t* side, uint32_t code, uint32_t h) { memcpy(side + 4 * code, &h, 4); }

inline void store4(uint8_t* at, uint32_t v) { memcpy(at, &v, 4); }

// The head of an entry n bytes long whose prefix has head `prefix_head`
// and whose last byte is `last`. Meaningless (but defined) for n above 4.
inline uint32_t joined(uint32_t prefix_head, uint32_t last, uint32_t n) {
    return prefix_head | (uint32_t)((uint64_t)last << ((8 * (n - 1)) & 63));
}

// The heads of the entries from r->known up to next_code, in order, so that
// each prefix's head is known before it is used: the prefix's bytes (none
// for a root, whose prefix field may hold any code) and the entry's last
// byte. Long entries keep their spans there instead, and entries of 5
// bytes or more need none.
void catch_up(const LzwRun* r, uint8_t* side) {
    static const uint32_t PREFIX_BYTES[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
    const LzwEntry* const table = r->table;
    const uint32_t end = r->next_code < GIF_TABLE_SIZE ? r->next_code : GIF_TABLE_SIZE;
    for (uint32_t w = r->known; w < end; w++) {
        const LzwEntry e = table[w];
        const uint32_t k = e.length - 1u;
        if (k < 4)
            set_head(side, w,
                     (head_of(side, e.prefix) & PREFIX_BYTES[k]) | (uint32_t)e.suffix << (8 * k));
    }
}

template <bool FULL>
int16_t run(LzwRun* r) {
    uint8_t* const side = (uint8_t*)r->spans;
    catch_up(r, side);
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
    // The waiting entry's length and its prefix's head (which matters only
    // while that length is up to 4).
    uint32_t waiting_length = 0;
    uint32_t prefix_head = 0;
    if (!FULL) {
        waiting_length = table[next_code].length;
        if (waiting_length <= 4) prefix_head = head_of(side, table[next_code].prefix);
    }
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
            // own first byte.
            if (code == next_code) {
                table[code].suffix = first;
                set_head(side, code, joined(prefix_head, first, waiting_length));
            }
        }
        // Roots have length 1; the clear and end codes and long strings 255.
        uint32_t n = table[code].length;
        uint32_t head;
        if (n <= 4) {
            head = head_of(side, code);
            if (row_end - out > 4) {
                // Four bytes are stored; those past the string are written
                // again by the next one.
                store4(out, head);
            } else if ((int32_t)n < row_end - out) {
                // Near the row's end: byte by byte.
                for (uint32_t i = 0; i < n; i++) out[i] = (uint8_t)(head >> (8 * i));
            } else {
                r->code = (uint16_t)code;
                result = 1;
                break;
            }
        } else {
            if (n >= LZW_LONG - 1 || (int32_t)n >= row_end - out) {
                r->code = (uint16_t)code;
                result = 1;
                break;
            }
            uint8_t* q = out + n;
            uint32_t c = code;
            for (uint32_t k = n - 4; k; k--) {
                const LzwEntry e = table[c];
                *--q = e.suffix;
                c = e.prefix;
            }
            head = head_of(side, c);
            store4(out, head);
        }
        first = (uint8_t)head;
        out += n;
        if (!FULL) {
            // The waiting entry ends in this string's first byte; the next
            // one waits for the next string.
            table[next_code].suffix = first;
            set_head(side, next_code, joined(prefix_head, first, waiting_length));
            next_code++;
            table[next_code].prefix = (uint16_t)code;
            table[next_code].length = (uint8_t)(n + 1);
            waiting_length = n + 1;
            prefix_head = head;
        }
    }
    r->p = p;
    r->out = out;
    r->bits = bits;
    r->count = (uint16_t)count;
    r->next_code = (uint16_t)next_code;
    r->known = (uint16_t)next_code;
    r->first = FULL ? first : table[next_code - 1].suffix;
    return result;
}

}  // namespace

int16_t lzw_run() {
    LzwRun* r = &lzw_state;
    return r->next_code < GIF_TABLE_SIZE ? run<false>(r) : run<true>(r);
}
