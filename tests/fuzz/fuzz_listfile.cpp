// The converter's build from a list file that is the input.
//
// A scratch folder holds a converter (VUEPAK.EXE) and a few pictures: A.GIF,
// B.GIF, C.GIF and NINE.GIF, which is too short to be a picture. The input
// becomes the list file LIST there, and the converter's main() runs
// "VUEPAK @LIST OUT" in that folder: it parses the list, builds OUT.EXE and
// reports. Whatever the run leaves besides those files is removed.
#include <dirent.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "container/container.h"
#include "driver/driver.h"
#include "fuzz_files.h"
#include "harness.h"
#include "svga/svga.h"

int vuepak_main(int argc, char** argv);

namespace {

const char* const kFixed[] = {"VUEPAK.EXE", "A.GIF", "B.GIF", "C.GIF", "NINE.GIF"};

void write_fixed(const char* name, const fuzz::Bytes& bytes)
{
    if (!fuzz::write_whole(fuzz::scratch_path(name), bytes.data(), bytes.size())) {
        fprintf(stderr, "fuzz harness: cannot write %s\n", fuzz::scratch_path(name));
        abort();
    }
}

void run_converter(void*)
{
    static char program[] = "VUEPAK.EXE";
    static char list[] = "@LIST";
    static char output[] = "OUT";
    char* argv[] = {program, list, output, nullptr};
    vuepak_main(3, argv);
}

bool is_fixed(const char* name)
{
    for (const char* fixed : kFixed)
        if (strcmp(name, fixed) == 0)
            return true;
    return false;
}

void remove_leftovers()
{
    DIR* dir = opendir(fuzz::scratch_folder());
    if (dir == nullptr)
        return;
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || is_fixed(entry->d_name))
            continue;
        unlink(fuzz::scratch_path(entry->d_name, 1));
    }
    closedir(dir);
}

int home = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet_stdout();
    write_fixed("VUEPAK.EXE", fuzz::converter_file());
    write_fixed("A.GIF", fuzz::picture_a());
    write_fixed("B.GIF", fuzz::picture_b());
    fuzz::Bytes c = fuzz::picture_a();
    c.insert(c.end(), 3000, 0x5A);  // several copy blocks
    write_fixed("C.GIF", c);
    fuzz::Bytes nine = fuzz::picture_a();
    nine.resize(9);
    write_fixed("NINE.GIF", nine);
    fuzz::set_program_path(fuzz::scratch_path("VUEPAK.EXE", 2));
    home = open(".", O_RDONLY | O_DIRECTORY);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz::write_whole(fuzz::scratch_path("LIST"), data, size))
        return 0;
    if (chdir(fuzz::scratch_folder()) != 0)
        abort();

    fuzz::run_program(run_converter, nullptr);
    remove_leftovers();
    if (home >= 0 && fchdir(home) != 0)
        abort();
    return 0;
}
