// The stream reader and decode driver: signature, probe, results and their
// clean-up, block walking, offsets, scale and origin.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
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

// Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor opendir
// itself holds. The number is therefore too high by a constant, and only the comparison of two
// calls tells whether a file was left open.
int open_descriptors() {
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (readdir(dir)) n++;
    closedir(dir);
    return n;
}

// A small picture: 8-bit global table, one image, background `background`.
Bytes picture(int width, int height, uint8_t background = 0, bool trailer = true) {
    GifWriter w;
    w.header().screen((uint16_t)width, (uint16_t)height, 8, gifw::test_colours(8), 7,
                      background);
    w.image(0, 0, (uint16_t)width, (uint16_t)height, gifw::pattern(width, height, 8), 8);
    // Without the trailer the stream stops right after the image data, so a test can append a tail
    // of its own.
    if (trailer) w.trailer();
    return w.bytes;
}

class GifStream : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        gif_reset_progressive();
    }
    void TearDown() override { gif_fail_allocation(0); }
};

TEST_F(GifStream, ProbeReadsTheLogicalScreenAtTheOffset) {
    GifWriter w;
    // The signature starts at byte 37, after 37 filler bytes. The probe has to accept it whatever
    // version text follows "GIF".
    w.raw(Bytes(37, 'x')).header("x?!").screen(300, 123, 1, gifw::test_colours(1));
    std::string path = gifw::temp_path("probe.bin");
    ASSERT_TRUE(gifw::write_file(path, w.bytes));
    int16_t width = -7, height = -7;
    EXPECT_EQ(probe_gif_size(path.c_str(), &width, &height, 37), GIF_OK);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 123);

    // Set back to -7 so that the checks at the end show that none of the five failing probes below
    // wrote to its outputs.
    width = height = -7;
    EXPECT_EQ(probe_gif_size(path.c_str(), &width, &height, 0), GIF_NOT_GIF);
    // Offset 38 is one byte into the signature, so the bytes read there begin with "IF".
    EXPECT_EQ(probe_gif_size(path.c_str(), &width, &height, 38), GIF_NOT_GIF);
    EXPECT_EQ(probe_gif_size(gifw::temp_path("missing.gif").c_str(), &width, &height, 0),
              GIF_CANNOT_OPEN);
    for (const Bytes& short_file : {Bytes{}, Bytes{'G', 'I'}}) {
        ASSERT_TRUE(gifw::write_file(path, short_file));
        EXPECT_EQ(probe_gif_size(path.c_str(), &width, &height, 0), GIF_NOT_GIF);
    }
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -7);
}

TEST_F(GifStream, ResultsOfWholeStreams) {
    Bytes base = picture(20, 10, 0, false);
    auto plus = [&](const Bytes& tail) {
        Bytes b = base;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    struct Case {
        const char* what;
        Bytes gif;
        int16_t result;
        bool drawn;  // the image is on the screen as the oracle says
    };
    const Case cases[] = {
        {"trailer", plus({0x3B}), GIF_OK, true},
        {"end of file where a block is due", base, GIF_OK, true},
        {"bytes after the trailer are not read", plus({0x3B, 'j', 'u', 'n', 'k'}), GIF_OK, true},
        {"a byte that starts no block", plus({'P', 'I', 'C'}), GIF_DAMAGED, true},
        {"a zero byte where a block is due", plus({0x00, 0x3B}), GIF_DAMAGED, true},
        {"end of file at the extension label", plus({0x21}), GIF_DAMAGED, true},
        {"end of file at an extension block size", plus({0x21, 0xFE}), GIF_DAMAGED, true},
        {"end of file inside an extension block", plus({0x21, 0xFE, 0x05, 'a', 'b'}), GIF_DAMAGED,
         true},
        {"empty file", {}, GIF_NOT_GIF, false},
        {"two bytes", {'G', 'I'}, GIF_NOT_GIF, false},
        {"other signature", {'G', 'I', 'X', '8', '9', 'a'}, GIF_NOT_GIF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        oracle::Decode d = oracle::decode_bytes(c.gif);
        EXPECT_EQ(d.result, c.result);
        if (c.drawn) {
            oracle::Decode clean = oracle::decode_bytes(plus({0x3B}));
            EXPECT_EQ(oracle::compare(d.actual, clean.expected), "");
        } else {
            int lit = 0;
            for (uint8_t p : d.actual.pixels) lit += p != 0;
            EXPECT_EQ(lit, 0);
        }
    }
    EXPECT_EQ(decode_gif(gifw::temp_path("missing.gif").c_str(), -1, -1, 0, 0, 0),
              GIF_CANNOT_OPEN);
    // A folder is no file, also where it is read from an offset.
    std::string folder = gifw::temp_path("folder.gif");
    mkdir(folder.c_str(), 0700);
    for (int32_t offset : {0, 37}) EXPECT_EQ(decode_gif(folder.c_str(), -1, -1, offset, 0, 0), GIF_CANNOT_OPEN);
    rmdir(folder.c_str());
}

// Every result has words of its own; a value that names none is told
// apart from them.
TEST(GifResultText, EachResultHasItsOwnWords) {
    const GifResult results[] = {GIF_OK, GIF_CANNOT_OPEN, GIF_NO_MEMORY, GIF_DAMAGED, GIF_NOT_GIF};
    const std::string unknown = gif_result_text((GifResult)-5);
    EXPECT_EQ(unknown, "unknown result");
    EXPECT_EQ(std::string(gif_result_text((GifResult)1)), unknown);
    std::vector<std::string> seen;
    for (GifResult r : results) {
        std::string text = gif_result_text(r);
        SCOPED_TRACE(text);
        EXPECT_NE(text, unknown);
        for (const std::string& other : seen) EXPECT_NE(text, other);
        seen.push_back(text);
    }
    EXPECT_EQ(std::string(gif_result_text(GIF_DAMAGED)), "damaged data");
}

TEST_F(GifStream, ExtensionsAreSkippedWholeButTheGraphicControlIsRead) {
    // Comments, plain text, an unknown application and an unknown label
    // change nothing; a graphic control block's transparent index keeps the
    // first image where the second image has that index.
    auto build = [](bool extensions) {
        GifWriter w;
        w.header().screen(12, 8, 2, gifw::test_colours(2), 7, 0);
        if (extensions) {
            w.extension(0xFF, {Bytes{'N', 'O', 'T', 'A', 'L', 'O', 'O', 'P', '1', '.', '0'},
                               Bytes{1, 0, 0}});
            w.extension(0xFE, {Bytes(255, 'c'), Bytes{'x'}});
        }
        w.image(0, 0, 12, 8, Bytes(96, 1), 2);
        if (extensions) {
            w.extension(0x01, {Bytes{0, 0, 0, 0, 12, 0, 8, 0, 8, 8, 1, 0}, Bytes{'h', 'i'}});
            w.extension(0x7A, {});
            w.extension(0xF9, {Bytes{0x01, 0, 0, 2}});
        }
        Bytes second(12);
        for (size_t i = 0; i < second.size(); i++) second[i] = (uint8_t)(i % 2 ? 3 : 2);
        w.image(3, 2, 4, 3, second, 2);
        w.trailer();
        return w.bytes;
    };
    int ox = (320 - 12) / 2, oy = (200 - 8) / 2;
    oracle::Decode plain = oracle::decode_bytes(build(false));
    ASSERT_EQ(plain.result, GIF_OK);
    EXPECT_EQ(plain.actual.pixels[(size_t)(oy + 2) * 320 + ox + 3], 2);
    EXPECT_EQ(plain.actual.pixels[(size_t)(oy + 2) * 320 + ox + 4], 3);

    ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
    oracle::Decode with = oracle::decode_bytes(build(true));
    EXPECT_EQ(with.result, GIF_OK);
    // Only the transparent pixels differ from the plain picture's screen.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            size_t at = (size_t)y * 320 + x;
            bool hole = y >= oy + 2 && y < oy + 5 && x >= ox + 3 && x < ox + 7 && (x - ox - 3) % 2 == 0;
            ASSERT_EQ(with.actual.pixels[at], hole ? 1 : plain.actual.pixels[at]) << x << "," << y;
        }
}

TEST_F(GifStream, StreamInsideAFileAtAnOffset) {
    Bytes gif = picture(40, 30, 0, false);
    const long offset = 12345;
    struct Case {
        const char* what;
        Bytes after;
        int16_t result;
    };
    const Case cases[] = {
        {"record after the stream", {'P', 'I', 'C', 'T', 'U', 'R', 'E'}, GIF_DAMAGED},
        {"end of file after the stream", {}, GIF_OK},
        {"trailer, then a record", {0x3B, 'P', 'I', 'C'}, GIF_OK},
    };
    Bytes whole = gif;
    whole.push_back(0x3B);
    oracle::Decode reference = oracle::decode_bytes(whole);
    ASSERT_TRUE(reference.oracle_ok) << reference.oracle_error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        Bytes file(offset, 0x3B);  // bytes that would pass for a trailer
        for (uint8_t b : gif) file.push_back(b);
        for (uint8_t b : c.after) file.push_back(b);
        std::string path = gifw::temp_path("container.bin");
        ASSERT_TRUE(gifw::write_file(path, file));
        EXPECT_EQ(decode_gif(path.c_str(), -1, -1, offset, 0, 0), c.result);
        EXPECT_EQ(oracle::compare(oracle::capture(), reference.expected), "");
        EXPECT_EQ(decode_gif(path.c_str(), -1, -1, offset - 1, 0, 0), GIF_NOT_GIF);
    }
}

TEST_F(GifStream, NoMemoryClosesTheFileAndFreesWhatWasTaken) {
    std::string path = gifw::temp_path("memory.gif");
    ASSERT_TRUE(gifw::write_file(path, picture(30, 20, 7)));
    int before = open_descriptors();
    for (int16_t which = 1; which <= 2; which++) {
        SCOPED_TRACE("allocation " + std::to_string(which));
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        gif_fail_allocation(which);
        EXPECT_EQ(decode_gif(path.c_str(), -1, -1, 0, 0, 0), GIF_NO_MEMORY);
        EXPECT_EQ(open_descriptors(), before);
        int lit = 0;
        for (uint8_t p : oracle::capture().pixels) lit += p != 0;
        EXPECT_EQ(lit, 0);
    }
    gif_fail_allocation(0);
    EXPECT_EQ(decode_gif(path.c_str(), -1, -1, 0, 0, 0), GIF_OK);
    EXPECT_EQ(open_descriptors(), before);
    // A stream that is not a GIF is refused before the tables are taken.
    gif_fail_allocation(2);
    ASSERT_TRUE(gifw::write_file(path, {'G', 'I', 'X'}));
    EXPECT_EQ(decode_gif(path.c_str(), -1, -1, 0, 0, 0), GIF_NOT_GIF);
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(GifStream, ScaleAndOrigin) {
    struct Case {
        const char* what;
        int width, height;
        bool autoscale;
        int16_t x, y;
        int scale, origin_x, origin_y;
    };
    // On 640 x 480.
    const Case cases[] = {
        {"300 x 200, autoscale", 300, 200, true, -1, -1, 2, 20, 40},
        {"320 x 200, autoscale", 320, 200, true, -1, -1, 2, 0, 40},
        {"100 x 100 without autoscale", 100, 100, false, -1, -1, 1, 270, 190},
        {"larger than the screen, autoscale", 800, 601, true, -1, -1, 1, -80, -60},
        {"odd overhang halves toward zero", 645, 100, true, -1, -1, 1, -2, 190},
        {"width 0, autoscale", 0, 100, true, -1, -1, 1, 320, 190},
        {"height 0, autoscale", 100, 0, true, -1, -1, 1, 270, 240},
        {"both 0, autoscale", 0, 0, true, -1, -1, 1, 320, 240},
        {"given position", 100, 50, true, 10, -1, 6, 10, 90},
        {"given position, other axis", 100, 50, false, -1, 7, 1, 270, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_SVGA_S3, 2), 2);
        ASSERT_EQ(oracle::capture().width, 640);
        // The image is 10 x 6 at left 3, top 2 whatever the logical screen.
        GifWriter w;
        w.header().screen((uint16_t)c.width, (uint16_t)c.height, 8, gifw::test_colours(8), 7, 9);
        w.image(3, 2, 10, 6, gifw::pattern(10, 6, 8, 1), 8);
        w.trailer();
        oracle::Decode d = oracle::decode_bytes(w.bytes, c.autoscale, c.x, c.y);
        EXPECT_EQ(d.result, GIF_OK);
        EXPECT_EQ(gif_decoder.scale, c.scale);
        EXPECT_EQ(gif_decoder.origin_x, c.origin_x);
        EXPECT_EQ(gif_decoder.origin_y, c.origin_y);
        ASSERT_TRUE(d.oracle_ok) << d.oracle_error;
        EXPECT_EQ(d.expected.scale, c.scale);
        EXPECT_EQ(oracle::compare(d.actual, d.expected), "");
    }
}

}  // namespace
