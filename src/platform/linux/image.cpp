// Where a build's program image comes from on Linux: by default the
// MS-DOS program VUEPAK.EXE, whose image the build compiles into this
// program (dos_image below), so that what Linux writes is what VUEPAK.EXE
// writes in MS-DOS; with --native our own file, a Linux program.
#include <stdio.h>

#include "container/container.h"
#include "platform/linux/options.h"
#include "platform/platform.h"

// The image of VUEPAK.EXE (its file less the converter's payload), made by
// the build from the DOS program it links.
extern const unsigned char vuepak_dos_image[];
extern const unsigned long vuepak_dos_image_size;

FILE* program_image(FILE* own, int32_t own_length, int32_t* length) {
    if (!linuxopt::native_output()) {
        *length = (int32_t)vuepak_dos_image_size;
        return fmemopen(const_cast<unsigned char*>(vuepak_dos_image), vuepak_dos_image_size, "r");
    }
    if (linuxopt::show_file() == nullptr) {
        *length = own_length;
        rewind(own);
        return own;
    }
    // Under --show our own file is the one shown; a Linux program is a
    // copy of this one.
    FILE* self = fopen("/proc/self/exe", "rb");
    if (self == nullptr) return nullptr;
    long size = -1;
    if (fseek(self, 0L, SEEK_END) == 0) size = ftell(self);
    rewind(self);
    *length = size > (long)CONVERTER_PAYLOAD ? (int32_t)(size - (long)CONVERTER_PAYLOAD) : 0;
    return self;
}
