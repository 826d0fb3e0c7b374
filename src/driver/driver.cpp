#include "driver/driver.h"

#include <stdio.h>
#include <stdlib.h>

#include "container/container.h"
#include "svga/svga.h"

int16_t is_viewer;
int16_t graphics_active;

const char banner[] =
    "\nVUEPAK 3.0  self-displaying GIF pictures for VGA and SVGA\n\n";

void finish_viewer()
{
    free(records);
    records = 0;
    if (tail.keep_screen == 0)
        restore_text_mode();
}

void fatal_exit_plain(const char* message)
{
    if (graphics_active != 0)
        restore_text_mode();
    printf("%s\n", message);
    // exit() flushes and closes every open stream.
    exit(1);
}

void fatal_exit(const char* message)
{
    if (graphics_active != 0) {
        restore_text_mode();
        graphics_active = 0;
    }
    printf("%s", banner);
    fatal_exit_plain(message);
}
