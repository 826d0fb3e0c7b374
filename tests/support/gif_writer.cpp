// The tests' GIF writer and its LZW encoder.
#include "gif_writer.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>

namespace gifw {

// Gives codes without widths, with kClear and kEnd as markers that pack_codes() turns into
// numbers. Each index must be below 1 << m, or it would be taken for a clear, end or table code.
// For m = 2 the pixels 1 1 1 1 give 1, 6, 1: the first pair becomes entry 6, which then stands for
// the two middle pixels.
std::vector<int> lzw_encode(const Bytes& indices, int m, const LzwOptions& options) {
    const int clear = 1 << m;
    std::vector<int> codes;
    std::unordered_map<uint32_t, int> table;
    int next = clear + 2;
    if (options.clear_first) codes.push_back(kClear);
    if (!indices.empty()) {
        int prefix = indices[0];
        for (size_t i = 1; i < indices.size(); i++) {
            uint8_t c = indices[i];
            // A prefix is below 4096, so the key takes 20 bits and different pairs never share
            // one.
            uint32_t key = (uint32_t)prefix << 8 | c;
            auto found = table.find(key);
            if (found != table.end()) {
                prefix = found->second;
                continue;
            }
            codes.push_back(prefix);
            // At 4096 entries the new string is not stored. Either a clear code restarts the
            // table, or the full table stays in use to the end.
            if (next < 4096) {
                table[key] = next++;
            } else if (options.clear_when_full) {
                codes.push_back(kClear);
                table.clear();
                next = clear + 2;
            }
            prefix = c;
        }
        // The loop emits a string only when the next pixel breaks it, so the last one is still
        // pending here.
        codes.push_back(prefix);
    }
    if (options.end_code) codes.push_back(kEnd);
    return codes;
}

// Follows the table a decoder would build, to know the width it expects for each code. With m = 2
// the codes clear, 1, 6, 1, end are written as 4, 1, 6, 1 in 3 bits each; the table then reaches
// 8, so end (5) takes 4 bits. The 16 bits, lowest first, are the bytes 8C 53.
Bytes pack_codes(const std::vector<int>& codes, int m) {
    const int clear = 1 << m;
    int width = m + 1;
    int next = clear + 2;
    int limit = 2 * clear;
    bool have_prev = false;
    Bytes out;
    uint32_t buffer = 0;
    int count = 0;
    for (int code : codes) {
        int value = code == kClear ? clear : code == kEnd ? clear + 1 : code;
        // At most 7 bits are left over from before and a code adds up to 12, so 32 bits are
        // enough.
        buffer |= (uint32_t)(value & ((1 << width) - 1)) << count;
        count += width;
        while (count >= 8) {
            out.push_back((uint8_t)buffer);
            buffer >>= 8;
            count -= 8;
        }
        if (value == clear) {
            width = m + 1;
            next = clear + 2;
            limit = 2 * clear;
            have_prev = false;
        } else if (value == clear + 1) {
            // a decoder stops here; later codes keep the width
        } else {
            // A decoder adds an entry only once it has a previous code, so the first code after a
            // clear adds none. Counting it would widen the codes one too early.
            if (have_prev) {
                if (next < 4096) next++;
                // The width stops at 12 bits, and `next` at 4096, however long the stream goes on
                // without a clear.
                if (next == limit && width < 12) {
                    width++;
                    limit *= 2;
                }
            }
            have_prev = true;
        }
    }
    // The last byte is filled up with zero bits.
    if (count > 0) out.push_back((uint8_t)buffer);
    return out;
}

// block_size must be 1 to 255: the length has to fit one byte, and 0 would never advance the loop.
// 600 bytes in blocks of 255 become 255, 255 and 90. Empty data leaves just the terminator, if
// asked for.
Bytes sub_blocks(const Bytes& data, int block_size, bool terminator) {
    Bytes out;
    for (size_t i = 0; i < data.size(); i += block_size) {
        size_t n = data.size() - i < (size_t)block_size ? data.size() - i : block_size;
        out.push_back((uint8_t)n);
        out.insert(out.end(), data.begin() + i, data.begin() + i + n);
    }
    if (terminator) out.push_back(0);
    return out;
}

// Puts the rows in the order of the four passes; for height 10 that is 0 8, 4, 2 6, 1 3 5 7 9.
// `indices` must hold width * height entries.
Bytes interlace(const Bytes& indices, int width, int height) {
    static const int start[4] = {0, 4, 2, 1};
    static const int step[4] = {8, 8, 4, 2};
    Bytes out;
    for (int pass = 0; pass < 4; pass++)
        for (int row = start[pass]; row < height; row += step[pass])
            out.insert(out.end(), indices.begin() + row * width,
                       indices.begin() + (row + 1) * width);
    return out;
}

// Always writes 1 << bits entries, since the size field can express nothing else: missing colours
// become black and surplus ones are dropped.
Bytes colour_table(const std::vector<Rgb>& colours, int bits) {
    Bytes out;
    for (int i = 0; i < (1 << bits); i++) {
        Rgb c = i < (int)colours.size() ? colours[i] : Rgb{0, 0, 0};
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}

// Values wrap at 256. As 37 is odd, the reds of up to 256 entries all differ, so a wrong index
// shows as a wrong colour; the seed shifts the whole table.
std::vector<Rgb> test_colours(int bits, int seed) {
    std::vector<Rgb> out;
    for (int i = 0; i < (1 << bits); i++)
        out.push_back(Rgb{(uint8_t)(i * 37 + seed * 101 + 4),
                          (uint8_t)(i * 91 + seed * 53 + 8),
                          (uint8_t)(255 - i * 13 - seed * 7)});
    return out;
}

GifWriter& GifWriter::raw(const Bytes& data) {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}

GifWriter& GifWriter::byte(uint8_t value) {
    bytes.push_back(value);
    return *this;
}

// Low byte first: 300 is written as 2C 01.
GifWriter& GifWriter::word(uint16_t value) {
    bytes.push_back((uint8_t)value);
    bytes.push_back((uint8_t)(value >> 8));
    return *this;
}

GifWriter& GifWriter::header(const char* version) {
    bytes.push_back('G');
    bytes.push_back('I');
    bytes.push_back('F');
    for (int i = 0; i < 3; i++) bytes.push_back((uint8_t)version[i]);
    return *this;
}

// With 0 global bits both the flag and the table are left out. 8 bits at resolution 7 give the
// packed byte 0x70 | 0x80 | 7 = 0xF7.
GifWriter& GifWriter::screen(uint16_t width, uint16_t height, int global_bits,
                             const std::vector<Rgb>& colours, int colour_resolution,
                             uint8_t background, uint8_t aspect) {
    word(width);
    word(height);
    uint8_t packed = (uint8_t)((colour_resolution & 7) << 4);
    if (global_bits > 0) packed |= (uint8_t)(0x80 | (global_bits - 1));
    byte(packed);
    byte(background);
    byte(aspect);
    if (global_bits > 0) raw(colour_table(colours, global_bits));
    return *this;
}

// `interlaced` only sets the flag; the rows must be put in that order separately, as image() does.
GifWriter& GifWriter::descriptor(uint16_t left, uint16_t top, uint16_t width,
                                 uint16_t height, bool interlaced, int local_bits,
                                 const std::vector<Rgb>& local) {
    byte(0x2C);
    word(left);
    word(top);
    word(width);
    word(height);
    uint8_t packed = interlaced ? 0x40 : 0;
    if (local_bits > 0) packed |= (uint8_t)(0x80 | (local_bits - 1));
    byte(packed);
    if (local_bits > 0) raw(colour_table(local, local_bits));
    return *this;
}

// The code size is written as given, so it can be made to disagree with the packed data.
GifWriter& GifWriter::data(int min_code_size, const Bytes& packed, int block_size,
                           bool terminator) {
    byte((uint8_t)min_code_size);
    return raw(sub_blocks(packed, block_size, terminator));
}

GifWriter& GifWriter::image(uint16_t left, uint16_t top, uint16_t width,
                            uint16_t height, const Bytes& indices, int min_code_size,
                            bool interlaced, int local_bits,
                            const std::vector<Rgb>& local, const LzwOptions& options) {
    descriptor(left, top, width, height, interlaced, local_bits, local);
    Bytes order = interlaced ? interlace(indices, width, height) : indices;
    // The encoder and the packer must get the same code size, as both derive the clear code and
    // the first free entry from it.
    return data(min_code_size,
                pack_codes(lzw_encode(order, min_code_size, options), min_code_size));
}

// A block's size must fit one byte, and an empty block would read as the end of the extension.
GifWriter& GifWriter::extension(uint8_t label, const std::vector<Bytes>& blocks) {
    byte(0x21);
    byte(label);
    for (const Bytes& b : blocks) {
        byte((uint8_t)b.size());
        raw(b);
    }
    return byte(0);
}

GifWriter& GifWriter::trailer() { return byte(0x3B); }

Bytes simple_gif(int width, int height, const Bytes& indices, int bits,
                 bool interlaced, uint8_t background) {
    GifWriter w;
    // The colour table may have 1 bit, but the LZW code size in a GIF is at least 2, hence the
    // adjustment for the image below.
    w.header().screen((uint16_t)width, (uint16_t)height, bits, test_colours(bits), 7,
                      background);
    w.image(0, 0, (uint16_t)width, (uint16_t)height, indices, bits < 2 ? 2 : bits,
            interlaced);
    w.trailer();
    return w.bytes;
}

// Tiles of 3x2 pixels, upset by the x * y term so that rows and columns do not simply repeat. At x
// = 9, y = 4 with 2 bits and seed 0: (21 + 10 + 0 + 2) % 4 = 1.
Bytes pattern(int width, int height, int bits, int seed) {
    Bytes out((size_t)width * height);
    int colours = 1 << bits;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            out[(size_t)y * width + x] =
                (uint8_t)(((x / 3) * 7 + (y / 2) * 5 + seed + ((x * y) >> 4)) % colours);
    return out;
}

bool write_file(const std::string& path, const Bytes& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose() comes first so that the file is closed even after a short write; its result counts
    // too, since buffered data may fail only then.
    return fclose(f) == 0 && ok;
}

// A file that can't be opened gives the same empty result as an empty file.
Bytes read_file(const std::string& path) {
    Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return out;
}

// The folder is made on the first call and kept for the process, with the process id in its name
// so that tests running side by side stay apart. An empty TMPDIR counts as unset.
std::string temp_path(const std::string& name) {
    static std::string folder;
    if (folder.empty()) {
        const char* base = getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/vuepak-gif-" +
                 std::to_string((long)getpid());
        mkdir(folder.c_str(), 0700);
    }
    return folder + "/" + name;
}

// Combines in one file an interlaced full-screen image using the global table, a smaller one with
// its own 8-entry table, and extensions before and between them.
Bytes rich_picture() {
    GifWriter w;
    w.header().screen(40, 30, 8, test_colours(8), 7, 3);
    w.extension(0xFF, {Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, Bytes{1, 0, 0}});
    w.extension(0xF9, {Bytes{0x09, 5, 0, 2}});
    w.image(0, 0, 40, 30, pattern(40, 30, 8), 8, true);
    w.extension(0xFE, {Bytes{'h', 'i'}});
    w.image(5, 4, 20, 10, pattern(20, 10, 3, 2), 3, false, 3, test_colours(3, 1));
    w.trailer();
    return w.bytes;
}

}  // namespace gifw
