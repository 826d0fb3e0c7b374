// Options of the Linux program, taken out of the command line at start-up
// (start_platform) before the core reads it. They begin with "--".
#ifndef VUEPAK_HOST_OPTIONS_H
#define VUEPAK_HOST_OPTIONS_H

#include <stdint.h>

namespace hostopt {

// --native: a build writes a Linux program (a copy of this one) instead of
// an MS-DOS program.
bool native_output();

// --show FILE: the file whose pictures are shown; null without it.
const char* show_file();
// The same file by the name it was given (show_file() may be another name
// of it); null without --show.
const char* show_name();

// --png DIR: every picture's screen is saved, and keys come from here.
bool png_active();
// The key the viewer reads under --png. The first read after a picture has
// been drawn saves its screen as DIR/NNN.png and prints the file's name;
// the key ends the picture, and the show once every picture has been seen.
int16_t png_key();

}  // namespace hostopt

#endif
