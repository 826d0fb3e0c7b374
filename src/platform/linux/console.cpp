// Keys from the terminal: standard input, raw and without echo when it is
// a terminal, as a PC keyboard gives them (the PC video model's last key
// source). At the end of input the program ends as when a key script runs
// out. Also the wait between key polls (platform.h cpu_idle).
#include "platform/linux/console.h"

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "pcvideo/pcvideo.h"
#include "platform/platform.h"

namespace {

using namespace pcvideo;

bool g_raw = false;
struct termios g_saved;

void restore_terminal() {
    if (g_raw) {
        tcsetattr(0, TCSANOW, &g_saved);
        g_raw = false;
    }
}

void enter_raw() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    if (!isatty(0)) return;
    if (tcgetattr(0, &g_saved) != 0) return;
    struct termios t = g_saved;
    t.c_lflag &= (tcflag_t) ~(ICANON | ECHO);
    t.c_iflag &= (tcflag_t) ~(ICRNL);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &t) == 0) {
        g_raw = true;
        atexit(restore_terminal);
    }
}

bool input_ready(int timeout_ms) {
    struct pollfd p = {0, POLLIN, 0};
    return poll(&p, 1, timeout_ms) > 0;
}

// One byte of input; -1 at end of input.
int read_byte() {
    unsigned char c;
    ssize_t n = read(0, &c, 1);
    return n == 1 ? c : -1;
}

// Reads one keystroke from stdin into the key queue; false at end.
bool read_keystroke() {
    int c = read_byte();
    if (c < 0) return false;
    if (c == '\n' || c == '\r') {
        push_key(PC_ENTER);
        return true;
    }
    if (c == 127) {
        push_key(PC_BACKSPACE);
        return true;
    }
    if (c != 27) {
        push_key((int16_t)c);
        return true;
    }
    if (!input_ready(50)) {
        push_key(PC_ESCAPE);
        return true;
    }
    int c1 = read_byte();
    if (c1 != '[' && c1 != 'O') {
        push_key(PC_ESCAPE);
        if (c1 >= 0) push_key((int16_t)c1);
        return true;
    }
    char seq[8];
    int n = 0;
    int c2;
    while ((c2 = read_byte()) >= 0) {
        if (n < 7) seq[n++] = (char)c2;
        if ((c2 >= 'A' && c2 <= 'Z') || c2 == '~') break;
    }
    seq[n] = 0;
    // The terminal's sequences (after Esc [ or Esc O) for the PC's keys.
    static const struct {
        const char* s;
        int16_t scan;
    } map[] = {
        {"A", PC_SCAN_UP},         {"B", PC_SCAN_DOWN},  {"C", PC_SCAN_RIGHT},
        {"D", PC_SCAN_LEFT},       {"H", PC_SCAN_HOME},  {"F", PC_SCAN_END},
        {"P", PC_SCAN_F1},         {"Q", PC_SCAN_F2},    {"R", PC_SCAN_F3},
        {"S", PC_SCAN_F4},         {"1~", PC_SCAN_HOME}, {"2~", PC_SCAN_INSERT},
        {"3~", PC_SCAN_DELETE},    {"4~", PC_SCAN_END},  {"5~", PC_SCAN_PAGE_UP},
        {"6~", PC_SCAN_PAGE_DOWN}, {"11~", PC_SCAN_F1},  {"12~", PC_SCAN_F2},
        {"13~", PC_SCAN_F3},       {"14~", PC_SCAN_F4},  {"15~", PC_SCAN_F5},
        {"17~", PC_SCAN_F6},       {"18~", PC_SCAN_F7},  {"19~", PC_SCAN_F8},
        {"20~", PC_SCAN_F9},       {"21~", PC_SCAN_F10}, {"23~", PC_SCAN_F11},
        {"24~", PC_SCAN_F12},
    };
    for (const auto& e : map)
        if (strcmp(seq, e.s) == 0) {
            push_scan(e.scan);
            return true;
        }
    push_key(PC_ESCAPE);  // unknown sequence: plain Esc
    return true;
}

class ConsoleKeys : public KeySource {
public:
    bool active() override { return true; }
    int16_t waiting() override {
        enter_raw();
        if (keys_queued() > 0) return 1;
        if (!input_ready(0)) return 0;
        if (!read_keystroke()) no_more_keys();
        return keys_queued() > 0;
    }
    int16_t read() override {
        enter_raw();
        while (keys_queued() == 0)
            if (!read_keystroke()) no_more_keys();
        return pop_key();
    }
};

ConsoleKeys g_console;

}  // namespace

void attach_console_keys() { set_key_source(KEYS_CONSOLE, &g_console); }

// 10 ms: a key typed meanwhile is answered well within a tenth of a second,
// and a wait costs next to nothing.
void cpu_idle() {
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}
