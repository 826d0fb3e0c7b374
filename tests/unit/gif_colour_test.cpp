// Colour tables: the conversion to 6-bit DAC values by colour resolution,
// the DAC loads and the palette buffer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "gif/gif_decoder.h"
#include "gif_writer.h"
#include "oracle.h"
#include "pcvideo/pcvideo.h"
#include "svga/svga.h"

using gifw::Bytes;
using gifw::GifWriter;
using gifw::Rgb;

namespace {

class GifColour : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        gif_reset_progressive();
    }
};

TEST_F(GifColour, EveryComponentAtEveryResolutionAndTableSize) {
    // load_colour_table straight from a stream in memory, deferred, against
    // the oracle's own reading of the conversion: the table read byte by
    // byte from the file, wholly held in the stream buffer, and half held
    // (the rest comes with the next refill).
    static uint8_t buffer[GIF_STREAM_BUFFER_SIZE];
    // r is the resolution field as stored in the file, one less than the bits per primary: 0 means
    // 1 bit, 7 means 8 bits.
    for (int r = 0; r < 8; r++) {
        for (int bits = 1; bits <= 8; bits++) {
            int components = 3 << bits;
            // Consecutive tables continue where the last one stopped, so together they contain
            // each component value from 0 to 255. Two entries give 6 components and 43 tables;
            // from 128 entries on, one table is enough and its values wrap.
            for (int start = 0; start < 256; start += components) {
                Bytes table((size_t)components);
                for (int i = 0; i < components; i++) table[i] = (uint8_t)(start + i);
                // The stream is moved past the held bytes, as if a refill had already read them
                // into the buffer. With nothing held, the null stream_buffer selects reading
                // straight from the file.
                for (int held : {0, components / 2, components}) {
                    FILE* stream = fmemopen(table.data(), table.size(), "rb");
                    ASSERT_NE(stream, nullptr);
                    ASSERT_EQ(fseek(stream, held, SEEK_SET), 0);
                    memcpy(buffer, table.data(), (size_t)held);
                    gif_decoder.stream = stream;
                    gif_decoder.stream_buffer = held ? buffer : nullptr;
                    gif_decoder.in_pos = buffer;
                    gif_decoder.in_end = buffer + held;
                    gif_decoder.defer_palette = 1;
                    // 0xEE is above 63, the largest 6-bit value, so a component that the loader
                    // does not write cannot pass for a converted one.
                    memset(gif_decoder.palette_buffer, 0xEE, (size_t)components);
                    load_colour_table((int16_t)bits, (int16_t)r);
                    fclose(stream);
                    // The stream is closed and the buffer belongs to this test, so no pointer to
                    // either may stay in the global decoder.
                    gif_decoder.stream = nullptr;
                    gif_decoder.stream_buffer = nullptr;
                    gif_decoder.in_pos = gif_decoder.in_end = nullptr;
                    for (int i = 0; i < components; i++)
                        ASSERT_EQ(gif_decoder.palette_buffer[i],
                                  oracle::dac_value(table[i], r, bits))
                            << "resolution " << r << ", " << (1 << bits)
                            << " entries, component " << (int)table[i] << ", " << held
                            << " bytes held";
                }
            }
        }
    }
}

TEST_F(GifColour, ExamplesReachTheDac) {
    struct Case {
        const char* what;
        int resolution, bits;
        Rgb in;
        uint8_t out[3];
    };
    const Case cases[] = {
        {"8 bits per primary", 7, 8, {255, 128, 0}, {63, 32, 0}},
        {"1 bit, 2 entries: low half", 0, 1, {0, 127, 128}, {0, 0, 63}},
        {"1 bit, 2 entries: high half", 0, 1, {255, 1, 200}, {63, 0, 63}},
        {"1 bit, 16 entries: top six bits", 0, 4, {255, 128, 4}, {63, 32, 1}},
        {"2 bits, 4 entries", 1, 2, {0x40, 0x80, 0xC0}, {21, 42, 63}},
        {"2 bits, low six bits ignored", 1, 2, {0x7F, 0x3F, 0xFF}, {21, 0, 63}},
        {"2 bits, 128 entries: top six bits", 1, 7, {0x7F, 0x3F, 0xFF}, {31, 15, 63}},
        {"4 bits, 16 entries", 3, 4, {0x80, 0xFF, 0x10}, {34, 63, 4}},
        {"5 bits", 4, 8, {0xF8, 0x08, 0x80}, {63, 2, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        std::vector<Rgb> colours = gifw::test_colours(c.bits);
        colours[1] = c.in;
        GifWriter w;
        w.header().screen(2, 1, c.bits, colours, c.resolution);
        w.image(0, 0, 2, 1, {0, 1}, c.bits < 2 ? 2 : c.bits);
        w.trailer();
        oracle::Decode d = oracle::decode_bytes(w.bytes);
        EXPECT_EQ(d.result, GIF_OK);
        const uint8_t* dac = pcvideo::dac();
        EXPECT_EQ(std::vector<int>(dac + 3, dac + 6),
                  std::vector<int>(c.out, c.out + 3));
        ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
        EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
    }
}

TEST_F(GifColour, LocalTableReloadsFromEntryZeroAndRecoloursTheFirstImage) {
    std::vector<Rgb> global = gifw::test_colours(8, 1);
    std::vector<Rgb> local = gifw::test_colours(4, 2);
    GifWriter w;
    w.header().screen(20, 10, 8, global, 7);
    w.image(0, 0, 10, 10, gifw::pattern(10, 10, 5), 8);
    w.image(10, 0, 10, 10, gifw::pattern(10, 10, 4, 1), 4, false, 4, local);
    w.trailer();
    oracle::Decode d = oracle::decode_bytes(w.bytes);
    EXPECT_EQ(d.result, GIF_OK);
    const uint8_t* dac = pcvideo::dac();
    for (int i = 0; i < 256; i++) {
        const Rgb& c = i < 16 ? local[i] : global[i];
        ASSERT_EQ(dac[3 * i], c.r >> 2) << "entry " << i;
        ASSERT_EQ(dac[3 * i + 1], c.g >> 2) << "entry " << i;
        ASSERT_EQ(dac[3 * i + 2], c.b >> 2) << "entry " << i;
    }
    ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
    EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
}

TEST_F(GifColour, EachTableReachesTheDacInOneCall) {
    pcvideo::Config config;
    config.kind = pcvideo::KIND_VGAONLY;
    pcvideo::reset(config);
    svga_reset_state();
    ASSERT_EQ(init_display_mode(0), 0);
    pcvideo::clear_log();
    GifWriter w;
    w.header().screen(4, 4, 8, gifw::test_colours(8), 7);
    w.image(0, 0, 4, 4, Bytes(16, 1), 8);
    w.image(0, 0, 2, 2, Bytes(4, 2), 2, false, 2, gifw::test_colours(2));
    w.trailer();
    oracle::Decode d = oracle::decode_bytes(w.bytes);
    EXPECT_EQ(d.result, GIF_OK);
    std::vector<int> counts;
    for (const pcvideo::LogEntry& e : pcvideo::access_log())
        if (e.kind == pcvideo::LOG_BIOS && e.ax == 0x1012) {
            EXPECT_EQ(e.bx, 0);
            counts.push_back(e.cx);
        }
    EXPECT_EQ(counts, (std::vector<int>{256, 4}));
}

TEST_F(GifColour, DeferredTablesFillOnlyThePaletteBuffer) {
    uint8_t before[768];
    memcpy(before, pcvideo::dac(), 768);
    std::vector<Rgb> big = gifw::test_colours(8, 3);
    oracle::Decode first = oracle::decode_bytes(
        [&] {
            GifWriter w;
            w.header().screen(4, 4, 8, big, 7);
            w.image(0, 0, 4, 4, Bytes(16, 1), 8);
            w.trailer();
            return w.bytes;
        }(),
        false, -1, -1, 1);
    EXPECT_EQ(first.result, GIF_OK);
    EXPECT_EQ(memcmp(pcvideo::dac(), before, 768), 0);
    ASSERT_TRUE(first.oracle_ok);
    EXPECT_EQ(oracle::compare(first.actual, first.expected), "");

    // A later 4-entry table rewrites entries 0..3 of the buffer only.
    std::vector<Rgb> small = gifw::test_colours(2, 4);
    GifWriter w;
    w.header().screen(4, 4, 2, small, 7);
    w.image(0, 0, 4, 4, Bytes(16, 1), 2);
    w.trailer();
    oracle::Decode second = oracle::decode_bytes(w.bytes, false, -1, -1, 1);
    EXPECT_EQ(second.result, GIF_OK);
    EXPECT_EQ(memcmp(pcvideo::dac(), before, 768), 0);
    for (int i = 0; i < 256; i++) {
        const Rgb& c = i < 4 ? small[i] : big[i];
        ASSERT_EQ(gif_decoder.palette_buffer[3 * i], c.r >> 2) << "entry " << i;
        ASSERT_EQ(gif_decoder.palette_buffer[3 * i + 2], c.b >> 2) << "entry " << i;
    }
}

TEST_F(GifColour, WithoutTablesTheDacKeepsItsColours) {
    uint8_t before[768];
    memcpy(before, pcvideo::dac(), 768);
    GifWriter w;
    w.header().screen(8, 8, 0, {}, 7, 3);
    w.image(0, 0, 8, 8, gifw::pattern(8, 8, 6), 6);
    w.trailer();
    oracle::Decode d = oracle::decode_bytes(w.bytes);
    EXPECT_EQ(d.result, GIF_OK);
    EXPECT_EQ(memcmp(pcvideo::dac(), before, 768), 0);
    ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
    EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
}

}  // namespace
