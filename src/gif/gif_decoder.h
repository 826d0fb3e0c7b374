// The GIF decoder's single state and its internal operations.
//
// One decode runs at a time; every operation works on gif_decoder. The
// stream reader and decode driver (gif_stream.cpp) walks the GIF stream,
// the LZW decoder (gif_lzw.cpp) turns image data into colour indices,
// raster placement (gif_raster.cpp) puts them on the screen and colour
// table conversion (gif_colour.cpp) turns colour tables into DAC values.
#ifndef VUEPAK_GIF_DECODER_H
#define VUEPAK_GIF_DECODER_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "gif/gif.h"
#include "gif/lzw_run.h"

#define GIF_STREAM_BUFFER_SIZE 10240
#define GIF_TABLE_SIZE 4096
#define GIF_ROW_BUFFER_SIZE 2050
#define GIF_PALETTE_SIZE 768

struct GifDecoder {
    // Stream group. progressive: 1 until an image of the run has decoded
    // without error.
    int16_t progressive;
    FILE* stream;
    // The stream is read through stream_buffer (10,240 bytes), refilled
    // whole: the next byte is *in_pos, the buffer holds bytes up to in_end.
    // Without a buffer (the probe) bytes come one at a time from the C
    // library.
    uint8_t* stream_buffer;
    uint8_t* in_pos;
    uint8_t* in_end;
    int16_t block_left;  // bytes of the current data sub-block not yet taken
    int16_t screen_width, screen_height;
    int16_t scale;
    int16_t origin_x, origin_y;
    int16_t colour_resolution;
    int16_t global_bits;
    int16_t defer_palette;
    int16_t image_x, image_y;
    // The descriptor's sizes are unsigned 16-bit: up to 65535 pixels.
    uint16_t image_width, image_height;
    int16_t interlaced;

    // Code-table group. code_table (4096 entries, on the heap for one
    // decode_gif call) holds per code its string's last byte, length and
    // prefix code; only entries below next_code hold strings. The loop's
    // own state is lzw_state (lzw_run.h); next_code and code_width are
    // copied here when an image ends.
    LzwEntry* code_table;
    uint16_t* code_spans;  // GIF_TABLE_SIZE side words, after code_table
    int16_t root_count;    // entries below it have length 1: the roots
    int16_t next_code;
    int16_t width_limit;
    int16_t code_width;
    int16_t outcome;  // how the last image's data ended: an LzwOutcome
    uint8_t string_stack[GIF_TABLE_SIZE];

    // Placement group.
    uint8_t row_buffer[GIF_ROW_BUFFER_SIZE];
    int16_t row_fill;   // bytes already placed in row_buffer
    uint16_t row_left;  // pixels still missing from the current row
    uint16_t row;       // image row of the current row
    int16_t pass;       // interlace pass 0..3
    // Set once the image's last row is placed: the image's further pixels
    // are dropped.
    int16_t rows_done;
    // Which part of the enlarged row row_buffer holds. A row that fits the
    // buffer is kept whole (row_whole 1, row_skip 0, row_keep = its
    // length); a longer one keeps only the part that lies on the screen,
    // row_keep bytes from enlarged position row_skip.
    int16_t row_whole;
    int32_t row_skip;
    int16_t row_keep;

    // Palette buffer: 256 entries of red, green, blue, 0..63 each.
    uint8_t palette_buffer[GIF_PALETTE_SIZE];
};

extern GifDecoder gif_decoder;

// Stream reader (gif_stream.cpp). next_byte gives the stream's next byte,
// -1 at end of file.
int16_t refill_stream(GifDecoder* d);
static inline int16_t next_byte(GifDecoder* d) {
    if (d->in_pos != d->in_end) return *d->in_pos++;
    return refill_stream(d);
}
int16_t skip_image_data();
int16_t read_word();
int16_t match_byte(int16_t c);

// LZW decoder (gif_lzw.cpp). decode_image tells how an image's data ended;
// to decode_gif every failure is the same, GIF_DAMAGED.
enum LzwOutcome : int16_t {
    LZW_ENDED = 0,         // the end code, then the rest of the data skipped
    LZW_CUT_SHORT = 1,     // the data (or the file) ended before the end code
    LZW_BAD_CODE = 2,      // a code the table does not define at that point
    LZW_BAD_CODE_SIZE = 3  // a minimum code size above 11
};
LzwOutcome decode_image(int16_t min_code_size);

// The span of a long entry: its length and LZW_SOLID.
static inline __attribute__((always_inline)) uint16_t& span_of(const LzwRun* r, uint32_t code) {
    return r->spans[code * (LZW_SIDE_BYTES / 2)];
}

// Writes the string of `code`, n bytes long, at `start`: backwards from
// its last byte, each entry's own byte and then its prefix's, so that the
// root (whose byte is its code) comes last. In a long string, an entry of
// one byte over and over (LZW_SOLID) ends the walk sooner, all its bytes
// set at once; a string of under LZW_LONG bytes has no long entries in it
// (SHORT: the caller knows). The walk counts its bytes rather than
// looking for the root, so that its end does not wait for the last
// entry's load. Gives the string's first byte.
template <bool SHORT = false>
static inline __attribute__((always_inline)) uint8_t write_string(const LzwRun* r, uint32_t code,
                                                                  uint8_t* start, int32_t n) {
    // Kept apart from r: the bytes written could alias it.
    const LzwEntry* const table = r->table;
    uint8_t* q = start + n;
    uint8_t byte;
    if (!SHORT && n >= LZW_LONG) {
        do {
            byte = table[code].suffix;
            if (table[code].length == 255 && (span_of(r, code) & LZW_SOLID)) {
                memset(start, byte, (size_t)(q - start));
                return byte;
            }
            *--q = byte;
            code = table[code].prefix;
        } while (q != start);
        return byte;
    }
    do {
        byte = table[code].suffix;
        *--q = byte;
        code = table[code].prefix;
    } while (q != start);
    return byte;
}

// The length of the string of a code below next_code, or of the waiting
// entry.
static inline __attribute__((always_inline)) int32_t string_length(const LzwRun* r, uint32_t code) {
    int32_t n = r->table[code].length;
    return n == 255 ? (int32_t)(span_of(r, code) & LZW_SPAN_LENGTH) : n;
}

// Raster placement (gif_raster.cpp). start_image_rows resets the placement
// group for a new image; the logical screen's sizes are taken unsigned.
void start_image_rows();
void place_pixels(const uint8_t* pixels, int16_t n);
void flush_row();
void output_row(const uint8_t* pixels, int16_t n, int16_t x, int16_t y);
void fill_background(uint16_t height, uint16_t width, uint8_t colour);

// Colour table conversion (gif_colour.cpp).
void load_colour_table(int16_t bits, int16_t resolution);

// For tests only: make progressive 1 again, as at program start; or set it
// as a run that has (0) or has not (1) decoded an image yet would have it.
void gif_reset_progressive();
void gif_set_progressive(int16_t on);
// For tests only: make one allocation of the next decode_gif calls fail, as
// if the heap were exhausted: 1 the stream buffer, 2 code_table; 0 = none
// (the default).
void gif_fail_allocation(int16_t which);

#endif
