// The window: the PC video model's screen shown on the desktop, keys from it.
//
// A program (not an in-process test) asks for a window at its first
// graphics mode set. When a display can be reached (DISPLAY or
// WAYLAND_DISPLAY, a server that answers, a video driver other than SDL's
// offscreen or dummy one) the window shows the visible screen exactly as
// capture_raw() gives it: every pixel its DAC colour, each 6-bit component
// widened as dac_to_8bit() does (pcvideo.h), scaled by a whole factor with nearest
// neighbour. The factor is the largest with which the screen fits the
// desktop's usable area (at least 1); a 320x200 screen is shown at least
// twice its size.
//
// Updates follow the drawing: what was drawn, or the whole screen after a
// palette change or a mode set, is sent to the window at the first drawing
// call PRESENT_INTERVAL ms (40) or more after the last update, and whenever
// the program waits for a key. Keys typed into
// the window reach key_waiting/key_read as a PC keyboard gives them, unless
// a key script (VUEPAK_KEYS) is in use. Closing the window ends the program
// at once: the start text mode is set again, exit code 0.
//
// Without a display the program says so once on stderr ("vuepak: no
// display ...") and draws on the model only; keys come from the console as
// before.
//
// The window is the model's screen observer and its key source
// (pcvideo.h); only the program vuepak links it, and the model knows it
// only through those two interfaces.
#ifndef VUEPAK_WINDOW_H
#define VUEPAK_WINDOW_H

namespace window {

// Registers the window with the model, as its observer and its key source,
// at the program's start. The window opens at the first graphics mode set.
void attach();

}  // namespace window

#endif
