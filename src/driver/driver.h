// Program driver: role selection, the viewer's finish and the fatal exits.
#ifndef VUEPAK_DRIVER_H
#define VUEPAK_DRIVER_H

#include <stdint.h>

extern int16_t is_viewer;
extern int16_t graphics_active;

// Printed ahead of every fatal message and at the start of a build.
extern const char banner[];

// The end of a produced program's show: frees the records and returns to
// text mode unless the tail keeps the last picture on the screen.
void finish_viewer();
// Ends the program with exit code 1: back to text mode when graphics are
// on, then the banner and message on a line of its own.
[[noreturn]] void fatal_exit(const char* message);
// The same without the banner.
[[noreturn]] void fatal_exit_plain(const char* message);

// The message format (holding one %s) with name in place of the %s, its
// control bytes shown escaped; on the heap, for a fatal exit. Without
// memory, "Out of memory!".
const char* name_message(const char* format, const char* name);

#endif
