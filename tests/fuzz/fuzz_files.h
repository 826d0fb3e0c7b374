// The fixed files of the harnesses, made with the tests' GIF writer. The
// seed corpus is built from the same files.
#ifndef VUEPAK_FUZZ_FILES_H
#define VUEPAK_FUZZ_FILES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// A stand-in program image: an MZ header's first bytes and filler.
Bytes program_image();
// Small pictures: 24x16 in 16 colours; 40x30 interlaced in 256 colours.
Bytes picture_a();
Bytes picture_b();

// The viewer harness's file before its input: the image and picture A.
Bytes viewer_file_start();
void viewer_prefix(uint8_t** bytes, size_t* size);

// A converter: the image, a 4710-byte logo picture, the logo record and
// the tail.
Bytes converter_file();

}  // namespace fuzz

#endif
