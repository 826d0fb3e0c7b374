// Options of the Linux program, taken out of the command line at start-up
// (start_platform) before the core reads it. They begin with "--".
#ifndef VUEPAK_HOST_OPTIONS_H
#define VUEPAK_HOST_OPTIONS_H

#include <stdint.h>

#include "container/container.h"

namespace hostopt {

// What the options take from the core, handed over by the program's
// start-up (program.cpp), so that this layer links nothing of the core:
// the texts --help and --version print, and the tail --png steps through.
struct CoreFacts {
    const char* banner;
    const char* usage;
    const ContainerTail* tail;
};

// Takes the options out of argv (the rest move up, argv[result] becomes
// null; the core's Linux paths are handed on in the form the core reads as
// names), and sets up the keys: --png's, then the terminal's.
int start(int argc, char** argv, const CoreFacts& core);

// --native: a build writes a Linux program (a copy of this one) instead of
// an MS-DOS program.
bool native_output();

// --show FILE: the file whose pictures are shown; null without it.
const char* show_file();
// The same file by the name it was given (show_file() may be another name
// of it); null without --show.
const char* show_name();

// --png DIR: every picture's screen is saved, and keys come from there.
bool png_active();

}  // namespace hostopt

#endif
