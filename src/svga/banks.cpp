// Moving the 64 KB graphics window across video memory.
//
// A window position n shows video memory from n * granularity_kb KB on.
// Each adapter kind has its own routine; detection picks one. Every
// routine runs its port sequence with interrupts disabled, and every call
// programs the adapter, also when the position is already set.
#include "svga/svga.h"
#include "svga/vga_io.h"

// Moves the window by the routine that detection stored. Until one is stored the call does nothing
// and the window stays where it is.
void select_bank(int16_t position) {
    BankRoutine routine = video_state.bank_routine;
    if (routine != 0) {
        routine(position);
    }
}

// Window position for the linear video address a.
static int16_t position_of(uint32_t address) {
    int16_t granularity = video_state.granularity_kb;
    if (granularity <= 0 || granularity > 64) {
        granularity = 64;  // before any mode or detection: 64 KB steps
    }
    uint16_t window = (uint16_t)(address >> 16);
    // The window starts on a 64 KB boundary whatever the step. With 4 KB steps, address 25000h
    // lies in block 2 and gives position 2 * 16 = 32, which is 128 KB or 20000h.
    return (int16_t)(uint16_t)(window * (uint16_t)(64 / granularity));
}

void select_bank_at(int16_t x, int16_t y) {
    // The product needs 32 bits. At width 640, x = 256, y = 102 gives 65536, the first byte of
    // block 1; in 16 bits it would wrap to block 0.
    uint32_t address = (uint32_t)(uint16_t)y * (uint32_t)(uint16_t)video_state.mode_width +
                       (uint32_t)(uint16_t)x;
    select_bank(position_of(address));
}

void select_bank_for(uint32_t address) { select_bank(position_of(address)); }

void bank_none(int16_t) {}

void bank_vesa(int16_t position) {
    int16_t step = video_state.vesa_granularity_kb;
    // Positions count 64 KB here, but the BIOS counts its own steps: position 3 with 4 KB steps
    // becomes 48. A step of 0 passes the position on unchanged, which also avoids dividing by
    // zero.
    uint16_t window = (step == 0) ? (uint16_t)position : (uint16_t)((int32_t)position * 64 / step);
    interrupts_off();
    vesa_move_window(window);
    interrupts_on();
}

void bank_ati(int16_t position) {
    uint16_t port = (uint16_t)video_state.ati_ext_port;
    uint8_t n = (uint8_t)position;
    interrupts_off();
    port_out(port, 0xB2);
    uint8_t value = port_in((uint16_t)(port + 1));
    // The position goes into bits 1 to 4, and E1h keeps the others: position 3 sets 06h.
    write_indexed_word(port, 0xB2, (uint8_t)((value & 0xE1) | (uint8_t)(n << 1)));
    interrupts_on();
}

// Position bit 0 goes to bit 7 of sequencer register 08h, and bit 1 goes inverted to the page bit.
void bank_everex(int16_t position) {
    uint8_t n = (uint8_t)position;
    interrupts_off();
    uint8_t old = read_indexed(SEQ_INDEX, 0x08);
    write_indexed(SEQ_INDEX, 0x08, (uint8_t)((old & 0x7F) | ((n & 0x01) << 7)));
    set_misc_page_bit((n & 0x02) == 0);
    interrupts_on();
}

void bank_compaq(int16_t position) {
    interrupts_off();
    write_indexed(GFX_INDEX, 0x0F, 0x05);
    write_indexed(GFX_INDEX, 0x45, (uint8_t)position);
    interrupts_on();
}

void bank_ncr(int16_t position) {
    interrupts_off();
    write_indexed(SEQ_INDEX, 0x18, (uint8_t)position);
    write_indexed(SEQ_INDEX, 0x19, 0x00);
    interrupts_on();
}

void bank_trident(int16_t position) {
    interrupts_off();
    uint8_t misc = read_indexed(GFX_INDEX, 0x06);
    // Bit 2, with bit 3 clear, maps the 64 KB window at A000h.
    write_indexed(GFX_INDEX, 0x06, (uint8_t)(misc | 0x04));
    // Writing and then reading the version register selects the chip's
    // new register set, where 0Eh is the bank.
    write_indexed(SEQ_INDEX, 0x0B, 0x00);
    (void)read_indexed(SEQ_INDEX, 0x0B);
    // Bit 1 is written inverted: position 0 writes 02h and position 3 writes 01h.
    write_indexed(SEQ_INDEX, 0x0E, (uint8_t)((uint8_t)position ^ 0x02));
    interrupts_on();
}

// The position is split over three places. For 13 (1101b), F9h gets 1, the page bit 0, and the low
// half of F6h gets 3 twice, 0Fh.
void bank_video7(int16_t position) {
    uint8_t m = (uint8_t)(position & 0x0F);
    uint8_t high = (uint8_t)((m >> 2) & 0x03);
    interrupts_off();
    write_indexed(SEQ_INDEX, 0x06, 0xEA);
    write_indexed(SEQ_INDEX, 0xF9, (uint8_t)(m & 0x01));
    uint8_t old = read_indexed(SEQ_INDEX, 0xF6);
    write_indexed(SEQ_INDEX, 0xF6, (uint8_t)((old & 0xF0) | high | (high << 2)));
    set_misc_page_bit((m & 0x02) != 0);
    interrupts_on();
}

void bank_genoa(int16_t position) {
    uint8_t n = (uint8_t)position;
    interrupts_off();
    // The position is written twice, three bits apart, below bit 6: 3 gives 5Bh.
    write_indexed(SEQ_INDEX, 0x06, (uint8_t)(n | (uint8_t)(n << 3) | 0x40));
    interrupts_on();
}

void bank_paradise(int16_t position) {
    interrupts_off();
    write_indexed(GFX_INDEX, 0x0F, 0x05);
    write_indexed(GFX_INDEX, 0x09, (uint8_t)position);
    interrupts_on();
}

void bank_chips(int16_t position) {
    interrupts_off();
    // Bit 4 of 46E8h opens the adapter's setup mode for the write to 0103h; the third write closes
    // it again.
    port_outw(0x46E8, 0x001E);
    port_outw(0x0103, 0x0080);
    port_outw(0x46E8, 0x000E);
    write_indexed_word(0x3D6, 0x10, (uint8_t)position);
    interrupts_on();
}

void bank_et3000(int16_t position) {
    uint8_t m = (uint8_t)(position & 0x07);
    interrupts_off();
    // Both bank fields get the same position, so reads and writes meet the same memory: 2 gives
    // 52h.
    port_out(0x3CD, (uint8_t)(m | (m << 3) | 0x40));
    interrupts_on();
}

void bank_et4000(int16_t position) {
    uint8_t m = (uint8_t)(position & 0x0F);
    interrupts_off();
    // The probe writes this same pair before it tests 3CDh; the bank write must follow it.
    port_out(0x3BF, 0x03);
    port_out(0x3D8, 0xA0);
    port_out(0x3CD, (uint8_t)(m | (m << 4)));
    interrupts_on();
}

void bank_ahead_a(int16_t position) {
    uint8_t n = (uint8_t)position;
    interrupts_off();
    write_indexed(GFX_INDEX, 0x0F, 0x20);
    set_misc_page_bit((n & 0x01) != 0);
    port_out(0x3CF, 0x00);
    uint8_t value = port_in(0x3D0);
    write_indexed_word(0x3CF, 0x00, (uint8_t)((value & 0xF8) | (n >> 1)));
    interrupts_on();
}

void bank_ahead_b(int16_t position) {
    uint8_t n = (uint8_t)position;
    interrupts_off();
    write_indexed(GFX_INDEX, 0x0F, 0x20);
    write_indexed(GFX_INDEX, 0x0D, (uint8_t)(n | (uint8_t)(n << 4)));
    interrupts_on();
}

// The probe finds sequencer registers 09h and 0Ah writable only after 12h in 06h, so that value
// goes first. Steps are 4 KB: position 16 is 64 KB.
void bank_cirrus(int16_t position) {
    interrupts_off();
    write_indexed(SEQ_INDEX, 0x06, 0x12);
    write_indexed(GFX_INDEX, 0x09, (uint8_t)position);
    interrupts_on();
}

void bank_oak(int16_t position) {
    uint8_t m = (uint8_t)(position & 0x0F);
    interrupts_off();
    // Position 2 writes 22h, the same bank in both halves.
    write_indexed(0x3DE, 0x11, (uint8_t)(m | (m << 4)));
    interrupts_on();
}
