// The Linux program's start-up (platform.h start_platform): the one place
// where the core, the Linux layer and, in vuepak itself (VUEPAK_WINDOW),
// the window are put together. It lives beside main() and, like it, is
// compiled into the programs that run the core's main(), not into a
// library: the Linux layer links nothing of the core, and includes nothing
// of it but the container's layout.
#include "cmdline/cmdline.h"
#include "container/container.h"
#include "driver/driver.h"
#include "platform/linux/options.h"
#include "platform/platform.h"
#if VUEPAK_WINDOW
#include "window/window.h"
#endif

int start_platform(int argc, char** argv) {
    argc = linuxopt::start(argc, argv, linuxopt::CoreFacts{banner, usage_text, &tail});
#if VUEPAK_WINDOW
    window::attach();
#endif
    return argc;
}
