// The viewer: one picture, the slide show, the information screen.
#ifndef VUEPAK_VIEWER_H
#define VUEPAK_VIEWER_H

#include <stdint.h>

extern int16_t picture_width;
extern int16_t picture_height;

// The key that ended the picture, or PICTURE_TIMED_OUT when its delay ran
// out first.
#define PICTURE_TIMED_OUT (-1)
// The longest delay a picture waits, in hundredths of a second (a day).
#define DELAY_LIMIT 8640000L
int16_t show_picture(int16_t index);
void start_graphics(int16_t mode);
void run_slide_show();

[[noreturn]] void show_information_screen();
void print_stored_line(const char* stored);

#endif
