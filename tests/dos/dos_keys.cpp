// KEYS.EXE: empties the BIOS keyboard buffer, then puts keys into it for
// the next program.
//   KEYS 32 13 0:59      a key code n gives character n; 0:s gives an
//                        extended key (character 0, scan code s)
// Ends with exit code 1 when an argument is bad or the buffer is full.
#include <stdio.h>

#include "dosrt.h"
#include "platform/platform.h"

static int number(const char* p, const char** end) {
    int v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    *end = p;
    return v;
}

int main(int argc, char** argv) {
    while (key_waiting()) key_read();
    for (int i = 1; i < argc; ++i) {
        const char* p = argv[i];
        int ascii = number(p, &p);
        int scan = 0;
        if (*p == ':') scan = number(p + 1, &p);
        if (*p != 0 || ascii > 255 || scan > 255) {
            printf("KEYS: bad key %s\n", argv[i]);
            return 1;
        }
        if (!bios_stuff_key((uint8_t)ascii, (uint8_t)scan)) {
            printf("KEYS: keyboard buffer full\n");
            return 1;
        }
    }
    return 0;
}
