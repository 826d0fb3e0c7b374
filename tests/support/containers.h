// Builds container files for tests, record by record.
#ifndef VUEPAK_TEST_CONTAINERS_H
#define VUEPAK_TEST_CONTAINERS_H

#include <string>
#include <vector>

#include "container/container.h"
#include "test_files.h"

namespace vuepak_test {

// The defaults are what make_record() stores when a test sets only the name and the GIF; the
// length is taken from `gif`.
struct BoundPicture {
    std::string name;
    Bytes gif;
    int16_t mode = -1;
    int16_t autoscale = 0;
    int16_t stop_key = 0;
    int32_t stored_offset = 0;
};

// Any count other than -1 is stored unchanged, even if it disagrees with the pictures.
struct TailValues {
    int16_t cycle = 0;
    int16_t count = -1;  // -1: the number of pictures
    int16_t stop_key = 0;
    int16_t keep_screen = 0;
    std::string magic = CONTAINER_MAGIC;
    uint8_t magic_last = 0;
};

PictureRecord make_record(const BoundPicture& picture);
// Pictures are written in vector order; an empty vector gives the image and a tail only.
Bytes make_container(const Bytes& image, const std::vector<BoundPicture>& pictures,
                     const TailValues& tail_values = TailValues());

}  // namespace vuepak_test

#endif
