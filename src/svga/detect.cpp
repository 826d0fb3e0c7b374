// The adapter kinds and their recognition: a fixed sequence of BIOS calls,
// ROM signatures and register read/write tests, run once per run while the
// start-up text mode is still on, and the table of what each kind is: its
// probe, bank routine, window step and modes. The kind recognised gives
// the bank routine and the window step; its probe gives the memory.
#include <string.h>

#include "svga/adapters.h"
#include "svga/svga.h"
#include "svga/vga_io.h"

static void clear_regs(BiosRegs* regs) { memset(regs, 0, sizeof *regs); }

// INT 10h with AX = ax and every other register 0, as the probes of the
// BIOS extensions call it.
static void extension_call(uint16_t ax, BiosRegs* regs) {
    clear_regs(regs);
    regs->ax = ax;
    video_bios(regs);
}

bool test_register_bits(uint16_t port, uint8_t index, uint8_t mask) {
    uint8_t kept = read_indexed(port, index);
    bool ok = false;
    write_indexed(port, index, mask);
    if ((read_indexed(port, index) & mask) == mask) {
        write_indexed(port, index, 0x00);
        ok = (read_indexed(port, index) & mask) == 0;
    }
    write_indexed(port, index, kept);
    return ok;
}

bool test_port_bits(uint16_t port, uint8_t mask) {
    uint8_t kept = port_in(port);
    bool ok = false;
    port_out(port, mask);
    if ((port_in(port) & mask) == mask) {
        port_out(port, 0x00);
        ok = (port_in(port) & mask) == 0;
    }
    port_out(port, kept);
    return ok;
}

// One pass of the window test: a byte written at position 1 and another at
// position 0 must each read back at their own position.
static bool bank_pass(BankRoutine routine, uint8_t value1, uint8_t value0) {
    routine(1);
    uint8_t old1 = mem_read(TEXT_SEG, 0);
    mem_write(TEXT_SEG, 0, value1);
    routine(0);
    uint8_t old0 = mem_read(TEXT_SEG, 0);
    mem_write(TEXT_SEG, 0, value0);
    routine(1);
    bool ok = mem_read(TEXT_SEG, 0) == value1;
    routine(0);
    ok = (mem_read(TEXT_SEG, 0) == value0) && ok;
    routine(0);
    mem_write(TEXT_SEG, 0, old0);
    routine(1);
    mem_write(TEXT_SEG, 0, old1);
    routine(0);
    return ok;
}

bool test_bank_switching(BankRoutine routine) {
    bool first = bank_pass(routine, 0x34, 0x12);
    bool second = bank_pass(routine, 0x21, 0x43);
    return first && second;
}

bool probe_cirrus_key() {
    uint8_t kept = read_indexed(CRTC_INDEX, 0x0C);
    write_indexed(CRTC_INDEX, 0x0C, 0x00);
    uint8_t id = read_indexed(CRTC_INDEX, 0x1F);
    uint8_t swapped = (uint8_t)((id << 4) | (id >> 4));
    write_indexed(SEQ_INDEX, 0x06, swapped);
    bool locked = read_indexed(SEQ_INDEX, 0x06) == 0;
    write_indexed(SEQ_INDEX, 0x06, id);
    bool unlocked = read_indexed(SEQ_INDEX, 0x06) == 1;
    write_indexed(CRTC_INDEX, 0x0C, kept);
    return locked && unlocked;
}

// Buffer for the VESA controller information. A VBE 2.0 BIOS may fill 512
// bytes, so the buffer has room for that.
static uint8_t vesa_info[512];

static VideoAdapter probe_vesa(int16_t* memory_kb) {
    BiosRegs regs;
    clear_regs(&regs);
    memset(vesa_info, 0, sizeof vesa_info);
    regs.ax = 0x4F00;
    regs.es_di = vesa_info;
    video_bios(&regs);
    if (regs.ax != 0x004F) {
        return ADAPTER_NONE;
    }
    // Total memory in 64 KB blocks (offset 12h). The whole 16-bit count is
    // used: a board of 16 MB or more has a low byte of 0. Every mode needs
    // at most 1280 KB, so 4 MB is plenty and keeps the clear short.
    uint16_t blocks = (uint16_t)(vesa_info[0x12] | (vesa_info[0x13] << 8));
    if (blocks > 64) {
        blocks = 64;
    }
    *memory_kb = (int16_t)(blocks * 64);
    return ADAPTER_VESA;
}

static VideoAdapter probe_ati(int16_t* memory_kb) {
    if (mem_read(ROM_SEG, 0x40) != 0x33 || mem_read(ROM_SEG, 0x41) != 0x31) {
        return ADAPTER_NONE;
    }
    uint16_t port = (uint16_t)(mem_read(ROM_SEG, 0x10) | (mem_read(ROM_SEG, 0x11) << 8));
    video_state.ati_ext_port = (int16_t)port;
    uint8_t revision = mem_read(ROM_SEG, 0x43);
    int16_t memory = 256;
    if (revision < 0x33) {
        interrupts_off();
        uint8_t value = read_indexed(port, 0xBB);
        interrupts_on();
        if (value & 0x20) {
            memory = 512;
        }
    } else {
        interrupts_off();
        uint8_t value = read_indexed(port, 0xB0);
        interrupts_on();
        if (value & 0x10) {
            memory = 512;
        }
        if (revision >= 0x34 && (value & 0x08)) {
            memory = 1024;
        }
    }
    *memory_kb = memory;
    return ADAPTER_ATI;
}

// A match here does not end the search (a later probe may name the chip).
static VideoAdapter probe_everex(int16_t* memory_kb) {
    BiosRegs regs;
    extension_call(0x7000, &regs);
    if ((regs.ax & 0xFF) != 0x70) {
        return ADAPTER_NONE;
    }
    *memory_kb = (regs.cx & 0xC000) ? 512 : 256;
    return ADAPTER_EVEREX;
}

static VideoAdapter probe_compaq(int16_t* memory_kb) {
    BiosRegs regs;
    extension_call(0xBF03, &regs);
    if (regs.ax != 0xBF03 || (regs.cx & 0x40) == 0) {
        return ADAPTER_NONE;
    }
    *memory_kb = 512;
    return ADAPTER_COMPAQ;
}

static VideoAdapter probe_ncr(int16_t* memory_kb) {
    if (!test_register_bits(SEQ_INDEX, 0x05, 0xFF)) {
        return ADAPTER_NONE;
    }
    write_indexed(SEQ_INDEX, 0x05, 0x00);
    if (test_register_bits(SEQ_INDEX, 0x10, 0xFF)) {
        return ADAPTER_NONE;
    }
    write_indexed(SEQ_INDEX, 0x05, 0x01);
    if (!test_register_bits(SEQ_INDEX, 0x10, 0xFF)) {
        return ADAPTER_NONE;
    }
    *memory_kb = 512;
    return ADAPTER_NCR;
}

static VideoAdapter probe_trident(int16_t* memory_kb) {
    uint8_t version = (uint8_t)(read_indexed(SEQ_INDEX, 0x0B) & 0x0F);
    if (version < 2 || version > 6) {
        return ADAPTER_NONE;
    }
    int16_t memory = 512;
    if (version >= 3) {
        video_state.trident_8900 = 1;
        uint8_t size = (uint8_t)(read_indexed(CRTC_INDEX, 0x1F) & 0x03);
        memory = (size == 0) ? 256 : (size == 1) ? 512 : 1024;
    }
    *memory_kb = memory;
    return ADAPTER_TRIDENT;
}

static VideoAdapter probe_video7(int16_t* memory_kb) {
    BiosRegs regs;
    extension_call(0x6F00, &regs);
    if (regs.bx != 0x5637) {
        return ADAPTER_NONE;
    }
    extension_call(0x6F07, &regs);
    uint8_t m = (uint8_t)((regs.ax >> 8) & 0x7F);
    int16_t memory = 256;
    if (m > 1) {
        memory = 512;
    }
    if (m > 3) {
        memory = 1024;
    }
    *memory_kb = memory;
    return ADAPTER_VIDEO7;
}

static VideoAdapter probe_genoa(int16_t* memory_kb) {
    if (!test_register_bits(CRTC_INDEX, 0x2E, 0x03) || !test_register_bits(SEQ_INDEX, 0x06, 0x3F)) {
        return ADAPTER_NONE;
    }
    *memory_kb = 512;
    return ADAPTER_GENOA;
}

static VideoAdapter probe_paradise(int16_t* memory_kb) {
    if (read_indexed(GFX_INDEX, 0x09) != 0) {
        return ADAPTER_NONE;
    }
    write_indexed(GFX_INDEX, 0x0F, 0x05);
    if (!test_bank_switching(bank_paradise)) {
        return ADAPTER_NONE;
    }
    *memory_kb = (read_indexed(GFX_INDEX, 0x0B) & 0x80) ? 512 : 256;
    return ADAPTER_PARADISE;
}

static VideoAdapter probe_chips(int16_t* memory_kb) {
    BiosRegs regs;
    extension_call(0x5F00, &regs);
    if ((regs.ax & 0xFF) != 0x5F) {
        return ADAPTER_NONE;
    }
    *memory_kb = ((regs.bx >> 8) >= 1) ? 512 : 256;
    return ADAPTER_CHIPS;
}

static VideoAdapter probe_tseng(int16_t* memory_kb) {
    bool et4000 = false;
    uint8_t mask;
    if (test_register_bits(CRTC_INDEX, 0x33, 0x0F)) {
        et4000 = true;
        port_out(0x3BF, 0x03);
        port_out(0x3D8, 0xA0);
        mask = 0xFF;
    } else if (test_register_bits(CRTC_INDEX, 0x25, 0x1F)) {
        mask = 0x3F;
    } else {
        return ADAPTER_NONE;
    }
    if (!test_port_bits(0x3CD, mask)) {
        return ADAPTER_NONE;
    }
    if (!et4000) {
        *memory_kb = 512;
        return ADAPTER_TSENG;
    }
    int16_t memory = 256;
    uint8_t config = read_indexed(CRTC_INDEX, 0x37);
    if (config & 0x08) {
        if ((config & 0x03) == 2) {
            memory = 512;
        } else if ((config & 0x03) == 3) {
            memory = 1024;
        }
    }
    *memory_kb = memory;
    return ADAPTER_ET4000;
}

static VideoAdapter probe_ahead(int16_t* memory_kb) {
    write_indexed(GFX_INDEX, 0x0F, 0x20);
    uint8_t value = port_in(GFX_INDEX + 1);
    if (value == 0x21) {
        *memory_kb = 512;
        return ADAPTER_AHEAD_B;
    }
    if (value == 0x20) {
        *memory_kb = 512;
        return ADAPTER_AHEAD_A;
    }
    return ADAPTER_NONE;
}

static VideoAdapter probe_cirrus_unlock(int16_t* memory_kb) {
    write_indexed(SEQ_INDEX, 0x06, 0x00);
    if (test_register_bits(SEQ_INDEX, 0x09, 0xFF) || test_register_bits(SEQ_INDEX, 0x0A, 0xFF)) {
        return ADAPTER_NONE;
    }
    write_indexed(SEQ_INDEX, 0x06, 0x12);
    if (!test_register_bits(SEQ_INDEX, 0x09, 0xFF) || !test_register_bits(SEQ_INDEX, 0x0A, 0xFF)) {
        return ADAPTER_NONE;
    }
    if (!test_bank_switching(bank_cirrus)) {
        return ADAPTER_NONE;
    }
    static const int16_t sizes[4] = {256, 512, 1024, 2048};
    *memory_kb = sizes[read_indexed(SEQ_INDEX, 0x0A) & 0x03];
    return ADAPTER_CIRRUS_UNLOCK;
}

static VideoAdapter probe_oak(int16_t* memory_kb) {
    if (!test_register_bits(0x3DE, 0x11, 0xFF)) {
        return ADAPTER_NONE;
    }
    uint8_t config = read_indexed(0x3DE, 0x0D);
    int16_t memory = 256;
    if (config & 0xC0) {
        memory = 512;
    }
    if (config & 0x40) {
        memory = 1024;
    }
    *memory_kb = memory;
    return ADAPTER_OAK;
}

static VideoAdapter probe_cirrus_key_kind(int16_t*) {
    return probe_cirrus_key() ? ADAPTER_CIRRUS_KEY : ADAPTER_NONE;
}

// The ways a mode row sets a mode: an AH=00h mode number, a VESA mode, or
// the BL of the Everex (AX=0070h) or Video Seven (AX=6F05h) call; width
// where the mode is narrower than the index's own.
static constexpr ModeCall bios_mode(uint16_t number, int16_t width = 0) {
    return ModeCall{CALL_MODE, number, width};
}
static constexpr ModeCall vesa_mode(uint16_t number) { return ModeCall{CALL_VESA, number, 0}; }
static constexpr ModeCall everex_mode(uint16_t number, int16_t width = 0) {
    return ModeCall{CALL_0070, number, width};
}
static constexpr ModeCall video7_mode(uint16_t number) { return ModeCall{CALL_6F05, number, 0}; }

// One descriptor per adapter kind, in the order of the probes. The mode
// rank is the order in which the mode set-ups test the rows; it decides
// only when the Everex BIOS was found beside another chip, whose row then
// goes first if it ranks below Everex's 6 (Compaq, Genoa, NCR, Oak, Ahead).
//
// kind, probe, bank routine, window step (KB), mode rank,
//     modes of index 1 (640 x 400), 2 (640 x 480), 3 (800 x 600), 4 (1024 x 768)
// clang-format off
constexpr AdapterDescriptor ADAPTER_TABLE[ADAPTER_KINDS] = {
    {ADAPTER_NONE, 0, bank_none, 64, NO_MODE_ROW, {}},
    {ADAPTER_VESA, probe_vesa, bank_vesa, 64, 0,
     {vesa_mode(0x100), vesa_mode(0x101), vesa_mode(0x103), vesa_mode(0x105)}},
    {ADAPTER_ATI, probe_ati, bank_ati, 64, 7,
     {bios_mode(0x61), bios_mode(0x62), bios_mode(0x63), bios_mode(0x64)}},
    {ADAPTER_EVEREX, probe_everex, bank_everex, 64, 6,
     {everex_mode(0x14), everex_mode(0x30), everex_mode(0x31), everex_mode(0x31, 800)}},
    {ADAPTER_COMPAQ, probe_compaq, bank_compaq, 4, 1,
     {bios_mode(0x2E), bios_mode(0x2E), bios_mode(0x2E, 640), bios_mode(0x2E, 640)}},
    {ADAPTER_NCR, probe_ncr, bank_ncr, 16, 3,
     {bios_mode(0x5E), bios_mode(0x5F), bios_mode(0x5C), bios_mode(0x5C, 800)}},
    // The 8900 (trident_8900) has a 1024 x 768 mode of its own (modes.cpp).
    {ADAPTER_TRIDENT, probe_trident, bank_trident, 64, 8,
     {bios_mode(0x5C), bios_mode(0x5D), bios_mode(0x5E), bios_mode(0x5E, 800)}},
    {ADAPTER_VIDEO7, probe_video7, bank_video7, 64, 9,
     {video7_mode(0x66), video7_mode(0x67), video7_mode(0x69), video7_mode(0x6A)}},
    {ADAPTER_GENOA, probe_genoa, bank_genoa, 64, 2,
     {bios_mode(0x7E), bios_mode(0x5C), bios_mode(0x5E), bios_mode(0x5E, 800)}},
    {ADAPTER_CIRRUS_KEY, probe_cirrus_key_kind, bank_none, 64, NO_MODE_ROW, {}},
    {ADAPTER_PARADISE, probe_paradise, bank_paradise, 4, 11,
     {bios_mode(0x5E), bios_mode(0x5F), bios_mode(0x5F, 640), bios_mode(0x5F, 640)}},
    {ADAPTER_CHIPS, probe_chips, bank_chips, 16, 10,
     {bios_mode(0x78), bios_mode(0x79), bios_mode(0x7B), bios_mode(0x7B, 800)}},
    {ADAPTER_TSENG, probe_tseng, bank_et3000, 64, 12,
     {bios_mode(0x2D), bios_mode(0x2E), bios_mode(0x30), bios_mode(0x38)}},
    {ADAPTER_ET4000, 0, bank_et4000, 64, 12,
     {bios_mode(0x2D), bios_mode(0x2E), bios_mode(0x30), bios_mode(0x38)}},
    {ADAPTER_AHEAD_A, probe_ahead, bank_ahead_a, 64, 5,
     {bios_mode(0x60), bios_mode(0x61), bios_mode(0x62), bios_mode(0x62, 800)}},
    {ADAPTER_AHEAD_B, 0, bank_ahead_b, 64, 5,
     {bios_mode(0x60), bios_mode(0x61), bios_mode(0x62), bios_mode(0x62, 800)}},
    {ADAPTER_CIRRUS_UNLOCK, probe_cirrus_unlock, bank_cirrus, 4, NO_MODE_ROW, {}},
    {ADAPTER_OAK, probe_oak, bank_oak, 64, 4,
     {bios_mode(0x53), bios_mode(0x53), bios_mode(0x54), bios_mode(0x54, 800)}},
};
// clang-format on

static constexpr bool each_kind_at_its_index() {
    for (int16_t k = 0; k < ADAPTER_KINDS; k++) {
        if (ADAPTER_TABLE[k].kind != k) {
            return false;
        }
    }
    return true;
}
static_assert(each_kind_at_its_index(), "ADAPTER_TABLE must list the kinds in VideoAdapter order");

int16_t detect_chipset() {
    VideoState& s = video_state;
    if (s.detection_done) {
        return s.detection_result;
    }
    s.detection_done = 1;
    s.adapter = ADAPTER_NONE;
    s.everex = 0;
    s.trident_8900 = 0;
    s.video_memory_kb = 256;
    int16_t result = 0;
    for (int16_t k = 0; k < ADAPTER_KINDS && result == 0; k++) {
        AdapterProbe probe = ADAPTER_TABLE[k].probe;
        if (probe == 0) {
            continue;
        }
        int16_t memory = 256;
        VideoAdapter found = probe(&memory);
        if (found == ADAPTER_NONE) {
            continue;
        }
        s.adapter = found;
        s.video_memory_kb = memory;
        if (found == ADAPTER_EVEREX) {
            s.everex = 1;  // the search goes on; a later kind takes over
        } else {
            result = 1;
        }
    }
    const AdapterDescriptor& kind = ADAPTER_TABLE[s.adapter];
    s.bank_routine = kind.bank_routine;
    s.granularity_kb = kind.granularity_kb;
    s.detection_result = result;
    return result;
}
