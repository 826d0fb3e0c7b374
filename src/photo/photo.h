// Photos made into GIFs for the VGA: the Linux converter's import of PNG,
// JPEG, BMP and WebP pictures.
//
// A photo is fitted into the screen of a display mode with its shape kept
// and decoded straight to that size where its format allows (JPEG's DCT
// scaling, libwebp's scaled decoding, the rows of a PNG or BMP streamed
// through a separable Lanczos filter), so that memory follows the output,
// not the input. Its EXIF orientation is applied, alpha flattened over
// black, and it is reduced to at most 256 colours that the VGA's 6-bit DAC
// shows exactly (libimagequant, Floyd-Steinberg dithering) and written as a
// GIF87a file. A photo with damage that loses pixels is refused, never
// made.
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

// The bytes of a photo file. When mapped (a file mapped into memory), the
// decoders give back the pages they have read past.
struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool mapped = false;
};

// Decodes a PNG, JPEG, BMP or WebP file, as stored, straight to width x
// height (alpha flattened over black). On failure gives false and says why
// in *error.
bool decode(const Input& input, int width, int height, Rgb* out, std::string* error);

// Pictures larger than this many pixels are refused.
constexpr uint64_t MAX_PIXELS = 200000000;
// What a decoder may hold of a picture that it must hold whole (an
// interlaced PNG, a progressive JPEG's coefficients).
constexpr size_t WHOLE_PICTURE_BUDGET = (size_t)400 << 20;
// A progressive JPEG of more scans than this is refused.
constexpr int MAX_JPEG_SCANS = 100;
// An animation of more frames than this is refused.
constexpr int MAX_FRAMES = 10000;
// An animation whose frames hold more pixels than this in all is refused:
// each frame is a pass over the whole canvas.
constexpr uint64_t MAX_ANIMATION_PIXELS = (uint64_t)1 << 30;
// The harnesses lower the pixel limit so that each input runs quickly.
void set_pixel_limit(uint64_t pixels);

// The Orientation tag of EXIF data (a TIFF header and its directories,
// possibly behind "Exif\0\0"): 1..8, 1 when there is none.
int exif_orientation(const uint8_t* data, size_t size);

// The stored size of a photo and its orientation, without decoding it.
bool probe(const Input& input, int* width, int* height, int* orientation, std::string* error);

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

// The weights of output sample i of n from a line of `from` samples
// (Lanczos, 3 lobes, widened by the reduction): source samples first ..
// first + weights.size() - 1.
struct Tap {
    int first;
    std::vector<float> weights;
};
std::vector<Tap> lanczos_taps(int from, int n);
// One output sample of RGB floats: the tap's weights over the samples from
// `from` on, three floats a sample.
inline void apply_tap(const Tap& tap, const float* from, float* out) {
    float r = 0, g = 0, b = 0;
    for (float w : tap.weights) {
        r += w * from[0];
        g += w * from[1];
        b += w * from[2];
        from += 3;
    }
    out[0] = r;
    out[1] = g;
    out[2] = b;
}
// The side of the boxes that a line of `from` samples is averaged over
// before it is filtered to n samples: the boxed line stays at least twice n.
int box_side(int from, int n);

// Lanczos (3 lobes) resampling in the picture's own (sRGB) values, the
// source given row by row in any order: each row is added into the output
// rows it weighs in, so that only the output is held. A source more than
// four times the output's size either way is first averaged over boxes
// down to at least twice it (as JPEG's DCT scaling does), which costs
// little and leaves the filter a fraction of the work.
class Resampler {
public:
    Resampler(int from_width, int from_height, int width, int height);
    // Source row y, 3 bytes a pixel.
    void row(int y, const uint8_t* rgb);
    Rgb finish();

private:
    void add_box_row();
    int from_width_, from_height_, width_, height_;
    int box_x_, box_y_;               // the boxes' sides
    int boxed_width_, boxed_height_;  // the source in boxes
    std::vector<Tap> across_, down_;
    // For each boxed row, the first output row that it weighs in.
    std::vector<int> first_out_;
    std::vector<float> boxed_;  // the sums of the box row being filled
    int boxed_row_ = -1;
    std::vector<float> line_, sums_;
};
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
// dithered (libimagequant). Colour 0 is black when black_first is set
// (the viewer paints the margins around a picture in colour 0), else the
// darkest colour. False, with the reason, when it fails.
bool quantize(const Rgb& picture, bool black_first, Indexed* out, std::string* error);

// A GIF87a file of the picture: one image, a global colour table, LZW
// data of our own encoder.
std::vector<uint8_t> encode_gif(const Indexed& picture);

// The LZW data of a GIF image (the code size byte excluded), as
// sub-blocks ending in the empty one. Pixels must be below 1 << code_size.
std::vector<uint8_t> lzw_encode(const uint8_t* pixels, size_t count, int code_size);

// A whole conversion: the photo's bytes into a GIF for the mode (an
// animated WebP or APNG into an animated GIF89a of one palette); a mode
// below 0 chooses: mode 0 for a photo that fits its screen unshrunk (at
// most 320x240, as its pixels are 1.2 times taller than wide), else 2.
// Never throws: running out of memory is a refusal like any other.
struct Made {
    Kind kind = Kind::none;
    int mode = 0;         // the mode made for
    int photo_width = 0;  // as shown (after orientation)
    int photo_height = 0;
    int width = 0;  // the GIF's size
    int height = 0;
    int colours = 0;
    int frames = 1;  // more for an animation (an animated WebP or APNG)
    std::vector<uint8_t> gif;
};
bool make_gif(const Input& input, int mode, Made* out, std::string* error);
bool make_gif(const uint8_t* data, size_t size, int mode, Made* out, std::string* error);

}  // namespace photo

#endif
