// Reading BMP files: the headers of Windows (40 to 124 bytes) and OS/2
// (12 and 64), 1, 4 and 8 bits through a palette, 16, 24 and 32 bits with
// or without bit fields (and alpha), rows stored upwards (the usual way)
// or downwards (a negative height), and the run-length codes of 8 and 4
// bits. Rows go to the resampler as they are read.
//
// A file that ends before its last pixel is damaged. Run-length data may
// leave pixels out (a jump, an early end of the picture): they are black.
#include <string.h>

#include <vector>

#include "photo/decode_parts.h"

namespace photo {

namespace {

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

enum Compression { RGB = 0, RLE8 = 1, RLE4 = 2, BITFIELDS = 3, ALPHABITFIELDS = 6 };

// A bit field: where its bits are and how many.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t top = 0;  // the field's largest value

    explicit Field(uint32_t m = 0) : mask(m) {
        if (m == 0) return;
        while (((m >> shift) & 1) == 0) shift++;
        top = m >> shift;
    }
    uint8_t of(uint32_t pixel, uint8_t none) const {
        if (top == 0) return none;
        uint64_t v = (pixel & mask) >> shift;
        if (v > top) v = top;  // a mask with gaps
        return (uint8_t)((v * 255 + top / 2) / top);
    }
};

struct Bmp {
    int width = 0;
    int height = 0;
    bool top_down = false;
    int bits = 0;
    uint32_t compression = RGB;
    size_t pixels_at = 0;
    Field red, green, blue, alpha;
    std::vector<uint8_t> palette;  // 256 entries of RGB, black past the file's
};

bool fail(std::string* error, const char* reason) {
    *error = reason;
    return false;
}

// The headers and the palette.
bool read_headers(const Input& input, Bmp* bmp, std::string* error) {
    const uint8_t* d = input.data;
    const size_t size = input.size;
    if (size < 18) return fail(error, "the file ends too soon");
    const uint32_t header = le32(d + 14);
    if (size < 14 + (size_t)header) return fail(error, "the file ends too soon");
    bmp->pixels_at = le32(d + 10);
    size_t palette_at = 14 + header;
    size_t entry = 4;
    uint32_t colours = 0;
    if (header == 12) {
        bmp->width = le16(d + 18);
        bmp->height = le16(d + 20);
        bmp->bits = le16(d + 24);
        entry = 3;
    } else if (header >= 40 && header <= 124) {
        int32_t w = (int32_t)le32(d + 18);
        int32_t h = (int32_t)le32(d + 22);
        if (w <= 0 || h == 0 || h == INT32_MIN) return fail(error, "damaged BMP header");
        bmp->width = w;
        bmp->top_down = h < 0;
        bmp->height = h < 0 ? -h : h;
        bmp->bits = le16(d + 28);
        bmp->compression = le32(d + 30);
        colours = le32(d + 46);
        if (header == 64 && bmp->compression >= 3)
            return fail(error, "an OS/2 compressed BMP is not read");
        uint32_t masks[4] = {0, 0, 0, 0};
        if (header >= 52) {
            for (int i = 0; i < (header >= 56 ? 4 : 3); i++) masks[i] = le32(d + 54 + 4 * i);
        } else if (header == 40 &&
                   (bmp->compression == BITFIELDS || bmp->compression == ALPHABITFIELDS)) {
            const int n = bmp->compression == ALPHABITFIELDS ? 4 : 3;
            if (size < 54 + 4 * (size_t)n) return fail(error, "the file ends too soon");
            for (int i = 0; i < n; i++) masks[i] = le32(d + 54 + 4 * i);
            palette_at += 4 * (size_t)n;
        }
        if (bmp->compression == BITFIELDS || bmp->compression == ALPHABITFIELDS) {
            if (bmp->bits != 16 && bmp->bits != 32) return fail(error, "damaged BMP header");
            bmp->red = Field(masks[0]);
            bmp->green = Field(masks[1]);
            bmp->blue = Field(masks[2]);
            bmp->alpha = Field(masks[3]);
        } else if (bmp->compression == RLE8 || bmp->compression == RLE4) {
            if (bmp->bits != (bmp->compression == RLE8 ? 8 : 4))
                return fail(error, "damaged BMP header");
            if (bmp->top_down) return fail(error, "damaged BMP header");
        } else if (bmp->compression != RGB) {
            return fail(error, "a BMP holding a JPEG or PNG is not read");
        }
    } else {
        return fail(error, "damaged BMP header");
    }
    if (bmp->compression == RGB) {
        if (bmp->bits == 16) {
            bmp->red = Field(0x7C00);
            bmp->green = Field(0x03E0);
            bmp->blue = Field(0x001F);
        } else if (bmp->bits == 32) {
            bmp->red = Field(0xFF0000);
            bmp->green = Field(0x00FF00);
            bmp->blue = Field(0x0000FF);
        }
    }
    const int b = bmp->bits;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
        return fail(error, "damaged BMP header");
    if (too_large((uint64_t)bmp->width, (uint64_t)bmp->height))
        return fail(error, "the picture is too large");
    bmp->palette.assign(256 * 3, 0);
    if (b <= 8) {
        const uint32_t most = 1u << b;
        if (colours == 0 || colours > most) colours = most;
        if (palette_at > size || (size - palette_at) / entry < colours)
            return fail(error, "the file ends too soon");
        for (uint32_t i = 0; i < colours; i++) {
            const uint8_t* p = d + palette_at + i * entry;
            bmp->palette[i * 3] = p[2];
            bmp->palette[i * 3 + 1] = p[1];
            bmp->palette[i * 3 + 2] = p[0];
        }
    }
    if (bmp->pixels_at < 14 + (size_t)header || bmp->pixels_at >= size)
        return fail(error, "the file ends too soon");
    return true;
}

// A stored row of uncompressed pixels into RGB.
void unpack_row(const Bmp& bmp, const uint8_t* s, uint8_t* rgb) {
    const int w = bmp.width;
    const uint8_t* pal = bmp.palette.data();
    switch (bmp.bits) {
    case 1:
    case 4:
    case 8: {
        const int per = 8 / bmp.bits;
        const unsigned mask = (1u << bmp.bits) - 1;
        for (int x = 0; x < w; x++) {
            unsigned i = (unsigned)(s[x / per] >> ((per - 1 - x % per) * bmp.bits)) & mask;
            memcpy(rgb + x * 3, pal + i * 3, 3);
        }
        break;
    }
    case 24:
        for (int x = 0; x < w; x++) {
            rgb[x * 3] = s[x * 3 + 2];
            rgb[x * 3 + 1] = s[x * 3 + 1];
            rgb[x * 3 + 2] = s[x * 3];
        }
        break;
    default: {
        const bool wide = bmp.bits == 32;
        for (int x = 0; x < w; x++) {
            uint32_t p = wide ? le32(s + x * 4) : le16(s + x * 2);
            uint8_t rgba[4] = {bmp.red.of(p, 0), bmp.green.of(p, 0), bmp.blue.of(p, 0),
                               bmp.alpha.of(p, 255)};
            flatten(rgba, 1, rgb + x * 3);
        }
        break;
    }
    }
}

bool decode_plain(const Input& input, const Bmp& bmp, Resampler* resampler, std::string* error) {
    const uint64_t used = ((uint64_t)bmp.width * bmp.bits + 7) / 8;
    const uint64_t stride = ((uint64_t)bmp.width * bmp.bits + 31) / 32 * 4;
    if (bmp.pixels_at + stride * (uint64_t)(bmp.height - 1) + used > input.size)
        return fail(error, "the file ends too soon");
    std::vector<uint8_t> rgb((size_t)bmp.width * 3);
    Passed passed(&input);
    for (int k = 0; k < bmp.height; k++) {
        const size_t at = bmp.pixels_at + (size_t)(stride * (uint64_t)k);
        unpack_row(bmp, input.data + at, rgb.data());
        resampler->row(bmp.top_down ? k : bmp.height - 1 - k, rgb.data());
        passed.at(at);
    }
    return true;
}

// Run-length codes: a count and a value (two values of 4 bits for RLE4,
// in turn), or 0 then: 0 the row's end, 1 the picture's end, 2 a jump of
// (dx, dy), 3..255 that many pixels as they are, padded to a 16-bit word.
bool decode_runs(const Input& input, const Bmp& bmp, Resampler* resampler, std::string* error) {
    const uint8_t* d = input.data;
    const size_t size = input.size;
    const bool four = bmp.compression == RLE4;
    const int w = bmp.width;
    const int h = bmp.height;
    std::vector<uint8_t> rgb((size_t)w * 3, 0);
    bool touched = false;  // a row left black weighs nothing in the sums
    int x = 0, y = 0;      // y counts the stored rows, the bottom one first
    auto next_row = [&] {
        if (touched) resampler->row(h - 1 - y, rgb.data());
        if (touched) memset(rgb.data(), 0, rgb.size());
        touched = false;
        y++;
        x = 0;
    };
    auto put = [&](unsigned index) {
        memcpy(rgb.data() + x * 3, bmp.palette.data() + index * 3, 3);
        x++;
        touched = true;
    };
    Passed passed(&input);
    size_t at = bmp.pixels_at;
    for (;;) {
        passed.at(at);
        if (at + 2 > size) {
            if (y >= h) return true;
            return fail(error, "the file ends too soon");
        }
        const unsigned n = d[at], c = d[at + 1];
        at += 2;
        if (n > 0) {
            if (y >= h || (unsigned)(w - x) < n) return fail(error, "damaged run-length data");
            for (unsigned i = 0; i < n; i++) put(four ? (i & 1 ? c & 15 : c >> 4) : c);
        } else if (c == 0) {
            if (y >= h) return fail(error, "damaged run-length data");
            next_row();
        } else if (c == 1) {
            while (y < h) next_row();
            return true;
        } else if (c == 2) {
            if (at + 2 > size) return fail(error, "the file ends too soon");
            const unsigned dx = d[at], dy = d[at + 1];
            at += 2;
            if (y + (int)dy > h || (dy == 0 && y >= h))
                return fail(error, "damaged run-length data");
            const int keep = x;
            for (unsigned i = 0; i < dy; i++) next_row();
            x = dy > 0 ? keep : x;
            if ((unsigned)(w - x) < dx) return fail(error, "damaged run-length data");
            x += (int)dx;
        } else {
            const size_t bytes = four ? (c + 1) / 2 : c;
            if (at + bytes > size) return fail(error, "the file ends too soon");
            if (y >= h || (unsigned)(w - x) < c) return fail(error, "damaged run-length data");
            for (unsigned i = 0; i < c; i++)
                put(four ? (i & 1 ? d[at + i / 2] & 15 : d[at + i / 2] >> 4) : d[at + i]);
            at += bytes + (bytes & 1);
        }
    }
}

}  // namespace

bool probe_bmp(const Input& input, int* width, int* height, std::string* error) {
    Bmp bmp;
    if (!read_headers(input, &bmp, error)) return false;
    *width = bmp.width;
    *height = bmp.height;
    return true;
}

bool decode_bmp(const Input& input, int width, int height, Rgb* out, std::string* error) {
    Bmp bmp;
    if (!read_headers(input, &bmp, error)) return false;
    Resampler resampler(bmp.width, bmp.height, width, height);
    bool ok = bmp.compression == RLE8 || bmp.compression == RLE4
                  ? decode_runs(input, bmp, &resampler, error)
                  : decode_plain(input, bmp, &resampler, error);
    if (!ok) return false;
    *out = resampler.finish();
    return true;
}

}  // namespace photo
