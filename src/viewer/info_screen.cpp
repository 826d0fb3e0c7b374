// The converter's information screen ("?").
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

namespace {

// The lines are kept with this amount taken off every byte; no printable
// character turns into a NUL that way.
constexpr unsigned char LINE_OFFSET = 0xA7;
// Room for 79 characters and the closing NUL; print_stored_line sizes its work buffer by it too.
constexpr int LINE_ROOM = 80;

struct StoredLine {
    char text[LINE_ROOM];
};

// Runs at compile time for LINES. Each byte wraps modulo 256: 'A' (0x41) less 0xA7 is stored as
// 0x9A, and adding 0xA7 again gives 0x141, cut to 0x41.
template <int N>
constexpr StoredLine store(const char (&plain)[N]) {
    static_assert(N <= LINE_ROOM, "an information line has at most 79 characters");
    StoredLine line{};
    int i = 0;
    for (; plain[i] != 0; i++)
        line.text[i] = (char)(unsigned char)((unsigned char)plain[i] - LINE_OFFSET);
    // The terminator is stored unshifted, since print_stored_line finds the end of the line by it
    // before undoing the offset.
    line.text[i] = 0;
    return line;
}

constexpr StoredLine LINES[15] = {
    store("VUEPAK binds GIF pictures into programs that show themselves. Give it one"),
    store("picture, or a list file naming up to five, and it writes a new program: a"),
    store("copy of itself that carries the pictures inside its own file. Run it, and it"),
    store("picks a 256-colour VGA or SVGA mode for each picture and shows it."),
    store("  /mode=m      0 = 320x200, 1 = 640x400, 2 = 640x480, 3 = 800x600,"),
    store("               4 = 1024x768, 5 = 1280x1024; without it the height decides"),
    store("  /autoscale   enlarge the picture by the largest whole factor that fits"),
    store("  /delay=s     move on by itself after s seconds (up to 86400, two decimals)"),
    store("  /fadein      the colours rise from black; /fadeout: they fall to black"),
    store("  /cycle=n     slide show: 0 once, 1 repeating, 2 backwards repeating,"),
    store("               3 backwards once"),
    store("  /stopkey=k   the key code that ends the show (a list build takes Esc, 27)"),
    store("A list file names one picture per line, with its own /mode= to /fadeout."),
    store("--------------------------------------------------------------------------"),
    store("A produced program takes /cycle=n /stopkey=k /delay=s, /mode=m /autoscale."),
};

}  // namespace

void print_stored_line(const char* stored) {
    char work[LINE_ROOM];
    // Decoding works on a copy because the stored lines are constant. strncpy leaves no NUL after
    // a source that fills the room, so the last byte is set by hand.
    strncpy(work, stored, sizeof work - 1);
    work[sizeof work - 1] = 0;
    for (char* p = work; *p != 0; p++) *p = (char)(unsigned char)((unsigned char)*p + LINE_OFFSET);
    printf("   %s\n", work);
}

void show_information_screen() {
    clear_text_screen();
    printf("%s", banner);
    for (int i = 0; i < 13; i++) print_stored_line(LINES[i].text);
    // The rule is printed twice, to set usage_text off above and below.
    print_stored_line(LINES[13].text);
    printf("%s\n", usage_text);
    print_stored_line(LINES[13].text);
    print_stored_line(LINES[14].text);
    exit(0);
}
