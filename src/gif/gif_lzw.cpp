// LZW decoder: the GIF standard's variable-length codes, least significant
// bit first, growing from minimum code size + 1 up to 12 bits. Every code's
// string goes to raster placement as soon as it is decoded.
//
// The operations are written once as inline routines over the decoder
// state, which the decode loop uses directly; the named operations wrap
// them.
#include <stdint.h>
#include <string.h>

#include "gif/gif_decoder.h"

static const uint8_t bit_mask[9] = {0, 1, 3, 7, 15, 31, 63, 127, 255};

static inline int16_t take_bits(GifDecoder* d, int16_t n) {
    if (d->bit_count == 0) {
        int16_t value = next_block_byte(d);
        if (value < 0) return -1;
        d->bit_buffer = (uint16_t)value;
        d->bit_count = 8;
    }
    if (d->bit_count < n) {
        int16_t value = next_block_byte(d);
        if (value < 0) return -1;
        d->bit_buffer = (uint16_t)(d->bit_buffer | ((uint16_t)value << d->bit_count));
        d->bit_count = (int16_t)(d->bit_count + 8);
    }
    int16_t result = (int16_t)((d->bit_buffer & 0xFF) & bit_mask[n]);
    d->bit_count = (int16_t)(d->bit_count - n);
    d->bit_buffer = (uint16_t)(d->bit_buffer >> n);
    return result;
}

static inline int16_t take_code(GifDecoder* d, int16_t width) {
    if (width <= 8) return take_bits(d, width);
    int16_t low = take_bits(d, 8);
    if (low < 0) return -1;
    int16_t high = take_bits(d, (int16_t)(width - 8));
    if (high < 0) return -1;
    return (int16_t)(high * 256 + low);
}

static inline void append_code(GifDecoder* d, int16_t prefix, uint8_t suffix, uint8_t first) {
    if (d->next_code < GIF_TABLE_SIZE) {
        d->code_prefix[d->next_code] = prefix;
        d->code_suffix[d->next_code] = suffix;
        d->code_first[d->next_code] = first;
        d->next_code++;
    }
    if (d->next_code == d->width_limit && d->code_width < 12) {
        d->code_width++;
        d->width_limit = (int16_t)(d->width_limit * 2);
    }
}

// Appends a string that ends before the current row does (scale 1): short
// strings byte by byte, longer ones as a block.
static inline void append_to_row(GifDecoder* d, const uint8_t* p, int16_t n) {
    uint8_t* out = d->row_buffer + d->row_fill;
    if (n <= 16) {
        for (int16_t i = 0; i < n; i++) out[i] = p[i];
    } else {
        memcpy(out, p, (size_t)n);
    }
    d->row_fill = (int16_t)(d->row_fill + n);
    d->row_left = (uint16_t)(d->row_left - n);
}

// Every entry's prefix is a code below the entry's own index (decode_image
// never adds an entry from a code that is not yet defined), so the walk ends
// at a root within GIF_TABLE_SIZE steps.
static inline void emit(GifDecoder* d, int16_t code) {
    const int16_t* prefix = d->code_prefix;
    const uint8_t* suffix = d->code_suffix;
    uint8_t* end = d->string_stack + GIF_TABLE_SIZE;
    uint8_t* p = end;
    do {
        *--p = suffix[code];
        code = prefix[code];
    } while (code >= 0);
    int16_t n = (int16_t)(end - p);
    // The usual case, a string inside the current row of a picture drawn
    // at scale 1, is placed here; place_pixels does the rest.
    if (d->row_whole && d->scale == 1 && (uint16_t)n < d->row_left) {
        append_to_row(d, p, n);
        return;
    }
    place_pixels(p, n);
}

int16_t read_bits(int16_t n) { return take_bits(&gif_decoder, n); }

int16_t read_code(int16_t width) { return take_code(&gif_decoder, width); }

void add_code(int16_t prefix, uint8_t suffix, uint8_t first) {
    append_code(&gif_decoder, prefix, suffix, first);
}

void emit_code(int16_t code) { emit(&gif_decoder, code); }

void reset_code_table(int16_t clear) {
    GifDecoder* d = &gif_decoder;
    d->next_code = (int16_t)(clear + 2);
    d->width_limit = (int16_t)(2 * clear);
    for (int16_t i = 0; i < clear; i++) {
        d->code_suffix[i] = (uint8_t)i;
        d->code_first[i] = (uint8_t)i;
        d->code_prefix[i] = -1;
    }
    for (int16_t i = clear; i < GIF_TABLE_SIZE; i++) d->code_prefix[i] = -2;
}

int16_t decode_image(int16_t min_code_size) {
    GifDecoder* d = &gif_decoder;
    // Above 11 the roots and the two special codes leave no room in the
    // table: such data cannot be decoded.
    if (min_code_size < 0 || min_code_size > 11) return -1;
    int16_t clear = (int16_t)(1 << min_code_size);
    int16_t end = (int16_t)(clear + 1);
    d->code_width = (int16_t)(min_code_size + 1);
    reset_code_table(clear);
    d->end_seen = 0;
    d->bit_count = 0;
    d->bit_buffer = 0;
    start_image_rows();

    // The loop keeps the table's counters, the unused bits and the current
    // row's state in locals and hands them back to the decoder state
    // wherever they are read elsewhere (raster placement, skipping).
    int16_t* prefix = d->code_prefix;
    uint8_t* suffix = d->code_suffix;
    uint8_t* first = d->code_first;
    uint8_t* const stack_end = d->string_stack + GIF_TABLE_SIZE;
    int16_t next_code = d->next_code;
    int16_t width_limit = d->width_limit;
    int16_t width = d->code_width;
    // A code takes whole bytes from the data until it has `width` bits,
    // least significant first, which is what read_code does in its two
    // steps. Between codes fewer than 8 bits are left over.
    uint16_t bits = 0;
    int16_t count = 0;
    // Strings inside the current row of a picture drawn at scale 1 go
    // straight into row_buffer; place_pixels takes the others.
    const int16_t scale_one = d->scale == 1;
    int16_t fast = (int16_t)(scale_one && d->row_whole);
    int16_t prev = -1;
    int16_t result;
    for (;;) {
        uint32_t have = bits;
        while (count < width) {
            int16_t value = next_block_byte(d);
            if (value < 0) {
                result = -1;
                goto done;
            }
            have |= (uint32_t)value << count;
            count = (int16_t)(count + 8);
        }
        int16_t code = (int16_t)(have & ((1u << width) - 1));
        bits = (uint16_t)(have >> width);
        count = (int16_t)(count - width);

        if (code == clear) {
            reset_code_table(clear);
            next_code = (int16_t)(clear + 2);
            width_limit = (int16_t)(2 * clear);
            width = (int16_t)(min_code_size + 1);
            prev = -1;
            continue;
        }
        if (code == end) {
            d->bit_buffer = bits;
            d->bit_count = count;
            result = skip_image_data() < 0 ? -1 : 0;
            if (result == 0) d->end_seen = 1;
            goto done;
        }
        if (prev >= 0 || prefix[code] == -2) {
            uint8_t add_suffix;
            if (prefix[code] == -2) {
                // Only the code being defined by this very step may be free,
                // and only with a previous code to define it from; any other
                // free code has no string: the data are damaged.
                if (prev < 0 || code != next_code) {
                    result = -1;
                    goto done;
                }
                add_suffix = first[prev];
            } else {
                add_suffix = first[code];
            }
            if (next_code < GIF_TABLE_SIZE) {
                prefix[next_code] = prev;
                suffix[next_code] = add_suffix;
                first[next_code] = first[prev];
                next_code++;
            }
            if (next_code == width_limit && width < 12) {
                width++;
                width_limit = (int16_t)(width_limit * 2);
            }
        }

        // The code's string, written backwards ending at the stack's end.
        if (fast && code < clear && d->row_left > 1) {
            d->row_buffer[d->row_fill++] = (uint8_t)code;
            d->row_left--;
            prev = code;
            continue;
        }
        uint8_t* p = stack_end;
        int16_t c = code;
        do {
            *--p = suffix[c];
            c = prefix[c];
        } while (c >= 0);
        int16_t n = (int16_t)(stack_end - p);
        if (fast && (uint16_t)n < d->row_left) {
            append_to_row(d, p, n);
        } else {
            place_pixels(p, n);
            fast = (int16_t)(scale_one && d->row_whole);
        }
        prev = code;
    }
done:
    d->next_code = next_code;
    d->width_limit = width_limit;
    d->code_width = width;
    d->bit_buffer = bits;
    d->bit_count = count;
    return result;
}
