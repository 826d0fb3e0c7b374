// FONT8.EXE: loads the ROM 8 x 8 font into the current text mode
// (INT 10h AX=1112h), giving 50 rows on a VGA in mode 3.
#include "platform/platform.h"

int main(int, char**) {
    BiosRegs r = {0x1112, 0, 0, 0, 0, 0, nullptr, nullptr};
    video_bios(&r);
    return 0;
}
