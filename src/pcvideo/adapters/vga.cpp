// Plain VGA (DOSBox machine=vgaonly) and an EGA-class BIOS without the VGA
// calls.
#include "pcvideo/machine.h"

namespace pcvideo {
namespace detail {

namespace {

class Vga : public Adapter {};

// No VGA BIOS: AX=1A00h and the font information call go unanswered.
class Ega : public Adapter {
public:
    bool bios(Machine&, BiosRegs& r) override {
        uint8_t ah = (uint8_t)(r.ax >> 8);
        if (r.ax == 0x1A00 || r.ax == 0x1130 || ah == 0x10) return true;  // unchanged
        return false;
    }
};

}  // namespace

Adapter* make_vga() { return new Vga(); }
Adapter* make_ega() { return new Ega(); }

}  // namespace detail
}  // namespace pcvideo
