// The viewer: one picture, the slide show, the information screen.
#ifndef VUEPAK_VIEWER_H
#define VUEPAK_VIEWER_H

#include <stdint.h>

extern int16_t picture_width;
extern int16_t picture_height;

// One key press, as the viewer reads every key: waits for it, giving the
// processor up meanwhile (cpu_idle), or returns at once when key_waiting()
// says a key is there. A character key gives its code 1..255. A function or
// cursor key, which the console gives as 0 and then its scan code, is one
// press too: it gives 0, or its scan code when that is stop_a or stop_b, so
// that a stop key given as a scan code still ends the show.
int16_t read_press(int16_t stop_a, int16_t stop_b);

// The key that ended a picture, as read_press() gave it: 0..255 (a function
// or cursor key ends a picture as its 0, or as its scan code where that is
// a stop key); or PICTURE_TIMED_OUT when the picture's delay ran out first.
typedef int16_t PictureKey;
#define PICTURE_TIMED_OUT (-1)
// The longest delay a picture waits, in hundredths of a second (a day).
#define DELAY_LIMIT 8640000L

// Shows records[index] (an index below 0 shows records[0], one past the
// last the last record) in its record's mode, or in the mode its height
// calls for, and waits for the key that ends it: the record's stop key or
// the tail's, or any key when the record has none; with the record's delay,
// at most that long. Its fades, when it has them, come before and after the
// wait. Returns that key.
// Does not return when the picture cannot be shown (fatal_exit).
PictureKey show_picture(int16_t index);

// Sets the display mode of index mode through init_display_mode (svga.h)
// and notes that graphics are on; ends the program when no mode can be set.
void start_graphics(int16_t mode);

// Shows the bound pictures in the tail's cycle order until the last one of
// a single pass or the tail's stop key. Does not return on an invalid cycle
// or a picture that cannot be shown (fatal_exit).
void run_slide_show();

// The converter's information screen ("?"): clears the text screen, prints
// the banner, the help lines and the usage text, and ends the program with
// exit code 0.
[[noreturn]] void show_information_screen();

// Prints one of the information screen's stored lines (kept encoded in the
// program, at most 79 characters) decoded, indented by three spaces.
void print_stored_line(const char* stored);

#endif
