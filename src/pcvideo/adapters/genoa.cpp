// Genoa GVGA (6000 series).
//
// CRTC 2Eh keeps what is written; sequencer 06h is the bank register: bits
// 0-2 the write window, bits 3-5 the read window (64 KB), bit 6 the 64 KB
// map. Modes 7Eh 640x400, 5Ch 640x480, 5Eh 800x600.
#include "pcvideo/pcvideo.h"

namespace hostvideo {
namespace detail {

namespace {

const ModeInfo GENOA_MODES[] = {
    HOSTVIDEO_MODE(0x7E, 640, 400),
    HOSTVIDEO_MODE(0x5C, 640, 480),
    HOSTVIDEO_MODE(0x5E, 800, 600),
};

class Genoa : public Adapter {
public:
    void power_on(Machine&) override { seq06_ = crtc2e_ = 0; }
    const ModeInfo* bios_mode(Machine& m, uint8_t n) override {
        return find_mode(m, GENOA_MODES, 3, n);
    }
    void after_mode_set(Machine& m) override { seq06_ = m.mode.graphics ? 0x40 : 0x00; }
    bool seq_read(Machine&, uint8_t i, uint8_t& v) override {
        if (i != 0x06) return false;
        v = seq06_;
        return true;
    }
    bool seq_write(Machine&, uint8_t i, uint8_t v) override {
        if (i != 0x06) return false;
        seq06_ = v;
        return true;
    }
    bool crtc_read(Machine&, uint8_t i, uint8_t& v) override {
        if (i != 0x2E) return false;
        v = crtc2e_;
        return true;
    }
    bool crtc_write(Machine&, uint8_t i, uint8_t v) override {
        if (i != 0x2E) return false;
        crtc2e_ = v;
        return true;
    }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        *write = (seq06_ & 7u) * 0x10000u;
        *read = ((seq06_ >> 3) & 7u) * 0x10000u;
    }

private:
    uint8_t seq06_ = 0, crtc2e_ = 0;
};

}  // namespace

Adapter* make_genoa() { return new Genoa(); }

}  // namespace detail
}  // namespace hostvideo
