// The graphics library: adapter recognition, display modes, the 64 KB
// window, pixel runs, the palette and the text mode found at start.
#ifndef VUEPAK_SVGA_H
#define VUEPAK_SVGA_H

#include <stdint.h>

typedef void (*BankRoutine)(int16_t position);

// The library's single state. Fields are filled by init_display_mode and
// detect_chipset.
struct VideoState {
    int16_t mode_index;
    int16_t mode_width;
    int16_t mode_height;
    int16_t max_colour;
    int16_t video_memory_kb;
    int16_t granularity_kb;
    int16_t vesa_granularity_kb;
    int16_t ati_ext_port;
    // adapter flags
    int16_t vesa, ati, everex, compaq, ncr, trident, trident_8900, video7,
        genoa, cirrus_key, paradise, chips, tseng, et4000, ahead_a, ahead_b,
        cirrus_unlock, oak;
    BankRoutine bank_routine;   // null: the none routine
};

extern VideoState video_state;

// Display modes (index 0..6, -1 = none could be set).
int16_t init_display_mode(int16_t index);
int16_t get_mode_index();
int16_t get_max_x();
int16_t get_max_y();
int16_t get_max_colour();
int16_t get_video_memory_kb();
void clear_screen(uint8_t colour);
bool vga_present();

// Adapter recognition.
int16_t detect_chipset();

// Moving the window.
void select_bank(int16_t position);
void select_bank_at(int16_t x, int16_t y);

// Drawing: write mode 2 copies, 0 XORs, 1 ORs; others write nothing.
void put_pixel_run(int16_t x, int16_t y, int16_t count, const uint8_t* pixels,
                   int16_t mode);

// Loads DAC registers first..first+count-1 at the start of a vertical
// retrace from count red, green, blue triples of 0..63.
void set_palette_block(const uint8_t* table, int16_t first, int16_t count);

// Text mode save and restore. Bit 8 of a saved value: more than 25 rows.
extern int16_t saved_text_mode;
int16_t text_rows();
int16_t save_text_mode();
void set_text_mode(int16_t value);
void restore_text_mode();

#endif
