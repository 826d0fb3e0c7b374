// The PC video model: an 8-bit palette PNG writer (stored deflate blocks,
// CRC-32, Adler-32) and the screen capture.
#include "pcvideo/machine.h"

#include <stdio.h>
#include <string.h>

namespace pcvideo {

// Table-driven CRC-32, low bit first. The value is inverted on entry and on return, so passing an
// earlier result as crc continues that checksum over the next bytes; 0 starts a new one.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < size; i++) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The low half sums the bytes and the high half sums the running low half. Reducing after every
// byte keeps both below 65521: from the default 1, the single byte 5 gives a = 6, b = 6, so
// 00060006h.
uint32_t adler32(const uint8_t* data, size_t size, uint32_t adler) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    for (size_t i = 0; i < size; i++) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

namespace {

// Most significant byte first, the order PNG fields and the zlib checksum use.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back((uint8_t)(v >> 24));
    out.push_back((uint8_t)(v >> 16));
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)v);
}

// The length field counts the data alone, while the CRC covers type and data, hence start is taken
// after the length. type must have at least four characters.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, (uint32_t)data.size());
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(&out[start], out.size() - start));
}

}  // namespace

std::vector<uint8_t> encode_png(const uint8_t* indices, int width, int height,
                                const uint8_t rgb_palette[768]) {
    std::vector<uint8_t> out;
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    out.insert(out.end(), sig, sig + 8);

    std::vector<uint8_t> ihdr;
    put32(ihdr, (uint32_t)width);
    put32(ihdr, (uint32_t)height);
    ihdr.push_back(8);  // bit depth
    ihdr.push_back(3);  // palette
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    chunk(out, "IHDR", ihdr);

    std::vector<uint8_t> plte(rgb_palette, rgb_palette + 768);
    chunk(out, "PLTE", plte);

    // Raw scanlines, each with filter byte 0.
    std::vector<uint8_t> raw;
    raw.reserve((size_t)(width + 1) * height);
    for (int y = 0; y < height; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), indices + (size_t)y * width, indices + (size_t)(y + 1) * width);
    }
    // zlib stream of stored blocks.
    std::vector<uint8_t> z;
    // Zlib header: deflate with a 32 KB window; 7801h is a multiple of 31, as the header check
    // requires.
    z.push_back(0x78);
    z.push_back(0x01);
    size_t pos = 0;
    // A stored block holds at most 65535 bytes. A 640x480 picture has 641 * 480 = 307680 raw
    // bytes: four full blocks and a last one of 45540.
    do {
        size_t n = raw.size() - pos;
        if (n > 65535) n = 65535;
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        // Block length, then its complement, both low byte first, unlike the PNG fields.
        z.push_back((uint8_t)n);
        z.push_back((uint8_t)(n >> 8));
        z.push_back((uint8_t)~n);
        z.push_back((uint8_t)(~n >> 8));
        z.insert(z.end(), raw.begin() + (long)pos, raw.begin() + (long)(pos + n));
        pos += n;
    } while (pos < raw.size());
    // The checksum is over the uncompressed scanlines, filter bytes included, not over the blocks.
    put32(z, adler32(raw.data(), raw.size()));
    chunk(out, "IDAT", z);
    chunk(out, "IEND", std::vector<uint8_t>());
    return out;
}

void capture_raw(std::vector<uint8_t>* indices, uint8_t dac_out[768], int* width, int* height) {
    detail::Machine& m = detail::machine();
    int w = 0, h = 0;
    // In a text mode the size stays 0 x 0, which capture_png() takes as nothing to save.
    if (m.mode.graphics) detail::visible_size(m, &w, &h);
    if (indices) {
        indices->assign((size_t)w * h, 0);
        size_t n = (size_t)w * h;
        // When the screen is larger than video memory, the remaining pixels keep index 0.
        if (n > m.vram_size()) n = m.vram_size();
        memcpy(indices->data(), m.vram.data(), n);
    }
    if (dac_out) memcpy(dac_out, m.dac, 768);
    if (width) *width = w;
    if (height) *height = h;
}

bool capture_png(const char* path) {
    std::vector<uint8_t> pixels;
    uint8_t d[768];
    int w, h;
    capture_raw(&pixels, d, &w, &h);
    if (w == 0 || h == 0) return false;
    uint8_t rgb[768];
    for (int i = 0; i < 768; i++) rgb[i] = dac_to_8bit(d[i]);
    std::vector<uint8_t> png = encode_png(pixels.data(), w, h, rgb);
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    // Close even after a short write; buffered data may fail to reach the disk only here.
    ok = fclose(f) == 0 && ok;
    return ok;
}

namespace detail {

bool capture_to_dir(Machine& m) {
    char name[32];
    // The number advances even when the capture fails, so a failed one leaves a gap.
    snprintf(name, sizeof name, "/%03d.png", m.capture_count++);
    std::string path = m.cfg.capture_dir + name;
    return capture_png(path.c_str());
}

}  // namespace detail
}  // namespace pcvideo
