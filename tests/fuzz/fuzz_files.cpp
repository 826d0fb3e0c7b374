// The harnesses' fixed files, made with the tests' GIF writer.
#include "fuzz_files.h"

#include <stdlib.h>
#include <string.h>

#include "container/container.h"
#include "gif_writer.h"

namespace fuzz {

Bytes program_image()
{
    Bytes image(1024);
    for (size_t i = 0; i < image.size(); i++)
        image[i] = (uint8_t)(i * 37 + 11);
    image[0] = 'M';
    image[1] = 'Z';
    return image;
}

Bytes picture_a()
{
    return gifw::simple_gif(24, 16, gifw::pattern(24, 16, 4), 4);
}

Bytes picture_b()
{
    return gifw::simple_gif(40, 30, gifw::pattern(40, 30, 8, 1), 8, true, 3);
}

Bytes viewer_file_start()
{
    Bytes file = program_image();
    Bytes a = picture_a();
    file.insert(file.end(), a.begin(), a.end());
    return file;
}

void viewer_prefix(uint8_t** bytes, size_t* size)
{
    // Built on the first call only; later calls hand out the same storage, which this function
    // keeps and callers must not free.
    static Bytes file = viewer_file_start();
    *bytes = file.data();
    *size = file.size();
}

Bytes converter_file()
{
    Bytes file = program_image();
    Bytes logo = gifw::simple_gif(64, 40, gifw::pattern(64, 40, 8, 2), 8);
    // Pads with zeros up to the length the record states; a longer GIF would be cut off here.
    logo.resize((size_t)LOGO_GIF_LENGTH, 0);
    file.insert(file.end(), logo.begin(), logo.end());

    PictureRecord record;
    memset(&record, 0, sizeof record);
    strcpy(record.file_name, LOGO_FILE_NAME);
    record.gif_length = (int32_t)LOGO_GIF_LENGTH;
    record.mode = -1;
    const uint8_t* r = reinterpret_cast<const uint8_t*>(&record);
    file.insert(file.end(), r, r + sizeof record);

    ContainerTail tail;
    memset(&tail, 0, sizeof tail);
    tail.count = 1;
    memcpy(tail.magic, CONTAINER_MAGIC, sizeof CONTAINER_MAGIC);
    const uint8_t* t = reinterpret_cast<const uint8_t*>(&tail);
    file.insert(file.end(), t, t + sizeof tail);
    return file;
}

}  // namespace fuzz
