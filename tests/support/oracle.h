// The decode oracle: the screen a decode should leave, worked out with
// giflib from the display rules alone. The logical screen is scaled and
// centred on the screen; every image is drawn at its left and top (enlarged
// with the picture) plus the origin, each pixel an enlarged square, clipped
// to the screen, over what is there; the screen outside the logical screen
// takes the background colour unless it is 0; colour tables become 6-bit DAC
// values by the colour resolution, each table reloading the DAC from entry 0.
// Animations give the screen at the end of their first play: the logical
// screen starts in the background colour (so does a picture with a
// transparent index), transparent pixels are not drawn, disposal 2 and 3
// act before the next image, and from the second frame on the palette stays
// as loaded, a differing table's colours going to the nearest loaded ones.
#ifndef VUEPAK_TEST_ORACLE_H
#define VUEPAK_TEST_ORACLE_H

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "gif/gif.h"

// Test failures show a decoder result as its value and its words.
void PrintTo(GifResult result, std::ostream* os);

namespace oracle {

struct Options {
    int width = 320;   // screen size
    int height = 200;
    bool autoscale = false;
    int x = -1;        // -1 = centre on that axis
    int y = -1;
    // DAC before the decode (768 bytes, 0..63); null = all 0.
    const uint8_t* initial_dac = nullptr;
};

struct Screen {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height colour indices
    uint8_t dac[768] = {};        // 6-bit red, green, blue per entry
    bool loaded[256] = {};        // entries some colour table wrote
    int scale = 1;
    int origin_x = 0;
    int origin_y = 0;
};

// The 6-bit DAC value of an 8-bit component for colour resolution r
// (0..7) in a table of 2^bits entries.
uint8_t dac_value(uint8_t component, int resolution, int bits);

// false (with the reason in *error) when giflib cannot read the stream.
bool expected_screen(const std::vector<uint8_t>& gif, const Options& options,
                     Screen* out, std::string* error);

// Writes the screen as an 8-bit palette PNG whose palette entries are the
// DAC values widened to 8 bits as (v << 2) | (v >> 4).
bool write_png(const std::string& path, const Screen& screen, std::string* error);

// Reads an 8-bit palette PNG into indices and 8-bit palette entries.
bool read_png(const std::string& path, int* width, int* height,
              std::vector<uint8_t>* pixels, std::vector<uint8_t>* palette,
              std::string* error);

// Decoding onto the PC video model.

// A fresh machine of this adapter kind (pcvideo::AdapterKind) with the
// graphics library in its start state, display mode `mode` set; gives
// the mode index set (-1 none). The access log is off.
int start_display(int kind, int mode, uint32_t video_kb = 0);

// The visible screen and the DAC, read through the model's test API.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint8_t dac[768] = {};
};
Capture capture();

// "" when the capture equals the expected screen index for index and every
// DAC entry colour for colour; else where they first differ.
std::string compare(const Capture& actual, const Screen& expected);

// Writes bytes to a fresh temporary file, decodes it there with decode_gif
// and gives the result. The oracle's screen for the same stream, from the
// DAC found before the decode, goes to *expected when it is not null (and
// *oracle_ok says whether giflib could read the stream).
struct Decode {
    GifResult result = GIF_OK;
    bool oracle_ok = false;
    std::string oracle_error;
    Screen expected;
    Capture actual;
};
Decode decode_bytes(const std::vector<uint8_t>& gif, bool autoscale = false,
                    int16_t x = -1, int16_t y = -1, int16_t defer_palette = 0);

}  // namespace oracle

#endif
