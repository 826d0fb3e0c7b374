// The heap: first fit over the space between the zeroed data and the
// stack. Each block starts with a 4-byte header (its size including the
// header, and whether it is in use); free neighbours are joined while
// searching.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

uint16_t dos_heap_start();
uint16_t dos_heap_end();

namespace {

struct Block {
    uint16_t size;
    uint16_t used;
};

uint16_t heap_start;
uint16_t heap_end;

Block* at(uint16_t offset) { return (Block*)(uintptr_t)offset; }

void heap_init() {
    heap_start = (uint16_t)((dos_heap_start() + 3) & ~3u);
    heap_end = (uint16_t)(dos_heap_end() & ~3u);
    // Blocks are at most FFFCh bytes; a heap of 64 KB never occurs.
    Block* first = at(heap_start);
    first->size = (uint16_t)(heap_end - heap_start);
    first->used = 0;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
    if (heap_start == 0) heap_init();
    if (size == 0) size = 1;
    if (size > 0xFFF0u) return 0;
    uint16_t need = (uint16_t)((size + sizeof(Block) + 3) & ~3u);
    uint16_t offset = heap_start;
    while (offset < heap_end) {
        Block* b = at(offset);
        if (!b->used) {
            // Join the free blocks that follow.
            uint32_t next = (uint32_t)offset + b->size;
            while (next < heap_end && !at((uint16_t)next)->used) {
                b->size = (uint16_t)(b->size + at((uint16_t)next)->size);
                next = (uint32_t)offset + b->size;
            }
            if (b->size >= need) {
                if (b->size - need >= 16) {
                    Block* rest = at((uint16_t)(offset + need));
                    rest->size = (uint16_t)(b->size - need);
                    rest->used = 0;
                    b->size = need;
                }
                b->used = 1;
                return (void*)(uintptr_t)(offset + sizeof(Block));
            }
        }
        offset = (uint16_t)(offset + b->size);
    }
    return 0;
}

void* calloc(size_t count, size_t size) {
    if (count && size > 0xFFF0u / count) return 0;
    size_t total = count * size;
    void* p = malloc(total);
    if (p) memset(p, 0, total);
    return p;
}

void free(void* block) {
    if (!block) return;
    uintptr_t offset = (uintptr_t)block - sizeof(Block);
    if (offset < heap_start || offset >= heap_end) return;
    at((uint16_t)offset)->used = 0;
}

}  // extern "C"
