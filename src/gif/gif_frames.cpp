// Animation: which images make a frame, transparency, the disposal of each
// image after its frame has shown, the colours of later frames, and the
// plays of a viewer with their delays, loops and keys.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gif/gif.h"
#include "gif/gif_decoder.h"
#include "platform/platform.h"
#include "svga/svga.h"

// Zero at start: the next decode is no viewer's play.
static int16_t play_next;
static int16_t next_picture_key, next_show_key;
static GifKeyReader key_reader;
static int16_t last_ending_key = -1;
static uint32_t next_forever_ms;
static GifFrameHook next_first_frame;
// The longest a cpu_idle has taken (at most 100 ms is counted): a wait
// gives the processor up only while more than twice that is left of it.
static uint32_t idle_ms = 10;
static uint32_t images_held;

uint32_t gif_images_held() { return images_held; }

void gif_play_next(GifKeyReader read_key, int16_t picture_key, int16_t show_key) {
    play_next = 1;
    key_reader = read_key;
    next_picture_key = picture_key;
    next_show_key = show_key;
}

void gif_play_bounds(uint32_t forever_ms, GifFrameHook first_frame) {
    next_forever_ms = forever_ms;
    next_first_frame = first_frame;
}

int16_t gif_ending_key() { return last_ending_key; }

// The position in the file of the stream's next byte.
static int32_t stream_position(GifDecoder* d) {
    return d->buffer_at + (int32_t)(d->in_pos - d->stream_buffer);
}

// Moves the stream to a position. Given `unread`, the bytes from there on
// have been read by a scan but not decoded, so a position still in the
// buffer costs no read (the decoder may leave what it decoded changed).
static void seek_stream(GifDecoder* d, int32_t position, int16_t unread = 0) {
    if (unread && position >= d->buffer_at &&
        position <= d->buffer_at + (d->in_end - d->stream_buffer)) {
        d->in_pos = d->stream_buffer + (position - d->buffer_at);
        return;
    }
    fseek(d->stream, (long)position, SEEK_SET);
    d->buffer_at = position;
    d->in_pos = d->in_end = d->stream_buffer;
}

// Drops the sub-blocks up to the terminator; -1 at end of file.
static int16_t skip_blocks(GifDecoder* d) {
    d->block_left = 0;
    return skip_image_data();
}

// A NETSCAPE2.0 or ANIMEXTS1.0 extension's loop sub-block: 1, then the
// count, low byte first. Blocks of other sizes or kinds are passed over.
static int16_t read_application(GifDecoder* d) {
    GifAnimation* a = &d->anim;
    int16_t size = next_byte(d);
    if (size <= 0) return size;
    uint8_t id[11];
    int16_t i = 0;
    for (; i < size; i++) {
        int16_t c = next_byte(d);
        if (c < 0) return -1;
        if (i < 11) id[i] = (uint8_t)c;
    }
    int16_t looping = size == 11 &&
                      (memcmp(id, "NETSCAPE2.0", 11) == 0 || memcmp(id, "ANIMEXTS1.0", 11) == 0);
    for (;;) {
        size = next_byte(d);
        if (size <= 0) return size;
        uint8_t head[3] = {0, 0, 0};
        for (i = 0; i < size; i++) {
            int16_t c = next_byte(d);
            if (c < 0) return -1;
            if (i < 3) head[i] = (uint8_t)c;
        }
        if (looping && size >= 3 && head[0] == 1 && !a->loop_found) {
            a->loop_found = 1;
            a->loop_count = (uint16_t)(head[1] | (head[2] << 8));
        }
    }
}

int16_t read_control() {
    GifDecoder* d = &gif_decoder;
    GifControl* c = &d->anim.control;
    int16_t size = next_byte(d);
    if (size < 0) return -1;
    uint8_t b[4] = {0, 0, 0, 0};
    for (int16_t i = 0; i < size; i++) {
        int16_t v = next_byte(d);
        if (v < 0) return -1;
        if (i < 4) b[i] = (uint8_t)v;
    }
    // A block too short to hold the fields sets none of them.
    if (size >= 4) {
        c->disposal = (int16_t)((b[0] >> 2) & 7);
        c->transparent = (b[0] & 1) ? (int16_t)b[3] : (int16_t)-1;
        c->delay = (uint16_t)(b[1] | (b[2] << 8));
    }
    return size > 0 ? skip_blocks(d) : 0;
}

// An image the scan found, with the control block before it.
static void count_image(GifAnimation* a, int16_t covering) {
    if (!covering) a->covering = 0;
    if (a->images != 0xFFFF) a->images++;
    if (a->control.delay != 0 && a->delayed != 0xFFFF) a->delayed++;
    a->last_delayed = (int16_t)(a->control.delay != 0);
    if (a->control.transparent >= 0) a->transparency = 1;
    a->control.delay = 0;
    a->control.transparent = -1;
}

// Reads the blocks from the current position to the end of the stream,
// adding their images to the counts, then goes back to `back`.
static void scan_blocks(GifDecoder* d, int32_t back) {
    GifAnimation* a = &d->anim;
    uint16_t w = (uint16_t)d->logical_width, h = (uint16_t)d->logical_height;
    for (;;) {
        int16_t block = next_byte(d);
        if (block < 0 || block == 0x3B) break;
        if (block == 0x2C) {
            uint16_t left = (uint16_t)read_word(), top = (uint16_t)read_word();
            uint16_t width = (uint16_t)read_word(), height = (uint16_t)read_word();
            int16_t packed = next_byte(d);
            if (packed < 0) break;
            count_image(a, left == 0 && top == 0 && width >= w && height >= h);
            int32_t table = (packed & 0x80) ? 3L << ((packed & 7) + 1) : 0;
            int16_t stop = 0;
            for (int32_t i = 0; i <= table && !stop; i++)
                stop = next_byte(d) < 0;  // and the code size
            if (stop || skip_blocks(d) != 0) break;
        } else if (block == 0x21) {
            int16_t label = next_byte(d);
            int16_t result;
            if (label == 0xF9) {
                result = read_control();
            } else if (label == 0xFF) {
                result = read_application(d);
            } else {
                result = label < 0 ? -1 : skip_blocks(d);
            }
            if (result != 0) break;
        } else {
            break;
        }
    }
    if (a->delayed != 0) {
        uint32_t frames = (uint32_t)a->delayed + (a->last_delayed ? 0 : 1);
        a->animated = frames > 1;
    } else {
        a->every_image = (int16_t)(a->loop_found || (a->images >= 3 && a->covering));
        a->animated = (int16_t)(a->every_image && a->images > 1);
    }
    a->control.transparent = -1;
    a->control.disposal = 0;
    a->control.delay = 0;
    seek_stream(d, back, 1);
}

// Runs of rows in the background colour, clipped to the screen.
void fill_rows(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t colour) {
    GifDecoder* d = &gif_decoder;
    memset(d->row_buffer, colour, (size_t)(w < GIF_ROW_BUFFER_SIZE ? w : GIF_ROW_BUFFER_SIZE));
    for (int16_t j = 0; j < h; j++)
        for (int16_t i = 0; i < w; i += GIF_ROW_BUFFER_SIZE) {
            int16_t n = (int16_t)(w - i < GIF_ROW_BUFFER_SIZE ? w - i : GIF_ROW_BUFFER_SIZE);
            put_pixel_run((int16_t)(x + i), (int16_t)(y + j), n, d->row_buffer, 2);
        }
}

// The part of the screen that a rectangle at (x0, y0), of width by height
// picture pixels enlarged with the picture, covers, clipped to the screen;
// 0 when none of it is on the screen.
static int16_t screen_rect(GifDecoder* d, int32_t x0, int32_t y0, int32_t width, int32_t height,
                           int16_t* x, int16_t* y, int16_t* w, int16_t* h) {
    int32_t x1 = x0 + width * d->scale;
    int32_t y1 = y0 + height * d->scale;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > d->screen_width) x1 = d->screen_width;
    if (y1 > d->screen_height) y1 = d->screen_height;
    if (x1 <= x0 || y1 <= y0) return 0;
    *x = (int16_t)x0;
    *y = (int16_t)y0;
    *w = (int16_t)(x1 - x0);
    *h = (int16_t)(y1 - y0);
    return 1;
}

// The part of the screen the logical screen covers.
static int16_t canvas_rect(GifDecoder* d, int16_t* x, int16_t* y, int16_t* w, int16_t* h) {
    return screen_rect(d, d->origin_x, d->origin_y, (uint16_t)d->logical_width,
                       (uint16_t)d->logical_height, x, y, w, h);
}

// The logical screen in the background colour: the canvas an animation and
// a picture with transparency start from.
static void fill_canvas(GifDecoder* d) {
    int16_t x, y, w, h;
    if (canvas_rect(d, &x, &y, &w, &h)) fill_rows(x, y, w, h, d->anim.background);
}

// The blocks before the first image: the loop extension and the first
// image's control block are read, and whether the image covers the logical
// screen. The stream is left where it was.
static int16_t first_image_covers(GifDecoder* d) {
    int32_t back = stream_position(d);
    int16_t covers = 0;
    for (;;) {
        int16_t block = next_byte(d);
        if (block == 0x2C) {
            uint16_t left = (uint16_t)read_word(), top = (uint16_t)read_word();
            uint16_t width = (uint16_t)read_word(), height = (uint16_t)read_word();
            covers = (int16_t)(left == 0 && top == 0 && width >= (uint16_t)d->logical_width &&
                               height >= (uint16_t)d->logical_height);
            break;
        }
        if (block != 0x21) break;
        int16_t label = next_byte(d);
        int16_t result;
        if (label == 0xF9)
            result = read_control();
        else if (label == 0xFF)
            result = read_application(d);
        else
            result = label < 0 ? -1 : skip_blocks(d);
        if (result != 0) break;
    }
    seek_stream(d, back, 1);
    return covers;
}

void start_animation(uint8_t background, int16_t screen_bits, int16_t has_table) {
    GifDecoder* d = &gif_decoder;
    GifAnimation* a = &d->anim;
    int16_t playing = play_next;
    play_next = 0;
    last_ending_key = -1;
    memset(a, 0, sizeof *a);
    a->background = background;
    a->control.transparent = -1;
    a->transparent = -1;
    a->ending_key = -1;
    a->playing = playing;
    a->picture_key = next_picture_key;
    a->show_key = next_show_key;
    if (playing) {
        a->forever_ms = next_forever_ms;
        a->first_frame = next_first_frame;
    }
    next_forever_ms = 0;
    next_first_frame = 0;
    a->first_block = stream_position(d);
    a->covering = 1;
    a->loaded = (uint8_t*)malloc(2 * GIF_PALETTE_SIZE + 256);
    if (a->loaded) {
        a->screen_table = a->loaded + GIF_PALETTE_SIZE;
        a->colour_map = a->screen_table + GIF_PALETTE_SIZE;
        if (has_table) {
            a->screen_count = (int16_t)(1 << screen_bits);
            memcpy(a->screen_table, d->palette_buffer, (size_t)(3 * a->screen_count));
            memcpy(a->loaded, d->palette_buffer, (size_t)(3 * a->screen_count));
            a->loaded_count = a->screen_count;
        }
    }
    // Whether there are more frames is found once the first image is drawn
    // (decide_after_first), so that a still picture is read once. Only
    // where the canvas would show around an opaque first image must the
    // whole stream be read first.
    int16_t covers = first_image_covers(d);
    int16_t first_transparent = a->control.transparent;
    a->control.transparent = -1;
    a->control.delay = 0;
    a->control.disposal = 0;
    if (background != 0 && !covers && first_transparent < 0) {
        scan_blocks(d, a->first_block);
        a->decided = 1;
    }
    // A mode set leaves the screen at 0: a canvas of 0 is there already.
    if ((a->animated || a->transparency || first_transparent >= 0) && background != 0)
        fill_canvas(d);
}

static int16_t image_rect(GifDecoder* d, int16_t* x, int16_t* y, int16_t* w, int16_t* h);

// After the first image: a scan of the rest of the stream tells whether the
// picture is animated. The first image's disposal is then that of a frame
// drawn over the canvas (to put back what was under it is to fill its part
// with the background).
static void decide_after_first(GifDecoder* d) {
    GifAnimation* a = &d->anim;
    a->decided = 1;
    GifControl first = a->control;
    int16_t covers = (int16_t)(d->image_x == d->origin_x && d->image_y == d->origin_y &&
                               d->image_width >= (uint16_t)d->logical_width &&
                               d->image_height >= (uint16_t)d->logical_height);
    count_image(a, covers);
    scan_blocks(d, stream_position(d));
    a->control = first;
    if (!a->animated) return;
    int16_t method = first.disposal == 3 ? 2 : first.disposal;
    if ((method == 2) && !image_rect(d, &a->rect_x, &a->rect_y, &a->rect_w, &a->rect_h)) method = 0;
    a->dispose = method;
}

static int16_t draw_held(GifDecoder* d);

void end_animation() {
    GifAnimation* a = &gif_decoder.anim;
    // Data that ended inside a held image: what it gave is drawn, as a
    // damaged image is drawn straight.
    draw_held(&gif_decoder);
    if (a->hold_block) block_free(a->hold_block);
    a->hold_block = 0;
    if (a->save_block) block_free(a->save_block);
    a->save_block = 0;
    free(a->loaded);
    last_ending_key = a->ending_key;
    // Until the next decode begins, tables load and pixels draw plainly.
    memset(a, 0, sizeof *a);
}

// The part of the screen an image covers.
static int16_t image_rect(GifDecoder* d, int16_t* x, int16_t* y, int16_t* w, int16_t* h) {
    return screen_rect(d, d->image_x, d->image_y, d->image_width, d->image_height, x, y, w, h);
}

// Disposal of the last image drawn: 2 fills its part of the screen with
// the background colour, 3 puts back what was there before it.
static void dispose_last(GifDecoder* d) {
    GifAnimation* a = &d->anim;
    int16_t method = a->dispose;
    a->dispose = 0;
    if (method == 2) {
        fill_rows(a->rect_x, a->rect_y, a->rect_w, a->rect_h, a->background);
    } else if (method == 3) {
        uint32_t at = 0;
        for (int16_t j = 0; j < a->rect_h; j++, at += (uint16_t)a->rect_w) {
            block_read(a->save_block, at, d->row_buffer, (uint16_t)a->rect_w);
            put_pixel_run(a->rect_x, (int16_t)(a->rect_y + j), a->rect_w, d->row_buffer, 2);
        }
    }
}

// A block of at least size bytes in *block, *room its size: the one there
// when it is large enough, else a new one in its place. 0 when there is none.
static int16_t block_room(uint16_t* block, uint32_t* room, uint32_t size) {
    if (size <= *room) return 1;
    if (*block) block_free(*block);
    *room = 0;
    *block = block_take(size);
    if (!*block) return 0;
    *room = size;
    return 1;
}

// Room to keep size bytes of the screen for a disposal 3.
static int16_t save_room(GifAnimation* a, uint32_t size) {
    return block_room(&a->save_block, &a->save_room, size);
}

// Keeps what lies under the image about to be drawn, for its disposal 3.
// Where there is no room for it, the image stays as disposal 1 leaves it.
static int16_t save_under(GifDecoder* d) {
    GifAnimation* a = &d->anim;
    if (!save_room(a, (uint32_t)(uint16_t)a->rect_w * (uint16_t)a->rect_h)) return 0;
    uint32_t at = 0;
    for (int16_t j = 0; j < a->rect_h; j++, at += (uint16_t)a->rect_w) {
        get_pixel_run(a->rect_x, (int16_t)(a->rect_y + j), a->rect_w, d->row_buffer);
        block_write(a->save_block, at, d->row_buffer, (uint16_t)a->rect_w);
    }
    return 1;
}

// The colours of a later frame's image: drawn as they are when its table
// is the one loaded, else each through the nearest loaded colour (the
// least sum of squared differences, the lowest entry of equals).
static void choose_colours(GifAnimation* a, const uint8_t* table, int16_t count) {
    a->mapping = 0;
    if (count == 0 || a->loaded_count == 0) return;
    if (count <= a->loaded_count && memcmp(table, a->loaded, (size_t)(3 * count)) == 0) return;
    a->mapping = 1;
    // The screen's table maps the same way every time: its map is kept
    // until a local table's replaces it.
    int16_t screen = (int16_t)(table == a->screen_table);
    if (screen && a->map_of_screen) return;
    a->map_of_screen = screen;
    for (int16_t i = 0; i < 256; i++) {
        if (i >= count) {
            a->colour_map[i] = (uint8_t)i;
            continue;
        }
        const uint8_t* c = table + 3 * i;
        uint32_t best = 0xFFFFFFFFu;
        int16_t found = 0;
        for (int16_t k = 0; k < a->loaded_count; k++) {
            const uint8_t* l = a->loaded + 3 * k;
            int32_t r = c[0] - l[0], g = c[1] - l[1], b = c[2] - l[2];
            uint32_t distance = (uint32_t)(r * r + g * g + b * b);
            if (distance < best) {
                best = distance;
                found = k;
                if (distance == 0) break;
            }
        }
        a->colour_map[i] = (uint8_t)found;
    }
}

// Waits out what is left of the delay of the frame on the screen, answering
// keys: 1 when one ended the picture.
static int16_t await_delay(GifAnimation* a);

// Makes the screen ready for the next image, which covers x, y, w, h of
// it: the delay before it waited out, the canvas filled for another play,
// the last image disposed of. 1 when a key ended the picture meanwhile.
static int16_t ready_screen(GifDecoder* d, int16_t x, int16_t y, int16_t w, int16_t h,
                            int16_t transparent) {
    GifAnimation* a = &d->anim;
    if (await_delay(a)) return 1;
    // An opaque image over the whole canvas hides its fill.
    int16_t cx, cy, cw, ch;
    if (a->restart && !(transparent < 0 && canvas_rect(d, &cx, &cy, &cw, &ch) && x <= cx &&
                        y <= cy && x + w >= cx + cw && y + h >= cy + ch))
        fill_canvas(d);
    a->restart = 0;
    dispose_last(d);
    return 0;
}

// The disposal an image can have once it is drawn over rect_*: 2 and 3 on
// nothing that shows act as 0, and 3 acts as 1 where there is no room to
// keep what lies under it.
static int16_t disposal_for(GifDecoder* d, int16_t method, int16_t on_screen) {
    if (method != 2 && method != 3) return method;
    if (!on_screen) return 0;
    if (method == 3 && !save_under(d)) return 1;
    return method;
}

// Room for the rows of the image about to be decoded, w x h bytes.
static int16_t hold_room(GifAnimation* a, uint32_t size) {
    return block_room(&a->hold_block, &a->hold_room, size);
}

int16_t before_image(int16_t local_table, int16_t local_bits) {
    GifDecoder* d = &gif_decoder;
    GifAnimation* a = &d->anim;
    // The rows an interlaced image shows early would stay where its own
    // pixels are transparent: such an image is drawn row by row.
    if (a->control.transparent >= 0) d->progressive = 0;
    if (!a->animated) {
        a->transparent = a->control.transparent;
        a->mapping = 0;
        a->filter = (int16_t)(a->transparent >= 0);
        if (!a->decided) {
            // The first image, of a picture that may be animated: its
            // control stays for after_image, its table is the one loaded.
            if (a->transparent >= 0) a->transparency = 1;
            a->control.transparent = -1;
            if (local_table && a->loaded) {
                memcpy(a->loaded, d->palette_buffer, (size_t)(3 << local_bits));
                if ((1 << local_bits) > a->loaded_count)
                    a->loaded_count = (int16_t)(1 << local_bits);
            }
            return 0;
        }
        a->control.transparent = -1;
        a->control.disposal = 0;
        a->control.delay = 0;
        return 0;
    }
    // An image held before this one, in the same frame, is drawn first.
    if (draw_held(d)) return 1;
    GifControl c = a->control;
    a->control.transparent = -1;
    a->control.disposal = 0;
    a->control.delay = 0;
    a->transparent = c.transparent;
    a->mapping = 0;
    if (a->loaded) {
        int16_t count = local_table ? (int16_t)(1 << local_bits) : a->screen_count;
        const uint8_t* table = local_table ? d->palette_buffer : a->screen_table;
        if (a->frame == 0 && a->plays_done == 0) {
            // The first frame loads its tables, as a still picture does.
            if (local_table) {
                memcpy(a->loaded, table, (size_t)(3 * count));
                if (count > a->loaded_count) a->loaded_count = count;
            }
        } else {
            choose_colours(a, table, count);
        }
    }
    a->control.delay = c.delay;
    int16_t x = 0, y = 0, w = 0, h = 0;
    int16_t on_screen = image_rect(d, &x, &y, &w, &h);
    // An image to be put back needs room for what lies under it before
    // room to be decoded early: the block kept for that gives way to it.
    // (While the last image waits to be put back, its block is in use.)
    uint32_t size = (uint32_t)(uint16_t)w * (uint16_t)h;
    if (c.disposal == 3 && on_screen && a->dispose != 3 && !save_room(a, size) && a->hold_block) {
        block_free(a->hold_block);
        a->hold_block = 0;
        a->hold_room = 0;
        save_room(a, size);
    }
    // While the frame before shows, the image is decoded into memory, so
    // that it appears when the delay is over and not a decode later.
    if (a->waiting && on_screen && (uint16_t)h <= 8 * sizeof a->held_rows && hold_room(a, size)) {
        a->holding = 1;
        a->hold_x = x;
        a->hold_y = y;
        a->hold_w = w;
        a->hold_h = h;
        a->hold_dispose = c.disposal;
        a->hold_transparent = a->transparent;
        a->hold_mapping = a->mapping;
        memset(a->held_rows, 0, sizeof a->held_rows);
        a->filter = 1;
        return 0;
    }
    // (Its rows are still to come: the canvas is filled under them.)
    if (ready_screen(d, x, y, w, h, 0)) return 1;
    a->rect_x = x;
    a->rect_y = y;
    a->rect_w = w;
    a->rect_h = h;
    a->dispose = disposal_for(d, c.disposal, on_screen);
    a->filter = (int16_t)(a->transparent >= 0 || a->mapping);
    return 0;
}

// Draws the image held, once the frame before it has shown for its delay:
// 1 when a key ended the picture first (the image is not drawn). Its rows
// are held as they are to show, so each is drawn in one run.
static int16_t draw_held(GifDecoder* d) {
    GifAnimation* a = &d->anim;
    if (!a->holding) return 0;
    a->holding = 0;
    a->transparent = -1;
    a->mapping = 0;
    a->filter = 0;
    // Rows the data did not give show the canvas.
    int16_t whole = 1;
    for (int16_t j = 0; j < a->hold_h && whole; j++)
        whole = (int16_t)((a->held_rows[j >> 3] >> (j & 7)) & 1);
    if (ready_screen(d, a->hold_x, a->hold_y, a->hold_w, a->hold_h,
                     whole ? a->hold_transparent : (int16_t)0))
        return 1;
    a->rect_x = a->hold_x;
    a->rect_y = a->hold_y;
    a->rect_w = a->hold_w;
    a->rect_h = a->hold_h;
    a->dispose = disposal_for(d, a->hold_dispose, 1);
    images_held++;
    // Rows as wide as the screen follow each other in video memory as they
    // do in the block: held whole, they go in runs of as many as fit.
    uint16_t w = (uint16_t)a->hold_w;
    int16_t together = (int16_t)(whole && a->hold_x == 0 && a->hold_w == d->screen_width);
    int16_t rows = together ? (int16_t)(0xFFFFu / w) : 1;
    for (int16_t j = 0; j < a->hold_h; j = (int16_t)(j + rows)) {
        if (rows > a->hold_h - j) rows = (int16_t)(a->hold_h - j);
        if (!(a->held_rows[j >> 3] & (1 << (j & 7)))) continue;
        put_block_run(a->hold_x, (int16_t)(a->hold_y + j), (uint16_t)((uint16_t)rows * w),
                      a->hold_block, (uint32_t)(uint16_t)j * w);
    }
    return 0;
}

// What a run of the screen from x on row y will be once the frame before
// the held image has gone: the screen as it is, where the canvas is filled
// for another play or the last image is disposed of as ready_screen will.
static void screen_to_come(GifDecoder* d, int16_t x, int16_t y, int16_t n, uint8_t* out) {
    GifAnimation* a = &d->anim;
    get_pixel_run(x, y, n, out);
    int16_t rx, ry, rw, rh;
    int16_t method = a->restart ? 2 : a->dispose;
    if (a->restart) {
        if (!canvas_rect(d, &rx, &ry, &rw, &rh)) return;
    } else if (method == 2 || method == 3) {
        rx = a->rect_x;
        ry = a->rect_y;
        rw = a->rect_w;
        rh = a->rect_h;
    } else {
        return;
    }
    if (y < ry || y >= ry + rh) return;
    int16_t x0 = x > rx ? x : rx;
    int16_t x1 = x + n < rx + rw ? (int16_t)(x + n) : (int16_t)(rx + rw);
    if (x1 <= x0) return;
    if (method == 2)
        memset(out + (x0 - x), a->background, (size_t)(x1 - x0));
    else
        block_read(a->save_block, (uint32_t)(uint16_t)(y - ry) * (uint16_t)rw + (uint16_t)(x0 - rx),
                   out + (x0 - x), (uint16_t)(x1 - x0));
}

// Keeps a row of the image being held, from screen column x on row y
// within its rectangle, as it is to show: its transparent pixels are those
// of the screen to come, its colours go through the map. The row is made
// in pieces of at most room pixels in out (the row buffer is drawn again
// for the rows an enlarged image repeats).
static void hold_row(GifDecoder* d, const uint8_t* pixels, int16_t count, int16_t x, int16_t y,
                     uint8_t* out, int16_t room) {
    GifAnimation* a = &d->anim;
    int16_t j = (int16_t)(y - a->hold_y);
    if (j < 0 || j >= a->hold_h) return;
    int16_t i = (int16_t)(x - a->hold_x);
    if (i < 0 || i >= a->hold_w) return;
    if (count > a->hold_w - i) count = (int16_t)(a->hold_w - i);
    uint32_t at = (uint32_t)(uint16_t)j * (uint16_t)a->hold_w + (uint16_t)i;
    int16_t skip = a->hold_transparent;
    if (skip < 0 && !a->hold_mapping) {
        block_write(a->hold_block, at, pixels, (uint16_t)count);
    } else {
        const uint8_t* map = a->colour_map;
        for (int16_t k = 0; k < count; k = (int16_t)(k + room)) {
            int16_t n = (int16_t)(count - k);
            if (n > room) n = room;
            const uint8_t* p = pixels + k;
            if (skip >= 0) screen_to_come(d, (int16_t)(x + k), y, n, out);
            if (!a->hold_mapping) {
                // The screen to come where the image is transparent.
                block_write_over(a->hold_block, at + (uint16_t)k, p, out, (uint16_t)n,
                                 (uint8_t)skip);
                continue;
            }
            for (int16_t m = 0; m < n; m++)
                if (p[m] != skip) out[m] = map[p[m]];
            block_write(a->hold_block, at + (uint16_t)k, out, (uint16_t)n);
        }
    }
    a->held_rows[j >> 3] |= (uint8_t)(1 << (j & 7));
}

// The keys that came: 1 when one of them ends the picture (ending_key).
static int16_t key_ends(GifAnimation* a) {
    while (key_waiting()) {
        int16_t key = key_reader(a->picture_key, a->show_key);
        if (a->picture_key == 0 || key == a->picture_key || key == a->show_key) {
            a->ending_key = key;
            return 1;
        }
    }
    return 0;
}

// The plays the picture asks for: 0 is forever.
static uint32_t plays_asked(const GifAnimation* a) {
    return a->loop_found ? (a->loop_count == 0 ? 0 : (uint32_t)a->loop_count + 1) : 1;
}

// A frame is complete: a viewer's play shows it for its delay, which the
// drawing of the next image waits out (await_delay). 1 when a key ended the
// picture.
static int16_t frame_done(GifAnimation* a, uint16_t delay, int16_t last) {
    a->images_done = 0;
    if (a->frame != 0xFFFF) a->frame++;
    if (!a->playing) return 0;
    // The first frame's hook comes before anything looks at the frame.
    if (a->first_frame != 0) {
        GifFrameHook hook = a->first_frame;
        a->first_frame = 0;
        hook();
    }
    uint32_t now = clock_ms();
    a->timed = frame_shown();
    if (!a->timed) return 0;
    a->shown_at = now;
    // The last frame of the last play stays until a key, as a still does.
    uint32_t plays = plays_asked(a);
    if (last && plays != 0 && a->plays_done + 1 >= plays) return 0;
    // Delays of 0 and 1 show as 10, as browsers show them.
    a->wait_ms = (uint32_t)(delay < 2 ? 10 : delay) * 10;
    a->waiting = 1;
    return key_ends(a);
}

// Waits out the delay of the frame on the screen. 1 when a key ended the
// picture, or the time of a play forever ran out (ending_key
// GIF_PLAY_TIMED_OUT).
static int16_t await_delay(GifAnimation* a) {
    if (!a->waiting) return 0;
    a->waiting = 0;
    // Past its first play, a play forever goes on for forever_ms at most.
    int16_t bounded = a->forever_ms != 0 && a->plays_done > 0 && plays_asked(a) == 0;
    for (;;) {
        if (key_ends(a)) return 1;
        uint32_t now = clock_ms();
        uint32_t gone = now - a->shown_at;
        uint32_t left = gone >= a->wait_ms ? 0 : a->wait_ms - gone;
        if (bounded) {
            // The first play's last frame may still be showing: before
            // first_play_at the time is not running yet.
            int32_t since = (int32_t)(now - a->first_play_at);
            if (since >= 0 && (uint32_t)since >= a->forever_ms) {
                a->ending_key = GIF_PLAY_TIMED_OUT;
                return 1;
            }
            uint32_t until = a->forever_ms - (uint32_t)since;
            if (since >= 0 && until < left) left = until;
        }
        if (gone >= a->wait_ms) return 0;
        // The processor is given up until the last stretch, which is
        // waited out by looking at the clock, so that the frame after is
        // neither early nor late by a wake-up's length.
        if (left > 2 * idle_ms) {
            uint32_t before = clock_ms();
            cpu_idle();
            uint32_t took = clock_ms() - before;
            if (took > idle_ms && took <= 100) idle_ms = took;
        }
    }
}

int16_t after_image() {
    GifDecoder* d = &gif_decoder;
    GifAnimation* a = &d->anim;
    if (!a->holding) {
        a->transparent = -1;
        a->mapping = 0;
        a->filter = 0;
    }
    if (!a->decided) decide_after_first(d);
    if (!a->animated) {
        a->control.delay = 0;
        a->control.disposal = 0;
        return 0;
    }
    a->images_done++;
    if (!a->every_image && a->control.delay == 0) return 0;
    if (draw_held(d)) return 1;
    int16_t ended = frame_done(a, a->control.delay, 0);
    a->control.delay = 0;
    return ended;
}

int16_t end_of_play() {
    GifDecoder* d = &gif_decoder;
    GifAnimation* a = &d->anim;
    if (!a->animated) return 0;
    if (a->images_done && (draw_held(d) || frame_done(a, a->control.delay, 1))) return 0;
    if (!a->playing || !a->timed || a->ending_key != -1) return 0;
    // The first play is complete once its last frame has had its delay.
    if (a->plays_done++ == 0) a->first_play_at = a->waiting ? a->shown_at + a->wait_ms : clock_ms();
    uint32_t plays = plays_asked(a);
    if (plays != 0 && a->plays_done >= plays) return 0;
    // Another play, from the canvas, once the last frame has shown.
    a->frame = 0;
    a->dispose = 0;
    a->restart = 1;
    a->control.transparent = -1;
    a->control.delay = 0;
    a->control.disposal = 0;
    seek_stream(d, a->first_block);
    return 1;
}

int16_t draws_filtered() { return gif_decoder.anim.filter; }

// Drawing the pixels of an image with a transparent index or a colour map.
//
// The DOS program draws each opaque stretch as a run of its own. The Linux
// program (GIF_READ_BACK) draws a row with transparent gaps in it as one
// run, from its first opaque pixel to its last, put over what the screen
// shows (put_pixels_over). Through a colour map it reads what the screen
// shows under a stretch and puts the opaque pixels over it, a machine word
// at a time; only a gap of GIF_SPLIT_GAP pixels or more splits the stretch
// there. Both give the same screen.
#ifndef GIF_READ_BACK
#define GIF_READ_BACK 1
#endif
#define GIF_SPLIT_GAP 32

#if GIF_READ_BACK
typedef uint64_t PixelWord;
static const PixelWord WORD_ONES = 0x0101010101010101ull;
static const int16_t WORD = (int16_t)sizeof(PixelWord);

static inline PixelWord load_word(const uint8_t* p) {
    PixelWord w;
    memcpy(&w, p, sizeof w);
    return w;
}

// 0xFF in each byte of x that is 0, 0 in the others.
static inline PixelWord zero_bytes(PixelWord x) {
    const PixelWord low7 = WORD_ONES * 0x7F;
    PixelWord high = ~(((x & low7) + low7) | x) & (WORD_ONES * 0x80);
    return (high << 1) - (high >> 7);
}

// A stretch of pixels[0..count) with a transparent index: from its first
// opaque pixel up to a gap of GIF_SPLIT_GAP transparent pixels (or the end,
// or room pixels on), without the transparent pixels at its end. Gives
// its start, or count when every pixel is transparent; *end is where it
// ends, *gaps set when it holds transparent pixels.
static int16_t opaque_stretch(const uint8_t* pixels, int16_t count, uint8_t skip, int16_t room,
                              int16_t* end, int16_t* gaps) {
    const PixelWord all = WORD_ONES * skip;
    // The transparent pixels before it, four words at a time.
    const uint8_t* p = pixels;
    const uint8_t* const stretch_end = pixels + count;
    while (stretch_end - p >= 4 * WORD &&
           ((load_word(p) ^ all) | (load_word(p + WORD) ^ all) | (load_word(p + 2 * WORD) ^ all) |
            (load_word(p + 3 * WORD) ^ all)) == 0)
        p += 4 * WORD;
    while (stretch_end - p >= WORD && load_word(p) == all) p += WORD;
    while (p != stretch_end && *p == skip) p++;
    if (p == stretch_end) return count;
    const int16_t i = (int16_t)(p - pixels);
    const int16_t limit = (int16_t)(count - i > room ? i + room : count);
    // pending: transparent pixels since the last opaque word, a gap once
    // an opaque pixel follows them.
    int16_t at = i, clear_words = 0, stop = limit, pending = 0;
    *gaps = 0;
    for (; limit - at >= WORD; at = (int16_t)(at + WORD)) {
        PixelWord x = load_word(pixels + at) ^ all;
        if (x == 0) {
            pending = 1;
            if (++clear_words == GIF_SPLIT_GAP / WORD) {
                stop = (int16_t)(at - (GIF_SPLIT_GAP - WORD));
                break;
            }
        } else {
            if (pending || zero_bytes(x)) *gaps = 1;
            clear_words = 0;
            pending = 0;
        }
    }
    if (stop == limit)
        for (; at < limit; at++) {
            if (pixels[at] == skip)
                pending = 1;
            else if (pending)
                *gaps = 1;
        }
    while (pixels[stop - 1] == skip) stop--;
    *end = stop;
    return i;
}

// The run's opaque pixels over out, which holds what the screen shows.
static void put_over(uint8_t* out, const uint8_t* run, int16_t n, uint8_t skip) {
    const PixelWord all = WORD_ONES * skip;
    int16_t k = 0;
    for (; n - k >= WORD; k = (int16_t)(k + WORD)) {
        PixelWord v = load_word(run + k), under = load_word(out + k);
        PixelWord keep = zero_bytes(v ^ all);
        v = (v & ~keep) | (under & keep);
        memcpy(out + k, &v, sizeof v);
    }
    for (; k < n; k++)
        if (run[k] != skip) out[k] = run[k];
}

// Whether the n pixels at p are all the transparent index, four words at
// a time.
static inline bool all_skip32(const uint8_t* p, PixelWord all) {
    return ((load_word(p) ^ all) | (load_word(p + WORD) ^ all) | (load_word(p + 2 * WORD) ^ all) |
            (load_word(p + 3 * WORD) ^ all)) == 0;
}

// draw_filtered without a colour map: the row from its first opaque pixel
// to its last is one run, put over the screen.
static void draw_over(const uint8_t* pixels, int16_t count, int16_t x, int16_t y, uint8_t skip) {
    const PixelWord all = WORD_ONES * skip;
    const uint8_t* p = pixels;
    const uint8_t* end = pixels + count;
    while (end - p >= 4 * WORD && all_skip32(p, all)) p += 4 * WORD;
    while (end - p >= WORD && load_word(p) == all) p += WORD;
    while (p != end && *p == skip) p++;
    if (p == end) return;
    while (end - p >= 4 * WORD && all_skip32(end - 4 * WORD, all)) end -= 4 * WORD;
    while (end - p >= WORD && load_word(end - WORD) == all) end -= WORD;
    while (end[-1] == skip) end--;
    const int16_t n = (int16_t)(end - p);
    const int16_t at = (int16_t)(x + (p - pixels));
    put_pixels_over(at, y, n, p, skip);
}
#endif

// A run of pixels within the screen: kept for later while the image is
// held, else drawn less the transparent ones, through the colour map when
// there is one, in runs of at most sizeof out pixels.
void draw_filtered(const uint8_t* pixels, int16_t count, int16_t x, int16_t y) {
    GifAnimation* a = &gif_decoder.anim;
    // The Linux program reads back and draws whole rows at a time; the DOS
    // program's stack has room for a 640-pixel row.
    uint8_t out[GIF_READ_BACK ? GIF_ROW_BUFFER_SIZE : 640];
    const int16_t room = (int16_t)sizeof out;
    if (a->holding) {
        hold_row(&gif_decoder, pixels, count, x, y, out, room);
        return;
    }
    const int16_t transparent = a->transparent;
    const uint8_t skip = (uint8_t)transparent;
    const uint8_t* const map = a->mapping ? a->colour_map : 0;
#if GIF_READ_BACK
    if (transparent >= 0 && !map) {
        draw_over(pixels, count, x, y, skip);
        return;
    }
#endif
    int16_t i = 0;
    while (i < count) {
        int16_t end, gaps = 0;
        if (transparent < 0) {
            end = (int16_t)(count - i > room ? i + room : count);
        } else {
#if GIF_READ_BACK
            int16_t stop = 0;
            int16_t start = opaque_stretch(pixels + i, (int16_t)(count - i), skip, room, &stop,
                                           &gaps);
            if (start == count - i) return;
            end = (int16_t)(i + stop);
            i = (int16_t)(i + start);
#else
            while (i < count && pixels[i] == skip) i++;
            if (i == count) return;
            const int16_t limit = (int16_t)(count - i > room ? i + room : count);
            end = i;
            while (end < limit && pixels[end] != skip) end++;
#endif
        }
        const int16_t n = (int16_t)(end - i);
        const uint8_t* run = pixels + i;
        if (gaps) {
            get_pixel_run((int16_t)(x + i), y, n, out);
            if (map) {
                for (int16_t k = 0; k < n; k++)
                    if (run[k] != skip) out[k] = map[run[k]];
            } else {
#if GIF_READ_BACK
                put_over(out, run, n, skip);
#endif
            }
            run = out;
        } else if (map) {
            for (int16_t k = 0; k < n; k++) out[k] = map[run[k]];
            run = out;
        }
        put_pixel_run((int16_t)(x + i), y, n, run, 2);
        i = end;
    }
}
