// A photo's bytes into a GIF for a display mode.
#include "photo/photo.h"

namespace photo {

namespace {

// A JPEG is decoded at a reduced scale (libjpeg's DCT scaling) while it
// stays at least this many times the fitted size each way; the Lanczos
// filter does the rest.
constexpr int JPEG_MARGIN = 2;

}  // namespace

bool make_gif(const uint8_t* data, size_t size, int mode, Made* out, std::string* error) {
    out->kind = sniff(data, size);
    if (out->kind == Kind::none || out->kind == Kind::gif) {
        *error = "not a picture that is read";
        return false;
    }
    int stored_width = 0;
    int stored_height = 0;
    int orientation = 1;
    if (!probe(data, size, &stored_width, &stored_height, &orientation, error)) return false;
    const bool swap = swaps_sides(orientation);
    out->photo_width = swap ? stored_height : stored_width;
    out->photo_height = swap ? stored_width : stored_height;
    fit(out->photo_width, out->photo_height, mode, &out->width, &out->height);

    // Resampled as stored, then turned: the filter is the same either way.
    const int width = swap ? out->height : out->width;
    const int height = swap ? out->width : out->height;
    Decoded decoded;
    if (!decode(data, size, width * JPEG_MARGIN, height * JPEG_MARGIN, &decoded, error))
        return false;
    Rgb shown = orient(resample(decoded.picture, width, height), orientation);
    decoded = Decoded();
    Indexed indexed;
    if (!quantize(shown, &indexed, error)) return false;
    out->colours = (int)indexed.palette.size();
    out->gif = encode_gif(indexed);
    return true;
}

}  // namespace photo
