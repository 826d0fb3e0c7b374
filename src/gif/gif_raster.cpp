// Raster placement: gathers decoded colour indices into enlarged image rows,
// follows the interlace order (building the first interlaced picture of the
// run up coarse-to-fine), clips every run to the screen and draws it; fills
// the screen outside the logical screen with the background colour.
#include <stdint.h>
#include <string.h>

#include "gif/gif_decoder.h"
#include "svga/svga.h"

static const int16_t row_step[4] = {8, 8, 4, 2};
static const int16_t pass_start[4] = {0, 4, 2, 1};
static const int16_t pass_repeat[4] = {8, 4, 2, 1};

void output_row(const uint8_t* pixels, int16_t n, int16_t x, int16_t y) {
    GifDecoder* d = &gif_decoder;
    if (y < 0 || y >= d->screen_height) return;
    int32_t count = n;
    int32_t left = x;
    if (left < 0) {
        if (-left >= count) return;
        pixels += -left;
        count += left;
        left = 0;
    }
    if (count > d->screen_width - left) count = d->screen_width - left;
    if (count <= 0) return;
    if (draws_filtered()) {
        draw_filtered(pixels, (int16_t)count, (int16_t)left, y);
        return;
    }
    put_pixel_run((int16_t)left, y, (int16_t)count, pixels, 2);
}

void start_image_rows() {
    GifDecoder* d = &gif_decoder;
    d->pass = 0;
    d->row = 0;
    d->row_fill = 0;
    d->row_left = d->image_width;
    d->row_length = d->image_width;
    d->packed = 0;
    // An image without pixels has nothing to place.
    d->rows_done = (int16_t)(d->image_width == 0 || d->image_height == 0);
    int32_t length = (int32_t)d->image_width * d->scale;
    d->row_whole = 0;
    d->row_skip = 0;
    d->row_keep = 0;
    if (d->image_width == 0 || d->image_height == 0) return;
    if (length <= GIF_ROW_BUFFER_SIZE) {
        d->row_whole = 1;
        d->row_keep = (int16_t)length;
        int32_t rows = GIF_ROW_BUFFER_SIZE / d->image_width;
        if (rows > d->image_height) rows = d->image_height;
        if (d->scale == 1 && !d->interlaced && rows > 1) {
            d->packed = (int16_t)rows;
            d->row_length = (uint16_t)(rows * d->image_width);
            d->row_left = d->row_length;
        }
        return;
    }
    // Too long for the buffer: keep the part of the row that the screen
    // shows, which is all output_row would draw of it.
    int32_t start = d->image_x < 0 ? -(int32_t)d->image_x : 0;
    int32_t stop = (int32_t)d->screen_width - d->image_x;
    if (stop > length) stop = length;
    if (stop <= start) return;
    if (stop - start > GIF_ROW_BUFFER_SIZE) stop = start + GIF_ROW_BUFFER_SIZE;
    d->row_skip = start;
    d->row_keep = (int16_t)(stop - start);
}

// Places k pixels of a row that is kept only in part: each pixel covers
// `scale` enlarged positions, of which those from row_skip to
// row_skip + row_keep are stored.
static void place_clipped(const uint8_t* pixels, int16_t k) {
    GifDecoder* d = &gif_decoder;
    int32_t s = d->scale;
    int32_t start = (int32_t)(d->image_width - d->row_left) * s;
    int32_t low = d->row_skip;
    int32_t high = d->row_skip + d->row_keep;
    int32_t first = low > start ? (low - start) / s : 0;
    int32_t last = high > start ? (high - start + s - 1) / s : 0;
    if (last > k) last = k;
    for (int32_t j = first; j < last; j++) {
        int32_t a = start + j * s;
        int32_t b = a + s;
        if (a < low) a = low;
        if (b > high) b = high;
        if (b > a) memset(d->row_buffer + (a - low), pixels[j], (size_t)(b - a));
    }
    int32_t filled = start + (int32_t)k * s - low;
    if (filled < 0) filled = 0;
    if (filled > d->row_keep) filled = d->row_keep;
    d->row_fill = (int16_t)filled;
}

void place_pixels(const uint8_t* pixels, int16_t n) {
    GifDecoder* d = &gif_decoder;
    while (n > 0 && !d->rows_done) {
        int16_t k = (uint16_t)n < d->row_left ? n : (int16_t)d->row_left;
        if (d->row_whole) {
            uint8_t* out = d->row_buffer + d->row_fill;
            int16_t s = d->scale;
            if (s == 1) {
                memcpy(out, pixels, (size_t)k);
            } else {
                for (int16_t j = 0; j < k; j++) {
                    uint8_t value = pixels[j];
                    for (int16_t i = 0; i < s; i++) *out++ = value;
                }
            }
            d->row_fill = (int16_t)(d->row_fill + k * s);
        } else if (d->row_keep > 0) {
            place_clipped(pixels, k);
        }
        d->row_left = (uint16_t)(d->row_left - k);
        pixels += k;
        n = (int16_t)(n - k);
        if (d->row_left == 0) flush_row();
    }
}

// Draws the first `rows` rows gathered of a packed image.
static void draw_packed(GifDecoder* d, int32_t rows) {
    for (int32_t j = 0; j < rows; j++) {
        int32_t y = (int32_t)d->image_y + d->row + j;
        if (y < 0) continue;
        if (y >= d->screen_height) break;
        output_row(d->row_buffer + j * d->image_width, (int16_t)d->image_width, d->image_x,
                   (int16_t)y);
    }
}

void flush_packed_rows() {
    GifDecoder* d = &gif_decoder;
    if (d->packed && !d->rows_done) draw_packed(d, d->row_fill / (int32_t)d->image_width);
}

void flush_row() {
    GifDecoder* d = &gif_decoder;
    if (d->packed) {
        int32_t rows = d->row_length / d->image_width;
        draw_packed(d, rows);
        int32_t next = (int32_t)d->row + rows;
        d->row_fill = 0;
        if (next >= d->image_height) {
            d->rows_done = 1;
            return;
        }
        d->row = (uint16_t)next;
        rows = d->image_height - next;
        if (rows > d->packed) rows = d->packed;
        d->row_length = (uint16_t)(rows * d->image_width);
        d->row_left = d->row_length;
        return;
    }
    int32_t lines = d->scale;
    if (d->interlaced && d->progressive) {
        int32_t rest = (int32_t)d->image_height - d->row;
        int32_t repeat = pass_repeat[d->pass];
        lines = (repeat < rest ? repeat : rest) * d->scale;
    }
    if (d->row_keep > 0 && lines > 0) {
        int32_t x = (int32_t)d->image_x + d->row_skip;
        int32_t top = (int32_t)d->row * d->scale + d->image_y;
        int32_t i = top < 0 ? -top : 0;
        for (; i < lines && top + i < d->screen_height; i++)
            output_row(d->row_buffer, d->row_keep, (int16_t)x, (int16_t)(top + i));
    }
    d->row_fill = 0;
    d->row_left = d->image_width;

    // Next row. Past the last row (of pass 3, interlaced) the image is
    // complete: pixels that the data hold beyond it belong to no row and
    // are dropped.
    int32_t next;
    if (d->interlaced) {
        next = (int32_t)d->row + row_step[d->pass];
        while (next >= d->image_height && d->pass < 3) {
            d->pass++;
            next = pass_start[d->pass];
        }
    } else {
        next = (int32_t)d->row + 1;
    }
    if (next >= d->image_height) {
        d->rows_done = 1;
        return;
    }
    d->row = (uint16_t)next;
}

// Draws n background pixels from screen column x on row y, clipped to the
// screen, in runs of at most the row buffer's length.
static void fill_span(int32_t x, int16_t y, int32_t n) {
    GifDecoder* d = &gif_decoder;
    if (x < 0) {
        n += x;
        x = 0;
    }
    if (n > d->screen_width - x) n = d->screen_width - x;
    while (n > 0) {
        int32_t part = n < GIF_ROW_BUFFER_SIZE ? n : GIF_ROW_BUFFER_SIZE;
        output_row(d->row_buffer, (int16_t)part, (int16_t)x, y);
        x += part;
        n -= part;
    }
}

void fill_background(uint16_t height, uint16_t width, uint8_t colour) {
    GifDecoder* d = &gif_decoder;
    if (colour == 0) return;
    int32_t screen = d->screen_width;
    memset(
        d->row_buffer, colour,
        (size_t)(screen < GIF_ROW_BUFFER_SIZE ? (screen > 0 ? screen : 0) : GIF_ROW_BUFFER_SIZE));
    int32_t top = d->origin_y;
    int32_t bottom = d->origin_y + (int32_t)height * d->scale;
    int32_t right = d->origin_x + (int32_t)width * d->scale;
    if (right < 0) right = 0;
    for (int16_t y = 0; y < d->screen_height; y++) {
        if (y < top || y >= bottom) {
            fill_span(0, y, screen);
        } else {
            fill_span(0, y, d->origin_x);
            fill_span(right, y, screen - right);
        }
    }
}
