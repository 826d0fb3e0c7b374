// NCR 77C22.
//
// Sequencer 05h keeps all 8 bits; its bit 0 unlocks the extension registers
// 10h-1Fh (they read 0 and drop writes while it is clear). Sequencer 18h is
// the window position in 16 KB steps (19h the secondary one, not modelled).
// Modes 5Eh 640x400, 5Fh 640x480, 5Ch 800x600.
#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

class Ncr : public Adapter {
public:
    Ncr() : Adapter({{0x5E, 640, 400}, {0x5F, 640, 480}, {0x5C, 800, 600}}) {}
    void power_on(Machine&) override {
        seq05_.value = 0;
        ext_.clear();
    }
    void after_mode_set(Machine&) override { ext_[0x18] = ext_[0x19] = 0; }
    bool seq_read(Machine&, uint8_t i, uint8_t& v) override {
        return seq05_.read(i, v) || ext_.read(i, unlocked(), v);
    }
    bool seq_write(Machine&, uint8_t i, uint8_t v) override {
        return seq05_.write(i, v) || ext_.write(i, unlocked(), v);
    }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        *read = *write = ext_[0x18] * 16384u;
    }

private:
    bool unlocked() const { return (seq05_.value & 1) != 0; }
    KeptRegister seq05_{0x05};
    RegisterRange<0x10, 0x1F> ext_;
};

}  // namespace

Adapter* make_ncr() { return new Ncr(); }

}  // namespace detail
}  // namespace pcvideo
