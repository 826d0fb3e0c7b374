// BUSYWAIT.EXE: waits for a key by asking the keyboard again and again,
// never giving the processor up: the reference against which the idle
// wait of a produced program is measured (tests/dosbox/test_idle.py).
#include "platform/platform.h"

int main() {
    while (key_waiting() == 0) {
    }
    key_read();
    return 0;
}
