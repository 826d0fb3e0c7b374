// Adapter kinds not yet modelled: plain VGA for now.
#include "platform/host/video_model.h"

namespace hostvideo {
namespace detail {

// Supplies the constructors for many adapter kinds, nearly all of which return whatever make_vga
// gives, so a caller choosing among these kinds gets plain VGA behaviour.
Adapter* make_et4000() { return make_vga(); }
Adapter* make_et3000() { return make_vga(); }
Adapter* make_paradise() { return make_vga(); }
Adapter* make_ati() { return make_vga(); }
Adapter* make_everex() { return make_vga(); }
Adapter* make_compaq() { return make_vga(); }
Adapter* make_ncr() { return make_vga(); }
Adapter* make_trident() { return make_vga(); }
Adapter* make_video7() { return make_vga(); }
Adapter* make_genoa() { return make_vga(); }
Adapter* make_cirrus_key() { return make_vga(); }
Adapter* make_chips() { return make_vga(); }
// The argument is unnamed and ignored: true and false give the same result.
Adapter* make_ahead(bool) { return make_vga(); }
Adapter* make_cirrus() { return make_vga(); }
Adapter* make_oak() { return make_vga(); }
// Hands back the caller's own chip, a null one included, and creates nothing.
Adapter* make_everex_bios(Adapter* chip) { return chip; }

}  // namespace detail
}  // namespace hostvideo
