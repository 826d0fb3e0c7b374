// Damaged photos: every format cut short and with bytes changed, the
// bytes of a JPEG's EXIF block one by one. Each either makes a GIF of
// the size asked or is refused with a reason; under the sanitizers
// nothing reads or writes out of bounds.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>

#include "photo/photo.h"

namespace {

// ImageMagick's built-in picture (70x46) in the form that `format` names.
std::vector<uint8_t> magick(const std::string& options, const std::string& format)
{
    std::string command = "convert rose: " + options + " " + format + ":-";
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<uint8_t> out;
    if (pipe == nullptr)
        return out;
    uint8_t block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, pipe)) > 0)
        out.insert(out.end(), block, block + got);
    pclose(pipe);
    return out;
}

void expect_made_or_refused(const std::vector<uint8_t>& bytes, const std::string& what)
{
    photo::Made made;
    std::string error;
    if (photo::make_gif(bytes.data(), bytes.size(), 2, &made, &error)) {
        ASSERT_GE(made.gif.size(), 13u) << what;
        EXPECT_EQ(made.gif[6] | made.gif[7] << 8, made.width) << what;
        EXPECT_EQ(made.gif[8] | made.gif[9] << 8, made.height) << what;
        EXPECT_EQ(made.gif.back(), 0x3B) << what;
    } else {
        EXPECT_FALSE(error.empty()) << what;
    }
}

struct Format {
    const char* name;
    const char* options;
    const char* format;
};

class Damaged : public ::testing::TestWithParam<Format> {};

TEST_P(Damaged, IsMadeOrRefused)
{
    const Format& f = GetParam();
    const std::vector<uint8_t> whole = magick(f.options, f.format);
    ASSERT_GT(whole.size(), 100u) << "ImageMagick made no " << f.name;
    photo::Made made;
    std::string error;
    ASSERT_TRUE(photo::make_gif(whole.data(), whole.size(), 2, &made, &error)) << error;
    EXPECT_EQ(made.width, 70);
    EXPECT_EQ(made.height, 46);

    for (size_t cut = 1; cut < whole.size(); cut += whole.size() / 23 + 1) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + (long)cut);
        expect_made_or_refused(part, "cut at " + std::to_string(cut));
    }
    std::mt19937 random(7);
    for (int i = 0; i < 60; i++) {
        std::vector<uint8_t> changed = whole;
        for (int k = 0; k < 3; k++)
            changed[random() % changed.size()] = (uint8_t)random();
        expect_made_or_refused(changed, "changed, round " + std::to_string(i));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Damaged,
    ::testing::Values(Format{"png", "", "PNG24"}, Format{"png_16bit_interlaced", "-interlace PNG", "PNG48"},
                      Format{"png_palette", "", "PNG8"}, Format{"jpeg_progressive", "-interlace JPEG", "JPEG"},
                      Format{"jpeg_cmyk", "-colorspace CMYK", "JPEG"}, Format{"bmp", "", "BMP3"},
                      Format{"bmp_alpha", "-alpha set", "BMP"}, Format{"webp", "", "WEBP"}),
    [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

// An EXIF block, big-endian: a maker's name (its text after the
// directory) and the orientation 6, a quarter turn clockwise.
const uint8_t kExif[] = {
    'E', 'x', 'i', 'f', 0, 0,
    'M', 'M', 0, 42, 0, 0, 0, 8,                     // TIFF header, IFD at 8
    0, 2,                                             // two entries
    0x01, 0x0F, 0, 2, 0, 0, 0, 6, 0, 0, 0, 38,        // Make, ASCII, 6 bytes at 38
    0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0,         // Orientation, SHORT, 6
    0, 0, 0, 0,                                       // no next IFD
    'V', 'U', 'E', 'P', 'K', 0,
};

// Every byte of the EXIF block of a JPEG with an orientation, set to 0x00,
// 0xFF and its complement in turn.
TEST(DamagedExif, EveryByteOfTheBlock)
{
    std::vector<uint8_t> plain = magick("", "JPEG");
    ASSERT_GT(plain.size(), 100u);
    // The block as an APP1 segment right after the start of the image.
    std::vector<uint8_t> whole(plain.begin(), plain.begin() + 2);
    const size_t segment = sizeof kExif + 2;
    whole.insert(whole.end(), {0xFF, 0xE1, (uint8_t)(segment >> 8), (uint8_t)segment});
    const size_t start = whole.size();
    const size_t length = sizeof kExif;
    whole.insert(whole.end(), kExif, kExif + sizeof kExif);
    whole.insert(whole.end(), plain.begin() + 2, plain.end());
    photo::Made made;
    std::string error;
    ASSERT_TRUE(photo::make_gif(whole.data(), whole.size(), 2, &made, &error)) << error;
    EXPECT_EQ(made.photo_width, 46);  // turned a quarter
    EXPECT_EQ(made.photo_height, 70);
    for (size_t i = start; i < start + length; i++) {
        for (uint8_t value : {(uint8_t)0x00, (uint8_t)0xFF, (uint8_t)~whole[i]}) {
            std::vector<uint8_t> changed = whole;
            changed[i] = value;
            expect_made_or_refused(changed, "EXIF byte " + std::to_string(i - start));
        }
    }
}

}  // namespace
