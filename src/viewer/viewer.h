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

int16_t show_picture(int16_t index);
void start_graphics(int16_t mode);
void run_slide_show();

[[noreturn]] void show_information_screen();
void print_stored_line(const char* stored);

#endif
