// Everex: the Everex BIOS extension, alone on Everex's own chip or on top of
// another chip (Config::everex_bios, VUEPAK_ADAPTER=everex+KIND).
//
// BIOS: AX=7000h, BX=0 returns AL=70h, CH bits 6-7 the memory (00h 256 KB,
// 40h 512 KB, 80h 1 MB), DX the board. AX=0070h with BL = 14h (640x400),
// 30h (640x480), 31h (800x600) sets an Everex mode.
// Everex's own chip: sequencer 08h bit 7 is bit 0 of the 64 KB window
// position, misc output bit 5 clear is bit 1.
#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

bool everex_bios(Machine& m, BiosRegs& r, uint16_t board) {
    static const ModeList EVEREX_MODES{{0x14, 640, 400}, {0x30, 640, 480}, {0x31, 800, 600}};
    if (r.ax == 0x7000 && r.bx == 0) {
        uint32_t kb = m.vram_size() / 1024;
        uint8_t mem = kb >= 1024 ? 0x80 : kb >= 512 ? 0x40 : 0x00;
        r.ax = (uint16_t)((r.ax & 0xFF00) | 0x70);
        r.cx = (uint16_t)((mem << 8) | 0x01);
        r.dx = board;
        return true;
    }
    if (r.ax == 0x0070) {
        EVEREX_MODES.set(m, (uint8_t)r.bx);
        return true;
    }
    return false;
}

class EverexChip : public Adapter {
public:
    void power_on(Machine&) override { seq08_.value = 0; }
    bool bios(Machine& m, BiosRegs& r) override { return everex_bios(m, r, 0x6780); }
    void after_mode_set(Machine&) override { seq08_.value = 0; }
    bool seq_read(Machine&, uint8_t i, uint8_t& v) override { return seq08_.read(i, v); }
    bool seq_write(Machine&, uint8_t i, uint8_t v) override { return seq08_.write(i, v); }
    void window(const Machine& m, uint32_t* read, uint32_t* write) override {
        // Bank bit 0 is bit 7 of sequencer 08h, bit 1 the misc output's
        // page select inverted.
        uint32_t pos = bits(seq08_.value, 7, 7) | (m.page_select() ? 0u : 2u);
        *read = *write = pos * 0x10000u;
    }

private:
    KeptRegister seq08_{0x08};
};

class EverexBios : public Delegate {
public:
    explicit EverexBios(Adapter* chip) : Delegate(chip) {}
    bool bios(Machine& m, BiosRegs& r) override {
        if (everex_bios(m, r, 0x6730)) return true;
        return inner_->bios(m, r);
    }
};

}  // namespace

Adapter* make_everex() { return new EverexChip(); }
Adapter* make_everex_bios(Adapter* chip) { return new EverexBios(chip); }

}  // namespace detail
}  // namespace pcvideo
