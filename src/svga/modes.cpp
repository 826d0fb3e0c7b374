// Display modes 0 to 6: the choice of a mode the adapter and its memory can
// show, the mode set through the BIOS (or the VGA registers for 360 x 480),
// the screen geometry, and the clear of all video memory.
//
// No mode set is taken on trust: a board's BIOS may lack modes that its
// chip's table lists (or an emulator may hold back the larger ones). A VESA
// set counts when AX comes back as 004Fh and the mode's information says it
// is supported, in colour and graphics; any other set when the BIOS's
// current mode (AH=0Fh) reads back as the mode asked. When a set fails, the
// next lower index the adapter offers is tried, down to mode 13h.
#include <string.h>

#include "svga/adapters.h"
#include "svga/svga.h"
#include "svga/vga_io.h"

VideoState video_state;

void svga_reset_state() { memset(&video_state, 0, sizeof video_state); }

int16_t get_mode_index() { return video_state.mode_index; }
int16_t get_max_x() { return (int16_t)(video_state.mode_width - 1); }
int16_t get_max_y() { return (int16_t)(video_state.mode_height - 1); }
int16_t get_max_colour() { return video_state.max_colour; }
int16_t get_video_memory_kb() { return video_state.video_memory_kb; }

static void bios_call(uint16_t ax, uint16_t bx) {
    BiosRegs regs;
    memset(&regs, 0, sizeof regs);
    regs.ax = ax;
    regs.bx = bx;
    video_bios(&regs);
}

bool vga_present() {
    BiosRegs regs;
    memset(&regs, 0, sizeof regs);
    regs.ax = 0x1A00;
    interrupts_off();
    video_bios(&regs);
    interrupts_on();
    return (regs.ax & 0xFF) == 0x1A;
}

void clear_screen(uint8_t colour) {
    int16_t granularity = video_state.granularity_kb;
    if (granularity <= 0 || granularity > 64) {
        granularity = 64;
    }
    int16_t steps = (int16_t)(video_state.video_memory_kb / granularity);
    uint32_t bytes = (granularity == 64) ? 0x10000UL : (uint32_t)granularity * 1024;
    for (int16_t n = 0; n < steps; n++) {
        select_bank(n);
        window_fill(0, colour, bytes);
    }
}

// The 1024 x 768 mode of the later Trident chips.
static const ModeCall TRIDENT_8900_1024 = {CALL_MODE, 0x62, 0};

// The descriptor whose mode row the set-ups use: the adapter's own, or the
// Everex row when the Everex BIOS was found beside a kind that ranks after
// it or has no row. Null when there is no row.
static const AdapterDescriptor* mode_row() {
    const AdapterDescriptor* row = &ADAPTER_TABLE[video_state.adapter];
    const AdapterDescriptor* everex = &ADAPTER_TABLE[ADAPTER_EVEREX];
    if (video_state.everex && everex->mode_rank < row->mode_rank) {
        row = everex;
    }
    return (row->mode_rank == NO_MODE_ROW) ? 0 : row;
}

// The window step of the adapter's bank routine, which the SVGA mode
// set-ups put back after modes 0 and 6.
static int16_t adapter_granularity_kb() {
    return ADAPTER_TABLE[video_state.adapter].granularity_kb;
}

static uint8_t vesa_mode_info[256];

enum : uint16_t {
    VESA_OK = 0x004F,
    // Mode attributes: supported by the board, colour, graphics.
    VESA_MODE_USABLE = 0x0001 | 0x0008 | 0x0010
};

// True when the BIOS took the VESA mode.
static bool set_vesa_mode(uint16_t mode) {
    BiosRegs regs;
    memset(&regs, 0, sizeof regs);
    memset(vesa_mode_info, 0, sizeof vesa_mode_info);
    regs.ax = 0x4F01;
    regs.cx = mode;
    regs.es_di = vesa_mode_info;
    video_bios(&regs);
    if (regs.ax != VESA_OK) {
        return false;
    }
    uint16_t attributes = (uint16_t)(vesa_mode_info[0] | (vesa_mode_info[1] << 8));
    if ((attributes & VESA_MODE_USABLE) != VESA_MODE_USABLE) {
        return false;
    }
    video_state.vesa_granularity_kb = (int16_t)(vesa_mode_info[4] | (vesa_mode_info[5] << 8));
    memset(&regs, 0, sizeof regs);
    regs.ax = 0x4F02;
    regs.bx = mode;
    video_bios(&regs);
    return regs.ax == VESA_OK;
}

// True when the BIOS reports the mode as the current one (AH=0Fh; bit 7 of
// AL only tells whether the set kept video memory).
static bool current_mode_is(uint8_t number) {
    BiosRegs regs;
    memset(&regs, 0, sizeof regs);
    regs.ax = 0x0F00;
    video_bios(&regs);
    return (uint8_t)(regs.ax & 0x7F) == (uint8_t)(number & 0x7F);
}

// Sets a BIOS mode (AH=00h); true when the BIOS took it.
static bool set_bios_mode(uint8_t number) {
    bios_call(number, 0);
    return current_mode_is(number);
}

// True when the BIOS took the mode.
static bool run_mode_call(const ModeCall& call) {
    switch (call.how) {
    case CALL_VESA: return set_vesa_mode(call.number);
    case CALL_0070: bios_call(0x0070, call.number); return current_mode_is((uint8_t)call.number);
    case CALL_6F05: bios_call(0x6F05, call.number); return current_mode_is((uint8_t)call.number);
    default: return set_bios_mode((uint8_t)call.number);
    }
}

// Rows of the text the BIOS left for the mode, times the character height,
// kept in 16 bits like the rest of the screen geometry.
static int16_t bios_screen_height() {
    uint8_t rows = (uint8_t)(mem_read(BIOS_DATA_SEG, 0x84) + 1);
    return (int16_t)(uint16_t)(rows * mem_read(BIOS_DATA_SEG, 0x85));
}

// Indexes 1 to 5 through the adapter's own modes; false when the BIOS did
// not take the mode.
static bool setup_adapter_mode(int16_t index) {
    static const int16_t widths[6] = {320, 640, 640, 800, 1024, 1280};
    int16_t height;
    video_state.mode_width = widths[index];
    if (index == 5) {
        video_state.mode_height = 1024;
        if (!set_vesa_mode(0x107)) {
            return false;
        }
        video_state.granularity_kb = adapter_granularity_kb();
        return true;
    }
    const AdapterDescriptor* row = mode_row();
    if (row == 0) {
        return false;  // no row of modes: the caller's index is lowered
    }
    const ModeCall* call = &row->modes[index - 1];
    if (row->kind == ADAPTER_TRIDENT && index == 4 && video_state.trident_8900) {
        call = &TRIDENT_8900_1024;
    }
    if (!run_mode_call(*call)) {
        return false;
    }
    video_state.granularity_kb = adapter_granularity_kb();
    if (call->width != 0) {
        video_state.mode_width = call->width;
    }
    height = bios_screen_height();
    if (index == 3 && height > 550) {
        height = 600;
    }
    video_state.mode_height = height;
    return true;
}

static bool setup_mode_13h() {
    video_state.mode_width = 320;
    video_state.mode_height = 200;
    video_state.granularity_kb = 64;
    return set_bios_mode(0x13);
}

// 360 x 480 in the four-plane layout, 90 bytes per plane row.
static bool setup_360x480() {
    static const uint8_t crtc[17][2] = {
        {0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E}, {0x05, 0x8A},
        {0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x40}, {0x10, 0xEA}, {0x11, 0xAC}, {0x12, 0xDF},
        {0x13, 0x2D}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3},
    };
    video_state.mode_width = 360;
    video_state.mode_height = 480;
    video_state.granularity_kb = 64;
    if (!set_bios_mode(0x13)) {
        return false;
    }
    write_indexed(SEQ_INDEX, 0x04, 0x06);
    write_indexed(SEQ_INDEX, 0x02, 0x0F);
    window_fill(0, 0, 43200);
    write_indexed(SEQ_INDEX, 0x00, 0x01);
    port_out(MISC_WRITE, 0xE7);
    write_indexed(SEQ_INDEX, 0x00, 0x03);
    uint8_t protect = read_indexed(CRTC_INDEX, 0x11);
    write_indexed(CRTC_INDEX, 0x11, (uint8_t)(protect & 0x7F));
    for (int16_t i = 0; i < 17; i++) {
        write_indexed_word(CRTC_INDEX, crtc[i][0], crtc[i][1]);
    }
    return true;
}

static bool near(int16_t value, int16_t target, int16_t tolerance) {
    int32_t d = (int32_t)value - target;
    return d >= -tolerance && d <= tolerance;
}

static void apply_height_rule(int16_t index) {
    int16_t h = video_state.mode_height;
    switch (index) {
    case 0: h = 200; break;
    case 1: h = near(h, 350, 30) ? 350 : 400; break;
    case 2: h = 480; break;
    case 3: h = near(h, 600, 100) ? 600 : 480; break;
    case 4: h = near(h, 768, 100) ? 768 : 480; break;
    case 5: h = near(h, 1024, 100) ? 1024 : 480; break;
    default: break;
    }
    video_state.mode_height = h;
}

// Lowers an index that the recognised adapter has no way to show: without
// a bank routine only the first 64 KB can be drawn, so only mode 13h is
// safe; 1280 x 1024 exists only through VESA; kinds with no mode row (the
// Cirrus chips) get mode 13h, which every VGA-compatible chip shows; and a
// mode that needs more memory than the board has falls back to mode 13h.
static int16_t reachable_index(int16_t index) {
    if (index < 1 || index > 5) {
        return index;
    }
    BankRoutine routine = video_state.bank_routine;
    if (routine == 0 || routine == bank_none) {
        return 0;
    }
    if (index == 5 && video_state.adapter != ADAPTER_VESA) {
        index = 4;
    }
    const AdapterDescriptor* row = mode_row();
    if (row == 0) {
        return 0;
    }
    // A row that answers index 1 with its 640 x 480 mode (Oak's, Compaq's)
    // needs 300 KB for it: a 256 KB board cannot set it.
    const ModeCall& index_1 = row->modes[0];
    const ModeCall& index_2 = row->modes[1];
    if (index == 1 && index_1.how == index_2.how && index_1.number == index_2.number &&
        video_state.video_memory_kb < 300) {
        return 0;
    }
    return index;
}

// The index the adapter offers for a request: on a plain VGA mode 13h for
// all but 6; on a recognised adapter lowered by its memory and by what it
// has a way to show. -1 for an index outside 0 to 6.
static int16_t offered_index(int16_t index, bool found) {
    if (!found) {
        if (index != 6) {
            index = 0;
        }
    } else {
        int16_t memory = video_state.video_memory_kb;
        if (index > 4 && memory < 1280) index = 4;
        if (index > 3 && memory < 1024) index = 3;
        if (index > 1 && memory < 512) index = 1;
    }
    if ((uint16_t)index > 6) {
        return -1;
    }
    return reachable_index(index);
}

// Sets up one index; false when the BIOS did not take its mode.
static bool setup_index(int16_t index) {
    if (index == 0) {
        return setup_mode_13h();
    }
    if (index == 6) {
        return setup_360x480();
    }
    return setup_adapter_mode(index);
}

int16_t init_display_mode(int16_t index) {
    int16_t found = detect_chipset();
    if (!found && !vga_present()) {
        video_state.mode_index = -1;
        return -1;
    }
    index = offered_index(index, found != 0);
    if (index < 0) {
        video_state.mode_index = -1;
        return -1;
    }
    // A refused mode leaves the screen as it was; the next lower index is
    // tried, and when not even mode 13h is taken nothing is recorded.
    VideoState before = video_state;
    while (!setup_index(index)) {
        if (index == 0) {
            video_state = before;
            video_state.mode_index = -1;
            return -1;
        }
        index = offered_index((int16_t)(index - 1), found != 0);
    }
    apply_height_rule(index);
    video_state.max_colour = 255;
    video_state.mode_index = index;
    clear_screen(0);
    return index;
}
