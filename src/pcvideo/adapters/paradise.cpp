// Paradise PVGA1A / Western Digital, as DOSBox presents it
// (machine=svga_paradise; hardware/vga_paradise.cpp).
//
// Graphics 09h-0Eh read 0 and ignore writes until the low three bits of
// graphics 0Fh are 5; graphics 0Fh reads back what was written (so Ahead's
// test of 20h passes here too). Graphics 09h (PR0A) is the window position
// in 4 KB steps; graphics 0Bh (PR1) bits 7-6 give the memory size (40h
// 256 KB, 80h 512 KB, C0h 1 MB), only bit 3 can be written. A mode set
// clears PR0A/PR0B and restores the lock that was set. Modes 5Eh 640x400,
// 5Fh 640x480.
#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

class Paradise : public Adapter {
public:
    Paradise() : Adapter({{0x5E, 640, 400}, {0x5F, 640, 480}}) {}
    void power_on(Machine& m) override {
        uint32_t kb = m.vram_size() / 1024;
        pr_[0x0B] = kb < 512 ? 0x40 : kb > 512 ? 0xC0 : 0x80;
        pr_[0x09] = pr_[0x0A] = pr_[0x0C] = pr_[0x0D] = pr_[0x0E] = 0;
        pr_[0x0F] = 0;
    }
    void after_mode_set(Machine&) override { pr_[0x09] = pr_[0x0A] = 0; }
    bool gfx_read(Machine&, uint8_t i, uint8_t& v) override {
        if (i < 0x09 || i > 0x0F) return false;
        v = (locked() && i != 0x0F) ? 0 : pr_[i];
        return true;
    }
    bool gfx_write(Machine&, uint8_t i, uint8_t v) override {
        if (i < 0x09 || i > 0x0F) return false;
        if (i != 0x0F && locked()) return true;
        if (i == 0x0B)
            pr_[i] = (uint8_t)((pr_[i] & ~0x08) | (v & 0x08));
        else
            pr_[i] = v;
        return true;
    }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        // PR0A (graphics 09h): bits 6-0 the window position in 4 KB.
        *read = *write = bits(pr_[0x09], 6, 0) * 4096u;
    }
    bool banks_text_window() const override { return true; }

private:
    // PR5 (graphics 0Fh): bits 2-0 the lock; 5 opens graphics 09h-0Eh.
    bool locked() const { return bits(pr_[0x0F], 2, 0) != 0x05; }
    uint8_t pr_[0x10] = {};
};

}  // namespace

Adapter* make_paradise() { return new Paradise(); }

}  // namespace detail
}  // namespace pcvideo
