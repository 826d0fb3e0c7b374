// Colour table conversion: 8-bit GIF components become 6-bit DAC values by
// the logical screen's colour resolution.
#include <stdint.h>
#include <stdio.h>

#include "gif/gif_decoder.h"
#include "svga/svga.h"

// Indexed by colour resolution (bits per primary - 1): the top r + 1 bits
// of a component spread evenly over 0..63.
static const uint16_t dac_mask[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFC, 0xFC};
static const uint16_t dac_mult[8] = {63, 21, 9, 17, 33, 1, 1, 1};
static const uint16_t dac_shift[8] = {7, 6, 5, 6, 7, 2, 2, 2};

void load_colour_table(int16_t bits, int16_t resolution) {
    GifDecoder* d = &gif_decoder;
    int16_t r = (int16_t)(resolution & 7);
    int16_t n = (int16_t)(1 << bits);
    // The primaries claim fewer bits than the table has index bits.
    int16_t plain = 3 * (r + 1) < bits;
    uint16_t mask = dac_mask[r], mult = dac_mult[r], shift = dac_shift[r];
    if (plain) mask = 0xFC, mult = 1, shift = 2;
    uint8_t* out = d->palette_buffer;
    int16_t i = 0;
    // The whole table at once when the stream buffer holds it.
    if (d->in_end - d->in_pos >= 3 * n) {
        const uint8_t* in = d->in_pos;
        for (; i < 3 * n; i++) out[i] = (uint8_t)((uint16_t)((in[i] & mask) * mult) >> shift);
        d->in_pos += 3 * n;
    }
    for (; i < 3 * n; i++) {
        uint16_t v = (uint16_t)(next_byte(d) & 0xFF);
        out[i] = (uint8_t)((uint16_t)((v & mask) * mult) >> shift);
    }
    // From an animation's second frame on, one palette stays loaded: the
    // frame's colours are mapped to it.
    const GifAnimation* a = &d->anim;
    int16_t later = a->animated && (a->frame != 0 || a->plays_done != 0);
    if (d->defer_palette == 0 && !later) set_palette_block(d->palette_buffer, 0, n);
}
