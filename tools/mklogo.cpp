// Draws the converter's logo and writes it as a GIF of exactly the length
// the container format expects (a comment extension takes up the rest).
//
//   mklogo OUTPUT.GIF
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Paints a 320 x 200 picture of palette indices, compresses it and wraps it as a GIF89a file. The
// background and border lines go in first, then draw_text puts the lettering over them. lzw turns
// the pixels into a code stream, which put_blocks cuts into GIF sub-blocks. The image section is
// built before the comment that precedes it in the file, because the comment's size depends on
// what the image leaves of kLength.
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr size_t kLength = 4710;

// 5 x 7 glyphs, one row per byte, bit 4 leftmost.
const std::map<char, std::vector<uint8_t>> kFont = {
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

// Draws one centred line, the shadow in the first pass so that the letters of the second cover it.
// Pixels outside the picture are dropped. A character without a glyph in kFont makes at() throw.
void draw_text(std::vector<uint8_t>& pixels, const std::string& text, int top, int scale,
               uint8_t colour, uint8_t shadow)
{
    // A cell is 6 columns, 5 of glyph and 1 of gap, and the last gap is not counted. "VUEPAK" at
    // scale 8 is 6 * 6 * 8 - 8 = 280 wide, so it starts at (320 - 280) / 2 = 20.
    int width = (int)text.size() * 6 * scale - scale;
    int left = (kWidth - width) / 2;
    for (int pass = 0; pass < 2; pass++) {
        // The shadow moves right and down by the same amount: 5 pixels at scale 8, 2 at scale 2, 1
        // at scale 1.
        int offset = pass == 0 ? scale / 2 + 1 : 0;
        uint8_t c = pass == 0 ? shadow : colour;
        for (size_t i = 0; i < text.size(); i++) {
            const std::vector<uint8_t>& glyph = kFont.at(text[i]);
            for (int gy = 0; gy < 7; gy++)
                for (int gx = 0; gx < 5; gx++)
                    if (glyph[gy] & (0x10 >> gx))
                        for (int y = 0; y < scale; y++)
                            for (int x = 0; x < scale; x++) {
                                int px = left + offset + ((int)i * 6 + gx) * scale + x;
                                int py = top + offset + gy * scale + y;
                                if (px >= 0 && px < kWidth && py >= 0 && py < kHeight)
                                    pixels[py * kWidth + px] = c;
                            }
        }
    }
}

// GIF LZW with variable code width, least significant bit first.
std::vector<uint8_t> lzw(const std::vector<uint8_t>& pixels, int min_code_size)
{
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    const int clear = 1 << min_code_size;
    int width = min_code_size + 1;
    int next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    // Appends a code above the bits still waiting and moves out full bytes. At most 7 bits wait
    // between calls, so a 12-bit code fits easily. width is captured by reference, so a change
    // applies from the next code on.
    auto put = [&](int code) {
        bits |= (uint32_t)code << count;
        count += width;
        while (count >= 8) {
            out.push_back((uint8_t)bits);
            bits >>= 8;
            count -= 8;
        }
    };
    put(clear);
    // prefix is the code of the longest known string matched so far. For pixels 1, 1, 1 the second
    // pixel misses: code 1 goes out and {1, 1} becomes 66. The third pixel finds that pair, so
    // prefix becomes 66 and nothing is written yet.
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); i++) {
        int c = pixels[i];
        auto found = table.find({prefix, c});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        put(prefix);
        if (next < 4096) {
            table[{prefix, c}] = next++;
            // A decoder adds each string one code later than this table does, so the width grows
            // only once next has passed the power of two. Adding string 128 makes next 129, and
            // codes go from 7 to 8 bits.
            if (next > (1 << width) && width < 12)
                width++;
        } else {
            // GIF codes end at 4095. With the table full, the clear code goes out at the old width
            // before the table, width and next return to their starting values.
            put(clear);
            table.clear();
            width = min_code_size + 1;
            next = clear + 2;
        }
        prefix = c;
    }
    // The last matched string is still unwritten when the pixels run out. After it comes the end
    // code, and any leftover bits go out in a byte whose upper bits are zero.
    put(prefix);
    put(clear + 1);
    if (count > 0)
        out.push_back((uint8_t)bits);
    return out;
}

// Low byte first, as GIF stores its numbers: 320 (0x140) becomes 40 01.
void put_word(std::vector<uint8_t>& out, int value)
{
    out.push_back((uint8_t)value);
    out.push_back((uint8_t)(value >> 8));
}

// Each sub-block is a length byte and up to 255 bytes, and a zero length ends the chain. 600 bytes
// become blocks of 255, 255 and 90; empty data gives just the zero.
void put_blocks(std::vector<uint8_t>& out, const std::vector<uint8_t>& data)
{
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = data.size() - i < 255 ? data.size() - i : 255;
        out.push_back((uint8_t)n);
        out.insert(out.end(), data.begin() + (long)i, data.begin() + (long)(i + n));
    }
    out.push_back(0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mklogo OUTPUT.GIF\n");
        return 2;
    }

    // Palette: 0 black, 1..32 a blue ramp for the sky, 33 white, 34 yellow,
    // 35 dark blue for shadows, 36 grey.
    std::vector<uint8_t> palette(64 * 3, 0);
    // The ramp stays within a byte: its last entry, i = 31, is (62, 124, 251).
    for (int i = 0; i < 32; i++) {
        palette[(1 + i) * 3 + 0] = (uint8_t)(i * 2);
        palette[(1 + i) * 3 + 1] = (uint8_t)(i * 4);
        palette[(1 + i) * 3 + 2] = (uint8_t)(96 + i * 5);
    }
    const uint8_t extra[][3] = {{255, 255, 255}, {255, 214, 64}, {10, 16, 60}, {180, 180, 190}};
    for (int i = 0; i < 4; i++)
        std::memcpy(&palette[(33 + i) * 3], extra[i], 3);

    std::vector<uint8_t> pixels(kWidth * kHeight, 0);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            pixels[y * kWidth + x] = (uint8_t)(1 + (y * 8 / kHeight) * 4);
    for (int x = 0; x < kWidth; x++) {
        pixels[x] = pixels[(kHeight - 1) * kWidth + x] = 34;
        pixels[3 * kWidth + x] = pixels[(kHeight - 4) * kWidth + x] = 34;
    }
    draw_text(pixels, "VUEPAK", 40, 8, 33, 35);
    draw_text(pixels, "GIF PICTURES", 120, 2, 34, 35);
    draw_text(pixels, "THAT SHOW THEMSELVES", 142, 2, 34, 35);
    draw_text(pixels, "PRESS ANY KEY", 176, 1, 36, 35);

    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    put_word(gif, kWidth);
    put_word(gif, kHeight);
    gif.push_back(0xF5);  // global table of 64 entries, 8 bits per primary
    gif.push_back(0);
    gif.push_back(0);
    gif.insert(gif.end(), palette.begin(), palette.end());

    std::vector<uint8_t> image = {0x2C};
    put_word(image, 0);
    put_word(image, 0);
    put_word(image, kWidth);
    put_word(image, kHeight);
    image.push_back(0);
    // The minimum code size must match the one given to lzw, or a decoder would read the codes at
    // the wrong width.
    image.push_back(6);
    put_blocks(image, lzw(pixels, 6));

    // Comment extension: 21 FE, sub-blocks, 00, filling the picture out to
    // its fixed length.
    size_t fill = kLength - gif.size() - image.size() - 1;
    if (gif.size() + image.size() + 1 + 3 > kLength) {
        std::fprintf(stderr, "mklogo: the picture takes %zu bytes, more than %zu\n",
                     gif.size() + image.size() + 1, kLength);
        return 1;
    }
    std::vector<uint8_t> comment = {0x21, 0xFE};
    size_t data = fill - 3;  // bytes of sub-blocks, their size bytes included
    const char* text = "VUEPAK logo ";
    size_t t = 0;
    while (data > 0) {
        size_t block = data > 256 ? 256 : data;
        // A single byte left over would be a size byte of 0, which ends the comment early. With
        // 257 bytes to fill, the block shrinks from 256 to 255 and leaves 2: a size byte and one
        // character.
        if (data - block == 1)
            block--;
        comment.push_back((uint8_t)(block - 1));
        for (size_t i = 0; i + 1 < block; i++)
            comment.push_back((uint8_t)text[t++ % std::strlen(text)]);
        data -= block;
    }
    comment.push_back(0);

    gif.insert(gif.end(), comment.begin(), comment.end());
    gif.insert(gif.end(), image.begin(), image.end());
    gif.push_back(0x3B);
    if (gif.size() != kLength) {
        std::fprintf(stderr, "mklogo: made %zu bytes instead of %zu\n", gif.size(), kLength);
        return 1;
    }
    FILE* out = std::fopen(argv[1], "wb");
    // The fclose result counts too, because buffered bytes may reach the disk only then.
    if (out == nullptr || std::fwrite(gif.data(), 1, gif.size(), out) != gif.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "mklogo: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
