// Animations played as a viewer plays them: at their delays, each image
// after the first frame decoded while the frame before it shows and drawn
// when that delay is over. The screen the play leaves must be the one the
// oracle composes, and the one a decode straight to the screen leaves.
#include <gtest/gtest.h>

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
        w.image((uint16_t)im.left, (uint16_t)im.top, (uint16_t)im.width, (uint16_t)im.height, pixels,
                4, im.interlaced, im.local ? 4 : 0, im.local ? gifw::test_colours(4, 7 + (int)n) : std::vector<Rgb>());
    }
    w.trailer();
    return w.bytes;
}

class GifAnimation : public ::testing::Test {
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

TEST_F(GifAnimation, PlayedFramesComposeAsDrawnStraight) {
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
         3, 3},
        {"disposal 3 over the first frame, then over an earlier disposal 3",
         {{0, 0, 24, 16, 2, 0, -1, false, false},
          {3, 3, 10, 8, 2, 3, -1, false, false},
          {6, 5, 10, 8, 2, 3, 4, false, false},
          {0, 0, 4, 4, 2, 0, -1, false, false}},
         0, 3},
        {"transparency in every frame, the first included",
         {{0, 0, 24, 16, 2, 1, 5, false, false},
          {0, 0, 24, 16, 2, 1, 6, false, false},
          {4, 4, 12, 8, 2, 2, 7, false, false},
          {1, 1, 20, 12, 2, 1, 0, false, false}},
         9, 3},
        {"a later frame's local table goes through the nearest loaded colours",
         {{0, 0, 24, 16, 2, 0, -1, false, false},
          {2, 2, 16, 10, 2, 1, -1, true, false},
          {5, 5, 8, 8, 2, 1, 3, true, true}},
         0, 2},
        {"the first frame's own table, then the screen's and other tables in turn",
         {{0, 0, 24, 16, 2, 0, -1, true, false},
          {2, 2, 16, 10, 2, 1, 4, false, false},
          {4, 4, 16, 10, 2, 1, -1, true, false},
          {3, 1, 16, 10, 2, 1, 6, false, false},
          {0, 6, 16, 10, 2, 1, -1, false, false}},
         0, 4},
        {"frames of several images, the first of them held",
         {{0, 0, 24, 16, 2, 0, -1, false, false},
          {0, 0, 8, 8, 0, 2, -1, false, false},
          {8, 4, 8, 8, 0, 3, 2, false, false},
          {12, 8, 8, 8, 2, 1, -1, false, false},
          {1, 1, 22, 14, 2, 2, -1, false, true}},
         4, 2},
        {"images past the logical screen and past the screen",
         {{0, 0, 24, 16, 2, 0, -1, false, false},
          {16, 10, 40, 30, 2, 3, -1, false, false},
          {300, 180, 100, 60, 2, 2, 1, false, false},
          {400, 400, 10, 10, 2, 3, -1, false, false},
          {0, 0, 24, 16, 2, 0, 4, false, false}},
         6, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_both(animation(24, 16, c.images, -1, c.background), c.name), c.held) << c.name;
}

TEST_F(GifAnimation, RandomAnimationsPlayAsTheyDrawStraight) {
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

TEST_F(GifAnimation, EveryPlayStartsFromTheCanvas) {
    // Two plays (loop count 1) leave the screen one play leaves: the second
    // starts from the background, not from the first play's last frame.
    std::vector<Image> images = {{4, 4, 10, 8, 2, 1, 3, false, false},
                                 {0, 0, 24, 16, 2, 2, -1, false, false},
                                 {6, 2, 8, 8, 2, 1, 5, false, false}};
    Bytes once = animation(24, 16, images, -1, 7);
    Bytes twice = animation(24, 16, images, 1, 7);
    oracle::Decode straight = oracle::decode_bytes(once);
    ASSERT_EQ(oracle::start_display(pcvideo::KIND_VGAONLY, 0), 0);
    gif_play_next(read_key, 0, 0);
    uint32_t held = gif_images_held();
    oracle::Decode played = oracle::decode_bytes(twice);
    EXPECT_EQ(played.result, GIF_OK);
    EXPECT_EQ(oracle::compare(played.actual, straight.expected), "");
    // Every image but the first play's first is decoded while a frame shows.
    EXPECT_EQ(gif_images_held() - held, 5u);
}

TEST_F(GifAnimation, AKeyDuringThePlayEndsIt) {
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
