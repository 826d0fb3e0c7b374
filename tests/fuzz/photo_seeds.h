// Seeds of the photo harness (fuzz_photo.cpp): each input in turn.
#ifndef VUEPAK_FUZZ_PHOTO_SEEDS_H
#define VUEPAK_FUZZ_PHOTO_SEEDS_H

#include <stdint.h>

#include <functional>
#include <vector>

void photo_seeds(const std::function<void(const std::vector<uint8_t>&)>& seed);

#endif
