// Raster placement: interlace order, the coarse-to-fine build-up of the
// first picture, enlargement, centring, clipping, wide rows and the
// background fill.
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

// Each row r of a width x height image in colour r + 1.
Bytes striped(int width, int height) {
    Bytes out;
    for (int r = 0; r < height; r++) out.insert(out.end(), (size_t)width, (uint8_t)(r + 1));
    return out;
}

// An image whose data are the given pixels in stream order, with or
// without the end code.
Bytes stream_gif(int width, int height, bool interlaced, const Bytes& stream_order,
                 bool end_code = true) {
    GifWriter w;
    w.header().screen((uint16_t)width, (uint16_t)height, 8, gifw::test_colours(8));
    w.descriptor(0, 0, (uint16_t)width, (uint16_t)height, interlaced);
    gifw::LzwOptions options;
    options.end_code = end_code;
    w.data(8, gifw::pack_codes(gifw::lzw_encode(stream_order, 8, options), 8));
    w.trailer();
    return w.bytes;
}

uint8_t at(const oracle::Capture& c, int x, int y) {
    return c.pixels[(size_t)y * c.width + x];
}

// The colour of column x on each screen row from top to top + count - 1.
std::vector<int> column(const oracle::Capture& c, int x, int top, int count) {
    std::vector<int> out;
    for (int y = top; y < top + count; y++) out.push_back(at(c, x, y));
    return out;
}

class GifRaster : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        gif_reset_progressive();
    }
    void vga() { ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0); }
    void vesa(int mode = 2) { ASSERT_EQ(oracle::start_display(pcvideo::KIND_SVGA_S3, mode), mode); }
};

TEST_F(GifRaster, InterlacedRowsLandOnTheirRows) {
    for (bool progressive : {false, true}) {
        for (int height : {1, 2, 3, 4, 5, 9, 16}) {
            SCOPED_TRACE("height " + std::to_string(height) +
                         (progressive ? ", built up" : ", not built up"));
            vga();
            gif_set_progressive(progressive);
            Bytes pixels = striped(5, height);
            oracle::Decode d = oracle::decode_bytes(gifw::simple_gif(5, height, pixels, 5, true));
            EXPECT_EQ(d.result, GIF_OK);
            std::vector<int> want;
            for (int r = 0; r < height; r++) want.push_back(r + 1);
            int top = (200 - height) / 2;
            EXPECT_EQ(column(d.actual, 157, top, height), want);
            ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
            EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
        }
    }
}

TEST_F(GifRaster, FirstInterlacedPictureIsBuiltUpCoarseToFine) {
    // 4 x 16, row r colour r + 1; the data stop (terminator, no end code)
    // after pass 0 (rows 0, 8) or after pass 1 (rows 4, 12 too).
    const int width = 4, height = 16;
    Bytes order = gifw::interlace(striped(width, height), width, height);
    Bytes after_pass0(order.begin(), order.begin() + 2 * width);
    Bytes after_pass1(order.begin(), order.begin() + 4 * width);
    struct Case {
        const char* what;
        const Bytes* data;
        std::vector<int> built_up;    // colours of the 16 rows, first picture
        std::vector<int> plain;       // the same without build-up
    };
    const Case cases[] = {
        {"after pass 0", &after_pass0,
         {1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9},
         {1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}},
        {"after pass 1", &after_pass1,
         {1, 1, 1, 1, 5, 5, 5, 5, 9, 9, 9, 9, 13, 13, 13, 13},
         {1, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0, 13, 0, 0, 0}},
    };
    Bytes non_interlaced = gifw::simple_gif(8, 8, gifw::pattern(8, 8, 4), 4, false);
    Bytes interlaced = gifw::simple_gif(8, 8, gifw::pattern(8, 8, 4), 4, true);
    Bytes damaged = stream_gif(8, 8, true, Bytes(10, 1), false);
    struct Before {
        const char* what;
        const Bytes* gif;
        bool built_up;
    };
    const Before befores[] = {
        {"first picture of the run", nullptr, true},
        {"after a damaged picture", &damaged, true},
        {"after a non-interlaced picture", &non_interlaced, false},
        {"after an interlaced picture", &interlaced, false},
    };
    for (const Before& before : befores) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(before.what) + ", " + c.what);
            gif_reset_progressive();
            if (before.gif) {
                vga();
                oracle::decode_bytes(*before.gif);
            }
            vga();
            oracle::Decode d = oracle::decode_bytes(stream_gif(width, height, true, *c.data, false));
            EXPECT_EQ(d.result, GIF_DAMAGED);
            EXPECT_EQ(column(d.actual, 160, 92, 16), before.built_up ? c.built_up : c.plain);
        }
    }
}

TEST_F(GifRaster, BuildUpIsEnlargedWithThePicture) {
    // 4 x 16 on 320 x 200 with autoscale: scale 12. A row of pass 0 covers
    // 8 image rows, 96 screen lines.
    const int width = 4, height = 16;
    Bytes order = gifw::interlace(striped(width, height), width, height);
    Bytes after_pass0(order.begin(), order.begin() + 2 * width);
    oracle::Decode d = oracle::decode_bytes(stream_gif(width, height, true, after_pass0, false), true);
    EXPECT_EQ(d.result, GIF_DAMAGED);
    ASSERT_EQ(gif_decoder.scale, 12);
    EXPECT_EQ(gif_decoder.origin_y, 4);
    std::vector<int> want(192, 1);
    for (int i = 96; i < 192; i++) want[i] = 9;
    EXPECT_EQ(column(d.actual, 160, 4, 192), want);
    EXPECT_EQ(at(d.actual, 160, 3), 0);
    EXPECT_EQ(at(d.actual, 160, 196), 0);
}

TEST_F(GifRaster, PixelsBeyondTheLastPixelAreDecodedButNotDrawn) {
    struct Case {
        const char* what;
        int width, height;
        bool interlaced, progressive, end_code;
        int16_t result;
        std::vector<int> column;  // at the image's first column, from its top
    };
    // Each image row r has colour r + 1; the data go on with rows of
    // colours 20 and 21. The image is centred on 320 x 200.
    const Case cases[] = {
        {"interlaced 4 rows", 3, 4, true, false, true, GIF_OK, {1, 2, 3, 4, 0, 0, 0, 0, 0}},
        {"interlaced 4 rows, built up", 3, 4, true, true, true, GIF_OK, {1, 2, 3, 4, 0, 0, 0, 0}},
        {"interlaced 1 row", 3, 1, true, false, true, GIF_OK, {1, 0, 0, 0}},
        {"rows", 3, 3, false, false, true, GIF_OK, {1, 2, 3, 0, 0}},
        // The data are still decoded to their end: without the end code
        // they are damaged, and the picture stays drawn.
        {"rows, no end code", 3, 3, false, false, false, GIF_DAMAGED, {1, 2, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vga();
        gif_set_progressive(c.progressive ? 1 : 0);
        Bytes order = striped(c.width, c.height);
        if (c.interlaced) order = gifw::interlace(order, c.width, c.height);
        order.insert(order.end(), (size_t)c.width, 20);
        order.insert(order.end(), (size_t)c.width * 5, 21);
        oracle::Decode d = oracle::decode_bytes(stream_gif(c.width, c.height, c.interlaced, order,
                                                           c.end_code));
        EXPECT_EQ(d.result, c.result);
        int x = (320 - c.width) / 2, top = (200 - c.height) / 2;
        EXPECT_EQ(column(d.actual, x, top, (int)c.column.size()), c.column);
        EXPECT_EQ(at(d.actual, x + c.width - 1, top), 1);
    }
}

TEST_F(GifRaster, ExtraPixelsOfAnEnlargedTinyPictureCostNoDrawing) {
    // A 1 x 1 picture on 1280 x 1024 with autoscale is a 1024 x 1024 square.
    // Thousands of pixels more in its data draw nothing more: the screen
    // and the bytes written to video memory are those of the picture alone.
    oracle::Capture alone;
    uint64_t alone_bytes = 0;
    for (int extra : {0, 1, 20000}) {
        SCOPED_TRACE(std::to_string(extra) + " extra pixels");
        vesa(5);
        gif_set_progressive(0);
        Bytes data(1, 9);
        for (int i = 0; i < extra; i++) data.push_back((uint8_t)(i * 7 % 251));
        uint64_t before = pcvideo::window_bytes();
        oracle::Decode d = oracle::decode_bytes(stream_gif(1, 1, false, data), true);
        uint64_t written = pcvideo::window_bytes() - before;
        EXPECT_EQ(d.result, GIF_OK);
        EXPECT_EQ(gif_decoder.scale, 1024);
        if (extra == 0) {
            alone = d.actual;
            alone_bytes = written;
            EXPECT_EQ(written, 1024u * 1024u);
            EXPECT_EQ(at(d.actual, 128, 0), 9);
            EXPECT_EQ(at(d.actual, 1151, 1023), 9);
        } else {
            EXPECT_EQ(written, alone_bytes);
            EXPECT_TRUE(d.actual.pixels == alone.pixels);
        }
    }
}

TEST_F(GifRaster, EnlargedPicturesAndImageOffsets) {
    // 100 x 60 on 320 x 200 with autoscale: scale 3, origin (10, 10); the
    // second image's offsets are enlarged with the picture.
    GifWriter w;
    w.header().screen(100, 60, 8, gifw::test_colours(8), 7, 4);
    w.image(0, 0, 100, 60, gifw::pattern(100, 60, 8), 8);
    w.image(50, 20, 7, 5, Bytes(35, 200), 8);
    w.trailer();
    oracle::Decode d = oracle::decode_bytes(w.bytes, true);
    EXPECT_EQ(d.result, GIF_OK);
    EXPECT_EQ(gif_decoder.scale, 3);
    ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
    EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
    // Every decoded pixel is a 3 x 3 block.
    Bytes p = gifw::pattern(100, 60, 8);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 6; x++) EXPECT_EQ(at(d.actual, 10 + 9 * 3 + x, 10 + y), p[9 + x / 3]);
    EXPECT_EQ(at(d.actual, 10 + 150, 10 + 60), 200);
    EXPECT_EQ(at(d.actual, 10 + 150 + 20, 10 + 60 + 14), 200);
    EXPECT_NE(at(d.actual, 10 + 150 + 21, 10 + 60), 200);
}

TEST_F(GifRaster, BackgroundFillsOnlyOutsideTheLogicalScreen) {
    vesa();
    // 320 x 200 centred on 640 x 480: 140 rows above and below, 160
    // columns each side of the 200 middle rows; a small image inside.
    GifWriter w;
    w.header().screen(320, 200, 8, gifw::test_colours(8), 7, 5);
    w.image(10, 10, 20, 20, Bytes(400, 6), 8);
    w.trailer();
    oracle::Decode d = oracle::decode_bytes(w.bytes);
    EXPECT_EQ(d.result, GIF_OK);
    int wrong = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            bool outside = y < 140 || y >= 340 || x < 160 || x >= 480;
            bool image = x >= 170 && x < 190 && y >= 150 && y < 170;
            int want = outside ? 5 : image ? 6 : 0;
            wrong += at(d.actual, x, y) != want;
        }
    EXPECT_EQ(wrong, 0);
    ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
    EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
}

TEST_F(GifRaster, BackgroundZeroLeavesTheScreenAsItIs) {
    std::vector<uint8_t> paint(320, 77);
    for (int16_t y = 0; y < 200; y++) put_pixel_run(0, y, 320, paint.data(), 2);
    oracle::Decode d = oracle::decode_bytes(gifw::simple_gif(10, 10, Bytes(100, 1), 1));
    EXPECT_EQ(d.result, GIF_OK);
    EXPECT_EQ(at(d.actual, 0, 0), 77);
    EXPECT_EQ(at(d.actual, 154, 94), 77);
    EXPECT_EQ(at(d.actual, 155, 95), 1);
}

TEST_F(GifRaster, PicturesPartlyOrWhollyOffTheScreen) {
    struct Case {
        const char* what;
        int mode;
        int screen_w, screen_h;   // logical screen
        int left, top, width, height;
        int16_t x, y;
        uint8_t background;
    };
    const Case cases[] = {
        {"larger than the screen, centred", 2, 800, 600, 0, 0, 800, 600, -1, -1, 5},
        {"image past the right and bottom edges", 2, 400, 300, 350, 250, 300, 100, -1, -1, 5},
        {"image wholly outside", 2, 100, 100, 2000, 3000, 30, 30, -1, -1, 5},
        {"image at 16-bit offsets", 2, 100, 100, 65000, 65000, 30, 30, -1, -1, 0},
        {"row of 3000 pixels, centred", 2, 3000, 40, 0, 0, 3000, 40, -1, -1, 2},
        {"wide row seen at its middle", 2, 2500, 100, 200, 0, 2300, 50, -1, -1, 2},
        {"row one pixel longer than the row buffer", 5, GIF_ROW_BUFFER_SIZE + 1, 30, 0, 0,
         GIF_ROW_BUFFER_SIZE + 1, 30, -1, -1, 2},
        {"row as long as the row buffer", 5, GIF_ROW_BUFFER_SIZE, 30, 0, 0, GIF_ROW_BUFFER_SIZE, 30,
         -1, -1, 2},
        {"wide row left of the screen", 2, 3000, 40, 0, 0, 3000, 40, -4000, -1, 2},
        {"logical screen far to the left", 2, 100, 100, 0, 0, 100, 100, -5000, 10, 3},
        {"logical screen far to the right", 2, 100, 100, 0, 0, 100, 100, 5000, -300, 3},
        {"320 x 200 on a VGA", 0, 321, 201, 0, 0, 321, 201, -1, -1, 9},
        {"40000 pixels wide", 2, 40000, 3, 0, 0, 40000, 3, -1, -1, 1},
        {"40000 rows high", 2, 3, 40000, 0, 0, 3, 40000, -1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mode == 0) vga();
        else vesa(c.mode);
        GifWriter w;
        w.header().screen((uint16_t)c.screen_w, (uint16_t)c.screen_h, 8, gifw::test_colours(8), 7,
                          c.background);
        w.image((uint16_t)c.left, (uint16_t)c.top, (uint16_t)c.width, (uint16_t)c.height,
                gifw::pattern(c.width, c.height, 8, 3), 8);
        w.trailer();
        oracle::Decode d = oracle::decode_bytes(w.bytes, false, c.x, c.y);
        EXPECT_EQ(d.result, GIF_OK);
        ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
        EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
    }
}

TEST_F(GifRaster, EnlargedRowsCutAtTheScreenEdges) {
    // A 320 x 200 logical screen on 640 x 480 gets scale 2. Image rows of
    // 25 pixels less than half the row buffer fit it, enlarged; rows of 75
    // more do not and keep only what the screen shows. Started at an odd
    // column left of the screen, the first visible pixel shows only its
    // right half.
    const int16_t xs[] = {-1, -301, 7, -2199};
    for (int width : {GIF_ROW_BUFFER_SIZE / 2 - 25, GIF_ROW_BUFFER_SIZE / 2 + 75}) {
        for (int16_t x : xs) {
            SCOPED_TRACE("width " + std::to_string(width) + ", x " + std::to_string(x));
            vesa();
            GifWriter w;
            w.header().screen(320, 200, 8, gifw::test_colours(8), 7, 6);
            w.image(0, 10, (uint16_t)width, 50, gifw::pattern(width, 50, 8, 5), 8, true);
            w.trailer();
            oracle::Decode d = oracle::decode_bytes(w.bytes, true, x, -1);
            EXPECT_EQ(d.result, GIF_OK);
            EXPECT_EQ(gif_decoder.scale, 2);
            EXPECT_EQ(gif_decoder.row_whole, width * 2 <= GIF_ROW_BUFFER_SIZE ? 1 : 0);
            ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
            EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
        }
    }
}

TEST_F(GifRaster, ImagesWithoutPixels) {
    struct Case {
        const char* what;
        int width, height;
        bool interlaced;
        int16_t result;
    };
    const Case cases[] = {
        {"width 0", 0, 10, false, GIF_OK},
        {"height 0", 10, 0, false, GIF_OK},
        {"height 0, interlaced", 10, 0, true, GIF_OK},
        {"both 0", 0, 0, false, GIF_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vga();
        GifWriter w;
        w.header().screen(20, 20, 2, gifw::test_colours(2));
        w.descriptor(0, 0, (uint16_t)c.width, (uint16_t)c.height, c.interlaced);
        w.data(2, gifw::pack_codes(gifw::lzw_encode(Bytes(500, 1), 2), 2));
        w.trailer();
        oracle::Decode d = oracle::decode_bytes(w.bytes);
        EXPECT_EQ(d.result, c.result);
        int lit = 0;
        for (uint8_t p : d.actual.pixels) lit += p != 0;
        EXPECT_EQ(lit, 0);
    }
}

}  // namespace

namespace {

// A two-frame animation of a width x height screen: an opaque first image,
// then one whose pixels alternate between opaque stretches of 1 to 300
// pixels and gaps of the transparent index 1 to 40 long, over the whole
// screen but its first column and row. local: the second image has a
// table of its own, of other colours.
Bytes gapped_animation(int width, int height, bool local) {
    const uint8_t transparent = 7;
    GifWriter w;
    w.header().screen((uint16_t)width, (uint16_t)height, 8, gifw::test_colours(8), 7);
    w.extension(0xF9, {Bytes{0x04, 10, 0, 0}});
    w.image(0, 0, (uint16_t)width, (uint16_t)height, gifw::pattern(width, height, 8), 8);
    const int iw = width - 1, ih = height - 1;
    Bytes second((size_t)iw * ih);
    size_t at = 0;
    for (int k = 0; at < second.size(); k++) {
        for (int n = 1 + (k * 37) % 300; n > 0 && at < second.size(); n--, at++)
            second[at] = (uint8_t)(transparent + 1 + (at * 13 + k) % 200);
        for (int n = 1 + k % 40; n > 0 && at < second.size(); n--, at++) second[at] = transparent;
    }
    w.extension(0xF9, {Bytes{0x05, 10, 0, transparent}});
    if (local)
        w.image(1, 1, (uint16_t)iw, (uint16_t)ih, second, 8, false, 8, gifw::test_colours(8, 3));
    else
        w.image(1, 1, (uint16_t)iw, (uint16_t)ih, second, 8);
    w.trailer();
    return w.bytes;
}

}  // namespace

TEST(GifTransparency, GapsOfEveryLengthShowWhatLiesUnderThem) {
    struct Case {
        const char* what;
        int kind, mode;
        int width, height;
        bool autoscale, local;
    };
    const Case cases[] = {
        // Rows 204 and 307 of the screen cross a window boundary.
        {"640x480, rows across windows", pcvideo::KIND_SVGA_S3, 2, 600, 300, false, false},
        {"enlarged twice", pcvideo::KIND_SVGA_S3, 2, 300, 150, true, false},
        {"colours mapped to the loaded table", pcvideo::KIND_SVGA_S3, 2, 600, 300, false, true},
        {"320x200, wider than the screen", pcvideo::KIND_VGAONLY, 0, 400, 120, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(oracle::start_display(c.kind, c.mode), c.mode);
        oracle::Decode d = oracle::decode_bytes(gapped_animation(c.width, c.height, c.local), c.autoscale);
        EXPECT_EQ(d.result, GIF_OK);
        ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
        EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
    }
}

// An image whose data give only its first `given` pixels: ended by the end
// code, or cut off with the file (no end code, no terminator, no trailer).
// Its rows given whole show; the row given in part and those after it do
// not, whether the rows are gathered several at a time (narrow) or not.
TEST(GifRows, ImagesWhoseDataEndEarlyShowTheirWholeRows) {
    struct Case {
        const char* what;
        int width, height, given;
        bool end_code;
    };
    const Case cases[] = {
        {"narrow, end code after 4 rows and a half", 60, 12, 60 * 4 + 30, true},
        {"narrow, cut off after 7 rows and a pixel", 60, 12, 60 * 7 + 1, false},
        {"narrow, end code after less than a row", 60, 12, 59, true},
        {"narrow, cut off at a row's end", 60, 12, 60 * 9, false},
        {"narrow, cut off after 2 rows of the last batch", 1000, 5, 1000 * 4 + 500, false},
        {"wide, cut off after 2 rows and a half", 1200, 5, 1200 * 2 + 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_SVGA_S3, 5), 5);
        gif_reset_progressive();
        Bytes pixels = gifw::pattern(c.width, c.height, 8, 4);
        for (uint8_t& p : pixels) p = (uint8_t)(p | 1);  // none is the screen's 0
        Bytes given(pixels.begin(), pixels.begin() + c.given);
        gifw::LzwOptions options;
        options.end_code = c.end_code;
        GifWriter w;
        w.header().screen((uint16_t)c.width, (uint16_t)c.height, 8, gifw::test_colours(8));
        w.descriptor(0, 0, (uint16_t)c.width, (uint16_t)c.height);
        w.data(8, gifw::pack_codes(gifw::lzw_encode(given, 8, options), 8), 255, c.end_code);
        if (c.end_code) w.trailer();
        oracle::Decode d = oracle::decode_bytes(w.bytes);
        EXPECT_EQ(d.result, c.end_code ? GIF_OK : GIF_DAMAGED);
        const int left = (1280 - c.width) / 2, top = (1024 - c.height) / 2;
        const int whole = c.given / c.width;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) {
                uint8_t want = y < whole ? pixels[(size_t)y * c.width + x] : 0;
                ASSERT_EQ(at(d.actual, left + x, top + y), want) << x << "," << y;
            }
    }
}
