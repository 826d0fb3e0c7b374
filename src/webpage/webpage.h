// A show as one web page: an MS-DOS program made by VUEPAK, with the
// emulated PC that plays it and a small player, written as one
// self-contained HTML file that asks for nothing outside itself.
//
// The emulated PC comes from three files that the build takes from the npm
// package emulators 8.4.2, gzipped (wdosbox.wasm.gz, wdosbox.js.gz,
// emulators.js.gz). The program finds them in the folder webpage/ beside
// itself (the build folder) or in ../share/vuepak/webpage/ from there (an
// installed program).
//
// Only the Linux program links this library; the Linux layer reaches it
// through weak references, so that programs without it (the tests) still
// link.
#ifndef VUEPAK_WEBPAGE_H
#define VUEPAK_WEBPAGE_H

#include <string>

namespace webpage {

// The folder that holds the emulator's files, or "" when no folder looked
// in holds them all; *looked names the folders looked in.
std::string find_emulator(std::string* looked);

// Writes the page that plays `program` to `page`, with the emulator's files
// from `emulator` (a folder find_emulator gave). The page's title is
// `title`, or the program's file name when it is empty; the page offers the
// program for download under its file name. False with a one-line reason in
// *error when the program is no MS-DOS program made by VUEPAK or a file
// cannot be read or written; no page is left behind then.
bool write_page(const std::string& emulator, const std::string& program, const std::string& page,
                const std::string& title, std::string* error);

}  // namespace webpage

#endif
