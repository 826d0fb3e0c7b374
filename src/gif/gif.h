// The GIF decoder: reads a GIF stream at a byte offset inside a file and
// draws it onto the current display mode.
#ifndef VUEPAK_GIF_H
#define VUEPAK_GIF_H

#include <stdint.h>

// Results of decode_gif and probe_gif_size: 0 for success, negative for a
// failure.
enum GifResult : int16_t {
    GIF_OK = 0,
    GIF_CANNOT_OPEN = -1,  // the file cannot be opened, or is a folder
    GIF_NO_MEMORY = -2,    // the stream buffer or the code table found no heap
    GIF_DAMAGED = -3,      // the data are damaged or cut short after the signature
    GIF_NOT_GIF = -4       // no "GIF" signature at the offset
};

// Reads the logical screen's width and height of the GIF stream at byte
// offset of the file path into *width_out and *height_out, which are left
// as they are unless the result is GIF_OK. Nothing is drawn and the
// display need not be set up. GIF_OK, GIF_CANNOT_OPEN or GIF_NOT_GIF.
GifResult probe_gif_size(const char* path, int16_t* width_out, int16_t* height_out, int32_t offset);

// Draws the GIF stream at byte offset of the file path onto the current
// display mode, which must be set. x, y: where the logical screen's top
// left corner goes, -1 to centre it on that axis. defer_palette: 0 loads
// every colour table into the DAC as it is read, non-zero only converts it
// into the palette buffer. autoscale: non-zero enlarges the picture by the
// largest whole factor that fits the screen. The images drawn before a
// failure stay on the screen.
GifResult decode_gif(const char* path, int16_t x, int16_t y, int32_t offset, int16_t defer_palette,
                     int16_t autoscale);

// The result in words, for the Linux program's messages and the tests
// ("damaged data" for GIF_DAMAGED); a value that names no result gives
// "unknown result".
const char* gif_result_text(GifResult result);

// Animations. decode_gif draws every frame of an animation's first play,
// one after another, and returns. gif_play_next makes the next decode_gif
// play it as a viewer does: each frame for its delay, as many plays as the
// picture asks for, until a key ends it (any key when picture_key is 0,
// else picture_key or show_key; other keys are dropped). Keys are read
// through read_key, given the two keys, whenever key_waiting() says one is
// there. gif_ending_key then gives that key, -1 when the plays ended by
// themselves.
typedef int16_t (*GifKeyReader)(int16_t picture_key, int16_t show_key);
void gif_play_next(GifKeyReader read_key, int16_t picture_key, int16_t show_key);
int16_t gif_ending_key();

// What else bounds the next play, given after gif_play_next. An animation
// that plays forever stops forever_ms after its first play is complete (0:
// it plays on until a key), and gif_ending_key then gives
// GIF_PLAY_TIMED_OUT; plays of a given number are never cut short.
// first_frame, when not null, is called once the first frame is complete
// on the screen, before its delay begins.
#define GIF_PLAY_TIMED_OUT (-2)
typedef void (*GifFrameHook)();
void gif_play_bounds(uint32_t forever_ms, GifFrameHook first_frame);

#endif
