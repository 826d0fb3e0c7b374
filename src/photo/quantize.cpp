// Colours: libimagequant picks a palette of at most 256 colours and maps
// the picture onto it with Floyd-Steinberg dithering. Its posterization
// of 2 bits keeps each palette component to the 64 values that the VGA's
// 6-bit DAC shows, so that the dithering works with the colours that are
// really seen.
#include <dlfcn.h>
#include <libimagequant.h>
#include <unistd.h>

#include <algorithm>

#include <utility>

#include "photo/photo.h"

namespace photo {

namespace {

// libimagequant runs on OpenMP's threads, by default one for every core;
// past four they cost more than they bring, most of all on a busy machine
// (measured: 0.13 s with four, 0.22 to 0.40 s with fifteen). The OpenMP
// library is libimagequant's own, looked up where it is loaded.
void limit_threads() {
    static bool done = false;
    if (done) return;
    done = true;
    using SetThreads = void (*)(int);
    SetThreads set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    if (set != nullptr) set((int)std::clamp(cores, 1L, 4L));
}

}  // namespace

bool quantize(const Rgb& picture, bool black_first, Indexed* out, std::string* error) {
    const size_t count = (size_t)picture.width * picture.height;
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; i++) {
        rgba[i * 4] = picture.pixels[i * 3];
        rgba[i * 4 + 1] = picture.pixels[i * 3 + 1];
        rgba[i * 4 + 2] = picture.pixels[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
    limit_threads();
    liq_attr* attr = liq_attr_create();
    if (attr == nullptr) {
        *error = "out of memory";
        return false;
    }
    liq_set_max_colors(attr, 256);
    liq_set_min_posterization(attr, 2);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), picture.width, picture.height, 0);
    if (image != nullptr && black_first) liq_image_add_fixed_color(image, liq_color{0, 0, 0, 255});
    liq_result* result = nullptr;
    liq_error status = image == nullptr ? LIQ_OUT_OF_MEMORY
                                        : liq_image_quantize(image, attr, &result);
    bool ok = status == LIQ_OK;
    if (ok) {
        liq_set_dithering_level(result, 1.0f);
        out->width = picture.width;
        out->height = picture.height;
        out->pixels.resize(count);
        status = liq_write_remapped_image(result, image, out->pixels.data(), count);
        ok = status == LIQ_OK;
    }
    if (ok) {
        const liq_palette* palette = liq_get_palette(result);
        out->palette.resize(palette->count);
        for (unsigned i = 0; i < palette->count; i++) {
            // Already DAC values; the mapping only makes that certain.
            out->palette[i] = {dac_value(palette->entries[i].r), dac_value(palette->entries[i].g),
                               dac_value(palette->entries[i].b)};
        }
        ok = !out->palette.empty();
    }
    if (ok) {
        // The viewer paints the screen around a picture in colour 0: black
        // when asked for (it is in the palette), else the darkest colour.
        size_t darkest = 0;
        int least = 1 << 30;
        for (size_t i = 0; i < out->palette.size(); i++) {
            const auto& c = out->palette[i];
            int luma = 299 * c[0] + 587 * c[1] + 114 * c[2];
            if (luma < least) {
                least = luma;
                darkest = i;
            }
        }
        if (black_first && least != 0) {
            // libimagequant keeps a fixed colour; should it not have, the
            // darkest colour becomes black.
            out->palette[darkest] = {0, 0, 0};
        }
        if (darkest != 0) {
            std::swap(out->palette[0], out->palette[darkest]);
            for (uint8_t& p : out->pixels) p = p == 0 ? (uint8_t)darkest : p == darkest ? 0 : p;
        }
    }
    if (!ok)
        *error = status == LIQ_OUT_OF_MEMORY ? "out of memory" : "the colours could not be reduced";
    if (result != nullptr) liq_result_destroy(result);
    if (image != nullptr) liq_image_destroy(image);
    liq_attr_destroy(attr);
    return ok;
}

}  // namespace photo
