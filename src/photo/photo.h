// Photos made into GIFs for the VGA: the Linux converter's import of PNG,
// JPEG, BMP and WebP pictures.
//
// A photo is decoded whole (EXIF orientation applied, alpha flattened over
// black), fitted into the screen of a display mode with its shape kept,
// resampled with a Lanczos filter, reduced to at most 256 colours that the
// VGA's 6-bit DAC shows exactly (libimagequant, Floyd-Steinberg dithering)
// and written as a GIF87a file.
#ifndef VUEPAK_PHOTO_H
#define VUEPAK_PHOTO_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace photo {

enum class Kind { none, gif, png, jpeg, bmp, webp };

// The kind of picture the bytes begin with (their signature), whatever the
// file is called; none for anything else.
Kind sniff(const uint8_t* data, size_t size);
const char* kind_name(Kind kind);

// An RGB picture, 3 bytes a pixel, rows top to bottom.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// A decoded photo as stored: its pixels and the EXIF orientation (1..8)
// that says how it is to be shown.
struct Decoded {
    Rgb picture;
    int orientation = 1;
};

// Decodes a PNG, JPEG, BMP or WebP file. Alpha is flattened over black.
// A JPEG may be decoded at a reduced scale (its DCT scaling), never below
// min_width x min_height as stored. On failure gives false and says why
// in *error.
bool decode(const uint8_t* data, size_t size, int min_width, int min_height, Decoded* out,
            std::string* error);

// The stored size of a photo and its orientation, without decoding it.
bool probe(const uint8_t* data, size_t size, int* width, int* height, int* orientation,
           std::string* error);

// The screen size of a display mode 0..5, and whether its pixels are 1.2
// times taller than wide (modes 0 and 1 on a 4:3 screen).
struct Screen {
    int width;
    int height;
    bool tall_pixels;
};
Screen mode_screen(int mode);

// The size, in the mode's pixels, that a photo of width x height square
// pixels takes on the mode's screen: as large as fits with its shape
// kept, never larger than the photo itself.
void fit(int width, int height, int mode, int* fitted_width, int* fitted_height);

// Orientation 5..8 turn the picture a quarter: width and height swap.
bool swaps_sides(int orientation);
// The picture as its EXIF orientation says it is shown.
Rgb orient(const Rgb& stored, int orientation);

// Lanczos (3 lobes) resampling in the picture's own (sRGB) values.
Rgb resample(const Rgb& source, int width, int height);

// A picture of palette indexes.
struct Indexed {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::vector<std::array<uint8_t, 3>> palette;  // 1..256 colours
};

// A byte as the VGA shows it: its top 6 bits go to the DAC, which shows
// the 6-bit value c as (c << 2) | (c >> 4).
inline uint8_t dac_value(uint8_t byte) {
    uint8_t c = (uint8_t)(byte >> 2);
    return (uint8_t)((c << 2) | (c >> 4));
}

// At most 256 colours, each component a DAC value, Floyd-Steinberg
// dithered (libimagequant). False, with the reason, when it fails.
bool quantize(const Rgb& picture, Indexed* out, std::string* error);

// A GIF87a file of the picture: one image, a global colour table, LZW
// data of our own encoder.
std::vector<uint8_t> encode_gif(const Indexed& picture);

// The LZW data of a GIF image (the code size byte excluded), as
// sub-blocks ending in the empty one. Pixels must be below 1 << code_size.
std::vector<uint8_t> lzw_encode(const uint8_t* pixels, size_t count, int code_size);

// A whole conversion: the photo's bytes into a GIF for the mode.
struct Made {
    Kind kind = Kind::none;
    int photo_width = 0;  // as shown (after orientation)
    int photo_height = 0;
    int width = 0;  // the GIF's size
    int height = 0;
    int colours = 0;
    std::vector<uint8_t> gif;
};
bool make_gif(const uint8_t* data, size_t size, int mode, Made* out, std::string* error);

}  // namespace photo

#endif
