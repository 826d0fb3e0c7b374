// The LZW decoder, seen through whole decodes onto a 320 x 200 VGA screen.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gif/gif_decoder.h"
#include "gif_writer.h"
#include "oracle.h"
#include "pcvideo/pcvideo.h"
#include "svga/svga.h"

using gifw::Bytes;
using gifw::GifWriter;
using gifw::kClear;
using gifw::kEnd;

namespace {

Bytes noise(size_t n, int colours, uint32_t seed) {
    Bytes out(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        out[i] = (uint8_t)((seed >> 16) % colours);
    }
    return out;
}

// A one-image GIF whose image data are the given codes, packed by the
// decoder's width rule.
Bytes gif_of_codes(int width, int height, int m, const std::vector<int>& codes,
                   int block_size = 255, bool terminator = true) {
    GifWriter w;
    int bits = m < 8 ? m : 8;
    w.header().screen((uint16_t)width, (uint16_t)height, bits, gifw::test_colours(bits));
    w.descriptor(0, 0, (uint16_t)width, (uint16_t)height);
    w.data(m, gifw::pack_codes(codes, m), block_size, terminator);
    w.trailer();
    return w.bytes;
}

// Checks that the screen shows `rows` rows of the width x height image
// `indices` centred on it (rows below stay 0), and colour 0 elsewhere.
void expect_centred(const oracle::Capture& c, int width, int height, const Bytes& indices,
                    int rows = -1) {
    if (rows < 0) rows = height;
    int ox = (c.width - width) / 2, oy = (c.height - height) / 2;
    int wrong = 0;
    std::string first;
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++) {
            int ix = x - ox, iy = y - oy;
            uint8_t want = 0;
            if (ix >= 0 && ix < width && iy >= 0 && iy < rows) want = indices[(size_t)iy * width + ix];
            uint8_t got = c.pixels[(size_t)y * c.width + x];
            if (got != want && wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        std::to_string(got) + ", expected " + std::to_string(want);
        }
    EXPECT_EQ(wrong, 0) << first;
}

class GifLzw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        gif_reset_progressive();
    }
};

TEST_F(GifLzw, EveryMinimumCodeSizeDecodesWithAndWithoutLeadingClear) {
    const int sizes[] = {2, 3, 4, 5, 6, 7, 8, 11};
    for (int m : sizes) {
        for (bool clear_first : {true, false}) {
            SCOPED_TRACE("minimum code size " + std::to_string(m) +
                         (clear_first ? ", clear first" : ", no clear first"));
            ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
            // Noise fills the table several times over (clear codes when
            // full); the smooth part gives long strings.
            int colours = m < 8 ? 1 << m : 256;
            Bytes pixels = noise(160 * 60, colours, (uint32_t)m);
            Bytes smooth = gifw::pattern(160, 60, m < 8 ? m : 8);
            pixels.insert(pixels.end(), smooth.begin(), smooth.end());
            gifw::LzwOptions options;
            options.clear_first = clear_first;
            GifWriter w;
            int bits = m < 8 ? m : 8;
            w.header().screen(160, 120, bits, gifw::test_colours(bits));
            w.image(0, 0, 160, 120, pixels, m, false, 0, {}, options);
            w.trailer();
            oracle::Decode d = oracle::decode_bytes(w.bytes);
            EXPECT_EQ(d.result, GIF_OK);
            expect_centred(d.actual, 160, 120, pixels);
            if (m <= 8) {
                ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
                EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
            }
        }
    }
}

TEST_F(GifLzw, FullTableWithoutClearKeepsDecodingWithTwelveBitCodes) {
    Bytes pixels = noise(200 * 150, 256, 7);
    gifw::LzwOptions options;
    options.clear_when_full = false;
    std::vector<int> codes = gifw::lzw_encode(pixels, 8, options);
    int clears = 0;
    for (int c : codes) clears += c == kClear;
    ASSERT_EQ(clears, 1);  // only the leading one
    GifWriter w;
    w.header().screen(200, 150, 8, gifw::test_colours(8));
    w.image(0, 0, 200, 150, pixels, 8, false, 0, {}, options);
    w.trailer();
    oracle::Decode d = oracle::decode_bytes(w.bytes);
    EXPECT_EQ(d.result, GIF_OK);
    EXPECT_EQ(gif_decoder.next_code, 4096);
    EXPECT_EQ(gif_decoder.code_width, 12);
    expect_centred(d.actual, 200, 150, pixels);
    ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
    EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
}

// Long strings (LZW_LONG bytes or more): one colour over and over, runs
// that end in other colours, patterns that repeat, each across rows and
// sub-blocks, enlarged, and with 12-bit codes after a table that fills
// with long entries, cleared or not. The oracle decodes each too.
TEST_F(GifLzw, LongStringsOfEveryKind) {
    struct Case {
        const char* what;
        int width, height;
        Bytes pixels;
        int block_size;
        bool clear_when_full;
        bool autoscale;
    };
    auto make = [](int w, int h, uint8_t (*f)(int, int)) {
        Bytes out((size_t)w * h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) out[(size_t)y * w + x] = f(x, y);
        return out;
    };
    Bytes runs = make(200, 100, [](int, int y) { return (uint8_t)(y / 9 * 17); });
    Bytes tails = make(200, 100, [](int x, int y) {
        return (uint8_t)(x / 45 * 40 + (x % 45 > 41 ? 5 : 0) + y / 50);
    });
    Bytes pattern = make(320, 150, [](int x, int y) {
        return (uint8_t)(y % 20 < 10 ? x / 3 % 7 * 30 : 200);
    });
    // Runs of 16 colours make long entries, noise fills the table, and the
    // same runs follow with 12-bit codes.
    Bytes band = make(320, 40, [](int, int y) { return (uint8_t)(y % 16 * 16); });
    Bytes filled = band;
    Bytes fill = noise(320 * 14, 256, 11);
    filled.insert(filled.end(), fill.begin(), fill.end());
    for (int i = 0; i < 3; i++) filled.insert(filled.end(), band.begin(), band.end());
    filled.insert(filled.end(), band.begin(), band.begin() + 320 * 26);
    Bytes tiny_runs(runs.begin(), runs.begin() + 40 * 25);
    const Case cases[] = {
        {"one colour across rows", 200, 100, runs, 255, true, false},
        {"runs ending in other colours", 200, 100, tails, 255, true, false},
        {"repeated patterns, seven-byte sub-blocks", 320, 150, pattern, 7, true, false},
        {"runs, one-byte sub-blocks", 200, 100, tails, 1, true, false},
        {"runs enlarged", 40, 25, tiny_runs, 255, true, true},
        {"after a full table, no clear", 320, 200, filled, 255, false, false},
        {"after a full table, clears", 320, 200, filled, 255, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        gifw::LzwOptions options;
        options.clear_when_full = c.clear_when_full;
        GifWriter w;
        w.header().screen((uint16_t)c.width, (uint16_t)c.height, 8, gifw::test_colours(8));
        w.descriptor(0, 0, (uint16_t)c.width, (uint16_t)c.height);
        w.data(8, gifw::pack_codes(gifw::lzw_encode(c.pixels, 8, options), 8), c.block_size);
        w.trailer();
        oracle::Decode d = oracle::decode_bytes(w.bytes, c.autoscale);
        EXPECT_EQ(d.result, GIF_OK);
        if (!c.autoscale) {
            expect_centred(d.actual, c.width, c.height, c.pixels);
        }
        if (!c.clear_when_full) {
            EXPECT_EQ(gif_decoder.next_code, 4096);
        }
        ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
        EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
    }
}

TEST_F(GifLzw, CraftedCodeSequences) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<int> codes;
        Bytes pixels;
    };
    // A run of colour 1 (codes 1 and 6 to 19, each the code its own step
    // defines: 1 to 15 bytes) leaves a long waiting entry; the root after it
    // ends within 8 bytes of the row's end, and roots fill the row.
    std::vector<int> run_codes = {kClear, 1};
    for (int c = 6; c <= 19; c++) run_codes.push_back(c);
    for (int c : {2, 3, 3, 3, 3, 3, 3, 3, kEnd}) run_codes.push_back(c);
    Bytes run_pixels(120, 1);
    run_pixels.push_back(2);
    run_pixels.insert(run_pixels.end(), 7, 3);
    // Minimum code size 2: clear 4, end 5, first free entry 6; 3-bit codes
    // until next_code reaches 8, then 4 bits.
    const Case cases[] = {
        {"code equal to next_code", 3, 1, {kClear, 1, 6, kEnd}, {1, 1, 1}},
        {"two such codes in a row, then the width grows", 7, 1,
         {kClear, 2, 6, 7, 1, kEnd}, {2, 2, 2, 2, 2, 2, 1}},
        {"clear first adds no entry; strings from the table", 8, 1,
         {kClear, 1, 2, 6, 3, 8, kEnd}, {1, 2, 1, 2, 3, 1, 2, 3}},
        {"clear in the middle restarts the table and the width", 7, 1,
         {kClear, 0, 1, 2, 3, 6, kClear, 3, kEnd}, {0, 1, 2, 3, 0, 1, 3}},
        {"no clear code at all", 4, 1, {1, 2, 6, kEnd}, {1, 2, 1, 2}},
        {"a root near the row's end after a long string", 128, 1, run_codes, run_pixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        oracle::Decode d = oracle::decode_bytes(gif_of_codes(c.width, c.height, 2, c.codes));
        EXPECT_EQ(d.result, GIF_OK);
        Bytes want = c.pixels;
        want.resize((size_t)c.width * c.height);
        expect_centred(d.actual, c.width, c.height, want);
        ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
        EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
    }
}

TEST_F(GifLzw, DataAfterTheEndCodeAreSkippedUpToTheTerminator) {
    // Junk codes after the end code in the same sub-block and in further
    // sub-blocks of one byte; the next image must still be read from the
    // right place.
    GifWriter w;
    w.header().screen(3, 1, 2, gifw::test_colours(2));
    w.descriptor(0, 0, 2, 1);
    w.data(2, gifw::pack_codes({kClear, 1, 2, kEnd, 3, 3, 3, 3, 0, 0, 7, 7, 7, 7}, 2), 1);
    w.image(2, 0, 1, 1, {3}, 2);
    w.trailer();
    oracle::Decode d = oracle::decode_bytes(w.bytes);
    EXPECT_EQ(d.result, GIF_OK);
    expect_centred(d.actual, 3, 1, {1, 2, 3});
}

TEST_F(GifLzw, DataThatEndBeforeTheEndCode) {
    struct Case {
        const char* what;
        Bytes gif;
        int rows_drawn;
        LzwOutcome outcome;
    };
    // A 3 x 2 image whose data give row 0 and one pixel of row 1.
    Bytes no_end = gif_of_codes(3, 2, 2, {kClear, 1, 2, 3, 0});
    // Without terminator and trailer: end of file where a sub-block size
    // is due.
    Bytes no_terminator(no_end.begin(), no_end.end() - 2);
    // Cut inside the data sub-block after its second byte (the first four
    // codes): header 6 + screen 7 + table 12 + descriptor 10 + code size 1
    // + block size 1 = 37 bytes come first.
    Bytes in_block = gif_of_codes(3, 2, 2, {kClear, 1, 2, 3, 0, 1, 2, 3, kEnd});
    Bytes cut_in_block(in_block.begin(), in_block.begin() + 37 + 2);
    // Minimum code size 8: the data end after the low 8 bits of the first
    // 9-bit code.
    GifWriter wide;
    wide.header().screen(3, 2, 8, gifw::test_colours(8));
    wide.descriptor(0, 0, 3, 2);
    wide.data(8, {gifw::pack_codes({kClear}, 8)[0]});
    wide.trailer();
    const Case cases[] = {
        {"terminator without end code", no_end, 1, LZW_CUT_SHORT},
        {"end of file without terminator", no_terminator, 1, LZW_CUT_SHORT},
        // The missing bytes read as 255: all-ones codes the table lacks.
        {"end of file inside a sub-block", cut_in_block, 1, LZW_BAD_CODE},
        {"terminator between the two parts of a wide code", wide.bytes, 0, LZW_CUT_SHORT},
    };
    Bytes full = {1, 2, 3, 0, 1, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        gif_reset_progressive();
        oracle::Decode d = oracle::decode_bytes(c.gif);
        EXPECT_EQ(d.result, GIF_DAMAGED);
        EXPECT_EQ(gif_decoder.outcome, c.outcome);
        expect_centred(d.actual, 3, 2, full, c.rows_drawn);
        // A failed image does not end the build-up of the first picture.
        EXPECT_EQ(gif_decoder.progressive, 1);
    }
}

TEST_F(GifLzw, EndOfFileInsideASubBlockReadsAsAllOnes) {
    // The sub-block promises 5 bytes, the file ends after 2 (codes clear,
    // 1, 2, 3 and a 0 from the padding). Bytes past the end read as 255:
    // a 4-bit code 15, above next_code, so row 1 is never finished. Bytes
    // read as 0 would finish it with colour 0 over the painted screen.
    Bytes gif = gif_of_codes(3, 2, 2, {kClear, 1, 2, 3});
    Bytes cut(gif.begin(), gif.begin() + 37 + 2);
    cut[36] = 5;
    std::vector<uint8_t> paint(320, 77);
    for (int16_t y = 0; y < 200; y++) put_pixel_run(0, y, 320, paint.data(), 2);
    oracle::Decode d = oracle::decode_bytes(cut);
    EXPECT_EQ(d.result, GIF_DAMAGED);
    const uint8_t* row0 = &d.actual.pixels[(size_t)99 * 320 + 158];
    const uint8_t* row1 = row0 + 320;
    EXPECT_EQ(std::vector<int>(row0, row0 + 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(std::vector<int>(row1, row1 + 3), (std::vector<int>{77, 77, 77}));
}

TEST_F(GifLzw, CodesTheTableCannotDefineAreDamage) {
    struct Case {
        const char* what;
        std::vector<int> codes;
    };
    // 1 x 2 image: row 0 comes from the first code, then the bad code.
    const Case cases[] = {
        {"free code right after a clear", {kClear, 1, kClear, 6, 1, kEnd}},
        {"code above next_code", {kClear, 1, 7, 1, kEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        oracle::Decode d = oracle::decode_bytes(gif_of_codes(1, 2, 2, c.codes));
        EXPECT_EQ(d.result, GIF_DAMAGED);
        EXPECT_EQ(gif_decoder.outcome, LZW_BAD_CODE);
        expect_centred(d.actual, 1, 2, {1, 0}, 1);
    }
    // A free code as the very first code: nothing is drawn.
    ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
    oracle::Decode d = oracle::decode_bytes(gif_of_codes(1, 2, 2, {6, 1, kEnd}));
    EXPECT_EQ(d.result, GIF_DAMAGED);
    EXPECT_EQ(gif_decoder.outcome, LZW_BAD_CODE);
    expect_centred(d.actual, 1, 2, {0, 0});
}

TEST_F(GifLzw, MinimumCodeSizeAboveElevenIsDamage) {
    for (int m : {12, 13, 16, 255}) {
        SCOPED_TRACE("minimum code size " + std::to_string(m));
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        GifWriter w;
        w.header().screen(4, 4, 1, gifw::test_colours(1));
        w.descriptor(0, 0, 4, 4);
        w.data(m, noise(40, 256, (uint32_t)m));
        w.trailer();
        oracle::Decode d = oracle::decode_bytes(w.bytes);
        EXPECT_EQ(d.result, GIF_DAMAGED);
        EXPECT_EQ(gif_decoder.outcome, LZW_BAD_CODE_SIZE);
        expect_centred(d.actual, 4, 4, Bytes(16, 0));
    }
}

TEST_F(GifLzw, OneColourRowsStayAligned) {
    Bytes one(16 * 16, 3);
    oracle::Decode d = oracle::decode_bytes(gifw::simple_gif(16, 16, one, 2));
    EXPECT_EQ(d.result, GIF_OK);
    expect_centred(d.actual, 16, 16, one);
}

TEST_F(GifLzw, LongestStringsFitTheStringStack) {
    // One colour without clear codes: every entry is one byte longer than
    // the last, up to 4091 bytes when the table is full. The picture is
    // larger than the screen; the visible middle is all colour 1.
    const int width = 3000, height = 2900;
    gifw::LzwOptions options;
    options.clear_when_full = false;
    Bytes pixels((size_t)width * height, 1);
    std::vector<int> codes = gifw::lzw_encode(pixels, 2, options);
    ASSERT_GT(codes.size(), 4090u);
    GifWriter w;
    w.header().screen(width, height, 2, gifw::test_colours(2));
    w.descriptor(0, 0, width, height);
    w.data(2, gifw::pack_codes(codes, 2));
    w.trailer();
    oracle::Decode d = oracle::decode_bytes(w.bytes);
    EXPECT_EQ(d.result, GIF_OK);
    EXPECT_EQ(gif_decoder.next_code, 4096);
    int wrong = 0;
    for (uint8_t p : d.actual.pixels) wrong += p != 1;
    EXPECT_EQ(wrong, 0);
}

}  // namespace

TEST(GifLzwBuffer, SubBlocksAcrossEveryRefillOfTheStreamBuffer) {
    // Data of some 13 KB pass the 10,240-byte stream buffer's end. A
    // comment before the image moves every sub-block size byte and
    // every data byte across the buffer's end in turn, for sub-blocks of
    // 255, 2 and 1 bytes; the picture must come out whole each time.
    const int width = 120, height = 100;
    Bytes pixels = noise((size_t)width * height, 256, 7);
    struct Case {
        int block_size;
        int shifts;
    };
    const Case cases[] = {{255, 257}, {2, 4}, {1, 3}};
    for (const Case& c : cases)
        for (int shift = 0; shift < c.shifts; shift++) {
            SCOPED_TRACE("sub-blocks of " + std::to_string(c.block_size) + ", comment of " +
                         std::to_string(shift) + " bytes");
            ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
            gif_reset_progressive();
            GifWriter w;
            w.header().screen(width, height, 8, gifw::test_colours(8));
            w.extension(0xFE, {Bytes((size_t)(1 + shift / 2), 'c'),
                               Bytes((size_t)(1 + shift - shift / 2), 'c')});
            w.descriptor(0, 0, width, height);
            w.data(8, gifw::pack_codes(gifw::lzw_encode(pixels, 8), 8), c.block_size);
            w.trailer();
            oracle::Decode d = oracle::decode_bytes(w.bytes);
            EXPECT_EQ(d.result, GIF_OK);
            expect_centred(d.actual, width, height, pixels);
            if (::testing::Test::HasFailure()) return;
        }
}

// The worked example of doc/lzw.md, read from the document, so that the
// two cannot drift apart: its codes, packed at the widths its table gives,
// decode to its pixels; each code writes what its row says; each entry a
// row completes holds the string the row gives it; each waiting entry is
// completed by the next code, with the length it was given; next_code and
// the width end as the table says.
namespace doc_example {

struct Row {
    int code = 0, width = 0;
    Bytes written;
    int completed = -1;  // the entry the code completes, -1 none
    Bytes completed_string;
    int waiting = -1, waiting_prefix = -1, waiting_length = -1;
    int next_code = -1;  // -1 where the row gives none
};

std::string between(const std::string& text, size_t from, const char* open, const char* close,
                    size_t* end = nullptr) {
    size_t a = text.find(open, from);
    if (a == std::string::npos) return "";
    a += strlen(open);
    size_t b = text.find(close, a);
    if (b == std::string::npos) return "";
    if (end) *end = b + strlen(close);
    return text.substr(a, b - a);
}

Bytes numbers(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    int n;
    while (in >> n) out.push_back((uint8_t)n);
    return out;
}

std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 1;
    for (size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
        out.push_back(line.substr(at, bar - at));
    return out;
}

Bytes pack_at(const std::vector<int>& codes, const std::vector<int>& widths) {
    Bytes out;
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < codes.size(); i++) {
        bits |= (uint32_t)codes[i] << count;
        count += widths[i];
        for (; count >= 8; count -= 8, bits >>= 8) out.push_back((uint8_t)bits);
    }
    if (count > 0) out.push_back((uint8_t)bits);
    return out;
}

}  // namespace doc_example

TEST_F(GifLzw, TheDocumentsWorkedExampleIsWhatTheDecoderDoes) {
    using namespace doc_example;
    std::ifstream file(std::string(VUEPAK_SOURCE_DIR) + "/doc/lzw.md");
    ASSERT_TRUE(file.good());
    std::stringstream whole;
    whole << file.rdbuf();
    const std::string doc = whole.str();
    size_t at = doc.find("Worked example, minimum code size ");
    ASSERT_NE(at, std::string::npos);
    const int m = atoi(doc.c_str() + at + strlen("Worked example, minimum code size "));
    const int clear = 1 << m, end = clear + 1;
    const Bytes pixels = numbers(between(doc, at, "the pixels `", "`"));
    const Bytes coded = numbers(between(doc, at, "coded as `", "`", &at));
    ASSERT_FALSE(pixels.empty());

    // The table's rows: code, width, written, entry completed, waiting
    // entry after it, next_code.
    std::vector<Row> rows;
    at = doc.find("\n|", at) + 1;
    std::istringstream table(doc.substr(at, doc.find("\n\n", at) - at));
    std::string line;
    for (int n = 0; std::getline(table, line); n++) {
        if (n < 2) continue;  // the header and its rule
        std::vector<std::string> c = cells(line);
        ASSERT_EQ(c.size(), 6u) << line;
        Row r;
        r.code = atoi(c[0].c_str());
        r.width = atoi(c[1].c_str());
        r.written = numbers(between(c[2], 0, "`", "`"));
        if (c[3].find(" = `") != std::string::npos) {
            r.completed = atoi(c[3].c_str());
            r.completed_string = numbers(between(c[3], 0, "`", "`"));
        }
        if (sscanf(c[4].c_str(), " %d: prefix %d, length %d", &r.waiting, &r.waiting_prefix,
                   &r.waiting_length) != 3)
            r.waiting = -1;
        if (sscanf(c[5].c_str(), " %d", &r.next_code) != 1) r.next_code = -1;
        rows.push_back(r);
    }
    ASSERT_GE(rows.size(), 3u);
    ASSERT_EQ(rows.front().code, clear);
    ASSERT_EQ(rows.back().code, end);

    std::vector<int> codes, widths;
    Bytes written;
    for (const Row& r : rows) {
        codes.push_back(r.code);
        widths.push_back(r.width);
        written.insert(written.end(), r.written.begin(), r.written.end());
    }
    EXPECT_EQ(Bytes(codes.begin(), codes.end()), coded);
    EXPECT_EQ(written, pixels);

    // A picture of one row, as wide as the pixels expected of it.
    auto expect_decodes_to = [&](const Bytes& packed, const Bytes& row) {
        const uint16_t width = (uint16_t)row.size();
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        GifWriter w;
        w.header().screen(width, 1, m, gifw::test_colours(m));
        w.descriptor(0, 0, width, 1);
        w.data(m, packed);
        w.trailer();
        oracle::Decode d = oracle::decode_bytes(w.bytes);
        EXPECT_EQ(d.result, GIF_OK);
        expect_centred(d.actual, width, 1, row);
    };
    // The pixels, at the table's widths; the table's last next_code and
    // width.
    expect_decodes_to(pack_at(codes, widths), pixels);
    int last_next = -1;
    for (const Row& r : rows)
        if (r.next_code >= 0) last_next = r.next_code;
    EXPECT_EQ(gif_decoder.next_code, last_next);
    EXPECT_EQ(gif_decoder.code_width, rows.back().width);

    // The strings of the table so far: roots, then each completed entry.
    std::vector<Bytes> strings(4096);
    for (int i = 0; i < clear; i++) strings[i] = {(uint8_t)i};
    Bytes so_far;
    for (size_t k = 0; k + 1 < rows.size(); k++) {
        const Row& r = rows[k];
        SCOPED_TRACE("the row of code " + std::to_string(r.code));
        so_far.insert(so_far.end(), r.written.begin(), r.written.end());
        if (r.completed >= 0) {
            // The entry holds that string: the codes so far, then its code.
            strings[r.completed] = r.completed_string;
            std::vector<int> more;
            for (size_t i = 0; i <= k; i++) more.push_back(codes[i] == clear ? gifw::kClear : codes[i]);
            more.push_back(r.completed);
            more.push_back(gifw::kEnd);
            Bytes want = so_far;
            want.insert(want.end(), r.completed_string.begin(), r.completed_string.end());
            expect_decodes_to(gifw::pack_codes(more, m), want);
        }
        if (r.waiting < 0) continue;
        // The waiting entry is the next free one, one byte longer than its
        // prefix's string; the next code that writes completes it with its
        // first byte.
        EXPECT_EQ(r.waiting, r.next_code);
        ASSERT_FALSE(strings[r.waiting_prefix].empty());
        EXPECT_EQ(r.waiting_length, (int)strings[r.waiting_prefix].size() + 1);
        const Row& next = rows[k + 1];
        if (!next.written.empty()) {
            Bytes string = strings[r.waiting_prefix];
            string.push_back(next.written[0]);
            EXPECT_EQ(next.completed, r.waiting);
            EXPECT_EQ(next.completed_string, string);
        }
    }
}
