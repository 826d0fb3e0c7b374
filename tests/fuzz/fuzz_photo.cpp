// The photo import: a photo's bytes into a GIF (PNG, JPEG, WebP and BMP,
// their EXIF orientations with them), or an EXIF block alone.
//
// The first byte chooses: values 0..6 the mode asked (-1 to 5, -1 letting
// the import choose), 7..255 the rest as an EXIF block. The rest is the
// file. Pictures are limited to 4 megapixels so that every input runs in
// a fraction of a second; the limit is the only thing that differs from
// the program.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "photo/photo.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    photo::set_pixel_limit(4u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t how = data[0];
    if (how >= 7) {
        int orientation = photo::exif_orientation(data + 1, size - 1);
        if (orientation < 1 || orientation > 8)
            abort();
        return 0;
    }
    photo::Made made;
    std::string error;
    if (photo::make_gif(data + 1, size - 1, (int)how - 1, &made, &error)) {
        // What the build binds: a GIF of the size reported.
        const std::vector<uint8_t>& gif = made.gif;
        if (gif.size() < 14 || gif[0] != 'G' || (gif[6] | gif[7] << 8) != made.width ||
            (gif[8] | gif[9] << 8) != made.height || gif.back() != 0x3B || made.colours < 1 ||
            made.colours > 256)
            abort();
    } else if (error.empty()) {
        abort();
    }
    return 0;
}
