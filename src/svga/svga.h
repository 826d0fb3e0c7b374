// The graphics library: adapter recognition, display modes, the 64 KB
// window, pixel runs, the palette and the text mode found at start.
#ifndef VUEPAK_SVGA_H
#define VUEPAK_SVGA_H

#include <stdint.h>

typedef void (*BankRoutine)(int16_t position);

// The adapter kinds, in the order detection probes for them. Each has one
// descriptor (adapters.h): its probe, bank routine, window step and modes.
enum VideoAdapter : int16_t {
    ADAPTER_NONE,  // plain VGA, or nothing recognised
    ADAPTER_VESA,  // VESA BIOS extension
    ADAPTER_ATI,
    ADAPTER_EVEREX,
    ADAPTER_COMPAQ,  // Compaq advanced VGA
    ADAPTER_NCR,
    ADAPTER_TRIDENT,
    ADAPTER_VIDEO7,  // Video Seven
    ADAPTER_GENOA,
    ADAPTER_CIRRUS_KEY,     // Cirrus Logic, found by its extension key
    ADAPTER_PARADISE,       // Paradise / Western Digital
    ADAPTER_CHIPS,          // Chips and Technologies
    ADAPTER_TSENG,          // Tseng Labs ET3000
    ADAPTER_ET4000,         // Tseng Labs ET4000
    ADAPTER_AHEAD_A,        // Ahead, version A
    ADAPTER_AHEAD_B,        // Ahead, version B
    ADAPTER_CIRRUS_UNLOCK,  // Cirrus Logic, unlocked by the value 12h
    ADAPTER_OAK,            // Oak Technology
    ADAPTER_KINDS
};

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
    // What detection found: the kind recognised last, and two attributes
    // that its descriptor does not tell. The Everex BIOS extension does not
    // end the search, so everex may be set beside a later kind (which then
    // gives the bank routine and the memory, while the mode set-ups may
    // still take the Everex modes).
    VideoAdapter adapter;
    int16_t everex;            // the Everex BIOS extension answered
    int16_t trident_8900;      // a Trident of version 3 or later
    BankRoutine bank_routine;  // the adapter's; null: the none routine
    // Detection bookkeeping: whether the probes have run and what they
    // found (1 = an adapter kind, 0 = none).
    int16_t detection_done;
    int16_t detection_result;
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
// Indexed register at port (data at port + 1), or a plain port: true when
// the bits of mask can be both set and cleared. The old value is put back.
bool test_register_bits(uint16_t port, uint8_t index, uint8_t mask);
bool test_port_bits(uint16_t port, uint8_t mask);
// True when window positions 0 and 1 hold separate bytes (seen at B800:0).
bool test_bank_switching(BankRoutine routine);
bool probe_cirrus_key();

// Moving the window.
void select_bank(int16_t position);
void select_bank_at(int16_t x, int16_t y);
// The same for a linear video address.
void select_bank_for(uint32_t address);

// The bank routines, one per adapter kind (bank_none moves nothing).
void bank_none(int16_t position);
void bank_vesa(int16_t position);
void bank_ati(int16_t position);
void bank_everex(int16_t position);
void bank_compaq(int16_t position);
void bank_ncr(int16_t position);
void bank_trident(int16_t position);
void bank_video7(int16_t position);
void bank_genoa(int16_t position);
void bank_paradise(int16_t position);
void bank_chips(int16_t position);
void bank_et3000(int16_t position);
void bank_et4000(int16_t position);
void bank_ahead_a(int16_t position);
void bank_ahead_b(int16_t position);
void bank_cirrus(int16_t position);
void bank_oak(int16_t position);

// Drawing: write mode 2 copies, 0 XORs, 1 ORs; others write nothing.
void put_pixel_run(int16_t x, int16_t y, int16_t count, const uint8_t* pixels, int16_t mode);

// Copies count pixels of a block of memory (block_take), from position at
// on, to video memory from (x, y) on: a run longer than the rest of the row
// goes on at the start of the next.
void put_block_run(int16_t x, int16_t y, uint16_t count, uint16_t block, uint32_t at);

// Reads count pixels of row y from column x (a run within the screen).
void get_pixel_run(int16_t x, int16_t y, int16_t count, uint8_t* pixels);

// The Linux program's (GIF_READ_BACK): draws a run as put_pixel_run copies,
// but for the pixels equal to skip, which leave the screen as it is.
void put_pixels_over(int16_t x, int16_t y, int16_t count, const uint8_t* pixels, uint8_t skip);

// Loads DAC registers first..first+count-1 at the start of a vertical
// retrace from count red, green, blue triples of 0..63.
void set_palette_block(const uint8_t* table, int16_t first, int16_t count);

// Fades. Every block load keeps its colours; while palette_level is below
// PALETTE_FULL they reach the DAC with each component scaled by
// palette_level / PALETTE_FULL (0 is black). A mode set loads the full
// colours of its own: palette_level is then to be set to PALETTE_FULL.
#define PALETTE_FULL 64
extern int16_t palette_level;
// The DAC's 256 colours as they are become the kept colours.
void keep_palette();
// When level differs from palette_level, shows the kept colours at level
// (0..PALETTE_FULL) at once: called at the start of a retrace.
void show_palette_at(int16_t level);
// Waits until the next vertical retrace begins (one in progress is let end).
void wait_for_retrace();

// Text mode save and restore. Bit 8 of a saved value: more than 25 rows.
extern int16_t saved_text_mode;
int16_t text_rows();
int16_t save_text_mode();
void set_text_mode(int16_t value);
void restore_text_mode();

// For tests: forget everything the library has learnt (detection runs
// again on the next init_display_mode), as at program start.
void svga_reset_state();

#endif
