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

// The bytes read from the file at a time. The MS-DOS build sets fewer: its
// heap, in the data segment, must also hold an animation's colour map.
#ifndef GIF_STREAM_BUFFER_SIZE
#define GIF_STREAM_BUFFER_SIZE 10240
#endif
#define GIF_TABLE_SIZE 4096
// The row buffer: rows of an image drawn at scale 1 are gathered in it as
// many at a time as it holds. The MS-DOS program, short of heap, keeps
// 2,050 bytes (its build sets it); the Linux program gathers 50 rows of
// 640 pixels at a time.
#ifndef GIF_ROW_BUFFER_SIZE
#define GIF_ROW_BUFFER_SIZE 32000
#endif
#define GIF_PALETTE_SIZE 768

// A graphic control extension: how the image after it is drawn and
// disposed of, and how long the frame it ends shows.
struct GifControl {
    int16_t transparent;  // the index not drawn, -1 none
    int16_t disposal;     // 0..7; 2 and 3 act, the others leave the image
    uint16_t delay;       // hundredths of a second
};

// What a scan of the blocks found before the decode, and the state of the
// plays. A picture is animated when it has more than one frame. Frames end
// at images that have a delay; a picture without delays is one frame,
// unless it asks to loop or is a run of at least three images that each
// fill the logical screen: then every image is a frame (the way animations
// without delays were written).
struct GifAnimation {
    uint16_t images;       // images in the stream (at most 65535 counted)
    uint16_t delayed;      // images with a delay
    int16_t last_delayed;  // the last image has a delay
    int16_t covering;      // every image fills the logical screen
    int16_t transparency;  // some image has a transparent index
    int16_t loop_found;    // a loop extension gives loop_count
    uint16_t loop_count;   // 0 = forever, n = n + 1 plays
    int16_t animated;
    int16_t decided;      // the scan has been made: animated holds
    int16_t every_image;  // every image ends a frame
    int32_t first_block;  // file offset of the block after the screen's table
    uint8_t background;

    // The next image's control, and the last image's disposal with the
    // part of the screen it covered.
    GifControl control;
    int16_t dispose;
    int16_t rect_x, rect_y, rect_w, rect_h;
    uint16_t save_block;  // the area under a disposal-3 image, 0 none
    uint32_t save_room;

    // Colours: the DAC entries the first frame loaded, the screen's own
    // table, and the table that maps the current image's colours to the
    // nearest loaded ones (mapping set).
    uint8_t* loaded;  // GIF_PALETTE_SIZE bytes, then screen_table's
    uint8_t* screen_table;
    uint8_t* colour_map;  // 256 entries
    int16_t loaded_count;
    int16_t screen_count;  // entries of the screen's table, 0 none
    int16_t mapping;
    int16_t map_of_screen;  // colour_map holds the screen table's map
    int16_t transparent;    // the image being drawn: -1, or the index skipped
    int16_t filter;         // its pixels go through draw_filtered

    // Plays.
    int16_t playing;  // gif_play_next: at the delays, looping, keys
    int16_t timed;    // frame_shown asked for the delays
    int16_t picture_key, show_key, ending_key;
    uint32_t plays_done;
    uint16_t frame;        // frames complete in this play
    uint16_t images_done;  // images drawn in this play since the last frame
    uint32_t shown_at;     // clock_ms when the last frame was complete
    uint32_t wait_ms;      // how long it shows from then
    int16_t waiting;       // its delay is still to be waited out
    int16_t restart;       // the canvas is filled before the next drawing

    // What else bounds the play (gif_play_bounds).
    uint32_t forever_ms;     // a play forever's time after its first play, 0 none
    uint32_t first_play_at;  // clock_ms when the first play was complete
    GifFrameHook first_frame;

    // An image decoded while the frame before it shows: its rows are held
    // in a block and drawn once that frame's delay is over.
    int16_t holding;
    uint16_t hold_block;
    uint32_t hold_room;
    int16_t hold_x, hold_y, hold_w, hold_h;
    int16_t hold_dispose;      // its disposal, for after it is drawn
    int16_t hold_transparent;  // its transparent index, -1 none
    int16_t hold_mapping;      // its colours go through colour_map
    // Rows are held as they are to show: screen_to_come under transparent
    // pixels.
    uint8_t held_rows[128];  // a bit for each row that the data gave
};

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
    int32_t buffer_at;   // the file offset of stream_buffer's first byte
    int16_t block_left;  // bytes of the current data sub-block not yet taken
    int16_t screen_width, screen_height;
    int16_t logical_width, logical_height;  // the logical screen, unsigned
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
    uint16_t* code_spans;  // GIF_TABLE_SIZE side words (lzw_run.h)
    int16_t root_count;    // entries below it have length 1: the roots
    int16_t next_code;
    int16_t width_limit;
    int16_t code_width;
    int16_t outcome;  // how the last image's data ended: an LzwOutcome
    uint8_t string_stack[GIF_TABLE_SIZE];

    // Placement group. The Linux program's larger row buffer comes last,
    // after the fields every image uses.
#if GIF_ROW_BUFFER_SIZE <= 2050
    uint8_t row_buffer[GIF_ROW_BUFFER_SIZE];
#endif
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
    // The rows of an image in order at scale 1 are gathered `packed` at a
    // time (as many as row_buffer holds, at least 2) as one row of
    // row_length pixels, from image row `row` on, and drawn row by row once
    // they are all there. Otherwise packed is 0 and row_length the width.
    int16_t packed;
    uint16_t row_length;

    // Palette buffer: 256 entries of red, green, blue, 0..63 each.
    uint8_t palette_buffer[GIF_PALETTE_SIZE];

    // Animation group (gif_frames.cpp).
    GifAnimation anim;
#if GIF_ROW_BUFFER_SIZE > 2050
    uint8_t row_buffer[GIF_ROW_BUFFER_SIZE];
#endif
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
    return r->spans[code * (LZW_SIDE_STEP / 2)];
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
// The whole rows gathered so far of a packed image, drawn when its data
// ended before its last pixel.
void flush_packed_rows();
void output_row(const uint8_t* pixels, int16_t n, int16_t x, int16_t y);
void fill_background(uint16_t height, uint16_t width, uint8_t colour);

// Colour table conversion (gif_colour.cpp).
void load_colour_table(int16_t bits, int16_t resolution);

// Animation (gif_frames.cpp). scan_blocks reads the stream from the block
// after the screen's colour table to its end and back, filling the scan's
// fields. The others work around one image: before_image once its
// descriptor and table are read (the last image's disposal, a save for
// this one, its colours; 1 when a key ended the picture), after_image once
// its data are decoded (0 go on, 1 a key ended the picture), end_of_play
// at the trailer or the end of the stream (1 when another play begins: the
// stream is back at its first block).
void start_animation(uint8_t background, int16_t screen_bits, int16_t has_table);
int16_t read_control();
int16_t before_image(int16_t local_table, int16_t local_bits);
int16_t after_image();
int16_t end_of_play();
void end_animation();
int16_t draws_filtered();
void draw_filtered(const uint8_t* pixels, int16_t count, int16_t x, int16_t y);
void fill_rows(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t colour);

// For tests only: make progressive 1 again, as at program start; or set it
// as a run that has (0) or has not (1) decoded an image yet would have it.
void gif_reset_progressive();
void gif_set_progressive(int16_t on);
// For tests only: make one allocation of the next decode_gif calls fail, as
// if the heap were exhausted: 1 the stream buffer, 2 code_table; 0 = none
// (the default).
void gif_fail_allocation(int16_t which);
// For tests only: the images drawn from memory after the delay before them,
// since the program started.
uint32_t gif_images_held();

#endif
