// Writing GIF87a files: one image under a global colour table, its pixels
// LZW-compressed with variable-width codes up to 12 bits.
#include <string.h>

#include "photo/photo.h"

namespace photo {

namespace {

constexpr int MAX_CODE = 4096;

// Codes into sub-blocks of up to 255 bytes, the oldest bits lowest.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<uint8_t>* out) : out_(out) {}

    void put(unsigned code, int width) {
        bits_ |= (uint32_t)code << count_;
        count_ += width;
        while (count_ >= 8) {
            byte((uint8_t)bits_);
            bits_ >>= 8;
            count_ -= 8;
        }
    }

    void finish() {
        if (count_ > 0) byte((uint8_t)bits_);
        bits_ = 0;
        count_ = 0;
        if (!block_.empty()) flush();
        out_->push_back(0);
    }

private:
    void byte(uint8_t b) {
        block_.push_back(b);
        if (block_.size() == 255) flush();
    }

    void flush() {
        out_->push_back((uint8_t)block_.size());
        out_->insert(out_->end(), block_.begin(), block_.end());
        block_.clear();
    }

    std::vector<uint8_t>* out_;
    std::vector<uint8_t> block_;
    uint32_t bits_ = 0;
    int count_ = 0;
};

void put16(std::vector<uint8_t>* out, int value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

}  // namespace

std::vector<uint8_t> lzw_encode(const uint8_t* pixels, size_t count, int code_size) {
    std::vector<uint8_t> out;
    CodeWriter writer(&out);
    const unsigned clear = 1u << code_size;
    const unsigned end = clear + 1;
    const int first_width = code_size + 1;
    // The code of each string extended by one byte: next[code * 256 + byte],
    // 0 for none (no string's code is 0 but a root's, and roots are never
    // made by extension).
    std::vector<uint16_t> next((size_t)MAX_CODE * 256, 0);
    int width = first_width;
    unsigned free_code = clear + 2;

    writer.put(clear, width);
    if (count == 0) {
        writer.put(end, width);
        writer.finish();
        return out;
    }
    unsigned prefix = pixels[0];
    for (size_t i = 1; i < count; i++) {
        const uint8_t byte = pixels[i];
        uint16_t& slot = next[(size_t)prefix * 256 + byte];
        if (slot != 0) {
            prefix = slot;
            continue;
        }
        writer.put(prefix, width);
        // The decoder widens its codes once its table would need the wider
        // code for the entry it adds next.
        if (free_code > (1u << width) - 1 && width < 12) width++;
        if (free_code < (unsigned)MAX_CODE) {
            slot = (uint16_t)free_code++;
        } else {
            writer.put(clear, width);
            std::fill(next.begin(), next.end(), 0);
            free_code = clear + 2;
            width = first_width;
        }
        prefix = byte;
    }
    writer.put(prefix, width);
    if (free_code > (1u << width) - 1 && width < 12) width++;
    writer.put(end, width);
    writer.finish();
    return out;
}

std::vector<uint8_t> encode_gif(const Indexed& picture) {
    // The colour table holds 2^bits entries, 2 at least.
    int bits = 1;
    while ((1u << bits) < picture.palette.size()) bits++;
    std::vector<uint8_t> out;
    out.reserve(32 + 3 * (1u << bits) + picture.pixels.size());
    for (const char* p = "GIF87a"; *p != 0; p++) out.push_back((uint8_t)*p);
    put16(&out, picture.width);
    put16(&out, picture.height);
    out.push_back((uint8_t)(0x80 | (bits - 1) << 4 | (bits - 1)));  // global table
    out.push_back(0);                                               // background colour
    out.push_back(0);                                               // no pixel aspect given
    for (unsigned i = 0; i < (1u << bits); i++) {
        for (int c = 0; c < 3; c++)
            out.push_back(i < picture.palette.size() ? picture.palette[i][(size_t)c] : 0);
    }
    out.push_back(0x2C);  // image descriptor
    put16(&out, 0);
    put16(&out, 0);
    put16(&out, picture.width);
    put16(&out, picture.height);
    out.push_back(0);  // no local table, not interlaced
    const int code_size = bits < 2 ? 2 : bits;
    out.push_back((uint8_t)code_size);
    std::vector<uint8_t> data = lzw_encode(picture.pixels.data(), picture.pixels.size(), code_size);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0x3B);
    return out;
}

}  // namespace photo
