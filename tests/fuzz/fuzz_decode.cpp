// decode_gif onto the PC video model.
//
// The first byte chooses how the picture is shown: bits 0-1 the display
// mode (0 320x200, 1 640x480, 2 1280x1024, 3 as 0), bit 2 autoscale, bit 3
// the adapter (0 plain VGA, 1 S3 with VESA), bit 4 whether the run has
// shown no picture yet (the first image is then built up as it decodes).
// The rest is the GIF stream.
#include <stddef.h>
#include <stdint.h>

#include "gif/gif.h"
#include "gif/gif_decoder.h"
#include "harness.h"
#include "pcvideo/pcvideo.h"
#include "svga/svga.h"

namespace {

const int16_t kModes[4] = {0, 2, 5, 0};

// A fresh machine for every input, so that an input does the same whatever
// ran before it; the model keeps its video memory's storage, so this costs
// a clear of it.
void start_machine(int kind)
{
    pcvideo::Config config;
    config.kind = kind;
    config.log = false;
    pcvideo::reset(config);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t how = data[0];
    const char* path = fuzz::scratch_path("decode.gif");
    if (!fuzz::write_whole(path, data + 1, size - 1))
        return 0;

    start_machine((how & 8) != 0 ? pcvideo::KIND_SVGA_S3 : pcvideo::KIND_VGAONLY);
    svga_reset_state();
    init_display_mode(kModes[how & 3]);
    gif_set_progressive((how & 16) != 0 ? 1 : 0);
    decode_gif(path, -1, -1, 0, 0, (how & 4) != 0 ? 1 : 0);
    return 0;
}
