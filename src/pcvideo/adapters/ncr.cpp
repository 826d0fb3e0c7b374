// NCR 77C22.
//
// Sequencer 05h keeps all 8 bits; its bit 0 unlocks the extension registers
// 10h-1Fh (they read 0 and drop writes while it is clear). Sequencer 18h is
// the window position in 16 KB steps (19h the secondary one, not modelled).
// Modes 5Eh 640x400, 5Fh 640x480, 5Ch 800x600.
#include "pcvideo/pcvideo.h"

#include <string.h>

namespace hostvideo {
namespace detail {

namespace {

const ModeInfo NCR_MODES[] = {
    HOSTVIDEO_MODE(0x5E, 640, 400),
    HOSTVIDEO_MODE(0x5F, 640, 480),
    HOSTVIDEO_MODE(0x5C, 800, 600),
};

class Ncr : public Adapter {
public:
    void power_on(Machine&) override {
        seq05_ = 0;
        memset(ext_, 0, sizeof ext_);
    }
    const ModeInfo* bios_mode(Machine& m, uint8_t n) override {
        return find_mode(m, NCR_MODES, 3, n);
    }
    void after_mode_set(Machine&) override { ext_[0x08] = ext_[0x09] = 0; }
    bool seq_read(Machine&, uint8_t i, uint8_t& v) override {
        if (i == 0x05) {
            v = seq05_;
            return true;
        }
        if (i < 0x10 || i > 0x1F) return false;
        v = (seq05_ & 1) ? ext_[i - 0x10] : 0;
        return true;
    }
    bool seq_write(Machine&, uint8_t i, uint8_t v) override {
        if (i == 0x05) {
            seq05_ = v;
            return true;
        }
        if (i < 0x10 || i > 0x1F) return false;
        if (seq05_ & 1) ext_[i - 0x10] = v;
        return true;
    }
    void window(const Machine&, uint32_t* read, uint32_t* write) override {
        *read = *write = ext_[0x08] * 16384u;
    }

private:
    uint8_t seq05_ = 0;
    uint8_t ext_[16];
};

}  // namespace

Adapter* make_ncr() { return new Ncr(); }

}  // namespace detail
}  // namespace hostvideo
