// Animations played as a viewer plays them: at their delays, each image
// after the first frame decoded while the frame before it shows and drawn
// when that delay is over. The screen the play leaves must be the one the
// oracle composes, and the one a decode straight to the screen leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "gif/gif.h"
#include "gif/gif_decoder.h"
#include "gif_writer.h"
#include "oracle.h"
#include "pcvideo/pcvideo.h"

using gifw::Bytes;
using gifw::GifWriter;
using gifw::Rgb;

namespace {

// No key comes, unless one is asked for once a number of frames are
// complete.
class QuietKeys : public pcvideo::KeySource {
public:
    int key_after = -1;  // frames; -1 never
    bool active() override { return true; }
    int16_t waiting() override {
        return key_after >= 0 && gif_decoder.anim.frame >= key_after ? 1 : 0;
    }
    int16_t read() override { return 27; }
};

QuietKeys g_keys;

int16_t read_key(int16_t, int16_t) { return key_read(); }

struct Image {
    int left, top, width, height;
    int delay;        // 1/100 s; 0 joins the next image in its frame
    int disposal;     // 0..3
    int transparent;  // -1 none
    bool local;       // a local table of other colours (each image's its own)
    bool interlaced;
};

Bytes control(const Image& im) {
    uint8_t flags = (uint8_t)((im.disposal & 7) << 2 | (im.transparent >= 0 ? 1 : 0));
    return Bytes{flags, (uint8_t)im.delay, 0, (uint8_t)(im.transparent >= 0 ? im.transparent : 0)};
}

// 16 colours on the screen's table; images draw indices below 16.
Bytes animation(int width, int height, const std::vector<Image>& images, int loop = -1,
                uint8_t background = 0, uint32_t seed = 1) {
    GifWriter w;
    w.header().screen((uint16_t)width, (uint16_t)height, 4, gifw::test_colours(4), 7, background);
    if (loop >= 0)
        w.extension(0xFF, {Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'},
                           Bytes{1, (uint8_t)loop, 0}});
    std::mt19937 random(seed);
    for (size_t n = 0; n < images.size(); n++) {
        const Image& im = images[n];
        w.extension(0xF9, {control(im)});
        Bytes pixels((size_t)(im.width * im.height));
        for (uint8_t& p : pixels) p = (uint8_t)(random() % 16);
        w.image((uint16_t)im.left, (uint16_t)im.top, (uint16_t)im.width, (uint16_t)im.height,
                pixels, 4, im.interlaced, im.local ? 4 : 0,
                im.local ? gifw::test_colours(4, 7 + (int)n) : std::vector<Rgb>());
    }
    w.trailer();
    return w.bytes;
}

class AnimationPlay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        gif_reset_progressive();
        g_keys = QuietKeys();
        pcvideo::set_key_source(pcvideo::KEYS_PNG, &g_keys);
    }
    void TearDown() override { pcvideo::set_key_source(pcvideo::KEYS_PNG, nullptr); }

    // Decodes the picture straight to the screen (no play) and as a play;
    // both must leave the oracle's screen. Gives the images the play held.
    uint32_t check_both(const Bytes& gif, const std::string& what) {
        EXPECT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        gif_reset_progressive();
        oracle::Decode straight = oracle::decode_bytes(gif);
        EXPECT_TRUE(straight.oracle_ok) << what << ": " << straight.oracle_error;
        EXPECT_EQ(straight.result, GIF_OK) << what;
        EXPECT_EQ(oracle::compare(straight.actual, straight.expected), "") << what << ", straight";

        EXPECT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        gif_reset_progressive();
        uint32_t held = gif_images_held();
        gif_play_next(read_key, 0, 0);
        oracle::Decode played = oracle::decode_bytes(gif);
        EXPECT_EQ(played.result, GIF_OK) << what;
        EXPECT_EQ(gif_ending_key(), -1) << what;
        EXPECT_EQ(oracle::compare(played.actual, straight.expected), "") << what << ", played";
        return gif_images_held() - held;
    }
};

TEST_F(AnimationPlay, PlayedFramesComposeAsDrawnStraight) {
    struct Case {
        const char* name;
        std::vector<Image> images;
        uint8_t background;
        uint32_t held;  // images decoded while a frame showed
    };
    const Case cases[] = {
        {"disposal 0, 1 and 2 of small frames",
         {{0, 0, 24, 16, 2, 0, -1, false, false},
          {2, 2, 6, 5, 2, 1, -1, false, false},
          {8, 3, 6, 5, 2, 2, -1, false, false},
          {12, 6, 6, 5, 2, 0, -1, false, false}},
         3,
         3},
        {"disposal 3 over the first frame, then over an earlier disposal 3",
         {{0, 0, 24, 16, 2, 0, -1, false, false},
          {3, 3, 10, 8, 2, 3, -1, false, false},
          {6, 5, 10, 8, 2, 3, 4, false, false},
          {0, 0, 4, 4, 2, 0, -1, false, false}},
         0,
         3},
        {"transparency in every frame, the first included",
         {{0, 0, 24, 16, 2, 1, 5, false, false},
          {0, 0, 24, 16, 2, 1, 6, false, false},
          {4, 4, 12, 8, 2, 2, 7, false, false},
          {1, 1, 20, 12, 2, 1, 0, false, false}},
         9,
         3},
        {"a later frame's local table goes through the nearest loaded colours",
         {{0, 0, 24, 16, 2, 0, -1, false, false},
          {2, 2, 16, 10, 2, 1, -1, true, false},
          {5, 5, 8, 8, 2, 1, 3, true, true}},
         0,
         2},
        {"the first frame's own table, then the screen's and other tables in turn",
         {{0, 0, 24, 16, 2, 0, -1, true, false},
          {2, 2, 16, 10, 2, 1, 4, false, false},
          {4, 4, 16, 10, 2, 1, -1, true, false},
          {3, 1, 16, 10, 2, 1, 6, false, false},
          {0, 6, 16, 10, 2, 1, -1, false, false}},
         0,
         4},
        {"frames of several images, the first of them held",
         {{0, 0, 24, 16, 2, 0, -1, false, false},
          {0, 0, 8, 8, 0, 2, -1, false, false},
          {8, 4, 8, 8, 0, 3, 2, false, false},
          {12, 8, 8, 8, 2, 1, -1, false, false},
          {1, 1, 22, 14, 2, 2, -1, false, true}},
         4,
         2},
        {"images past the logical screen and past the screen",
         {{0, 0, 24, 16, 2, 0, -1, false, false},
          {16, 10, 40, 30, 2, 3, -1, false, false},
          {300, 180, 100, 60, 2, 2, 1, false, false},
          {400, 400, 10, 10, 2, 3, -1, false, false},
          {0, 0, 24, 16, 2, 0, 4, false, false}},
         6,
         2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_both(animation(24, 16, c.images, -1, c.background), c.name), c.held)
            << c.name;
}

TEST_F(AnimationPlay, RandomAnimationsPlayAsTheyDrawStraight) {
    std::mt19937 random(24);
    uint32_t held = 0;
    for (int n = 0; n < 30; n++) {
        std::vector<Image> images;
        int count = 2 + (int)(random() % 5);
        for (int i = 0; i < count; i++) {
            Image im;
            im.width = 1 + (int)(random() % 30);
            im.height = 1 + (int)(random() % 20);
            im.left = (int)(random() % 28);
            im.top = (int)(random() % 18);
            im.delay = random() % 4 == 0 ? 0 : 2;
            im.disposal = (int)(random() % 4);
            im.transparent = random() % 2 ? (int)(random() % 16) : -1;
            im.local = i > 0 && random() % 5 == 0;
            im.interlaced = random() % 4 == 0;
            images.push_back(im);
        }
        images.back().delay = 2;
        std::string what = "random animation " + std::to_string(n) + ":";
        for (const Image& im : images)
            what += " " + std::to_string(im.width) + "x" + std::to_string(im.height) + "+" +
                    std::to_string(im.left) + "+" + std::to_string(im.top) + " delay " +
                    std::to_string(im.delay) + " disposal " + std::to_string(im.disposal) +
                    " transparent " + std::to_string(im.transparent) + (im.local ? " local" : "") +
                    (im.interlaced ? " interlaced" : "") + ";";
        held += check_both(animation(24, 16, images, -1, (uint8_t)(random() % 16), (uint32_t)n),
                           what);
    }
    // The plays did hold images: the path under test was taken.
    EXPECT_GT(held, 20u);
}

TEST_F(AnimationPlay, EveryPlayStartsFromTheCanvas) {
    // Two plays (loop count 1) leave the screen one play leaves: the second
    // starts from the background, not from the first play's last frame.
    // The first frame opaque over the whole logical screen, or not.
    const std::vector<Image> plays[] = {
        {{4, 4, 10, 8, 2, 1, 3, false, false},
         {0, 0, 24, 16, 2, 2, -1, false, false},
         {6, 2, 8, 8, 2, 1, 5, false, false}},
        {{0, 0, 24, 16, 2, 1, -1, false, false},
         {2, 2, 12, 12, 2, 2, -1, false, false},
         {6, 2, 8, 8, 2, 3, 5, false, false}},
    };
    for (const std::vector<Image>& images : plays) {
        for (uint8_t background : {0, 7}) {
            Bytes once = animation(24, 16, images, -1, background);
            Bytes twice = animation(24, 16, images, 1, background);
            ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
            oracle::Decode straight = oracle::decode_bytes(once);
            ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
            gif_play_next(read_key, 0, 0);
            uint32_t held = gif_images_held();
            oracle::Decode played = oracle::decode_bytes(twice);
            EXPECT_EQ(played.result, GIF_OK);
            EXPECT_EQ(oracle::compare(played.actual, straight.expected), "");
            // Every image but the first play's first is decoded while a
            // frame shows.
            EXPECT_EQ(gif_images_held() - held, 5u) << "background " << (int)background;
        }
    }
}

TEST_F(AnimationPlay, AKeyDuringThePlayEndsIt) {
    // The key comes while the second frame shows: the third is not drawn.
    std::vector<Image> images = {{0, 0, 24, 16, 2, 0, -1, false, false},
                                 {0, 0, 12, 16, 2, 0, -1, false, false},
                                 {12, 0, 12, 16, 2, 0, -1, false, false}};
    Bytes gif = animation(24, 16, images, 0);
    std::vector<Image> two(images.begin(), images.begin() + 2);
    oracle::Decode first_two = oracle::decode_bytes(animation(24, 16, two, -1));
    ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
    gif_reset_progressive();
    g_keys.key_after = 2;
    gif_play_next(read_key, 0, 0);
    oracle::Decode played = oracle::decode_bytes(gif);
    EXPECT_EQ(played.result, GIF_OK);
    EXPECT_EQ(gif_ending_key(), 27);
    EXPECT_EQ(oracle::compare(played.actual, first_two.expected), "");
}

}  // namespace

namespace {

struct Hostile {
    const char* name;
    Bytes gif;
    int key_after;  // frames complete before a key comes in the play
    Bytes same;     // a picture the oracle reads that shows the same; empty: gif
};

Bytes loop_block(uint8_t length) {
    // The loop extension with a first sub-block of `length` bytes, the loop
    // sub-block's 1 and a count of 2 at its start.
    Bytes block(length, 0x55);
    if (length >= 3) {
        block[0] = 1;
        block[1] = 2;
        block[2] = 0;
    }
    return block;
}

std::vector<Hostile> hostile_animations() {
    std::vector<Hostile> out;
    {
        // 65,535 frames of one pixel each, all over the logical screen.
        GifWriter w;
        w.header().screen(64, 40, 4, gifw::test_colours(4));
        for (int i = 0; i < 65535; i++) {
            w.extension(0xF9, {Bytes{(uint8_t)((i % 4) << 2), 1, 0, 0}});
            w.image((uint16_t)(i % 64), (uint16_t)(i / 64 % 40), 1, 1, Bytes{(uint8_t)(i % 16)}, 4);
        }
        w.trailer();
        // What shows at the end: each pixel as its last frame and the
        // disposals after left it.
        Bytes canvas(64 * 40, 0);
        for (int i = 0; i < 65535; i++) {
            uint8_t& p = canvas[(size_t)(i / 64 % 40 * 64 + i % 64)];
            uint8_t under = p;
            p = (uint8_t)(i % 16);
            if (i < 65534 && i % 4 == 2) p = 0;
            if (i < 65534 && i % 4 == 3) p = under;
        }
        GifWriter same;
        same.header().screen(64, 40, 4, gifw::test_colours(4));
        same.image(0, 0, 64, 40, canvas, 4);
        same.trailer();
        out.push_back({"65,535 one-pixel frames", w.bytes, 5, same.bytes});
    }
    {
        // Images whose declared sizes run far past the logical screen and
        // the screen, with little data; one asks to be put back.
        GifWriter w;
        w.header().screen(24, 16, 4, gifw::test_colours(4));
        w.extension(0xF9, {Bytes{0x0C, 2, 0, 0}});
        w.image(0, 0, 24, 16, gifw::pattern(24, 16, 4), 4);
        w.extension(0xF9, {Bytes{0x0C, 2, 0, 0}});
        w.descriptor(2, 2, 65535, 65535)
            .data(4, gifw::pack_codes({gifw::kClear, 3, 4, 5, gifw::kEnd}, 4));
        w.extension(0xF9, {Bytes{0x08, 2, 0, 0}});
        w.descriptor(65000, 65000, 65535, 65535)
            .data(4, gifw::pack_codes({gifw::kClear, 6, gifw::kEnd}, 4));
        w.extension(0xF9, {Bytes{0x04, 2, 0, 0}});
        w.image(4, 4, 4, 4, Bytes(16, 9), 4);
        w.trailer();
        // What shows of it: the first frame and the last (the frame past
        // the screen puts back what it covered).
        GifWriter same;
        same.header().screen(24, 16, 4, gifw::test_colours(4));
        same.extension(0xF9, {Bytes{0x0C, 2, 0, 0}});
        same.image(0, 0, 24, 16, gifw::pattern(24, 16, 4), 4);
        same.extension(0xF9, {Bytes{0x04, 2, 0, 0}});
        same.image(4, 4, 4, 4, Bytes(16, 9), 4);
        same.trailer();
        out.push_back({"frames past the screen, disposal 3 of a frame larger than the screen",
                       w.bytes, 3, same.bytes});
    }
    for (uint8_t length : {0, 255}) {
        GifWriter w;
        w.header().screen(24, 16, 4, gifw::test_colours(4));
        w.raw(Bytes{0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'});
        if (length) w.byte(length).raw(loop_block(length));
        w.byte(0);
        for (int i = 0; i < 3; i++) {
            w.extension(0xF9, {Bytes{0x04, 2, 0, 0}});
            w.image((uint16_t)(i * 4), 0, 8, 8, Bytes(64, (uint8_t)(i + 1)), 4);
        }
        w.trailer();
        const char* name = length ? "a loop sub-block of 255 bytes"
                                  : "a loop extension of no sub-block";
        out.push_back({name, w.bytes, -1, {}});
    }
    {
        // The longest delays: a key ends the picture during the first.
        GifWriter w;
        w.header().screen(24, 16, 4, gifw::test_colours(4));
        for (int i = 0; i < 3; i++) {
            w.extension(0xF9, {Bytes{0x04, 0xFF, 0xFF, 0}});
            w.image(0, 0, 24, 16, gifw::pattern(24, 16, 4, i), 4);
        }
        w.trailer();
        out.push_back({"delays of 65,535", w.bytes, 1, {}});
    }
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST_F(AnimationPlay, HostileAnimationsStayBounded) {
    for (const Hostile& h : hostile_animations()) {
        std::string path = gifw::temp_path("hostile.gif");
        ASSERT_TRUE(gifw::write_file(path, h.gif));
        // Straight: every frame, no waiting, the screen the oracle gives
        // the picture or one that shows the same.
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        gif_reset_progressive();
        oracle::Capture before = oracle::capture();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(decode_gif(path.c_str(), -1, -1, 0, 0, 0), GIF_OK) << h.name;
        EXPECT_LT(seconds_since(start), 20.0) << h.name;
        oracle::Capture straight = oracle::capture();
        oracle::Options options;
        options.initial_dac = before.dac;
        oracle::Screen expected;
        std::string error;
        ASSERT_TRUE(
            oracle::expected_screen(h.same.empty() ? h.gif : h.same, options, &expected, &error))
            << h.name << ": " << error;
        EXPECT_EQ(oracle::compare(straight, expected), "") << h.name;

        // Played: a key ends it after a few frames, or it ends by itself.
        ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
        gif_reset_progressive();
        g_keys.key_after = h.key_after;
        gif_play_next(read_key, 0, 0);
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(decode_gif(path.c_str(), -1, -1, 0, 0, 0), GIF_OK) << h.name;
        EXPECT_LT(seconds_since(start), 5.0) << h.name;
        EXPECT_EQ(gif_ending_key(), h.key_after >= 0 ? 27 : -1) << h.name;
        if (h.key_after < 0) {
            EXPECT_EQ(oracle::compare(oracle::capture(), expected), "") << h.name;
        }
        g_keys.key_after = -1;
        remove(path.c_str());
    }
}
