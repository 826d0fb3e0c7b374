// Adapter recognition: a fixed sequence of BIOS calls, ROM signatures and
// register read/write tests, run once per run while the start-up text mode
// is still on. The first kind recognised sets its flag, bank routine,
// window step and video memory.
#include <string.h>

#include "svga/svga.h"
#include "svga/vga_io.h"

static void clear_regs(BiosRegs* regs) {
    memset(regs, 0, sizeof *regs);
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

// Records a recognised kind: its bank routine, window step and memory.
static void take(int16_t* flag, BankRoutine routine, int16_t granularity_kb,
                 int16_t memory_kb) {
    *flag = 1;
    video_state.bank_routine = routine;
    video_state.granularity_kb = granularity_kb;
    video_state.adapter_granularity_kb = granularity_kb;
    video_state.video_memory_kb = memory_kb;
}

static bool probe_vesa() {
    BiosRegs regs;
    clear_regs(&regs);
    memset(vesa_info, 0, sizeof vesa_info);
    regs.ax = 0x4F00;
    regs.es_di = vesa_info;
    video_bios(&regs);
    if (regs.ax != 0x004F) {
        return false;
    }
    // Total memory in 64 KB blocks (offset 12h). The whole 16-bit count is
    // used: a board of 16 MB or more has a low byte of 0. Every mode needs
    // at most 1280 KB, so 4 MB is plenty and keeps the clear short.
    uint16_t blocks = (uint16_t)(vesa_info[0x12] | (vesa_info[0x13] << 8));
    if (blocks > 64) {
        blocks = 64;
    }
    take(&video_state.vesa, bank_vesa, 64, (int16_t)(blocks * 64));
    return true;
}

static bool probe_ati() {
    if (mem_read(ROM_SEG, 0x40) != 0x33 || mem_read(ROM_SEG, 0x41) != 0x31) {
        return false;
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
    take(&video_state.ati, bank_ati, 64, memory);
    return true;
}

// A match here does not end the search (a later probe may name the chip).
static void probe_everex() {
    BiosRegs regs;
    clear_regs(&regs);
    regs.ax = 0x7000;
    regs.bx = 0x0000;
    video_bios(&regs);
    if ((regs.ax & 0xFF) != 0x70) {
        return;
    }
    take(&video_state.everex, bank_everex, 64, (regs.cx & 0xC000) ? 512 : 256);
}

static bool probe_compaq() {
    BiosRegs regs;
    clear_regs(&regs);
    regs.ax = 0xBF03;
    regs.bx = 0x0000;
    regs.cx = 0x0000;
    video_bios(&regs);
    if (regs.ax != 0xBF03 || (regs.cx & 0x40) == 0) {
        return false;
    }
    take(&video_state.compaq, bank_compaq, 4, 512);
    return true;
}

static bool probe_ncr() {
    if (!test_register_bits(SEQ_INDEX, 0x05, 0xFF)) {
        return false;
    }
    write_indexed(SEQ_INDEX, 0x05, 0x00);
    if (test_register_bits(SEQ_INDEX, 0x10, 0xFF)) {
        return false;
    }
    write_indexed(SEQ_INDEX, 0x05, 0x01);
    if (!test_register_bits(SEQ_INDEX, 0x10, 0xFF)) {
        return false;
    }
    take(&video_state.ncr, bank_ncr, 16, 512);
    return true;
}

static bool probe_trident() {
    uint8_t version = (uint8_t)(read_indexed(SEQ_INDEX, 0x0B) & 0x0F);
    if (version < 2 || version > 6) {
        return false;
    }
    int16_t memory = 512;
    if (version >= 3) {
        video_state.trident_8900 = 1;
        uint8_t size = (uint8_t)(read_indexed(CRTC_INDEX, 0x1F) & 0x03);
        memory = (size == 0) ? 256 : (size == 1) ? 512 : 1024;
    }
    take(&video_state.trident, bank_trident, 64, memory);
    return true;
}

static bool probe_video7() {
    BiosRegs regs;
    clear_regs(&regs);
    regs.ax = 0x6F00;
    regs.bx = 0x0000;
    video_bios(&regs);
    if (regs.bx != 0x5637) {
        return false;
    }
    clear_regs(&regs);
    regs.ax = 0x6F07;
    video_bios(&regs);
    uint8_t m = (uint8_t)((regs.ax >> 8) & 0x7F);
    int16_t memory = 256;
    if (m > 1) {
        memory = 512;
    }
    if (m > 3) {
        memory = 1024;
    }
    take(&video_state.video7, bank_video7, 64, memory);
    return true;
}

static bool probe_genoa() {
    if (!test_register_bits(CRTC_INDEX, 0x2E, 0x03)
        || !test_register_bits(SEQ_INDEX, 0x06, 0x3F)) {
        return false;
    }
    take(&video_state.genoa, bank_genoa, 64, 512);
    return true;
}

static bool probe_paradise() {
    if (read_indexed(GFX_INDEX, 0x09) != 0) {
        return false;
    }
    write_indexed(GFX_INDEX, 0x0F, 0x05);
    if (!test_bank_switching(bank_paradise)) {
        return false;
    }
    int16_t memory = (read_indexed(GFX_INDEX, 0x0B) & 0x80) ? 512 : 256;
    take(&video_state.paradise, bank_paradise, 4, memory);
    return true;
}

static bool probe_chips() {
    BiosRegs regs;
    clear_regs(&regs);
    regs.ax = 0x5F00;
    regs.bx = 0x0000;
    video_bios(&regs);
    if ((regs.ax & 0xFF) != 0x5F) {
        return false;
    }
    take(&video_state.chips, bank_chips, 16, ((regs.bx >> 8) >= 1) ? 512 : 256);
    return true;
}

static bool probe_tseng() {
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
        return false;
    }
    if (!test_port_bits(0x3CD, mask)) {
        return false;
    }
    if (!et4000) {
        take(&video_state.tseng, bank_et3000, 64, 512);
        return true;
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
    video_state.et4000 = 1;
    take(&video_state.tseng, bank_et4000, 64, memory);
    return true;
}

static bool probe_ahead() {
    write_indexed(GFX_INDEX, 0x0F, 0x20);
    uint8_t value = port_in(GFX_INDEX + 1);
    if (value == 0x21) {
        take(&video_state.ahead_b, bank_ahead_b, 64, 512);
        return true;
    }
    if (value == 0x20) {
        take(&video_state.ahead_a, bank_ahead_a, 64, 512);
        return true;
    }
    return false;
}

static bool probe_cirrus_unlock() {
    write_indexed(SEQ_INDEX, 0x06, 0x00);
    if (test_register_bits(SEQ_INDEX, 0x09, 0xFF) || test_register_bits(SEQ_INDEX, 0x0A, 0xFF)) {
        return false;
    }
    write_indexed(SEQ_INDEX, 0x06, 0x12);
    if (!test_register_bits(SEQ_INDEX, 0x09, 0xFF) || !test_register_bits(SEQ_INDEX, 0x0A, 0xFF)) {
        return false;
    }
    if (!test_bank_switching(bank_cirrus)) {
        return false;
    }
    static const int16_t sizes[4] = {256, 512, 1024, 2048};
    take(&video_state.cirrus_unlock, bank_cirrus, 4,
         sizes[read_indexed(SEQ_INDEX, 0x0A) & 0x03]);
    return true;
}

static bool probe_oak() {
    if (!test_register_bits(0x3DE, 0x11, 0xFF)) {
        return false;
    }
    uint8_t config = read_indexed(0x3DE, 0x0D);
    int16_t memory = 256;
    if (config & 0xC0) {
        memory = 512;
    }
    if (config & 0x40) {
        memory = 1024;
    }
    take(&video_state.oak, bank_oak, 64, memory);
    return true;
}

int16_t detect_chipset() {
    VideoState& s = video_state;
    if (s.detection_done) {
        return s.detection_result;
    }
    s.detection_done = 1;
    s.bank_routine = bank_none;
    s.video_memory_kb = 256;
    s.granularity_kb = 64;
    s.adapter_granularity_kb = 64;
    s.vesa = s.ati = s.everex = s.compaq = s.ncr = s.trident = s.trident_8900 = 0;
    s.video7 = s.genoa = s.cirrus_key = s.paradise = s.chips = s.tseng = 0;
    s.et4000 = s.ahead_a = s.ahead_b = s.cirrus_unlock = s.oak = 0;

    bool found = probe_vesa() || probe_ati();
    if (!found) {
        probe_everex();
        found = probe_compaq() || probe_ncr() || probe_trident() || probe_video7()
            || probe_genoa();
        if (!found && probe_cirrus_key()) {
            take(&s.cirrus_key, bank_none, 64, 256);
            found = true;
        }
        found = found || probe_paradise() || probe_chips() || probe_tseng()
            || probe_ahead() || probe_cirrus_unlock() || probe_oak();
    }
    s.detection_result = found ? 1 : 0;
    return s.detection_result;
}
