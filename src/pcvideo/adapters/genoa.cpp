// Genoa GVGA (6000 series).
//
// CRTC 2Eh keeps what is written; sequencer 06h is the bank register: bits
// 0-2 the write window, bits 3-5 the read window (64 KB), bit 6 the 64 KB
// map. Modes 7Eh 640x400, 5Ch 640x480, 5Eh 800x600.
#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

class Genoa : public Adapter {
public:
    Genoa() : Adapter({{0x7E, 640, 400}, {0x5C, 640, 480}, {0x5E, 800, 600}}) {}
    void power_on(Machine&) override { seq06_.value = crtc2e_.value = 0; }
    void after_mode_set(Machine& m) override { seq06_.value = m.mode.graphics ? 0x40 : 0x00; }
    bool seq_read(Machine&, uint8_t i, uint8_t& v) override { return seq06_.read(i, v); }
    bool seq_write(Machine&, uint8_t i, uint8_t v) override { return seq06_.write(i, v); }
    bool crtc_read(Machine&, uint8_t i, uint8_t& v) override { return crtc2e_.read(i, v); }
    bool crtc_write(Machine&, uint8_t i, uint8_t v) override { return crtc2e_.write(i, v); }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        // Sequencer 06h: bits 2-0 the write bank, bits 5-3 the read bank,
        // in 64 KB.
        *write = bits(seq06_.value, 2, 0) * 0x10000u;
        *read = bits(seq06_.value, 5, 3) * 0x10000u;
    }

private:
    KeptRegister seq06_{0x06}, crtc2e_{0x2E};
};

}  // namespace

Adapter* make_genoa() { return new Genoa(); }

}  // namespace detail
}  // namespace pcvideo
