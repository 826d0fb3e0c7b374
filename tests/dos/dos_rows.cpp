// ROWS.EXE: prints the text rows the BIOS data area reports (0040:0084 + 1)
// and the video mode (INT 10h AH=0Fh). Used by the DOS tests.
#include <stdio.h>

#include "platform/platform.h"

int main(int, char**) {
    BiosRegs r = {0x0F00, 0, 0, 0, 0, 0, nullptr, nullptr};
    video_bios(&r);
    printf("rows %d mode %x control %x\n", mem_read(0x40, 0x84) + 1, r.ax & 0xFF, mem_read(0x40, 0x87));
    return 0;
}
