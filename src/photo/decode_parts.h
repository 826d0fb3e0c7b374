// What the decoders of the photo import share (decode.cpp, bmp.cpp).
#ifndef VUEPAK_PHOTO_DECODE_PARTS_H
#define VUEPAK_PHOTO_DECODE_PARTS_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "photo/photo.h"

namespace photo {

// Past the pixel limit (or 65535 either way, or empty).
bool too_large(uint64_t width, uint64_t height);

// RGBA pixels into RGB, each colour over black.
void flatten(const uint8_t* rgba, size_t count, uint8_t* rgb);

// How far a decoder has read a mapped file: the pages before are given
// back every RELEASE_STEP bytes.
struct Passed {
    static constexpr size_t RELEASE_STEP = (size_t)8 << 20;
    const Input* input;
    size_t released = 0;
    explicit Passed(const Input* in) : input(in) {}
    void at(size_t offset);
};

// Runs make(), which allocates; false when there was no memory for it.
// Decoders whose errors jump (setjmp) call it so that no exception
// crosses a library's frames.
template <class Make>
bool allocated(Make make) {
    try {
        make();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A PNG decoded whole into RGBA (an APNG frame).
bool decode_png_rgba(const Input& input, int* width, int* height, std::vector<uint8_t>* rgba,
                     std::string* error);

// An animated WebP or APNG into an animated GIF (animation.cpp).
bool make_animation(const Input& input, Kind kind, int mode, Made* out, std::string* error);
// Whether the photo is an animation: an animated WebP, a PNG with an
// animation control chunk before its image data.
bool is_animation(const Input& input, Kind kind);

bool decode_bmp(const Input& input, int width, int height, Rgb* out, std::string* error);
bool probe_bmp(const Input& input, int* width, int* height, std::string* error);

}  // namespace photo

#endif
