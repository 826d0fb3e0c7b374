// Blocks of memory beside the core's own (platform.h block_take): taken
// from the C library, named by their place in a small table.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"

namespace {

// The core keeps two blocks at a time (what a disposal puts back, and an
// image decoded ahead); a few more leave room.
const int BLOCKS = 8;
uint8_t* blocks[BLOCKS + 1];
uint32_t sizes[BLOCKS + 1];

}  // namespace

uint16_t block_take(uint32_t bytes) {
    if (bytes == 0) return 0;
    for (uint16_t i = 1; i <= BLOCKS; i++) {
        if (blocks[i]) continue;
        blocks[i] = (uint8_t*)malloc(bytes);
        if (!blocks[i]) return 0;
        sizes[i] = bytes;
        return i;
    }
    return 0;
}

void block_free(uint16_t block) {
    if (block == 0 || block > BLOCKS) return;
    free(blocks[block]);
    blocks[block] = nullptr;
    sizes[block] = 0;
}

void block_write(uint16_t block, uint32_t at, const uint8_t* src, uint16_t count) {
    if (block == 0 || block > BLOCKS || !blocks[block] || at > sizes[block] ||
        count > sizes[block] - at)
        abort();
    memcpy(blocks[block] + at, src, count);
}

void block_read(uint16_t block, uint32_t at, uint8_t* dst, uint16_t count) {
    if (block == 0 || block > BLOCKS || !blocks[block] || at > sizes[block] ||
        count > sizes[block] - at)
        abort();
    memcpy(dst, blocks[block] + at, count);
}

void block_write_over(uint16_t block, uint32_t at, const uint8_t* src, const uint8_t* under,
                      uint16_t count, uint8_t skip) {
    block_write(block, at, src, count);
    uint8_t* to = blocks[block] + at;
    for (uint16_t i = 0; i < count; i++)
        if (src[i] == skip) to[i] = under[i];
}

void block_to_window(uint16_t block, uint32_t at, uint16_t offset, uint16_t count) {
    if (block == 0 || block > BLOCKS || !blocks[block] || at > sizes[block] ||
        count > sizes[block] - at)
        abort();
    window_copy(offset, blocks[block] + at, count);
}
