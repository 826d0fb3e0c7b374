// LZW decoder: the GIF standard's variable-length codes, least significant
// bit first, growing from minimum code size + 1 up to 12 bits. Every code's
// string goes to raster placement as soon as it is decoded.
//
// The loop takes the data bytes straight from the stream buffer through a
// pointer, a stretch at a time that lies inside one sub-block (a window),
// into a 32-bit bit buffer, two bytes at a time where the window has them.
// A code is in the table when it is below next_code; a clear code only
// resets next_code and the code width, since entries above next_code are
// never read. Each entry keeps its string's length, so a string that ends
// inside the current row of a picture drawn at scale 1 is written straight
// into its place in row_buffer, backwards from its last byte. Every other
// string (one that reaches the row's end, one of 255 bytes or more, any
// string at other scales) is built in string_stack and handed to
// place_pixels whole.
#include <stdint.h>
#include <string.h>

#include "gif/gif_decoder.h"

// Opens the next window: the bytes of the current sub-block that the stream
// buffer holds, [*p, *lim). Everything before *p has been taken. 0 when the
// data have ended (the zero-length terminator, or end of file where a
// sub-block size was due).
static int16_t next_window(GifDecoder* d, const uint8_t** p, const uint8_t** lim) {
    d->in_pos = (uint8_t*)*p;
    while (d->block_left == 0) {
        int16_t size = next_byte(d);
        if (size <= 0) return 0;
        d->block_left = size;
    }
    if (d->in_pos == d->in_end) {
        size_t n = fread(d->stream_buffer, 1, GIF_STREAM_BUFFER_SIZE, d->stream);
        d->in_pos = d->stream_buffer;
        if (n == 0) {
            // End of file inside a sub-block: its missing bytes read as 255.
            memset(d->stream_buffer, 0xFF, (size_t)d->block_left);
            n = (size_t)d->block_left;
        }
        d->in_end = d->stream_buffer + n;
    }
    int32_t held = (int32_t)(d->in_end - d->in_pos);
    int16_t take = d->block_left < held ? d->block_left : (int16_t)held;
    *p = d->in_pos;
    *lim = d->in_pos + take;
    d->in_pos += take;
    d->block_left = (int16_t)(d->block_left - take);
    return 1;
}

// Builds the string of `code`, a table entry, in string_stack and hands it
// to place_pixels. Returns its length and stores its first byte in *first.
// Once the image's rows are all placed nothing is built: the length is
// given as 1 and *first is left as it is, since no later string of the
// image is drawn.
static int16_t place_string(GifDecoder* d, int32_t code, int32_t clear, uint8_t* first) {
    if (d->rows_done) return 1;
    const uint16_t* prefix = d->code_prefix;
    const uint8_t* suffix = d->code_suffix;
    uint8_t* end = d->string_stack + GIF_TABLE_SIZE;
    uint8_t* q = end;
    // Every entry's prefix is a code below the entry's own index, so the
    // walk reaches a root within GIF_TABLE_SIZE steps.
    while (code >= clear) {
        *--q = suffix[code];
        code = prefix[code];
    }
    *--q = (uint8_t)code;
    *first = (uint8_t)code;
    int16_t n = (int16_t)(end - q);
    place_pixels(q, n);
    return n;
}

int16_t decode_image(int16_t min_code_size) {
    GifDecoder* d = &gif_decoder;
    start_image_rows();
    // Above 11 the roots and the two special codes leave no room in the
    // table: such data cannot be decoded.
    if (min_code_size < 0 || min_code_size > 11) return -1;
    const int32_t clear = 1 << min_code_size;
    const int32_t end = clear + 1;
    uint16_t* const prefix = d->code_prefix;
    uint8_t* const suffix = d->code_suffix;
    uint8_t* const length = d->code_length;
    for (int32_t i = 0; i < clear; i++) {
        suffix[i] = (uint8_t)i;
        length[i] = 1;
    }

    // Table state. An entry can be added without further tests while
    // next_code is below grow_at: the table is not full and the code width
    // does not grow with it.
    int32_t next_code = clear + 2;
    int32_t width_limit = 2 * clear;
    int32_t width = min_code_size + 1;
    int32_t grow_at = width_limit - 1;
    uint32_t mask = (1u << width) - 1;
    // Bits taken from the data and not yet used, the oldest lowest.
    uint32_t bits = 0;
    int32_t count = 0;
    // The data window: bytes from p up to lim.
    const uint8_t* p = d->in_pos;
    const uint8_t* lim = p;
    // Strings that end before the current row does are written at out; out
    // and row_end are equal when no string may be (scale above 1, a row cut
    // to the screen, the image's rows all placed).
    uint8_t* out = d->row_buffer;
    uint8_t* row_end = d->row_buffer;
    int32_t fast = d->scale == 1 && d->row_whole && !d->rows_done;
    if (fast) row_end = d->row_buffer + d->image_width;

    int32_t code;
    int32_t prev;          // the previous code
    int32_t prev_length;   // the length of its string
    uint8_t first;         // the first byte of the last string decoded
    int32_t n;
    int16_t result;

// Takes the next code: -1 at the end of the data.
#define TAKE_CODE()                                                                     \
    if (count < width) {                                                                \
        if (lim - p >= 2) {                                                             \
            bits |= (uint32_t)(p[0] | (uint32_t)p[1] << 8) << count;                    \
            p += 2;                                                                     \
            count += 16;                                                                \
        } else {                                                                        \
            do {                                                                        \
                if (p == lim && !next_window(d, &p, &lim)) goto data_ended;             \
                bits |= (uint32_t)*p++ << count;                                        \
                count += 8;                                                             \
            } while (count < width);                                                    \
        }                                                                               \
    }                                                                                   \
    code = (int32_t)(bits & mask);                                                      \
    bits >>= width;                                                                     \
    count -= width;

    // The first code of the data and the first after each clear code: no
    // entry is added, and a code that is not a root has no string.
restart:
    TAKE_CODE();
    if (code == clear) {
        next_code = clear + 2;
        width_limit = 2 * clear;
        width = min_code_size + 1;
        grow_at = width_limit - 1;
        mask = (1u << width) - 1;
        goto restart;
    }
    if (code == end) goto end_code;
    if (code > end) goto damaged;
    if (row_end - out > 1) {
        *out++ = (uint8_t)code;
        first = (uint8_t)code;
    } else {
        if (fast) {
            d->row_fill = (int16_t)(out - d->row_buffer);
            d->row_left = (uint16_t)(d->image_width - d->row_fill);
        }
        place_string(d, code, clear, &first);
        first = (uint8_t)code;
        fast = d->scale == 1 && d->row_whole && !d->rows_done;
        out = row_end = d->row_buffer + d->row_fill;
        if (fast) row_end = d->row_buffer + d->image_width;
    }
    prev = code;
    prev_length = 1;

    for (;;) {
        TAKE_CODE();
        if (code < clear) {
            // A root: one byte.
            n = 1;
            if (row_end - out > 1) {
                *out++ = (uint8_t)code;
                first = (uint8_t)code;
                goto add;
            }
        } else if (code < next_code) {
            if (code <= end) {
                if (code == clear) goto restart_after_clear;
                goto end_code;
            }
            n = length[code];
            if (n == 255) goto place;
        } else if (code == next_code) {
            // The entry this very step defines: the previous string and its
            // own first byte. It is stored now so that it can be walked;
            // adding it below stores the same again.
            prefix[code] = (uint16_t)prev;
            suffix[code] = first;
            n = prev_length + 1;
        } else {
            goto damaged;
        }
        if (n < row_end - out) {
            uint8_t* q = out + n;
            int32_t c = code;
            do {
                *--q = suffix[c];
                c = prefix[c];
            } while (q != out);
            first = *out;
            out += n;
            goto add;
        }
    place:
        if (fast) {
            d->row_fill = (int16_t)(out - d->row_buffer);
            d->row_left = (uint16_t)(d->image_width - d->row_fill);
        }
        n = place_string(d, code, clear, &first);
        fast = d->scale == 1 && d->row_whole && !d->rows_done;
        out = row_end = d->row_buffer + d->row_fill;
        if (fast) row_end = d->row_buffer + d->image_width;
    add:
        // The new entry: the previous string and this string's first byte.
        if (next_code < grow_at) {
            prefix[next_code] = (uint16_t)prev;
            suffix[next_code] = first;
            length[next_code] = (uint8_t)(prev_length < 255 ? prev_length + 1 : 255);
            next_code++;
        } else {
            // The table is full (nothing is added), or the code width
            // grows with this entry.
            if (next_code < GIF_TABLE_SIZE) {
                prefix[next_code] = (uint16_t)prev;
                suffix[next_code] = first;
                length[next_code] = (uint8_t)(prev_length < 255 ? prev_length + 1 : 255);
                next_code++;
            }
            if (next_code == width_limit && width < 12) {
                width++;
                width_limit *= 2;
                mask = (1u << width) - 1;
            }
            grow_at = width < 12 ? width_limit - 1 : GIF_TABLE_SIZE;
        }
        prev = code;
        prev_length = n;
        continue;
    restart_after_clear:
        next_code = clear + 2;
        width_limit = 2 * clear;
        width = min_code_size + 1;
        grow_at = width_limit - 1;
        mask = (1u << width) - 1;
        goto restart;
    }
#undef TAKE_CODE

end_code:
    d->in_pos = (uint8_t*)p;
    d->block_left = (int16_t)(d->block_left + (lim - p));
    result = skip_image_data() < 0 ? -1 : 0;
    goto done;
damaged:
    // A free code that no previous code defines: the data are damaged.
    d->in_pos = (uint8_t*)p;
    d->block_left = (int16_t)(d->block_left + (lim - p));
    result = -1;
    goto done;
data_ended:
    result = -1;
done:
    if (fast) {
        d->row_fill = (int16_t)(out - d->row_buffer);
        d->row_left = (uint16_t)(d->image_width - d->row_fill);
    }
    d->next_code = (int16_t)next_code;
    d->width_limit = (int16_t)width_limit;
    d->code_width = (int16_t)width;
    return result;
}
