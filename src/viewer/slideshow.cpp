// Steps through the bound pictures in the tail's cycle order.
#include <stdint.h>

#include "container/container.h"
#include "driver/driver.h"
#include "driver/texts.h"
#include "viewer/viewer.h"

// A picture whose delay ran out never ends the show, whatever the stop key.
static bool ends_show(int16_t key, int16_t stop) { return key != PICTURE_TIMED_OUT && key == stop; }

void run_slide_show() {
    if ((uint16_t)tail.cycle > 3) fatal_exit(texts.invalid_cycle);

    int16_t n = tail.count;
    int16_t stop = tail.stop_key;
    switch (tail.cycle) {
    case 0:  // written order, once
        for (int16_t i = (int16_t)(n - 1);; i--)
            if (ends_show(show_picture(i), stop) || i <= 0) return;
    case 1:  // written order, repeating
        for (int16_t i = (int16_t)(n - 1);;) {
            int16_t key = show_picture(i);
            if (--i < 0) i = (int16_t)(n - 1);
            if (ends_show(key, stop)) return;
        }
    case 2:  // reverse written order, repeating
        for (int16_t i = 0;;) {
            int16_t key = show_picture(i);
            if (++i >= n) i = 0;
            if (ends_show(key, stop)) return;
        }
    default:  // reverse written order, once
        for (int16_t i = 0;; i++)
            if (ends_show(show_picture(i), stop) || i >= n - 1) return;
    }
}
