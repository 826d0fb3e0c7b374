// Options of the Linux program, taken out of the command line at start-up
// (start_platform) before the core reads it. They begin with "--".
#ifndef VUEPAK_PLATFORM_LINUX_OPTIONS_H
#define VUEPAK_PLATFORM_LINUX_OPTIONS_H

#include <stdint.h>

#include <string>

#include "container/container.h"

namespace linuxopt {

// What the options take from the core, handed over by the program's
// start-up (src/driver/linux_start.cpp), so that this layer links nothing
// of the core: the texts --help and --version print, and the tail --png
// steps through.
struct CoreFacts {
    const char* banner;
    const char* usage;
    const ContainerTail* tail;
};

// Takes the options out of argv (the rest move up, argv[result] becomes
// null; the core's Linux paths are handed on in the form the core reads as
// names), and sets up the keys: --png's, then the terminal's.
int start(int argc, char** argv, const CoreFacts& core);

// Text as the program shows it on the terminal: control bytes as \xHH,
// never raw.
std::string shown(const char* text);

// --native: a build writes a Linux program (a copy of this one) instead of
// an MS-DOS program.
bool native_output();

// --show FILE: the file whose pictures are shown; null without it.
const char* show_file();
// The same file by the name it was given (show_file() may be another name
// of it); null without --show.
const char* show_name();
// The same file by the name it was found as: the name given, or the file
// that the name given matches case-blind; null without --show.
const char* show_found();

// --png DIR: every picture's screen is saved, and keys come from there.
bool png_active();

// --html PAGE: with --show, the page that plays the show is written instead
// of showing it; after a build, the page for the program built. Null
// without it.
const char* html_page();
// At start with --html: checks that a page can be written; with --show
// writes it and ends the program, else sees to it that the page is written
// when the build has ended well.
void start_web_page();
// A build's output is in place under the host path `path`.
void built(const char* path);

}  // namespace linuxopt

#endif
