// Container files for tests, record by record.
#include "containers.h"

#include <cstring>

namespace vuepak_test {

PictureRecord make_record(const BoundPicture& picture)
{
    PictureRecord record;
    std::memset(&record, 0, sizeof record);
    std::strncpy(record.file_name, picture.name.c_str(), sizeof record.file_name - 1);
    record.gif_length = (int32_t)picture.gif.size();
    record.mode = picture.mode;
    record.autoscale = picture.autoscale;
    record.stop_key = picture.stop_key;
    // Stored as the test gives it, not worked out from the picture's place in the file.
    record.gif_offset = picture.stored_offset;
    return record;
}

Bytes make_container(const Bytes& image, const std::vector<BoundPicture>& pictures,
                     const TailValues& tail_values)
{
    Bytes out = image;
    for (const BoundPicture& picture : pictures) {
        out.insert(out.end(), picture.gif.begin(), picture.gif.end());
        PictureRecord record = make_record(picture);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
        out.insert(out.end(), p, p + sizeof record);
    }
    ContainerTail tail;
    std::memset(&tail, 0, sizeof tail);
    tail.cycle = tail_values.cycle;
    tail.count = tail_values.count == -1 ? (int16_t)pictures.size() : tail_values.count;
    tail.stop_key = tail_values.stop_key;
    tail.keep_screen = tail_values.keep_screen;
    // Seven characters at most, zero-padded; the eighth byte is set on its own, so a test can vary
    // it alone.
    std::strncpy(tail.magic, tail_values.magic.c_str(), 7);
    tail.magic[7] = (char)tail_values.magic_last;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&tail);
    out.insert(out.end(), p, p + sizeof tail);
    return out;
}

}  // namespace vuepak_test
