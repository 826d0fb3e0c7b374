// --html PAGE: the Linux program writes a show as a web page. The writer
// is the library vuepak_webpage, which only the program itself links: it is
// reached through weak references, null where it is not linked in.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/linux/options.h"
#include "webpage/webpage.h"

namespace webpage {
std::string find_emulator(std::string* looked) __attribute__((weak));
bool write_page(const std::string& emulator, const std::string& program, const std::string& page,
                std::string* error) __attribute__((weak));
}  // namespace webpage

namespace {

std::string g_emulator;
std::string g_built;

[[noreturn]] void fail(const std::string& why) {
    fflush(stdout);
    fprintf(stderr, "vuepak: --html: %s\n", linuxopt::shown(why.c_str()).c_str());
    fflush(stderr);
    _exit(1);
}

void write(const std::string& program) {
    std::string error;
    if (!webpage::write_page(g_emulator, program, linuxopt::html_page(), &error)) fail(error);
    printf("vuepak: wrote the page %s\n", linuxopt::shown(linuxopt::html_page()).c_str());
    fflush(stdout);
}

// At the end of a build: the page for the program built, when it ended well.
void after_build(int status, void*) {
    if (status != 0) return;
    if (g_built.empty()) fail("no program was built, so no page was written");
    write(g_built);
}

}  // namespace

namespace linuxopt {

void built(const char* path) { g_built = path; }

void start_web_page() {
    if (webpage::write_page == nullptr || webpage::find_emulator == nullptr)
        fail("this program cannot write web pages");
    if (native_output()) fail("a page plays an MS-DOS program: it cannot go with --native");
    std::string looked;
    g_emulator = webpage::find_emulator(&looked);
    if (g_emulator.empty())
        fail("the emulator for web pages is not installed (looked in " + looked + ")");
    if (show_found() != nullptr) {
        write(show_found());
        exit(0);
    }
    on_exit(after_build, nullptr);
}

}  // namespace linuxopt
