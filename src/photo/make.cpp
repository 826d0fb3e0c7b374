// A photo's bytes into a GIF for a display mode.
#include <new>

#include "photo/decode_parts.h"
#include "photo/photo.h"

namespace photo {

namespace {

bool make(const Input& input, int mode, Made* out, std::string* error) {
    out->kind = sniff(input.data, input.size);
    if (out->kind == Kind::none || out->kind == Kind::gif) {
        *error = "not a picture that is read";
        return false;
    }
    if (is_animation(input, out->kind)) return make_animation(input, out->kind, mode, out, error);
    int stored_width = 0;
    int stored_height = 0;
    int orientation = 1;
    if (!probe(input, &stored_width, &stored_height, &orientation, error)) return false;
    const bool swap = swaps_sides(orientation);
    out->photo_width = swap ? stored_height : stored_width;
    out->photo_height = swap ? stored_width : stored_height;
    // Mode 0's pixels are 1.2 times taller than wide: a photo of up to
    // 320x240 fills its screen without shrinking.
    if (mode < 0) mode = out->photo_width <= 320 && out->photo_height <= 240 ? 0 : 2;
    out->mode = mode;
    fit(out->photo_width, out->photo_height, mode, &out->width, &out->height);

    // Resampled as stored, then turned: the filter is the same either way.
    const int width = swap ? out->height : out->width;
    const int height = swap ? out->width : out->height;
    Rgb resampled;
    if (!decode(input, width, height, &resampled, error)) return false;
    Rgb shown = orient(resampled, orientation);
    resampled = Rgb();
    // Where the picture leaves margins, colour 0 (theirs) is black.
    const Screen screen = mode_screen(mode);
    const bool margins = out->width < screen.width || out->height < screen.height;
    Indexed indexed;
    if (!quantize(shown, margins, &indexed, error)) return false;
    out->colours = (int)indexed.palette.size();
    out->gif = encode_gif(indexed);
    return true;
}

}  // namespace

bool make_gif(const Input& input, int mode, Made* out, std::string* error) {
    try {
        return make(input, mode, out, error);
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
    } catch (const std::exception& e) {
        *error = e.what();
    }
    out->gif.clear();
    return false;
}

bool make_gif(const uint8_t* data, size_t size, int mode, Made* out, std::string* error) {
    Input input;
    input.data = data;
    input.size = size;
    return make_gif(input, mode, out, error);
}

}  // namespace photo
