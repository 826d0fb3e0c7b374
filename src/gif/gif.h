// The GIF decoder: reads a GIF stream at a byte offset inside a file and
// draws it onto the current display mode.
#ifndef VUEPAK_GIF_H
#define VUEPAK_GIF_H

#include <stdint.h>

// Results of decode_gif and probe_gif_size.
#define GIF_OK 0
#define GIF_CANNOT_OPEN (-1)
#define GIF_NO_MEMORY (-2)
#define GIF_DAMAGED (-3)
#define GIF_NOT_GIF (-4)

int16_t probe_gif_size(const char* path, int16_t* width_out, int16_t* height_out, int32_t offset);
int16_t decode_gif(const char* path, int16_t x, int16_t y, int32_t offset, int16_t defer_palette,
                   int16_t autoscale);

// Animations. decode_gif draws every frame of an animation's first play,
// one after another, and returns. gif_play_next makes the next decode_gif
// play it as a viewer does: each frame for its delay, as many plays as the
// picture asks for, until a key ends it (any key when picture_key is 0,
// else picture_key or show_key; other keys are dropped). gif_ending_key
// then gives that key, -1 when the plays ended by themselves.
void gif_play_next(int16_t picture_key, int16_t show_key);
int16_t gif_ending_key();

#endif
