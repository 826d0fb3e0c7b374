// GIF stream reader and decode driver: opens the stream at its offset,
// reads the logical screen descriptor, works out scale and origin and walks
// the stream block by block.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gif/gif.h"
#include "gif/gif_decoder.h"
#include "platform/platform.h"
#include "svga/svga.h"

// Zero-filled at start, so that the program file carries none of it. The
// run starts with progressive set: it is taken from decoded_an_image, also
// zero at start, at the start of every decode.
GifDecoder gif_decoder;
// Set once an image of the run has decoded without error.
static int16_t decoded_an_image;

static int16_t failing_allocation;

void gif_set_progressive(int16_t on) {
    decoded_an_image = (int16_t)!on;
    gif_decoder.progressive = (int16_t)(on != 0);
}

void gif_reset_progressive() { gif_set_progressive(1); }

void gif_fail_allocation(int16_t which) { failing_allocation = which; }

static void* take_memory(int16_t which, size_t size) {
    if (failing_allocation == which) return 0;
    return malloc(size);
}

// The stream is unbuffered in the C library: read_file moves the file's
// bytes straight into stream_buffer.
int16_t refill_stream(GifDecoder* d) {
    if (!d->stream_buffer) {
        int value = fgetc(d->stream);
        return value == EOF ? -1 : (int16_t)value;
    }
    d->buffer_at += (int32_t)(d->in_end - d->stream_buffer);
    int32_t n = read_file(d->stream, d->stream_buffer, GIF_STREAM_BUFFER_SIZE);
    if (n < 0) n = 0;
    d->in_pos = d->stream_buffer;
    d->in_end = d->stream_buffer + n;
    if (n == 0) return -1;
    return *d->in_pos++;
}

// Drops count bytes of the stream; 0, or -1 when end of file came first.
static int16_t skip_stream(GifDecoder* d, int32_t count) {
    while (count > 0) {
        int32_t held = (int32_t)(d->in_end - d->in_pos);
        if (held > 0) {
            if (held > count) held = count;
            d->in_pos += held;
            count -= held;
        } else {
            if (next_byte(d) < 0) return -1;
            count--;
        }
    }
    return 0;
}

int16_t match_byte(int16_t c) { return next_byte(&gif_decoder) == c ? 0 : -1; }

int16_t read_word() {
    int16_t low = next_byte(&gif_decoder);
    int16_t high = next_byte(&gif_decoder);
    return (int16_t)(uint16_t)((low & 0xFF) | ((high & 0xFF) << 8));
}

int16_t skip_image_data() {
    GifDecoder* d = &gif_decoder;
    for (;;) {
        if (skip_stream(d, d->block_left) != 0) return -1;
        int16_t size = next_byte(d);
        if (size < 0) return -1;
        d->block_left = size;
        if (size == 0) return 0;
    }
}

static int16_t match_signature() {
    if (match_byte('G') != 0) return -1;
    if (match_byte('I') != 0) return -1;
    if (match_byte('F') != 0) return -1;
    return 0;
}

static void skip_bytes(int16_t count) { skip_stream(&gif_decoder, count); }

GifResult probe_gif_size(const char* path, int16_t* width_out, int16_t* height_out,
                         int32_t offset) {
    FILE* file = open_file(path, "rb");
    if (!file) return GIF_CANNOT_OPEN;
    gif_decoder.stream = file;
    gif_decoder.stream_buffer = 0;
    gif_decoder.in_pos = gif_decoder.in_end = 0;
    if (offset != 0) fseek(file, (long)offset, SEEK_SET);
    GifResult result = GIF_NOT_GIF;
    if (match_signature() == 0) {
        skip_bytes(3);
        int16_t width = read_word();
        int16_t height = read_word();
        *width_out = width;
        *height_out = height;
        result = GIF_OK;
    }
    fclose(file);
    gif_decoder.stream = 0;
    return result;
}

static int16_t clamp16(int32_t value) {
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return (int16_t)value;
}

// Reads an extension after its introducer: the label, then the sub-blocks up
// to the zero-length one, of which a graphic control extension's are taken
// for the next image. 0 = done, -1 = end of file came first.
static int16_t skip_extension() {
    GifDecoder* d = &gif_decoder;
    int16_t label = next_byte(d);
    if (label < 0) return -1;
    if (label == 0xF9) return read_control();
    for (;;) {
        int16_t size = next_byte(d);
        if (size < 0) return -1;
        if (size == 0) return 0;
        if (skip_stream(d, size) != 0) return -1;
    }
}

// Reads an image descriptor (after the ',') and its local colour table, then
// decodes the image. 0 = decoded, -1 = damaged, 1 = a key ended the
// picture before it.
static int16_t read_image() {
    GifDecoder* d = &gif_decoder;
    uint16_t left = (uint16_t)read_word();
    uint16_t top = (uint16_t)read_word();
    uint16_t width = (uint16_t)read_word();
    uint16_t height = (uint16_t)read_word();
    int packed = next_byte(d) & 0xFF;
    // The offsets are enlarged with the picture so that several images keep
    // their places relative to each other.
    d->image_x = clamp16((int32_t)left * d->scale + d->origin_x);
    d->image_y = clamp16((int32_t)top * d->scale + d->origin_y);
    d->image_width = width;
    d->image_height = height;
    d->interlaced = (int16_t)(packed & 0x40);
    if (packed & 0x80) load_colour_table((int16_t)((packed & 7) + 1), d->colour_resolution);
    if (before_image((int16_t)(packed & 0x80), (int16_t)((packed & 7) + 1))) return 1;
    int16_t min_code_size = next_byte(d);
    d->block_left = 0;
    d->outcome = decode_image(min_code_size);
    return d->outcome == LZW_ENDED ? 0 : -1;
}

static void release(FILE* file, uint8_t* buffer) {
    GifDecoder* d = &gif_decoder;
    fclose(file);
    free(buffer);
    free(d->code_table);
    d->stream = 0;
    d->stream_buffer = 0;
    d->in_pos = d->in_end = 0;
    d->code_table = 0;
}

GifResult decode_gif(const char* path, int16_t x, int16_t y, int32_t offset, int16_t defer_palette,
                     int16_t autoscale) {
    GifDecoder* d = &gif_decoder;
    d->progressive = (int16_t)!decoded_an_image;
    d->screen_width = (int16_t)(get_max_x() + 1);
    d->screen_height = (int16_t)(get_max_y() + 1);

    FILE* file = open_stream(path);
    if (!file) return GIF_CANNOT_OPEN;
    uint8_t* buffer = (uint8_t*)take_memory(1, GIF_STREAM_BUFFER_SIZE);
    if (!buffer || setvbuf(file, 0, _IONBF, 0) != 0) {
        fclose(file);
        free(buffer);
        return GIF_NO_MEMORY;
    }
    d->stream = file;
    d->stream_buffer = buffer;
    d->in_pos = d->in_end = buffer;
    d->code_table = 0;
    if (offset != 0) fseek(file, (long)offset, SEEK_SET);
    d->buffer_at = offset;
    // The first fill of the buffer; a folder gives none.
    int32_t n = read_file(file, buffer, GIF_STREAM_BUFFER_SIZE);
    if (n < 0) {
        release(file, buffer);
        return GIF_CANNOT_OPEN;
    }
    d->in_end = buffer + n;
    if (match_signature() != 0) {
        release(file, buffer);
        return GIF_NOT_GIF;
    }
#if LZW_SIDE_BYTES == 4
    d->code_table = (LzwEntry*)take_memory(2, GIF_TABLE_SIZE * sizeof(LzwEntry));
    d->code_spans = (uint16_t*)((uint8_t*)d->code_table + offsetof(LzwEntry, side));
#else
    d->code_table = (LzwEntry*)take_memory(2, GIF_TABLE_SIZE * (sizeof(LzwEntry) + LZW_SIDE_BYTES));
    d->code_spans = (uint16_t*)(d->code_table + GIF_TABLE_SIZE);
#endif
    // The entries start at length 0: no code above the roots is a root. The
    // side words are written before they are read.
    if (d->code_table) memset(d->code_table, 0, GIF_TABLE_SIZE * sizeof(LzwEntry));
    d->root_count = 0;
    if (!d->code_table) {
        release(file, buffer);
        return GIF_NO_MEMORY;
    }

    d->defer_palette = defer_palette;
    skip_bytes(3);
    uint16_t width = (uint16_t)read_word();
    uint16_t height = (uint16_t)read_word();
    d->logical_width = (int16_t)width;
    d->logical_height = (int16_t)height;

    // A logical screen without width or height gives no factor to fit: it is
    // drawn at scale 1.
    d->scale = 1;
    if (autoscale && width != 0 && height != 0) {
        int32_t sx = d->screen_width / (int32_t)width;
        int32_t sy = d->screen_height / (int32_t)height;
        int32_t s = sx < sy ? sx : sy;
        if (s > 1) d->scale = (int16_t)s;
    }
    d->origin_x = x != -1 ? x : clamp16(((int32_t)d->screen_width - (int32_t)width * d->scale) / 2);
    d->origin_y = y != -1 ? y
                          : clamp16(((int32_t)d->screen_height - (int32_t)height * d->scale) / 2);

    int packed = next_byte(d) & 0xFF;
    d->global_bits = (int16_t)((packed & 7) + 1);
    d->colour_resolution = (int16_t)((packed >> 4) & 7);
    uint8_t background = (uint8_t)next_byte(d);
    next_byte(d);  // pixel aspect ratio
    if (packed & 0x80) load_colour_table(d->global_bits, d->colour_resolution);
    fill_background(height, width, background);
    start_animation(background, d->global_bits, (int16_t)(packed & 0x80));

    GifResult result = GIF_OK;
    for (;;) {
        int16_t block = next_byte(d);
        if (block < 0 || block == 0x3B) {
            if (end_of_play()) continue;
            break;
        }
        if (block == 0x2C) {
            int16_t read = read_image();
            if (read > 0) break;
            if (read < 0) {
                result = GIF_DAMAGED;
                break;
            }
            d->progressive = 0;
            decoded_an_image = 1;
            if (after_image()) break;
        } else if (block == 0x21) {
            // Cut off inside an extension: the stream is damaged.
            if (skip_extension() != 0) {
                result = GIF_DAMAGED;
                break;
            }
        } else {
            result = GIF_DAMAGED;
            break;
        }
    }
    end_animation();
    release(file, buffer);
    return result;
}
