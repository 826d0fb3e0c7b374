// The GIF decoder's inner loop in C++, on lzw_state: the same codes taken,
// entries added and bytes written as by the DOS program's own routine
// (platform/dos/lzw_run.cpp). A full table has a loop of its own, which
// adds no entries.
//
// The loop writes short strings from the table's side words (lzw_run.h).
// An entry of up to 4 bytes keeps its whole string there, its head; one of
// 5 to 8 bytes keeps the code of its entry 4 bytes long (the string's
// first 4 bytes) and its bytes 4 and 5. The loop keeps the side words of
// the entries it adds; those that the decoder's own loop added since the
// last run (every entry from `known` on) are brought up to date first.
//
// Two ways of writing, chosen run by run from the strings of the run
// before: while they average under 3 bytes (photographs), a string of up
// to 4 bytes is its head, one store, and a longer one is walked back to
// its entry 4 bytes long; while they are longer (smooth shading), every
// string of up to 8 bytes is put together from its side words without a
// test on its length.
//
// Strings of LZW_LONG - 1 bytes or more make long entries, which keep their
// span in their side word. While the strings are longer, the loop writes
// them and completes long entries itself; else they, and the codes after
// them while the waiting entry is long, are taken by a second loop,
// run_long, a code at a time.
#include <stdint.h>
#include <string.h>

#include "gif/gif_decoder.h"
#include "gif/lzw_run.h"

static_assert(LZW_SIDE_BYTES == 4, "the loop keeps heads in the side words");

LzwRun lzw_state;

namespace {

// Set while the strings of the last run of the image averaged 3 bytes or
// more.
bool long_strings;

inline uint32_t side_of(const uint8_t* side, uint32_t code) {
    uint32_t v;
    memcpy(&v, side + LZW_SIDE_STEP * code, 4);
    return v;
}

inline void set_side(uint8_t* side, uint32_t code, uint32_t v) {
    memcpy(side + LZW_SIDE_STEP * code, &v, 4);
}

inline void store4(uint8_t* at, uint32_t v) { memcpy(at, &v, 4); }

inline void store2(uint8_t* at, uint32_t v) {
    uint16_t h = (uint16_t)v;
    memcpy(at, &h, 2);
}

// Where an entry's last byte goes in its side word, by its prefix's length:
// into the head up to 4 bytes, then bytes 4 and 5 beside the code of the
// entry 4 bytes long; nowhere (32) from 7 bytes on.
const uint8_t LAST_SHIFT[LZW_LONG] = {0, 8, 16, 24, 16, 24, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32};

// The side word of an entry whose prefix (code `prefix`, `prefix_length`
// bytes, side word `prefix_side`) is followed by the byte `last`.
// Meaningless (but defined) for entries of 9 bytes or more.
inline uint32_t joined(uint32_t prefix_side, uint32_t prefix, uint32_t prefix_length,
                       uint32_t last) {
    const uint32_t base = prefix_length == 4 ? prefix : prefix_side;
    return base | (uint32_t)((uint64_t)last << LAST_SHIFT[prefix_length & (LZW_LONG - 1)]);
}

// Writes the string of an entry of 1 to 8 bytes (n) at `out`, with room for
// 8 bytes, and gives its head: its side word or its 4-byte entry's, then
// bytes 4 and 5, then its last byte and its prefix's. Bytes past the
// string are written too. The entry's fields are loaded one by one, as
// they were stored, so that a load of an entry just made gets its bytes
// straight from the stores.
inline uint32_t write_short(const LzwEntry* table, const uint8_t* side, uint32_t code, uint32_t n,
                            uint8_t* out) {
    const uint32_t s = side_of(side, code);
    const uint32_t head4 = side_of(side, s & (GIF_TABLE_SIZE - 1));
    const uint32_t head = n <= 4 ? s : head4;
    store4(out, head);
    store2(out + 4, s >> 16);
    // A root's prefix field may hold any code left from an earlier table:
    // the entry it names is read, inside the table, and written past the
    // string.
    out[6] = table[table[code].prefix].suffix;
    out[n - 1] = table[code].suffix;
    return head;
}

// Writes `n` bytes of a string from the last one back, along the prefixes,
// and gives the code of the entry `stop` bytes long where it ends.
inline uint32_t walk_back(const LzwEntry* table, uint32_t code, uint32_t n, uint32_t stop,
                          uint8_t* out) {
    uint8_t* q = out + n;
    for (uint32_t k = n - stop; k; k--) {
        const LzwEntry e = table[code];
        *--q = e.suffix;
        code = e.prefix;
    }
    return code;
}

// Sets the k bytes before `end` to `byte`, 32 at a time, the last stores
// overlapping those before them, no byte outside them.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
inline void fill_before(uint8_t* end, uint32_t k, uint8_t byte) {
    uint8_t* at = end - k;
    if (k >= 16) {
        const Bytes16 v = (Bytes16){} + byte;
        for (; end - at > 32; at += 32) {
            memcpy(at, &v, 16);
            memcpy(at + 16, &v, 16);
        }
        memcpy(k >= 32 ? end - 32 : at, &v, 16);
        memcpy(end - 16, &v, 16);
    } else if (k >= 8) {
        const uint64_t v = 0x0101010101010101ull * byte;
        memcpy(at, &v, 8);
        memcpy(end - 8, &v, 8);
    } else {
        for (; at != end; at++) *at = byte;
    }
}

// Writes the string of a long entry or of one of LZW_LONG - 1 bytes, n
// bytes in all, at `out`, no byte past it, and gives its first byte. The
// walk goes back along the long entries to the first that is one byte
// over and over, which sets all the bytes before it at once, or to the
// entry LZW_LONG - 1 bytes long, whose first 8 bytes come from its side
// words.
inline uint8_t write_long(const LzwEntry* table, const uint8_t* side, uint32_t code, uint32_t n,
                          uint8_t* out) {
    uint8_t* q = out + n;
    for (;;) {
        if (table[code].length != 255) break;
        const uint8_t last = table[code].suffix;
        if (side_of(side, code) & LZW_SOLID) {
            fill_before(q, (uint32_t)(q - out), last);
            return last;
        }
        *--q = last;
        code = table[code].prefix;
    }
    return (uint8_t)write_short(table, side, walk_back(table, code, LZW_LONG - 1, 8, out), 8, out);
}

// Whether the 15 bytes at `s` are one byte over and over.
inline bool solid15(const uint8_t* s) {
    uint64_t a, b;
    memcpy(&a, s, 8);
    memcpy(&b, s + 7, 8);
    return a == b && a == 0x0101010101010101ull * s[0];
}

// Completes the waiting entry w with its last byte. A short one gets its
// side word, made from its prefix's; a long one keeps its span, and stays
// one byte over and over only if that byte is its prefix's own.
inline void complete(LzwEntry* table, uint8_t* side, uint32_t w, uint32_t prefix,
                     uint32_t prefix_length, uint32_t prefix_side, uint8_t last) {
    table[w].suffix = last;
    if (prefix_length < LZW_LONG - 1)
        set_side(side, w, joined(prefix_side, prefix, prefix_length, last));
    else if (last != table[prefix].suffix)
        set_side(side, w, side_of(side, w) & ~LZW_SOLID);
}

// The side words of the entries from r->known up to next_code, in order,
// so that each prefix's is there before it is used. Long entries keep
// their spans there instead, and entries of 9 bytes or more need none.
__attribute__((noinline)) void catch_up(const LzwRun* r, uint8_t* side) {
    static const uint32_t PREFIX_BYTES[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
    const LzwEntry* const table = r->table;
    const uint32_t end = r->next_code < GIF_TABLE_SIZE ? r->next_code : GIF_TABLE_SIZE;
    uint32_t w = r->known;
    // A root's head is its own byte (at the start of an image).
    const uint32_t roots = r->clear;
    for (; w < roots; w++) set_side(side, w, w & 0xFF);
    for (; w < end; w++) {
        const LzwEntry e = table[w];
        const uint32_t k = e.length - 1u;
        if (k < 4)
            // A root's prefix field may hold any code: none of its bytes.
            set_side(side, w,
                     (side_of(side, e.prefix) & PREFIX_BYTES[k]) | (uint32_t)e.suffix << (8 * k));
        else if (k < 8)
            set_side(side, w, joined(side_of(side, e.prefix), e.prefix, k, e.suffix));
    }
}

// What the loops keep in locals while they run: the data and the row,
// the bits, the code width, next_code and the last string's first byte.
struct LoopState {
    const uint8_t* p;
    const uint8_t* lim;
    uint8_t* out;
    uint8_t* row_end;
    uint32_t bits, count, width, mask, next_code, grow_at;
    uint8_t first;
};

inline LoopState loop_state(const LzwRun* r) {
    return {r->p,     r->lim,  r->out,       r->row_end, r->bits, r->count,
            r->width, r->mask, r->next_code, r->grow_at, r->first};
}

// Gives back where a loop stopped; the side words are known up to
// next_code.
inline void give_back(LzwRun* r, const uint8_t* p, uint8_t* out, uint32_t bits, uint32_t count,
                      uint32_t next_code) {
    r->p = p;
    r->out = out;
    r->bits = bits;
    r->count = (uint16_t)count;
    r->next_code = (uint16_t)next_code;
    r->known = (uint16_t)next_code;
}

// Takes the next code from the bits, two bytes at a time from one
// sub-block; false when the window holds too few.
inline __attribute__((always_inline)) bool take_bits(const uint8_t*& p, const uint8_t* lim,
                                                     uint32_t& bits, uint32_t& count,
                                                     uint32_t width, uint32_t mask,
                                                     uint32_t& code) {
    if (count < width) {
        if (lim - p < 2) return false;
        bits |= (uint32_t)(p[0] | p[1] << 8) << count;
        p += 2;
        count += 16;
    }
    code = bits & mask;
    bits >>= width;
    count -= width;
    return true;
}

// Completes the waiting entry w of run with the byte `last`. In long
// strings (MID) it may be long: then prefix_side holds its prefix's last
// byte, and it stays one byte over and over only if `last` is that byte.
template <bool MID>
inline __attribute__((always_inline)) void complete_waiting(LzwEntry* table, uint8_t* side,
                                                            uint32_t w, uint32_t prefix,
                                                            uint32_t prefix_length,
                                                            uint32_t prefix_side, uint8_t last) {
    table[w].suffix = last;
    if (MID && prefix_length >= LZW_LONG - 1) {
        if (last != (uint8_t)prefix_side) set_side(side, w, side_of(side, w) & ~LZW_SOLID);
    } else {
        set_side(side, w, joined(prefix_side, prefix, prefix_length, last));
    }
}

// take_bits with room for 64 bits: while the window holds 8 bytes more, as
// many whole bytes are taken as fit. The bits above `count` then hold part
// of the next byte, the very bits that taking it puts there.
inline __attribute__((always_inline)) bool take_bits64(const uint8_t*& p, const uint8_t* lim,
                                                       uint64_t& bits, uint32_t& count,
                                                       uint32_t width, uint32_t mask,
                                                       uint32_t& code) {
    if (count < width) {
        if (lim - p >= 8) {
            uint64_t v;
            memcpy(&v, p, 8);
            bits |= v << count;
            p += (63 - count) >> 3;
            count |= 56;
        } else if (lim - p >= 2) {
            bits |= (uint64_t)(p[0] | p[1] << 8) << count;
            p += 2;
            count += 16;
        } else {
            return false;
        }
    }
    code = (uint32_t)bits & mask;
    bits >>= width;
    count -= width;
    return true;
}

template <bool FULL, bool MID>
int16_t run(LzwRun* r) {
    uint8_t* const side = (uint8_t*)r->spans;
    if (r->known < r->next_code) catch_up(r, side);
    LzwEntry* const table = r->table;
    auto [p, lim, out, row_end, bits32, count, width, mask, next_code, grow_at,
          first] = loop_state(r);
    uint64_t bits = bits32;
    // The waiting entry's prefix: its code, length and side word.
    uint32_t prefix = 0, prefix_length = 0, prefix_side = 0;
    if (!FULL) {
        prefix = table[next_code].prefix;
        prefix_length = table[next_code].length - 1u;
        // A long waiting entry (of LZW_LONG bytes or more) keeps its
        // prefix's last byte here instead.
        prefix_side = prefix_length >= LZW_LONG - 1 ? table[prefix].suffix : side_of(side, prefix);
    }
    const uint8_t* const p_start = p;
    const uint32_t count_start = count;
    uint8_t* const out_start = out;
    int16_t result;
    for (;;) {
        uint32_t code;
        if (!take_bits64(p, lim, bits, count, width, mask, code)) {
            result = 0;
            break;
        }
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
                if (MID && prefix_length >= LZW_LONG - 1) {
                    if (first != (uint8_t)prefix_side)
                        set_side(side, code, side_of(side, code) & ~LZW_SOLID);
                } else {
                    set_side(side, code, joined(prefix_side, prefix, prefix_length, first));
                }
            }
        }
        // Roots have length 1; the clear and end codes and long strings 255.
        const uint32_t n = table[code].length;
        const int32_t room = (int32_t)(row_end - out);
        uint32_t head;
        if (MID && n <= 8 && room > 8) {
            head = write_short(table, side, code, n, out);
        } else if (!MID && n <= 4) {
            head = side_of(side, code);
            if (room > 4) {
                // Four bytes are stored; those past the string are written
                // again by the next one.
                store4(out, head);
            } else if ((int32_t)n < room) {
                // Near the row's end: byte by byte.
                for (uint32_t i = 0; i < n; i++) out[i] = (uint8_t)(head >> (8 * i));
            } else {
                r->code = (uint16_t)code;
                result = 1;
                break;
            }
        } else if (MID && n >= LZW_LONG - 1) {
            // A long string (or one of LZW_LONG - 1 bytes); the special
            // codes (a span of 0) are left to the decoder's own loop.
            const uint32_t span = side_of(side, code);
            const uint32_t k = n == 255 ? span & LZW_SPAN_LENGTH : n;
            if (k == 0 || (int32_t)k >= room) {
                r->code = (uint16_t)code;
                result = 1;
                break;
            }
            first = write_long(table, side, code, k, out);
            const bool solid = k == LZW_LONG - 1 ? solid15(out) : (span & LZW_SOLID) != 0;
            out += k;
            if (!FULL) {
                complete_waiting<MID>(table, side, next_code, prefix, prefix_length, prefix_side,
                                      first);
                next_code++;
                // The next entry is long: its span, one byte over and
                // over when this string is.
                table[next_code].prefix = (uint16_t)code;
                table[next_code].length = 255;
                set_side(side, next_code, (k + 1) | (solid ? LZW_SOLID : 0));
                prefix = code;
                prefix_length = k;
                prefix_side = table[code].suffix;
            }
            continue;
        } else {
            if (n <= (MID ? 8 : 4) || n >= LZW_LONG - 1 || (int32_t)n >= room) {
                r->code = (uint16_t)code;
                result = 1;
                break;
            }
            if (MID) {
                head = write_short(table, side, walk_back(table, code, n, 8, out), 8, out);
            } else {
                head = side_of(side, walk_back(table, code, n, 4, out));
                store4(out, head);
            }
        }
        first = (uint8_t)head;
        out += n;
        if (!FULL) {
            // The waiting entry ends in this string's first byte; the next
            // one waits for the next string.
            complete_waiting<MID>(table, side, next_code, prefix, prefix_length, prefix_side,
                                  first);
            next_code++;
            table[next_code].prefix = (uint16_t)code;
            table[next_code].length = (uint8_t)(n + 1);
            prefix = code;
            prefix_length = n;
            prefix_side = !MID && n <= 4 ? head : side_of(side, code);
        }
    }
    // The whole bytes taken but not used go back, as far as this run took
    // them.
    uint32_t back = count >> 3;
    if (back > (uint32_t)(p - p_start)) back = (uint32_t)(p - p_start);
    p -= back;
    count -= 8 * back;
    const uint32_t held = (uint32_t)bits & ((1u << count) - 1);
    // The strings' average length, from the bits taken and the bytes
    // written, once the run was long enough to tell.
    const uint32_t taken = (uint32_t)(p - p_start) * 8 + count_start - count;
    const uint32_t codes = taken / width;
    if (codes >= 32) long_strings = (uint32_t)(out - out_start) >= 3 * codes;
    give_back(r, p, out, held, count, next_code);
    r->first = FULL ? first : table[next_code - 1].suffix;
    return result;
}

// Writes the string of `code`, n bytes (1 up to the room left in the row,
// less one), at `out`, and gives its first byte. `span` is its side word.
inline uint8_t write_any(const LzwEntry* table, const uint8_t* side, uint32_t code, uint32_t span,
                         uint32_t n, uint8_t* out, int32_t room) {
    if (n > LZW_LONG - 1 && (span & LZW_SOLID)) {
        const uint8_t last = table[code].suffix;
        fill_before(out + n, n, last);
        return last;
    }
    if (n >= LZW_LONG - 1) return write_long(table, side, code, n, out);
    if (n > 8) return (uint8_t)write_short(table, side, walk_back(table, code, n, 8, out), 8, out);
    if (room > 8) return (uint8_t)write_short(table, side, code, n, out);
    // Near the row's end: byte by byte, down to the root.
    out[0] = table[walk_back(table, code, n, 1, out)].suffix;
    return out[0];
}

// The entry w that now waits for its last byte: the string of `code`, n
// bytes written at `out`, with side word `span`. A long one gets its span,
// one byte over and over when that string is.
inline void start_waiting(LzwEntry* table, uint8_t* side, uint32_t w, uint32_t code, uint32_t n,
                          uint32_t span, const uint8_t* out) {
    table[w].prefix = (uint16_t)code;
    table[w].length = (uint8_t)(n + 1 < LZW_LONG ? n + 1 : 255);
    if (n + 1 >= LZW_LONG) {
        const bool solid = n == LZW_LONG - 1 ? solid15(out) : (span & LZW_SOLID) != 0;
        set_side(side, w, (n + 1) | (solid ? LZW_SOLID : 0));
    }
}

// The codes around long strings, which run leaves: one at a time, any
// string that ends before row_end, while the last string was LZW_LONG - 1
// bytes or more (it made a long waiting entry). The first code is r->code,
// already taken from the bits, when `taken` is set. Gives 2 after a shorter
// string (run goes on with the next code), and like lzw_run 0 or 1.
//
// The special codes' spans are 0: they go back with a length of 0.
template <bool FULL>
__attribute__((noinline)) int16_t run_long(LzwRun* r, bool taken) {
    LzwEntry* const table = r->table;
    uint8_t* const side = (uint8_t*)r->spans;
    auto [p, lim, out, row_end, bits, count, width, mask, next_code, grow_at,
          first] = loop_state(r);
    uint32_t code = r->code;
    int16_t result;
    // The last byte of the waiting entry's prefix, while the entry is long.
    uint8_t prefix_last = 0;
    if (taken) {
        // The code run left, any string: the waiting entry may be short.
        result = 1;
        const uint32_t prefix = FULL ? 0 : table[next_code].prefix;
        const uint32_t prefix_length = FULL ? 0 : table[next_code].length - 1u;
        if (!FULL) {
            if (code > next_code || next_code >= grow_at) goto done;
            if (code == next_code)
                complete(table, side, code, prefix, prefix_length, side_of(side, prefix), first);
        }
        // The fields one by one, as they were stored (see write_short).
        const uint32_t length = table[code].length;
        const uint32_t span = side_of(side, code);
        const uint32_t n = length == 255 ? span & LZW_SPAN_LENGTH : length;
        const int32_t room = (int32_t)(row_end - out);
        if (n == 0 || (int32_t)n >= room) goto done;
        first = write_any(table, side, code, span, n, out, room);
        if (!FULL) {
            complete(table, side, next_code, prefix, prefix_length, side_of(side, prefix), first);
            next_code++;
            start_waiting(table, side, next_code, code, n, span, out);
        }
        out += n;
        result = 2;
        if (n < LZW_LONG - 1) goto done;
        prefix_last = table[code].suffix;
    } else if (!FULL) {
        prefix_last = table[table[next_code].prefix].suffix;
    }
    // The waiting entry is long (or the table full) from here on.
    for (;;) {
        if (!take_bits(p, lim, bits, count, width, mask, code)) {
            result = 0;
            break;
        }
        if (!FULL) {
            if (code > next_code || next_code >= grow_at) {
                result = 1;
                break;
            }
            if (code == next_code) {
                table[code].suffix = first;
                if (first != prefix_last) set_side(side, code, side_of(side, code) & ~LZW_SOLID);
            }
        }
        // The fields one by one, as they were stored (see write_short).
        const uint32_t length = table[code].length;
        const uint32_t span = side_of(side, code);
        const uint32_t n = length == 255 ? span & LZW_SPAN_LENGTH : length;
        const int32_t room = (int32_t)(row_end - out);
        if (n == 0 || (int32_t)n >= room) {
            result = 1;
            break;
        }
        first = write_any(table, side, code, span, n, out, room);
        if (!FULL) {
            // The long waiting entry ends in this string's first byte.
            table[next_code].suffix = first;
            if (first != prefix_last)
                set_side(side, next_code, side_of(side, next_code) & ~LZW_SOLID);
            next_code++;
            start_waiting(table, side, next_code, code, n, span, out);
            prefix_last = table[code].suffix;
        }
        out += n;
        if (n < LZW_LONG - 1) {
            result = 2;
            break;
        }
    }
done:
    r->code = (uint16_t)code;
    give_back(r, p, out, bits, count, next_code);
    r->first = first;
    return result;
}

// Whether run left the code of a long string (or one of LZW_LONG - 1
// bytes), which run_long takes.
inline bool left_long(const LzwRun* r, int16_t got) {
    return got == 1 && r->code <= r->next_code && r->table[r->code].length >= LZW_LONG - 1;
}

// run_long and run by turns, from a long waiting entry (`taken` clear) or
// from a long string's code that run left (`taken` set).
template <bool FULL>
__attribute__((noinline)) int16_t run_by_turns(LzwRun* r, bool taken) {
    for (;;) {
        int16_t got = run_long<FULL>(r, taken);
        if (got != 2) return got;
        got = long_strings ? run<FULL, true>(r) : run<FULL, false>(r);
        if (!left_long(r, got)) return got;
        taken = true;
    }
}

// When the window ends with its sub-block and the stream buffer holds the
// next sub-block's size (not the terminator's), joins that sub-block onto
// the window, as the DOS routine does: the window's last bytes, from p,
// move over the size byte, and the new window is as much of the sub-block
// as the buffer holds. False when it cannot.
bool join_next(LzwRun* r) {
    const uint8_t* const lim = r->lim;
    if (r->block_left != 0 || lim >= r->held_end || *lim == 0) return false;
    uint8_t* const size_at = const_cast<uint8_t*>(lim);
    const uint32_t size = *size_at;
    memmove(const_cast<uint8_t*>(r->p) + 1, r->p, (size_t)(lim - r->p));
    r->p++;
    const uint32_t held = (uint32_t)(r->held_end - (size_at + 1));
    const uint32_t take = size < held ? size : held;
    r->lim = size_at + 1 + take;
    r->block_left = (int16_t)(size - take);
    return true;
}

int16_t run_codes();

}  // namespace

int16_t lzw_run() {
    for (;;) {
        const int16_t got = run_codes();
        if (got != 0 || !join_next(&lzw_state)) return got;
    }
}

namespace {

int16_t run_codes() {
    LzwRun* r = &lzw_state;
    // A new image starts as a photograph would.
    if (r->known == 0) long_strings = false;
    int16_t got;
    if (r->next_code < GIF_TABLE_SIZE) {
        // While strings are long the loop takes long strings and long
        // waiting entries itself: run_long would stop where it stops.
        if (long_strings) return run<false, true>(r);
        // A long waiting entry is completed by run_long, with the next code.
        if (r->table[r->next_code].length == 255) {
            catch_up(r, (uint8_t*)r->spans);
            return run_by_turns<false>(r, false);
        }
        got = run<false, false>(r);
        if (left_long(r, got)) return run_by_turns<false>(r, true);
    } else {
        if (long_strings) return run<true, true>(r);
        got = run<true, false>(r);
        if (left_long(r, got)) return run_by_turns<true>(r, true);
    }
    return got;
}

}  // namespace
