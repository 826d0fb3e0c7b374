// A small GIF writer for test fixtures: a real LZW encoder, plus raw control
// over every part of the stream so that damaged or unusual streams can be
// made on purpose.
#ifndef VUEPAK_TEST_GIF_WRITER_H
#define VUEPAK_TEST_GIF_WRITER_H

#include <stdint.h>

#include <string>
#include <vector>

namespace gifw {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t r, g, b;
};

// Special values in a code list.
constexpr int kClear = -1;  // the clear code, 2^m
constexpr int kEnd = -2;    // the end code, 2^m + 1

struct LzwOptions {
    bool clear_first = true;      // start with a clear code
    bool clear_when_full = true;  // clear when the table is full; else go on
                                  // with 12-bit codes and a full table
    bool end_code = true;         // finish with the end code
};

// LZW-encodes colour indices (each below 2^m) into a list of codes. The list
// uses kClear and kEnd for the special codes.
std::vector<int> lzw_encode(const Bytes& indices, int min_code_size,
                            const LzwOptions& options = LzwOptions());

// Packs codes least significant bit first. Each code gets the width a
// decoder has at that point: m + 1 after a clear, one bit more each time the
// table reaches the next power of two (an entry is added for every code
// except the first after a clear), at most 12. kClear and kEnd stand for the
// special codes; any other value is written as it is.
Bytes pack_codes(const std::vector<int>& codes, int min_code_size);

// Splits data into sub-blocks of at most block_size bytes, with or without
// the zero-length terminator.
Bytes sub_blocks(const Bytes& data, int block_size = 255, bool terminator = true);

// Image rows in the order an interlaced image stores them.
Bytes interlace(const Bytes& indices, int width, int height);

// A colour table of 2^bits entries (missing entries are black).
Bytes colour_table(const std::vector<Rgb>& colours, int bits);

// A table of 2^bits distinct colours.
std::vector<Rgb> test_colours(int bits, int seed = 0);

class GifWriter {
public:
    Bytes bytes;

    GifWriter& raw(const Bytes& data);
    GifWriter& byte(uint8_t value);
    GifWriter& word(uint16_t value);
    // "GIF" and the version (any three characters).
    GifWriter& header(const char* version = "89a");
    // Logical screen descriptor; global_bits 0 = no global table, else the
    // table (2^global_bits entries of `colours`) follows.
    GifWriter& screen(uint16_t width, uint16_t height, int global_bits,
                      const std::vector<Rgb>& colours, int colour_resolution = 7,
                      uint8_t background = 0, uint8_t aspect = 0);
    // Image descriptor; local_bits 0 = no local table.
    GifWriter& descriptor(uint16_t left, uint16_t top, uint16_t width,
                          uint16_t height, bool interlaced = false,
                          int local_bits = 0,
                          const std::vector<Rgb>& local = std::vector<Rgb>());
    // Minimum code size byte and the data in sub-blocks.
    GifWriter& data(int min_code_size, const Bytes& packed, int block_size = 255,
                    bool terminator = true);
    // A whole image: descriptor, optional local table, LZW data of `indices`
    // (given in row order; interlaced images are stored in interlace order).
    GifWriter& image(uint16_t left, uint16_t top, uint16_t width,
                     uint16_t height, const Bytes& indices, int min_code_size,
                     bool interlaced = false, int local_bits = 0,
                     const std::vector<Rgb>& local = std::vector<Rgb>(),
                     const LzwOptions& options = LzwOptions());
    GifWriter& extension(uint8_t label, const std::vector<Bytes>& blocks);
    GifWriter& trailer();
};

// A whole single-image GIF: logical screen = image, global table of
// 2^bits test colours, minimum code size max(2, bits).
Bytes simple_gif(int width, int height, const Bytes& indices, int bits,
                 bool interlaced = false, uint8_t background = 0);

// Patterned indices below 2^bits.
Bytes pattern(int width, int height, int bits, int seed = 0);

// A picture that uses most of the format: extensions, two images, a local
// table, interlace, a background colour, a larger minimum code size.
Bytes rich_picture();

bool write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);

// A fresh path in the test's temporary folder.
std::string temp_path(const std::string& name);

}  // namespace gifw

#endif
