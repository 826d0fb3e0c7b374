// The viewer: one picture, the slide show, the information screen.
#ifndef VUEPAK_VIEWER_H
#define VUEPAK_VIEWER_H

#include <stdint.h>

extern int16_t picture_width;
extern int16_t picture_height;

int16_t show_picture(int16_t index);
void start_graphics(int16_t mode);
void run_slide_show();

[[noreturn]] void show_information_screen();
void print_stored_line(const char* stored);

#endif
