// GIF stream reader and decode driver: opens the stream at its offset,
// reads the logical screen descriptor, works out scale and origin and walks
// the stream block by block.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "gif/gif.h"
#include "gif/gif_decoder.h"
#include "platform/platform.h"
#include "svga/svga.h"

// Zero-filled at start, so that the program file carries none of it. The
// run starts with progressive set: it is taken from progressive_over, also
// zero at start, at the start of every decode.
GifDecoder gif_decoder;
static int16_t progressive_over;

static int16_t failing_allocation;

void gif_set_progressive(int16_t on) {
    progressive_over = (int16_t)!on;
    gif_decoder.progressive = (int16_t)(on != 0);
}

void gif_reset_progressive() { gif_set_progressive(1); }

void gif_fail_allocation(int16_t which) { failing_allocation = which; }

static void* take_memory(int16_t which, size_t count, size_t size) {
    if (failing_allocation == which) return 0;
    if (which == 1) return malloc(count * size);
    return calloc(count, size);
}

int16_t match_byte(int16_t c) {
    int value = fgetc(gif_decoder.stream);
    return value == c ? 0 : -1;
}

int16_t read_word() {
    int low = fgetc(gif_decoder.stream);
    int high = fgetc(gif_decoder.stream);
    return (int16_t)(uint16_t)((low & 0xFF) | ((high & 0xFF) << 8));
}

int16_t read_block_byte() { return next_block_byte(&gif_decoder); }

int16_t skip_image_data() {
    GifDecoder* d = &gif_decoder;
    for (;;) {
        while (d->block_left != 0) {
            if (fgetc(d->stream) == EOF) return -1;
            d->block_left--;
        }
        int size = fgetc(d->stream);
        if (size == EOF) return -1;
        d->block_left = (int16_t)size;
        if (size == 0) return 0;
    }
}

static int16_t match_signature() {
    if (match_byte('G') != 0) return -1;
    if (match_byte('I') != 0) return -1;
    if (match_byte('F') != 0) return -1;
    return 0;
}

static void skip_bytes(int16_t count) {
    while (count-- > 0) fgetc(gif_decoder.stream);
}

int16_t probe_gif_size(const char* path, int16_t* width_out,
                       int16_t* height_out, int32_t offset) {
    FILE* file = open_file(path, "rb");
    if (!file) return GIF_CANNOT_OPEN;
    gif_decoder.stream = file;
    if (offset != 0) fseek(file, (long)offset, SEEK_SET);
    int16_t result = GIF_NOT_GIF;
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

// Skips an extension after its introducer: the label, then the sub-blocks up
// to the zero-length one. 0 = done, -1 = end of file came first.
static int16_t skip_extension() {
    FILE* stream = gif_decoder.stream;
    if (fgetc(stream) == EOF) return -1;
    for (;;) {
        int size = fgetc(stream);
        if (size == EOF) return -1;
        if (size == 0) return 0;
        while (size-- > 0)
            if (fgetc(stream) == EOF) return -1;
    }
}

// Reads an image descriptor (after the ',') and its local colour table, then
// decodes the image. 0 = decoded, -1 = damaged.
static int16_t read_image() {
    GifDecoder* d = &gif_decoder;
    uint16_t left = (uint16_t)read_word();
    uint16_t top = (uint16_t)read_word();
    uint16_t width = (uint16_t)read_word();
    uint16_t height = (uint16_t)read_word();
    int packed = fgetc(d->stream) & 0xFF;
    // The offsets are enlarged with the picture so that several images keep
    // their places relative to each other.
    d->image_x = clamp16((int32_t)left * d->scale + d->origin_x);
    d->image_y = clamp16((int32_t)top * d->scale + d->origin_y);
    d->image_width = width;
    d->image_height = height;
    d->interlaced = (int16_t)(packed & 0x40);
    if (packed & 0x80)
        load_colour_table((int16_t)((packed & 7) + 1), d->colour_resolution);
    int min_code_size = fgetc(d->stream);
    d->block_left = 0;
    return decode_image((int16_t)min_code_size);
}

static void release(FILE* file, char* buffer) {
    GifDecoder* d = &gif_decoder;
    fclose(file);
    free(buffer);
    free(d->code_first);
    free(d->code_suffix);
    free(d->code_prefix);
    d->stream = 0;
    d->stream_buffer = 0;
    d->code_first = 0;
    d->code_suffix = 0;
    d->code_prefix = 0;
}

int16_t decode_gif(const char* path, int16_t x, int16_t y, int32_t offset,
                   int16_t defer_palette, int16_t autoscale) {
    GifDecoder* d = &gif_decoder;
    d->progressive = (int16_t)!progressive_over;
    d->screen_width = (int16_t)(get_max_x() + 1);
    d->screen_height = (int16_t)(get_max_y() + 1);

    FILE* file = open_file(path, "rb");
    if (!file) return GIF_CANNOT_OPEN;
    char* buffer = (char*)take_memory(1, GIF_STREAM_BUFFER_SIZE, 1);
    if (!buffer || setvbuf(file, buffer, _IOFBF, GIF_STREAM_BUFFER_SIZE) != 0) {
        fclose(file);
        free(buffer);
        return GIF_NO_MEMORY;
    }
    d->stream = file;
    d->stream_buffer = buffer;
    d->code_first = 0;
    d->code_suffix = 0;
    d->code_prefix = 0;
    if (offset != 0) fseek(file, (long)offset, SEEK_SET);
    if (match_signature() != 0) {
        release(file, buffer);
        return GIF_NOT_GIF;
    }
    d->code_first = (uint8_t*)take_memory(2, GIF_TABLE_SIZE, 1);
    if (d->code_first)
        d->code_suffix = (uint8_t*)take_memory(3, GIF_TABLE_SIZE, 1);
    if (d->code_suffix)
        d->code_prefix = (int16_t*)take_memory(4, GIF_TABLE_SIZE, 2);
    if (!d->code_prefix) {
        release(file, buffer);
        return GIF_NO_MEMORY;
    }

    d->defer_palette = defer_palette;
    skip_bytes(3);
    uint16_t width = (uint16_t)read_word();
    uint16_t height = (uint16_t)read_word();

    // A logical screen without width or height gives no factor to fit: it is
    // drawn at scale 1.
    d->scale = 1;
    if (autoscale && width != 0 && height != 0) {
        int32_t sx = d->screen_width / (int32_t)width;
        int32_t sy = d->screen_height / (int32_t)height;
        int32_t s = sx < sy ? sx : sy;
        if (s > 1) d->scale = (int16_t)s;
    }
    d->origin_x = x != -1 ? x
        : clamp16(((int32_t)d->screen_width - (int32_t)width * d->scale) / 2);
    d->origin_y = y != -1 ? y
        : clamp16(((int32_t)d->screen_height - (int32_t)height * d->scale) / 2);

    int packed = fgetc(file) & 0xFF;
    d->global_bits = (int16_t)((packed & 7) + 1);
    d->colour_resolution = (int16_t)((packed >> 4) & 7);
    uint8_t background = (uint8_t)fgetc(file);
    fgetc(file);  // pixel aspect ratio
    if (packed & 0x80) load_colour_table(d->global_bits, d->colour_resolution);
    fill_background(height, width, background);

    int16_t result = GIF_OK;
    for (;;) {
        int block = fgetc(file);
        if (block == EOF || block == 0x3B) break;
        if (block == 0x2C) {
            if (read_image() != 0) {
                result = GIF_DAMAGED;
                break;
            }
            d->progressive = 0;
            progressive_over = 1;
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
    release(file, buffer);
    return result;
}
