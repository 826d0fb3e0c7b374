// Whole pictures onto the display modes of several adapters: mode 13h on a
// plain VGA, VESA modes from 640 x 480 up, and chip-specific banked modes,
// each compared with the oracle index for index and colour for colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/gif_decoder.h"
#include "gif_writer.h"
#include "oracle.h"
#include "pcvideo/pcvideo.h"
#include "svga/svga.h"

using gifw::Bytes;
using gifw::GifWriter;

namespace {

// Builds a complete one-image GIF that depends only on the arguments, so a failing picture can be
// made again from its size and seed.
Bytes noise_picture(int width, int height, bool interlaced, uint8_t background, uint32_t seed) {
    Bytes pixels((size_t)width * height);
    Bytes smooth = gifw::pattern(width, height, 8, (int)seed);
    for (size_t i = 0; i < pixels.size(); i++) {
        // The unsigned arithmetic wraps modulo 2^32. Bits 16 to 23 are used below because the low
        // bits of such a generator repeat after a few steps.
        seed = seed * 1103515245u + 12345u;
        // Half smooth, half noise: long strings and full tables both.
        pixels[i] = (i / width) % 2 ? smooth[i] : (uint8_t)(seed >> 16);
    }
    GifWriter w;
    w.header().screen((uint16_t)width, (uint16_t)height, 8, gifw::test_colours(8, (int)seed % 5), 7,
                      background);
    w.image(0, 0, (uint16_t)width, (uint16_t)height, pixels, 8, interlaced);
    w.trailer();
    return w.bytes;
}

TEST(GifDisplay, PicturesOnEveryKindOfScreen) {
    struct Screen {
        const char* what;
        int kind;
        int mode;
        int width, height;
    };
    const Screen screens[] = {
        {"mode 13h on a plain VGA", pcvideo::KIND_VGAONLY, 0, 320, 200},
        {"VESA 640 x 480", pcvideo::KIND_SVGA_S3, 2, 640, 480},
        {"VESA 800 x 600", pcvideo::KIND_SVGA_S3, 3, 800, 600},
        {"VESA 1024 x 768", pcvideo::KIND_SVGA_S3, 4, 1024, 768},
        {"VESA 1280 x 1024", pcvideo::KIND_SVGA_S3, 5, 1280, 1024},
        {"VESA 640 x 480, 4 KB granularity", pcvideo::KIND_VESA, 2, 640, 480},
        {"Tseng ET4000 1024 x 768", pcvideo::KIND_SVGA_ET4000, 4, 1024, 768},
        {"Paradise 640 x 480", pcvideo::KIND_SVGA_PARADISE, 2, 640, 480},
    };
    struct Picture {
        const char* what;
        int width, height;
        bool interlaced, autoscale;
        uint8_t background;
    };
    const Picture pictures[] = {
        {"screen-sized", 0, 0, false, false, 0},
        {"screen-sized, interlaced", 0, 0, true, false, 0},
        {"small, enlarged, background", 150, 97, true, true, 7},
        {"wider and higher than the screen", 1400, 1100, false, false, 0},
    };
    for (const Screen& s : screens) {
        for (const Picture& p : pictures) {
            SCOPED_TRACE(std::string(s.what) + ", " + p.what);
            pcvideo::Config config;
            config.kind = s.kind;
            config.log = false;
            if (s.kind == pcvideo::KIND_VESA) config.vesa_granularity_kb = 4;
            pcvideo::reset(config);
            svga_reset_state();
            ASSERT_EQ(init_display_mode((int16_t)s.mode), s.mode);
            ASSERT_EQ(oracle::capture().width, s.width);
            gif_reset_progressive();
            int w = p.width ? p.width : s.width, h = p.height ? p.height : s.height;
            oracle::Decode d = oracle::decode_bytes(
                noise_picture(w, h, p.interlaced, p.background, (uint32_t)(w + s.mode)), p.autoscale);
            EXPECT_EQ(d.result, GIF_OK);
            ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
            EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
        }
    }
}

TEST(GifDisplay, OraclePictureMatchesTheModelsScreenshot) {
    // The oracle's PNG is in the form of the screenshots end-to-end tests
    // compare with: same indices, palette entries (v << 2) | (v >> 4).
    ASSERT_EQ(oracle::start_display(pcvideo::KIND_SVGA_S3, 2), 2);
    gif_reset_progressive();
    oracle::Decode d = oracle::decode_bytes(noise_picture(500, 300, true, 12, 3), true);
    ASSERT_EQ(d.result, GIF_OK);
    ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
    std::string shot = gifw::temp_path("shot.png"), expected = gifw::temp_path("expected.png");
    ASSERT_TRUE(pcvideo::capture_png(shot.c_str()));
    std::string error;
    ASSERT_TRUE(oracle::write_png(expected, d.expected, &error)) << error;
    int w1, h1, w2, h2;
    std::vector<uint8_t> p1, p2, c1, c2;
    ASSERT_TRUE(oracle::read_png(shot, &w1, &h1, &p1, &c1, &error)) << error;
    ASSERT_TRUE(oracle::read_png(expected, &w2, &h2, &p2, &c2, &error)) << error;
    EXPECT_EQ(w1, 640);
    EXPECT_EQ(h1, 480);
    EXPECT_EQ(w2, w1);
    EXPECT_EQ(h2, h1);
    EXPECT_TRUE(p1 == p2);
    EXPECT_TRUE(c1 == c2);
    ASSERT_EQ(c2.size(), 768u);
    EXPECT_EQ(c2[3 * 12], (d.expected.dac[3 * 12] << 2) | (d.expected.dac[3 * 12] >> 4));
}

}  // namespace
