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

int16_t read_press(int16_t stop_a, int16_t stop_b) {
    while (key_waiting() == 0) cpu_idle();
    int16_t key = key_read();
    if (key != 0) return key;
    // The scan code that follows a 0 is the same key press, not another.
    int16_t scan = key_read();
    if (scan != 0 && (scan == stop_a || scan == stop_b)) return scan;
    return 0;
}

static int16_t wait_for_key(int16_t picture_key, int16_t show_key) {
    for (;;) {
        int16_t key = read_press(picture_key, show_key);
        if (picture_key == 0 || key == picture_key || key == show_key) return key;
    }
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

    // An animation plays until its plays end or a key ends the picture.
    gif_play_next(read_press, record->stop_key, tail.stop_key);
    GifResult result = decode_gif(own_path, -1, -1, record->gif_offset, 0, record->autoscale);
    if (result == GIF_CANNOT_OPEN) fatal_exit(name_message(texts.picture_unopened, own_path));
    if (result == GIF_NO_MEMORY) fatal_exit(texts.no_decode_memory);
    if (result == GIF_NOT_GIF) fatal_exit(texts.not_a_gif);

    int16_t key = gif_ending_key();
    if (key >= 0) return key;
    return wait_for_key(record->stop_key, tail.stop_key);
}
