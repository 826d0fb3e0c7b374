// The host window: the model's screen shown on the desktop, keys from it.
//
// A program (not an in-process test) asks for a window at its first
// graphics mode set. When a display can be reached (DISPLAY or
// WAYLAND_DISPLAY, a server that answers, a video driver other than SDL's
// offscreen or dummy one) the window shows the visible screen exactly as
// capture_raw() gives it: every pixel its DAC colour, each 6-bit component
// c as (c << 2) | (c >> 4), scaled by a whole factor with nearest
// neighbour. The factor is the largest with which the screen fits the
// desktop's usable area (at least 1); a 320x200 screen is shown at least
// twice its size.
//
// Updates follow the drawing: what was drawn, or the whole screen after a
// palette change or a mode set, is sent to the window at the first drawing
// call kPresentInterval ms (40) or more after the last update, and whenever
// the program waits for a key. Keys typed into
// the window reach key_waiting/key_read as a PC keyboard gives them, unless
// a key script (VUEPAK_KEYS) is in use. Closing the window ends the program
// at once: the start text mode is set again, exit code 0.
//
// Without a display the program says so once on stderr and draws on the
// model only; keys come from the console as before.
#ifndef VUEPAK_HOST_WINDOW_H
#define VUEPAK_HOST_WINDOW_H

#include <stdint.h>

namespace hostwindow {

// True while a window is open; the model's drawing calls test it first.
extern bool g_open;

// After every BIOS mode set of a machine that may show a window.
void mode_set();
// Video memory bytes [low, high) were written.
void drawn(uint32_t low, uint32_t high);
// DAC registers changed: the whole screen is shown in the new colours.
void palette_changed();

// Keys, when the window supplies them (open, no key script).
bool supplies_keys();
int16_t key_waiting();
int16_t key_read();
// Before a scripted key is read: bring the window up to date.
void flush();

// The picture now shown, for the title.
void set_picture(const char* name, int width, int height);

}  // namespace hostwindow

#endif
