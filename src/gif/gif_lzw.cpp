// LZW decoder: the GIF standard's variable-length codes, least significant
// bit first, growing from minimum code size + 1 up to 12 bits. Every code's
// string goes to raster placement as soon as it is decoded.
//
// The data bytes are taken straight from the stream buffer through a
// pointer, a window at a time: the bytes of one sub-block that the buffer
// holds. A code is in the table when it is below next_code, so a clear
// code only resets next_code and the code width. Each entry keeps its
// string's length: a string that ends inside the current row of a picture
// drawn at scale 1 (or inside the rows gathered with it: raster placement
// gathers the rows of an image in order several at a time) is written
// straight into its place in row_buffer, backwards from its last byte. Any
// other string (one that reaches the row's end, one of 255 bytes or more,
// every string at other scales) is built in string_stack and handed to
// place_pixels whole.
//
// The codes that take only these common steps are decoded by lzw_run
// (lzw_run.h), on lzw_state; the loop here takes every other code: the
// clear and end codes, the first code after a clear, codes at the end of a
// window or of a row, codes that widen the code width or meet a full
// table, and damaged data.
#include <stdint.h>
#include <string.h>

#include "gif/gif_decoder.h"
#include "gif/lzw_run.h"
#include "platform/platform.h"

// Opens the next window after the one that ended at `taken`: in_pos up to
// the result. Null when the data have ended (the zero-length terminator,
// or end of file where a sub-block size was due).
static const uint8_t* next_window(GifDecoder* d, const uint8_t* taken) {
    d->in_pos = (uint8_t*)taken;
    while (d->block_left == 0) {
        int16_t size = next_byte(d);
        if (size <= 0) return 0;
        d->block_left = size;
    }
    if (d->in_pos == d->in_end) {
        d->buffer_at += (int32_t)(d->in_end - d->stream_buffer);
        int32_t n = read_file(d->stream, d->stream_buffer, GIF_STREAM_BUFFER_SIZE);
        d->in_pos = d->stream_buffer;
        if (n <= 0) {
            // End of file inside a sub-block: its missing bytes read as 255.
            memset(d->stream_buffer, 0xFF, (size_t)d->block_left);
            n = d->block_left;
        }
        d->in_end = d->stream_buffer + n;
    }
    int32_t held = (int32_t)(d->in_end - d->in_pos);
    int16_t take = d->block_left < held ? d->block_left : (int16_t)held;
    d->block_left = (int16_t)(d->block_left - take);
    return d->in_pos + take;
}

// Takes the next code a byte at a time, across windows; -1 at the end of
// the data.
static int32_t take_code(GifDecoder* d, LzwRun* r) {
    while (r->count < r->width) {
        if (r->p == r->lim) {
            const uint8_t* lim = next_window(d, r->p);
            if (!lim) return -1;
            r->p = d->in_pos;
            r->lim = lim;
        }
        r->bits |= (uint32_t)*r->p++ << r->count;
        r->count = (uint16_t)(r->count + 8);
    }
    int32_t code = (int32_t)(r->bits & r->mask);
    r->bits >>= r->width;
    r->count = (uint16_t)(r->count - r->width);
    return code;
}

// lzw_run over the window; it may join the sub-blocks that the stream
// buffer holds after it onto the window, and moves block_left on, and may
// widen the codes (width_limit is always 2^width).
static int16_t run_window(GifDecoder* d, LzwRun* r) {
    r->held_end = d->in_end;
    r->block_left = d->block_left;
    int16_t got = lzw_run();
    d->block_left = r->block_left;
    d->width_limit = (int16_t)(1 << r->width);
    return got;
}

// Where strings may be written straight into row_buffer: up to the result,
// from row_buffer + row_fill. Nowhere (the result is that start) at scales
// above 1, for a row cut to the screen and once the image's rows are all
// placed.
static uint8_t* row_room(GifDecoder* d) {
    if (d->scale == 1 && d->row_whole && !d->rows_done) return d->row_buffer + d->row_length;
    return d->row_buffer + d->row_fill;
}

// The loops write strings straight into row_buffer from r->out up to
// r->row_end, a room that row_room gives. sync_row tells raster placement
// how far they have come; take_row points them at the row again after
// placement has moved on.
static void sync_row(GifDecoder* d, LzwRun* r) {
    if (r->row_end != d->row_buffer + d->row_fill) {
        d->row_fill = (int16_t)(r->out - d->row_buffer);
        d->row_left = (uint16_t)(d->row_length - d->row_fill);
    }
}

static void take_row(GifDecoder* d, LzwRun* r) {
    r->out = d->row_buffer + d->row_fill;
    r->row_end = row_room(d);
}

// Builds the string of `code` in string_stack and hands it to place_pixels,
// taking the row written so far with it. Returns the string's length, sets
// r->first and *start to where the string stays built. Once the image's
// rows are all placed nothing is built and the length is given as 1: no
// later string of the image is drawn.
static int32_t place_string(GifDecoder* d, LzwRun* r, int32_t code, const uint8_t** start) {
    sync_row(d, r);
    int32_t n = 1;
    *start = 0;
    if (!d->rows_done) {
        n = string_length(r, (uint32_t)code);
        uint8_t* q = d->string_stack;
        r->first = write_string(r, (uint32_t)code, q, n);
        place_pixels(q, (int16_t)n);
        *start = q;
    }
    take_row(d, r);
    return n;
}

// The long waiting entry w has just been completed: it stays one byte over
// and over only if the byte that completed it is its prefix's own.
static void keep_solid(LzwRun* r, uint32_t w) {
    const LzwEntry* e = &r->table[w];
    if (e->suffix != r->table[e->prefix].suffix)
        span_of(r, w) = (uint16_t)(span_of(r, w) & ~LZW_SOLID);
}

// Makes w a long waiting entry after `code`'s string, whose n bytes start
// at `start` (null when nothing was built): one byte over and over so far
// if that string is, told by its span or, for a string too short to have
// one, by its bytes.
static void start_long_entry(LzwRun* r, uint32_t w, uint32_t code, int32_t n,
                             const uint8_t* start) {
    int16_t solid;
    if (n >= LZW_LONG) {
        solid = (int16_t)((span_of(r, code) & LZW_SOLID) != 0);
    } else {
        solid = start != 0;
        for (int32_t i = 1; solid && i < n; i++) solid = start[i] == start[0];
    }
    r->table[w].length = 255;
    span_of(r, w) = (uint16_t)((uint32_t)(n + 1) | (solid ? LZW_SOLID : 0));
}

// lzw_run adds entries below grow_at: before the code width grows, and
// short of the last entry, so that the waiting entry always lies in the
// table.
static void set_grow_at(GifDecoder* d, LzwRun* r) {
    r->grow_at = (uint16_t)(r->width < 12 ? d->width_limit - 1 : GIF_TABLE_SIZE - 1);
}

// Starts a fresh table: codes of min_code_size + 1 bits again.
static void reset_table(GifDecoder* d, LzwRun* r, int16_t min_code_size) {
    r->next_code = (uint16_t)(r->clear + 2);
    d->width_limit = (int16_t)(2 * r->clear);
    r->width = (uint16_t)(min_code_size + 1);
    // The entries from here on will be made again.
    if (r->known > r->next_code) r->known = r->next_code;
    r->mask = (uint16_t)((1u << r->width) - 1);
    set_grow_at(d, r);
}

LzwOutcome decode_image(int16_t min_code_size) {
    GifDecoder* d = &gif_decoder;
    start_image_rows();
    // Above 11 the roots and the two special codes leave no room in the
    // table: such data cannot be decoded.
    if (min_code_size < 0 || min_code_size > 11) return LZW_BAD_CODE_SIZE;
    LzwRun* r = &lzw_state;
    const int32_t clear = 1 << min_code_size;
    const int32_t end = clear + 1;
    LzwEntry* const table = d->code_table;
    for (int32_t i = 0; i < clear; i++) {
        table[i].suffix = (uint8_t)i;
        table[i].length = 1;
    }
    // Only roots have length 1 (lzw_run tells them by it): the roots of an
    // earlier image with a larger code size are roots no more.
    for (int32_t i = clear; i < d->root_count; i++) table[i].length = 0;
    d->root_count = (int16_t)clear;
    // The special codes have no string: lzw_run leaves them to this loop.
    table[clear].length = 255;
    table[end].length = 255;
    r->table = table;
    r->spans = d->code_spans;
    // Nor a span: a length of 0.
    span_of(r, (uint32_t)clear) = 0;
    span_of(r, (uint32_t)end) = 0;
    r->clear = (uint16_t)clear;
    // The roots may be new.
    r->known = 0;
    r->p = r->lim = d->in_pos;
    r->bits = 0;
    r->count = 0;
    take_row(d, r);
    reset_table(d, r, min_code_size);

    LzwOutcome result;
    // The first code of the data and the first after each clear code add
    // no entry, and only a root has a string there.
    int16_t after_clear = 1;
    // Set when the waiting entry is long and lzw_run cannot complete it:
    // its code is taken here.
    int16_t settle = 0;
    for (;;) {
        int32_t code;
        if (!after_clear && !settle && run_window(d, r))
            code = r->code;
        else if ((code = take_code(d, r)) < 0) {
            result = LZW_CUT_SHORT;
            break;
        }
        if (code == clear) {
            reset_table(d, r, min_code_size);
            after_clear = 1;
            settle = 0;
            continue;
        }
        if (code == end) {
            d->in_pos = (uint8_t*)r->p;
            d->block_left = (int16_t)(d->block_left + (r->lim - r->p));
            result = skip_image_data() < 0 ? LZW_CUT_SHORT : LZW_ENDED;
            break;
        }
        if (code > r->next_code || (after_clear && code > end)) {
            // A free code that no previous code defines: damaged data.
            result = LZW_BAD_CODE;
            break;
        }
        const uint8_t* start;
        if (after_clear) {
            place_string(d, r, code, &start);
            r->first = (uint8_t)code;
            // The newest entry ends in the last string's first byte; the
            // first free one waits for the next string.
            table[end].suffix = (uint8_t)code;
            table[end + 1].prefix = (uint16_t)code;
            table[end + 1].length = 2;
            after_clear = 0;
            continue;
        }
        // The code this very step defines: the previous string (the
        // waiting entry) and its own first byte.
        if (code == r->next_code) {
            table[code].suffix = r->first;
            if (table[code].length == 255) keep_solid(r, (uint32_t)code);
        }
        int32_t n = string_length(r, (uint32_t)code);
        if (n < r->row_end - r->out) {
            start = r->out;
            r->first = write_string(r, (uint32_t)code, r->out, n);
            r->out += n;
        } else {
            n = place_string(d, r, code, &start);
        }
        // The waiting entry ends in this string's first byte, and the next
        // one waits for the next string. A full table adds none; the code
        // width grows when next_code reaches the next power of two.
        if (r->next_code < GIF_TABLE_SIZE) {
            uint32_t w = r->next_code;
            table[w].suffix = r->first;
            if (table[w].length == 255) keep_solid(r, w);
            settle = 0;
            r->next_code = (uint16_t)++w;
            if (w < GIF_TABLE_SIZE) {
                table[w].prefix = (uint16_t)code;
                table[w].length = (uint8_t)(n + 1);
                if (n + 1 >= LZW_LONG) {
                    start_long_entry(r, w, (uint32_t)code, n, start);
                    settle = !LZW_RUN_LONG;
                }
            }
        }
        if (r->next_code == d->width_limit && r->width < 12) {
            r->width++;
            r->mask = (uint16_t)((1u << r->width) - 1);
            d->width_limit = (int16_t)(d->width_limit * 2);
        }
        set_grow_at(d, r);
    }
    sync_row(d, r);
    flush_packed_rows();
    d->next_code = (int16_t)r->next_code;
    d->code_width = (int16_t)r->width;
    return result;
}
