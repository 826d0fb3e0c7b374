// Makes the converter: appends the logo picture, its record and the tail to
// a freshly linked program image.
//
//   mkcontainer IMAGE LOGO.GIF OUTPUT
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "container/container.h"

// Joins four parts in a fixed order: program image, logo, one PictureRecord and the ContainerTail.
// Both inputs are read whole into memory and the logo's length is checked before the output is
// opened, so a bad input leaves an existing output untouched. Wrong usage exits with 2, other
// reported failures with 1.
static bool read_file(const char* path, std::vector<char>& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkcontainer IMAGE LOGO.GIF OUTPUT\n");
        return 2;
    }
    std::vector<char> image, logo;
    if (!read_file(argv[1], image) || !read_file(argv[2], logo)) {
        std::fprintf(stderr, "mkcontainer: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    // The record below takes its length from the constant, not from the file, so the two must
    // agree.
    if ((long)logo.size() != LOGO_GIF_LENGTH) {
        std::fprintf(stderr, "mkcontainer: the logo must be %ld bytes, %s has %zu\n",
                     LOGO_GIF_LENGTH, argv[2], logo.size());
        return 1;
    }

    PictureRecord record;
    // Clearing the whole structure gives unset fields and padding a fixed value, since its raw
    // bytes go into the file.
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.file_name, LOGO_FILE_NAME);
    record.gif_length = (int32_t)LOGO_GIF_LENGTH;
    record.mode = -1;
    // The logo directly follows the image, so it starts at the image's length: after 50000 bytes,
    // at offset 50000.
    record.gif_offset = (int32_t)image.size();

    ContainerTail tail;
    std::memset(&tail, 0, sizeof tail);
    tail.count = 1;
    std::memcpy(tail.magic, CONTAINER_MAGIC, sizeof CONTAINER_MAGIC);

    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(image.data(), (std::streamsize)image.size());
    out.write(logo.data(), (std::streamsize)logo.size());
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
    out.write(reinterpret_cast<const char*>(&tail), sizeof tail);
    out.close();
    // Stream errors stick, so this one test after close() covers opening, writing and the final
    // flush.
    if (!out) {
        std::fprintf(stderr, "mkcontainer: cannot write %s\n", argv[3]);
        return 1;
    }
    struct stat st;
    // The output takes over the image's permission bits, including execute; the mask drops the
    // file type from st_mode.
    if (stat(argv[1], &st) == 0)
        chmod(argv[3], st.st_mode & 07777);
    return 0;
}
