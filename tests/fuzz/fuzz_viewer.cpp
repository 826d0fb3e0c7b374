// A produced program's start, on a file whose picture records and tail are
// the input.
//
// The file is a stand-in program image and two small GIF pictures, then
// the input: the records and the tail a converter would have written after
// those pictures, or anything else. The program's main() runs on it as a
// produced program started without arguments, on the PC video model,
// with a few keys to step through what it shows; when they run out, the
// run ends as the program would on an exit.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "container/container.h"
#include "driver/driver.h"
#include "fuzz_files.h"
#include "gif/gif_decoder.h"
#include "harness.h"
#include "pcvideo/pcvideo.h"
#include "svga/svga.h"

int vuepak_main(int argc, char** argv);

namespace {

// Space, Enter, F1, Esc, q, space: the keys that end a picture or a show
// in the seeds.
const int16_t kKeys[] = {32, 13, 0, 59, 27, 113, 32, -1};

uint8_t* file_bytes;
size_t prefix_size;

void start_program(void*)
{
    static char name[] = "SHOW.EXE";
    char* argv[] = {name, nullptr};
    vuepak_main(1, argv);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet_stdout();
    fuzz::viewer_prefix(&file_bytes, &prefix_size);
    fuzz::set_program_path(fuzz::scratch_path("SHOW.EXE"));
    fuzz::set_keys(kKeys);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Five records and the tail take 1,266 bytes; the rest leaves room for
    // a small picture between two records.
    if (size > 4096)
        return 0;
    uint8_t* bytes = (uint8_t*)malloc(prefix_size + size);
    memcpy(bytes, file_bytes, prefix_size);
    if (size != 0)
        memcpy(bytes + prefix_size, data, size);
    bool written = fuzz::write_whole(fuzz::scratch_path("SHOW.EXE"), bytes, prefix_size + size);
    free(bytes);
    if (!written)
        return 0;

    pcvideo::Config config;
    config.log = false;
    pcvideo::reset(config);
    svga_reset_state();
    gif_reset_progressive();

    fuzz::run_program(start_program, nullptr);
    return 0;
}
