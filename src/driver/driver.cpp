// The fatal exits, the messages that name a file, and the viewer's finish.
#include "driver/driver.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"

#include "container/container.h"
#include "driver/texts.h"
#include "svga/svga.h"

int16_t is_viewer;
int16_t graphics_active;

void finish_viewer() {
    free(records);
    records = 0;
    if (tail.keep_screen == 0) restore_text_mode();
}

void fatal_exit_plain(const char* message) {
    if (graphics_active != 0) restore_text_mode();
    printf("%s\n", message);
    // exit() flushes and closes every open stream.
    exit(1);
}

void fatal_exit(const char* message) {
    if (graphics_active != 0) {
        restore_text_mode();
        // Cleared so that fatal_exit_plain does not restore text mode a second time.
        graphics_active = 0;
    }
    printf("%s", banner);
    fatal_exit_plain(message);
}

const char* name_message(const char* format, const char* name) {
    // The message stays reachable until the next one; the exit after it
    // frees it.
    static char* last;
    free(last);
    last = 0;
    char* shown = printable_copy(name);
    char* message = shown ? (char*)malloc(strlen(format) + strlen(shown) + 1) : 0;
    if (message == 0) {
        free(shown);
        return texts.out_of_memory;
    }
    sprintf(message, format, shown);
    free(shown);
    last = message;
    return message;
}
