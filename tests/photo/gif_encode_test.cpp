// The photo import's GIF writer, read back by giflib: every pixel and the
// colour table as written, across code sizes, table resets and long runs.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <string.h>

#include <random>

#include "photo/photo.h"

namespace {

// The read position over a file held in memory. It must outlive the GifFileType, which keeps a
// pointer to it in UserData.
struct Memory {
    const std::vector<uint8_t>* data;
    size_t at;
};

// Hands giflib at most what is left; a count below the one asked for tells it that the data has
// ended. `at` never passes the size, so the subtraction can't wrap.
int read_memory(GifFileType* gif, GifByteType* out, int count)
{
    Memory* m = static_cast<Memory*>(gif->UserData);
    size_t n = std::min((size_t)count, m->data->size() - m->at);
    memcpy(out, m->data->data() + m->at, n);
    m->at += n;
    return (int)n;
}

struct Picture {
    const char* name;
    int width;
    int height;
    int colours;
    // The index of pixel i.
    uint8_t (*pixel)(int i, int colours);
};

// The bytes are made once from a fixed seed and shared by all calls, so a picture is the same each
// time. `i` must stay below 300 * 300 = 90000, which limits the size of a noise picture.
uint8_t noise(int i, int colours)
{
    static std::vector<uint8_t> values = [] {
        std::mt19937 random(17);
        std::vector<uint8_t> v(300 * 300);
        for (uint8_t& b : v)
            b = (uint8_t)random();
        return v;
    }();
    return (uint8_t)(values[(size_t)i] % colours);
}

uint8_t one(int, int) { return 0; }
// Runs of 7 pixels counted through the whole picture, not per row, so a run can go on across a
// row's end.
uint8_t stripes(int i, int colours) { return (uint8_t)((i / 7) % colours); }
uint8_t ramp(int i, int colours) { return (uint8_t)(i % colours); }

class GifEncode : public ::testing::TestWithParam<Picture> {};

TEST_P(GifEncode, ReadsBackAsWritten)
{
    const Picture& p = GetParam();
    photo::Indexed picture;
    picture.width = p.width;
    picture.height = p.height;
    // Red equals the index, so no two entries are alike and a shifted table is noticed. Blue
    // wraps: entry 100 is 100, 155, 188.
    for (int c = 0; c < p.colours; c++)
        picture.palette.push_back({(uint8_t)c, (uint8_t)(255 - c), (uint8_t)(c * 7)});
    for (int i = 0; i < p.width * p.height; i++)
        picture.pixels.push_back(p.pixel(i, p.colours));

    std::vector<uint8_t> file = photo::encode_gif(picture);
    Memory memory{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&memory, read_memory, &error);
    // The ASSERT checks guard what is dereferenced next; the EXPECT checks let the test go on and
    // report more.
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    ASSERT_EQ(gif->ImageCount, 1);
    const SavedImage& image = gif->SavedImages[0];
    EXPECT_EQ(image.ImageDesc.Width, p.width);
    EXPECT_EQ(image.ImageDesc.Height, p.height);
    ASSERT_NE(gif->SColorMap, nullptr);
    EXPECT_GE(gif->SColorMap->ColorCount, p.colours);
    // Table sizes are powers of two, so both bounds together demand the smallest that fits: 3
    // colours need 4 entries, as 8 is not below 6. The max() allows for one colour, where the
    // smallest table still has 2.
    EXPECT_LT(gif->SColorMap->ColorCount, 2 * std::max(p.colours, 2));
    for (int c = 0; c < p.colours; c++) {
        EXPECT_EQ(gif->SColorMap->Colors[c].Red, picture.palette[(size_t)c][0]);
        EXPECT_EQ(gif->SColorMap->Colors[c].Green, picture.palette[(size_t)c][1]);
        EXPECT_EQ(gif->SColorMap->Colors[c].Blue, picture.palette[(size_t)c][2]);
    }
    // Mismatches are counted and checked once, as a check per pixel could print up to 307200
    // failures.
    int wrong = 0;
    for (int i = 0; i < p.width * p.height; i++)
        wrong += image.RasterBits[i] != picture.pixels[(size_t)i];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(file.back(), 0x3B);
    DGifCloseFile(gif, &error);
}

// The last argument turns each picture's name into part of the test's name, so names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pictures, GifEncode,
    ::testing::Values(
        Picture{"one_pixel", 1, 1, 1, one},
        Picture{"one_colour_long_run", 640, 480, 1, one},
        Picture{"two_colours_stripes", 97, 33, 2, stripes},
        Picture{"three_colours_ramp", 64, 64, 3, ramp},
        Picture{"sixteen_colours_noise", 300, 300, 16, noise},
        // Random bytes fill the table again and again: every reset and
        // every step of the code width up to 12 bits.
        Picture{"full_palette_noise", 300, 300, 256, noise},
        Picture{"full_palette_ramp", 640, 480, 256, ramp}),
    [](const ::testing::TestParamInfo<Picture>& info) { return std::string(info.param.name); });

}  // namespace
