// Shows one bound picture and waits for the key that ends it.
#include <stdio.h>

#include "container/container.h"
#include "driver/driver.h"
#include "driver/texts.h"
#include "gif/gif.h"
#include "platform/platform.h"
#include "svga/svga.h"
#include "viewer/viewer.h"

int16_t picture_width;
int16_t picture_height;

void start_graphics(int16_t mode) {
    if (init_display_mode(mode) == -1) fatal_exit(texts.no_graphics);
    graphics_active = 1;
}

static int16_t mode_for_height(int16_t height) {
    if (height > 1024) return 5;
    if (height > 600) return 4;
    if (height > 480) return 3;
    if (height > 400) return 2;
    if (height > 200) return 1;
    return 0;
}

#define FADE_MS 500u

int16_t read_press(int16_t stop_a, int16_t stop_b) {
    while (key_waiting() == 0) cpu_idle();
    int16_t key = key_read();
    if (key != 0) return key;
    // The scan code that follows a 0 is the same key press, not another.
    int16_t scan = key_read();
    if (scan != 0 && (scan == stop_a || scan == stop_b)) return scan;
    return 0;
}

// Below this much time left a timed wait no longer gives the processor up:
// the interrupt that wakes it may be a timer tick (55 ms) away.
#define IDLE_MARGIN_MS 60u

// A record's delay (hundredths of a second) in milliseconds; 0 for none.
static uint32_t delay_ms(int32_t delay) {
    if (delay <= 0) return 0;
    return (uint32_t)(delay < DELAY_LIMIT ? delay : DELAY_LIMIT) * 10u;
}

// Waits for the key that ends the picture; with a delay (hundredths of a
// second) at most that long, then gives PICTURE_TIMED_OUT.
static PictureKey wait_for_key(int16_t picture_key, int16_t show_key, int32_t delay) {
    uint32_t limit = delay_ms(delay);
    uint32_t start = limit != 0 ? clock_ms() : 0;
    for (;;) {
        while (limit != 0 && key_waiting() == 0) {
            // Whole milliseconds at both ends: one more makes the time at
            // least the delay.
            uint32_t gone = clock_ms() - start;
            if (gone > limit) return PICTURE_TIMED_OUT;
            if (limit - gone > IDLE_MARGIN_MS) cpu_idle();
        }
        int16_t key = read_press(picture_key, show_key);
        if (picture_key == 0 || key == picture_key || key == show_key) return key;
    }
}

// The palette from one level to the other in FADE_MS, a step at each
// vertical retrace, the level as the time at that retrace gives it; a key
// waiting takes it to the end at once.
static void fade(int16_t from, int16_t to) {
    uint32_t start = clock_ms();
    for (;;) {
        wait_for_retrace();
        uint32_t gone = clock_ms() - start;
        int16_t level = to;
        if (gone < FADE_MS && key_waiting() == 0)
            level = (int16_t)(from + (int32_t)(to - from) * (int32_t)gone / (int32_t)FADE_MS);
        show_palette_at(level);
        if (level == to) return;
    }
}

static bool faded_in;

static void fade_in_now() {
    fade(0, PALETTE_FULL);
    faded_in = true;
}

PictureKey show_picture(int16_t index) {
    if (index > tail.count - 1) index = (int16_t)(tail.count - 1);
    if (index < 0) index = 0;
    PictureRecord* record = &records[index];

    // When the probe fails the decode below fails the same way and ends the
    // run; the mode set meanwhile is the smallest.
    picture_width = 0;
    picture_height = 0;
    probe_gif_size(own_path, &picture_width, &picture_height, record->gif_offset);
    // The converter's own picture has no name a user gave it.
    picture_shown(is_viewer ? record->file_name : "", picture_width, picture_height);

    int16_t mode = record->mode != -1 ? record->mode : mode_for_height(picture_height);
    start_graphics(mode);
    record->mode = get_mode_index();
    // The mode set has loaded colours of its own, in full.
    palette_level = PALETTE_FULL;
    if (record->fade_in != 0) {
        // Drawn in the dark; the colours rise once the picture (or an
        // animation's first frame) is complete.
        keep_palette();
        wait_for_retrace();
        show_palette_at(0);
    }

    // An animation plays until its plays end or a key ends the picture; one
    // that plays forever, with a delay, until that long after its first
    // play. Its fade in comes once its first frame is complete.
    gif_play_next(read_press, record->stop_key, tail.stop_key);
    faded_in = false;
    gif_play_bounds(delay_ms(record->delay), record->fade_in != 0 ? fade_in_now : 0);
    GifResult result = decode_gif(own_path, -1, -1, record->gif_offset, 0, record->autoscale);
    if (result == GIF_CANNOT_OPEN) fatal_exit(name_message(texts.picture_unopened, own_path));
    if (result == GIF_NO_MEMORY) fatal_exit(texts.no_decode_memory);
    if (result == GIF_NOT_GIF) fatal_exit(texts.not_a_gif);

    // An animation faded in while its first frame waits has done with it.
    if (record->fade_in != 0 && !faded_in) fade(0, PALETTE_FULL);
    PictureKey key = gif_ending_key();
    if (key == GIF_PLAY_TIMED_OUT)
        key = PICTURE_TIMED_OUT;
    else if (key < 0)
        key = wait_for_key(record->stop_key, tail.stop_key, record->delay);
    if (record->fade_out != 0) {
        fade(palette_level, 0);
        // A key that cut the fade short is taken: the stop key still ends
        // the show, any other has done its work.
        if (key_waiting() != 0 && read_press(tail.stop_key, 0) == tail.stop_key)
            key = tail.stop_key;
    }
    return key;
}
