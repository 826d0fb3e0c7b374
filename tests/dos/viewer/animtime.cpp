// ANIMTIME.EXE PROGRAM [FRAMES [RUNS]]: shows the first picture of a produced
// program as the viewer does, and prints when each frame of an animation
// was complete, by the emulated clock. Linked with the core (less its
// main) with frame_shown, decode_image, place_pixels and cpu_idle wrapped
// (ld wraps only calls from files other than the function's own, and each
// of these is called from another file):
//   - every frame's time and delay are noted, and how long the decoding of
//     its images took;
//   - a key is put in the keyboard buffer after FRAMES frames (default:
//     none), or, given RUNS, once the decoder has handed RUNS more strings
//     of pixels on after them (in the middle of a frame's decode);
//   - when the viewer starts to wait for a key after the plays, that time
//     is noted and the key is given at once.
//
// Output, one line each: "frame T DELAY DECODE AFTER" (T in ms of clock_ms,
// DELAY in 1/100 s as the picture gives it, DECODE the ms its images took
// to decode, AFTER the ms from the end of that to T: the wait for the
// frame before, then the drawing), "colours 1" when the animation had room
// for its colour tables (0 when not: later tables are not mapped), then "wait T" when the
// plays ended by themselves, "key T" when the key was put in, "decoded T"
// when the last image's data were decoded, then "end T".
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "container/container.h"
#include "driver/driver.h"
#include "gif/gif_decoder.h"
#include "platform/platform.h"
#include "svga/svga.h"
#include "viewer/viewer.h"

bool bios_stuff_key(uint8_t ascii, uint8_t scan);

namespace {

const int MAX_FRAMES = 300;  // the decoder needs the rest of the heap
uint32_t times[MAX_FRAMES];
uint16_t delays[MAX_FRAMES];
uint16_t decodes[MAX_FRAMES];
uint16_t afters[MAX_FRAMES];  // from the end of its decode to the frame's end
uint32_t decoding;  // ms in decode_image since the last frame
int frames;
int stop_after = -1;
long runs_after = -1;  // pixel runs still to come before the key
uint32_t key_at;
bool colours_kept;  // the animation had room for its colour tables
uint32_t decoded_at;  // when the last image's data were decoded
uint32_t waited_at;
bool waited;

long number(const char* text) {
    long n = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; p++) n = n * 10 + (*p - '0');
    return n;
}

}  // namespace

extern "C" {
int16_t __real__Z11frame_shownv();

int16_t __wrap__Z11frame_shownv() {
    uint32_t now = clock_ms();
    if (frames == 0) colours_kept = gif_decoder.anim.loaded != 0;
    if (frames < MAX_FRAMES) {
        times[frames] = now;
        delays[frames] = gif_decoder.anim.control.delay;
        decodes[frames] = (uint16_t)decoding;
        afters[frames] = (uint16_t)(now - decoded_at);
    }
    decoding = 0;
    frames++;
    if (frames == stop_after && runs_after < 0) {
        bios_stuff_key(27, 1);
        key_at = now;
    }
    return __real__Z11frame_shownv();
}

void __real__Z12place_pixelsPKhs(const uint8_t*, int16_t);

void __wrap__Z12place_pixelsPKhs(const uint8_t* p, int16_t n) {
    __real__Z12place_pixelsPKhs(p, n);
    if (frames == stop_after && runs_after >= 0 && runs_after-- == 0) {
        bios_stuff_key(27, 1);
        key_at = clock_ms();
    }
}

LzwOutcome __real__Z12decode_images(int16_t);

LzwOutcome __wrap__Z12decode_images(int16_t min_code_size) {
    uint32_t start = clock_ms();
    LzwOutcome outcome = __real__Z12decode_images(min_code_size);
    decoded_at = clock_ms();
    decoding += decoded_at - start;
    return outcome;
}

// Once the decode is over (its animation state cleared), an idle wait is
// the viewer waiting for the key that ends the picture: it is given at once.
void __real__Z8cpu_idlev();

void __wrap__Z8cpu_idlev() {
    if (!gif_decoder.anim.playing && !key_waiting()) {
        if (!waited) waited_at = clock_ms();
        waited = true;
        bios_stuff_key(27, 1);
        return;
    }
    __real__Z8cpu_idlev();
}
}

int main(int argc, char** argv) {
    if (argc < 2) {
        printf("ANIMTIME PROGRAM [FRAMES [RUNS]]\n");
        return 2;
    }
    if (argc > 2) stop_after = (int)number(argv[2]);
    if (argc > 3) runs_after = number(argv[3]);
    strncpy(own_path, argv[1], sizeof own_path - 1);
    clock_ms();
    saved_text_mode = save_text_mode();
    load_container();
    is_viewer = 1;
    show_picture(0);
    uint32_t end = clock_ms();
    restore_text_mode();
    for (int i = 0; i < frames && i < MAX_FRAMES; i++)
        printf("frame %lu %u %u %u\n", (unsigned long)times[i], (unsigned)delays[i],
               (unsigned)decodes[i], (unsigned)afters[i]);
    if (frames) printf("colours %d\n", colours_kept ? 1 : 0);
    if (waited) printf("wait %lu\n", (unsigned long)waited_at);
    if (key_at) printf("key %lu\n", (unsigned long)key_at);
    printf("decoded %lu\n", (unsigned long)decoded_at);
    printf("end %lu\n", (unsigned long)end);
    return 0;
}
