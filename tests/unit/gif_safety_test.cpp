// Damaged input of every kind: cut at every length, bytes changed at
// random, noise after a valid header. Every decode must end with one of
// its results, writing nowhere but the screen (run under AddressSanitizer
// to see the latter).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/gif_decoder.h"
#include "gif_writer.h"
#include "oracle.h"
#include "pcvideo/pcvideo.h"

using gifw::Bytes;
using gifw::GifWriter;

namespace {

uint32_t next_random(uint32_t* seed) {
    *seed = *seed * 1664525u + 1013904223u;
    return *seed >> 8;
}

bool known_result(int16_t r) {
    return r == GIF_OK || r == GIF_DAMAGED || r == GIF_NOT_GIF;
}

class GifSafety : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        gif_reset_progressive();
        path = gifw::temp_path("safety.gif");
    }
    int16_t decode(const Bytes& gif, bool autoscale, int16_t x = -1, int16_t y = -1) {
        EXPECT_TRUE(gifw::write_file(path, gif));
        return decode_gif(path.c_str(), x, y, 0, 0, autoscale);
    }
    std::string path;
};

TEST_F(GifSafety, CutAtEveryLength) {
    Bytes full = gifw::rich_picture();
    for (size_t n = 0; n < full.size(); n++) {
        Bytes cut(full.begin(), full.begin() + (long)n);
        int16_t r = decode(cut, n % 2 == 0);
        ASSERT_TRUE(known_result(r)) << "cut at " << n << ": " << r;
        // Cut inside an extension or image data: damaged. Only the header
        // (no "GIF") or a block boundary ends otherwise.
        if (n < 3) {
            EXPECT_EQ(r, GIF_NOT_GIF);
        }
    }
    EXPECT_EQ(decode(full, false), GIF_OK);
}

TEST_F(GifSafety, RandomlyChangedBytes) {
    Bytes full = gifw::rich_picture();
    uint32_t seed = 12345;
    const int16_t positions[][2] = {{-1, -1}, {-300, -200}, {300, 190}, {0, 0}};
    for (int round = 0; round < 3000; round++) {
        Bytes b = full;
        int changes = 1 + (int)(next_random(&seed) % 6);
        for (int i = 0; i < changes; i++) {
            // Favour the header and descriptors, where sizes live.
            size_t at = next_random(&seed) % 3 == 0 ? next_random(&seed) % 40
                                                    : next_random(&seed) % b.size();
            b[at] = (uint8_t)next_random(&seed);
        }
        const int16_t* xy = positions[round % 4];
        int16_t r = decode(b, round % 3 == 0, xy[0], xy[1]);
        ASSERT_TRUE(known_result(r)) << "round " << round << ": " << r;
    }
}

TEST_F(GifSafety, NoiseAfterAValidHeader) {
    uint32_t seed = 99;
    for (int round = 0; round < 400; round++) {
        GifWriter w;
        uint16_t sw = (uint16_t)next_random(&seed), sh = (uint16_t)next_random(&seed);
        if (round % 2) {
            sw %= 700;
            sh %= 500;
        }
        w.header().screen(sw, sh, 1 + (int)(next_random(&seed) % 8), gifw::test_colours(8),
                          (int)(next_random(&seed) % 8), (uint8_t)next_random(&seed));
        // An image descriptor with random fields, then noise as data.
        w.byte(0x2C);
        for (int i = 0; i < 9; i++) w.byte((uint8_t)next_random(&seed));
        w.byte((uint8_t)(next_random(&seed) % 13));
        size_t n = next_random(&seed) % 3000;
        for (size_t i = 0; i < n; i++) w.byte((uint8_t)next_random(&seed));
        int16_t r = decode(w.bytes, round % 2 == 0);
        ASSERT_TRUE(known_result(r)) << "round " << round << ": " << r;
    }
}

TEST_F(GifSafety, MinimumCodeSizesBelowTwo) {
    // 0 and 1 leave almost no codes; they decode or fail, and stop.
    for (int m : {0, 1}) {
        SCOPED_TRACE("minimum code size " + std::to_string(m));
        GifWriter w;
        w.header().screen(8, 8, 1, gifw::test_colours(1));
        w.descriptor(0, 0, 8, 8);
        Bytes data(600);
        uint32_t seed = (uint32_t)m;
        for (uint8_t& b : data) b = (uint8_t)next_random(&seed);
        w.data(m, data);
        w.trailer();
        int16_t r = decode(w.bytes, false);
        EXPECT_TRUE(r == GIF_OK || r == GIF_DAMAGED) << r;
    }
}

}  // namespace
