// Compaq advanced VGA.
//
// BIOS: AX=BF03h, BX=0, CX=0 returns AX=BF03h and CL bit 6 set. The graphics
// index keeps 8 bits; graphics 0Fh = 05h unlocks the extension registers
// 40h-4Fh (they read 0 and drop writes while locked); graphics 45h is the
// window position in 4 KB steps. Mode 2Eh 640x480.
#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

class Compaq : public Adapter {
public:
    Compaq() : Adapter({{0x2E, 640, 480}}) {}
    void power_on(Machine&) override {
        ext_.clear();
        lock_.value = 0;
    }
    bool bios(Machine&, BiosRegs& r) override {
        if (r.ax != 0xBF03) return false;
        r.bx = 0x0000;
        r.cx = 0x0040;  // advanced VGA
        return true;
    }
    void after_mode_set(Machine&) override { ext_[0x45] = 0; }
    bool gfx_read(Machine&, uint8_t i, uint8_t& v) override {
        return lock_.read(i, v) || ext_.read(i, unlocked(), v);
    }
    bool gfx_write(Machine&, uint8_t i, uint8_t v) override {
        return lock_.write(i, v) || ext_.write(i, unlocked(), v);
    }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        *read = *write = ext_[0x45] * 4096u;
    }
    uint8_t gfx_index_mask() const override { return 0xFF; }

private:
    bool unlocked() const { return lock_.value == 0x05; }
    RegisterRange<0x40, 0x4F> ext_;
    KeptRegister lock_{0x0F};
};

}  // namespace

Adapter* make_compaq() { return new Compaq(); }

}  // namespace detail
}  // namespace pcvideo
