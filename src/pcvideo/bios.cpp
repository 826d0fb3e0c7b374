// The PC video model: the standard video BIOS (INT 10h) and mode sets.
#include "pcvideo/machine.h"

#include <stdio.h>
#include <string.h>

#include <chrono>

namespace pcvideo {
namespace detail {

namespace {

// Answers the standard INT 10h calls and builds the complete state of a video mode. A call enters
// through video_bios, goes to the adapter first and reaches the standard handler only if the
// adapter declines it. Mode sets from either side meet in set_mode, which rewrites registers,
// palette and BIOS data area in the shared Machine and then lets the adapter reset its own banks.
// Later calls read rows, columns and character height back from the BIOS data area, so a mode must
// be set before they give useful answers.
const ModeInfo STANDARD_MODES[] = {
    {0x03, 80, 25, 16, false, 0x67},
    {0x07, 80, 25, 14, false, 0xA6},
    {0x13, 320, 200, 8, true, 0x63},
};

// The VGA's default 256-colour palette (the one DOSBox loads): 16 EGA
// colours, 16 greys, then nine 24-entry hue rings (three values x three
// saturations), 8 black.
// Each sixth of a hue ring holds two components at the ends of the levels
// (0 picks the lowest, 4 the highest) and moves the third (MOVING) through
// them, rising from the lowest or falling from the highest: red, green,
// blue, and whether it rises.
constexpr uint8_t MOVING = 5;
// Each row supplies four steps and omits its end point, which the next row starts with. The first
// row moves red through levels 0 to 3 with blue at 4; the second opens with red and blue both at
// 4, which is magenta.
constexpr uint8_t SIXTHS[6][4] = {{MOVING, 0, 4, 1}, {4, 0, MOVING, 0}, {4, MOVING, 0, 1},
                                  {MOVING, 4, 0, 0}, {0, 4, MOVING, 1}, {0, MOVING, 4, 0}};

void default_palette(uint8_t dac[768]) {
    static const uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    // The rings end at entry 247 (32 + 9 * 24 = 248), so the last eight entries stay black because
    // of this clear.
    memset(dac, 0, 768);
    for (int i = 0; i < 16; i++) memcpy(&dac[i * 3], ega[i], 3);
    for (int i = 0; i < 16; i++)
        dac[(16 + i) * 3] = dac[(16 + i) * 3 + 1] = dac[(16 + i) * 3 + 2] = grey[i];
    // Per value group (full, dark, darker), per saturation: the 5 levels.
    static const uint8_t levels[3][3][5] = {{{0x00, 0x10, 0x1F, 0x2F, 0x3F},
                                             {0x1F, 0x27, 0x2F, 0x37, 0x3F},
                                             {0x2D, 0x31, 0x36, 0x3A, 0x3F}},
                                            {{0x00, 0x07, 0x0E, 0x15, 0x1C},
                                             {0x0E, 0x11, 0x15, 0x18, 0x1C},
                                             {0x14, 0x16, 0x18, 0x1A, 0x1C}},
                                            {{0x00, 0x04, 0x08, 0x0C, 0x10},
                                             {0x08, 0x0A, 0x0C, 0x0E, 0x10},
                                             {0x0B, 0x0C, 0x0D, 0x0F, 0x10}}};
    int n = 32;
    for (int v = 0; v < 3; v++) {
        for (int s = 0; s < 3; s++) {
            const uint8_t* l = levels[v][s];
            // 24 steps around the hue ring: blue->magenta->red->yellow->green->cyan->blue
            uint8_t ring[24][3];
            int k = 0;
            for (const uint8_t* sixth : SIXTHS) {
                for (int j = 0; j < 4; j++) {
                    // A falling component reads the levels backwards: j = 0 to 3 gives levels 4,
                    // 3, 2, 1.
                    const int moving = sixth[3] ? j : 4 - j;
                    for (int c = 0; c < 3; c++)
                        ring[k][c] = l[sixth[c] == MOVING ? moving : sixth[c]];
                    k++;
                }
            }
            memcpy(&dac[n * 3], ring, sizeof ring);
            n += 24;
        }
    }
}

// VUEPAK_DAC_LOG: one line for each block load.
void note_dac_load(const Machine& m) {
    static FILE* file = nullptr;
    static std::chrono::steady_clock::time_point first;
    if (!file) {
        file = fopen(m.cfg.dac_log.c_str(), "w");
        if (!file) return;
        first = std::chrono::steady_clock::now();
    }
    auto gone = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - first);
    fprintf(file, "%lld %u ", (long long)gone.count(), m.mode_sets);
    for (int i = 0; i < 768; i++) fprintf(file, "%02x", m.dac[i]);
    fputc('\n', file);
    fflush(file);
}

void dac_block_load(Machine& m, BiosRegs& r) {
    const uint8_t* table = static_cast<const uint8_t*>(r.es_dx);
    if (!table) return;
    const uint32_t first = r.bx & 0xFF, count = r.cx;
    uint8_t* const dac = m.dac;
    if (first + count <= 256) {
        // A block that does not wrap round (a colour table): one pass.
        for (uint32_t i = 0; i < 3 * count; i++) dac[first * 3 + i] = table[i] & 0x3F;
    } else {
        for (uint32_t i = 0; i < count; i++) {
            uint32_t reg = (first + i) & 0xFF;
            for (int c = 0; c < 3; c++) dac[reg * 3 + c] = table[i * 3 + c] & 0x3F;
        }
    }
    if (!m.cfg.dac_log.empty()) note_dac_load(m);
}

void dac_block_read(Machine& m, BiosRegs& r) {
    uint8_t* table = static_cast<uint8_t*>(r.es_dx);
    if (!table) return;
    for (uint32_t i = 0; i < r.cx; i++) {
        // BX is used whole, but the mask leaves the same register as BL alone would and keeps the
        // read inside the DAC.
        uint32_t reg = (r.bx + i) & 0xFF;
        for (int c = 0; c < 3; c++) table[i * 3 + c] = m.dac[reg * 3 + c];
    }
}

// Keeps the scan lines of the current text mode and refits the rows: 25 rows of 16 lines are 400
// lines, so 50 rows of 8. In mode 07h, 25 * 14 = 350 gives 43 rows. Graphics modes are left alone.
void load_8x8_font(Machine& m) {
    if (m.mode.graphics) return;
    uint32_t lines = (uint32_t)(m.bda[0x84] + 1) * m.bda[0x85];
    if (lines == 0) lines = 400;
    uint16_t rows = (uint16_t)(lines / 8);
    m.mode.char_height = 8;
    m.mode.height = rows;
    m.bda[0x84] = (uint8_t)(rows - 1);
    write_bda16(m, 0x85, 8);
    // The page size is rounded up to a multiple of 256: 50 * 80 * 2 = 8000 becomes 8192.
    write_bda16(m, 0x4C, (uint16_t)(((rows * m.mode.width * 2) + 0xFF) & ~0xFF));
    // Bits 5-7 of the register are kept; the low bits hold the cell height minus one. The cursor
    // then moves to the last two lines of the shorter cell.
    m.crtc[0x09] = (uint8_t)((m.crtc[0x09] & 0xE0) | 7);
    m.crtc[0x0A] = 6;
    m.crtc[0x0B] = 7;
}

// Standard BIOS; false when the call is unknown.
bool standard_bios(Machine& m, BiosRegs& r) {
    uint8_t ah = (uint8_t)(r.ax >> 8), al = (uint8_t)r.ax;
    uint8_t bl = (uint8_t)r.bx;
    switch (ah) {
    case 0x00: {
        uint8_t mode = al & 0x7F;
        bool clear = (al & 0x80) == 0;
        const ModeInfo* info = nullptr;
        for (const ModeInfo& s : STANDARD_MODES)
            if (s.number == mode && !mode_refused(m, mode)) info = &s;
        if (!info) info = m.adapter->bios_mode(m, mode);
        if (info) set_mode(m, *info, clear);
        // AL: DOSBox leaves a mode byte; real BIOSes vary. Keep AX.
        return true;
    }
    case 0x01:
        m.cursor_shape = r.cx;
        write_bda16(m, 0x60, r.cx);
        return true;
    case 0x02: {
        uint8_t page = (uint8_t)(r.bx >> 8) & 7;
        write_bda16(m, (uint16_t)(0x50 + page * 2), r.dx);
        return true;
    }
    case 0x03: {
        uint8_t page = (uint8_t)(r.bx >> 8) & 7;
        r.dx = read_bda16(m, (uint16_t)(0x50 + page * 2));
        r.cx = read_bda16(m, 0x60);
        return true;
    }
    case 0x0F:
        r.ax = (uint16_t)((m.bda[0x4A] << 8) | (m.bda[0x49] | (m.bda[0x87] & 0x80)));
        r.bx = (uint16_t)((m.bda[0x62] << 8) | (r.bx & 0xFF));
        return true;
    case 0x10:
        switch (al) {
        case 0x10: {
            uint32_t reg = r.bx & 0xFF;
            m.dac[reg * 3] = (uint8_t)(r.dx >> 8) & 0x3F;
            m.dac[reg * 3 + 1] = (uint8_t)(r.cx >> 8) & 0x3F;
            m.dac[reg * 3 + 2] = (uint8_t)r.cx & 0x3F;
            return true;
        }
        case 0x12: dac_block_load(m, r); return true;
        case 0x15: {
            uint32_t reg = r.bx & 0xFF;
            r.dx = (uint16_t)((m.dac[reg * 3] << 8) | (r.dx & 0xFF));
            r.cx = (uint16_t)((m.dac[reg * 3 + 1] << 8) | m.dac[reg * 3 + 2]);
            return true;
        }
        case 0x17: dac_block_read(m, r); return true;
        default: return false;
        }
    case 0x11:
        if (al == 0x12 || al == 0x02) {  // 8x8 ROM font (0x02 without recompute)
            load_8x8_font(m);
            return true;
        }
        if (al == 0x30) {
            if (!m.cfg.font_info_call) return false;
            r.cx = m.bda[0x85];
            r.dx = (uint16_t)((r.dx & 0xFF00) | m.bda[0x84]);
            return true;
        }
        return false;
    case 0x12:
        if (bl == 0x10) {  // EGA information
            r.bx = (uint16_t)((m.colour_io() ? 0x0000 : 0x0100) | 0x03);
            r.cx = 0x0009;
            return true;
        }
        if (bl == 0x20) {  // alternate print-screen routine
            m.print_screen_selects++;
            return true;
        }
        return false;
    case 0x1A:
        if (al == 0x00) {
            r.ax = (uint16_t)((r.ax & 0xFF00) | 0x1A);
            r.bx = m.colour_io() ? 0x0008 : 0x0007;
            return true;
        }
        return false;
    default: return false;
    }
}

}  // namespace

void load_default_palette(Machine& m) { default_palette(m.dac); }

bool mode_refused(const Machine& m, uint16_t number) {
    for (uint16_t refused : m.cfg.refused_modes)
        if (refused == number) return true;
    return false;
}

ModeList::ModeList(std::initializer_list<AdapterMode> modes) {
    for (const AdapterMode& a : modes)
        rows_.push_back({a.number, a.width, a.height, 16, true, misc_for_lines(a.height)});
}

const ModeInfo* ModeList::find(const Machine& m, uint16_t number) const {
    if (mode_refused(m, number)) return nullptr;
    for (const ModeInfo& row : rows_)
        if (row.number == number) {
            // These modes take one byte per pixel: 1024 * 768 = 786432 does not fit in 512 KB but
            // fits in 1 MB.
            if ((uint32_t)row.width * row.height > m.vram_size()) return nullptr;
            return &row;
        }
    return nullptr;
}

void ModeList::set(Machine& m, uint16_t number) const {
    const ModeInfo* info = find(m, number);
    if (info) set_mode(m, *info, true);
}

// Bits 6-7 are the sync polarities, by which a VGA monitor tells 350, 400 and 480 lines apart.
uint8_t misc_for_lines(uint16_t lines) {
    switch (lines) {
    case 350: return 0xA3;
    case 400: return 0x63;
    case 480: return 0xE3;
    default: return 0x2F;
    }
}

// Resets everything a previous mode or program may have changed. The character height must not be
// zero, since graphics modes divide by it to get their rows.
void set_mode(Machine& m, const ModeInfo& info, bool clear) {
    m.mode = info;
    m.mode_sets++;
    m.vesa_mode = 0;
    m.vesa_window = 0;
    bool text = !info.graphics;
    bool mono = info.number == 0x07;
    m.misc = info.misc;
    m.seq[0] = 0x03;
    m.seq[1] = text ? 0x00 : 0x01;
    m.seq[2] = text ? 0x03 : 0x0F;
    m.seq[3] = 0x00;
    m.seq[4] = text ? 0x02 : 0x0E;
    memset(m.gfx, 0, sizeof m.gfx);
    m.gfx[5] = text ? 0x10 : 0x40;
    // Places the memory window: 0Eh at B800:0000, 0Ah at B000:0000, 05h as 64 KB at A000:0000.
    m.gfx[6] = text ? (mono ? 0x0A : 0x0E) : 0x05;
    m.gfx[7] = text ? 0x00 : 0x0F;
    m.gfx[8] = 0xFF;
    memset(m.crtc, 0, sizeof m.crtc);
    uint16_t lines = text ? (uint16_t)(info.height * info.char_height) : info.height;
    m.crtc[0x01] = (uint8_t)((text ? info.width : info.width / 8) - 1);
    m.crtc[0x09] = (uint8_t)(text ? info.char_height - 1 : (info.height <= 200 ? 0x41 : 0x40));
    m.crtc[0x0A] = text ? (uint8_t)(info.char_height - 3) : 0x20;
    m.crtc[0x0B] = text ? (uint8_t)(info.char_height - 2) : 0x00;
    m.crtc[0x11] = 0x8E;
    m.crtc[0x12] = (uint8_t)((lines - 1) & 0xFF);
    // A unit is 4 bytes in text and 8 in graphics: 80 columns give 40 units, or 160 bytes; 640
    // pixels give 80 units.
    m.crtc[0x13] = (uint8_t)(text ? info.width / 2 : (info.number == 0x13 ? 0x28 : info.width / 8));
    m.crtc[0x14] = text ? 0x1F : 0x40;
    m.crtc[0x17] = text ? 0xA3 : 0xA3;
    m.crtc[0x18] = 0xFF;
    // Attribute colours map straight to DAC entries 0-15, where the default palette puts the 16
    // EGA colours.
    for (int i = 0; i < 16; i++) m.attr[i] = (uint8_t)i;
    m.attr[0x10] = text ? 0x0C : 0x41;
    m.attr[0x12] = 0x0F;
    m.attr_flipflop = false;
    m.pel_mask = 0xFF;
    load_default_palette(m);

    uint16_t rows = text ? info.height : (uint16_t)(info.height / info.char_height);
    uint16_t columns = text ? info.width : (uint16_t)(info.width / 8);
    // One byte is stored, so a number above FFh keeps its low half here.
    m.bda[0x49] = (uint8_t)info.number;
    write_bda16(m, 0x4A, columns);
    write_bda16(m, 0x4C, text ? (uint16_t)((rows * columns * 2 + 0xFF) & ~0xFF) : 0);
    write_bda16(m, 0x4E, 0);
    for (int p = 0; p < 8; p++) write_bda16(m, (uint16_t)(0x50 + p * 2), 0);
    m.cursor_shape = mono ? 0x0B0C : 0x0607;
    write_bda16(m, 0x60, m.cursor_shape);
    m.bda[0x62] = 0;
    write_bda16(m, 0x63, mono ? 0x3B4 : 0x3D4);
    m.bda[0x65] = text ? (mono ? 0x29 : 0x29) : 0x09;
    m.bda[0x66] = 0x30;
    m.bda[0x84] = (uint8_t)(rows - 1);
    write_bda16(m, 0x85, info.char_height);
    m.bda[0x87] = (uint8_t)(0x60 | (clear ? 0 : 0x80));
    m.bda[0x88] = 0x09;
    m.bda[0x89] = 0x51;

    if (clear) {
        if (text) {
            // Fills 32 KB with grey-on-black spaces, enough for eight 4096-byte pages of 80x25.
            for (uint32_t i = 0; i + 1 < 0x8000 && i + 1 < m.vram_size(); i += 2) {
                m.vram[i] = 0x20;
                m.vram[i + 1] = 0x07;
            }
        } else {
            memset(m.vram.data(), 0, m.vram_size());
        }
    }
    // Runs after the common state is complete, because adapters read it: Genoa picks its bank
    // value from m.mode.graphics.
    m.adapter->after_mode_set(m);
    if (m.cfg.window) notify_mode_set();
}

// The mode set goes straight to the standard handler, past the adapter's bios. The font load must
// follow it, as it works from the rows and height the mode set stored. More than 25 configured
// rows selects the 8x8 font, so mode 03h gets 50 rows whatever the exact number.
void bios_boot(Machine& m) {
    bool mono = m.cfg.text_mode == 7;
    uint16_t equipment = (uint16_t)(0x0021 | (mono ? 0x0030 : 0x0020));
    write_bda16(m, 0x10, equipment);
    BiosRegs r = {};
    r.ax = mono ? 0x0007 : 0x0003;
    standard_bios(m, r);
    if (m.cfg.text_rows > 25) load_8x8_font(m);
}

// An adapter can hide a standard call by returning true with the registers unchanged, as Ega does
// for AX=1A00h.
bool run_bios(Machine& m, BiosRegs& r) {
    if (m.adapter->bios(m, r)) return true;
    return standard_bios(m, r);
}

}  // namespace detail
}  // namespace pcvideo

using namespace pcvideo;
using namespace pcvideo::detail;

void video_bios(BiosRegs* regs) {
    Machine& m = machine();
    if (m.cfg.log) {
        LogEntry e = {LOG_BIOS, 0, 0, m.if_flag, regs->ax, regs->bx, regs->cx, regs->dx};
        m.log.push_back(e);
    }
    // AX is saved because the results may overwrite it before the palette check below. The call
    // runs on a copy, so an unknown one leaves the caller's registers as they were.
    uint16_t ax = regs->ax;
    BiosRegs r = *regs;
    if (run_bios(m, r)) *regs = r;
    // DAC loads: one register or a block (a colour table).
    if (ax == 0x1010 || ax == 0x1012)
        if (ScreenObserver* o = showing()) o->palette_changed();
}

// BX stays 0, which in the VESA call means set window A. The position counts in granularity units,
// not bytes.
void vesa_move_window(uint16_t position) {
    BiosRegs regs = {};
    regs.ax = 0x4F05;
    regs.dx = position;
    video_bios(&regs);
}
