// The container loader: our own file's tail and picture records.
#include "container/container.h"

#include <stdlib.h>
#include <string.h>

#include "driver/driver.h"
#include "driver/texts.h"
#include "platform/platform.h"

char own_path[OWN_PATH_SIZE];
FILE* own_file;
ContainerTail tail;
PictureRecord* records;

void open_own_file() {
    own_file = open_file(own_path, "rb");
    if (own_file == 0) fatal_exit(texts.own_file_unopened);
}

void read_tail() {
    fseek(own_file, 0L, SEEK_END);
    int32_t size = (int32_t)ftell(own_file);
    memset(&tail, 0, sizeof tail);
    if (size >= (int32_t)sizeof tail) {
        fseek(own_file, (long)(size - (int32_t)sizeof tail), SEEK_SET);
        if (fread(&tail, sizeof tail, 1, own_file) != 1) memset(&tail, 0, sizeof tail);
    }
    if (tail.count > MAX_PICTURES) tail.count = MAX_PICTURES;
    tail.magic[7] = 0;
    if (strcmp(tail.magic, CONTAINER_MAGIC) != 0) fatal_exit(texts.corrupt_exe);
}

// Whether a converter could have written this record: its mode is a mode
// index or -1, and its name ends within its field. Anything else is a
// damaged file, whatever the picture would have shown.
static bool record_is_plausible(const PictureRecord* record) {
    if (record->mode < -1 || record->mode > 6) return false;
    for (size_t i = 0; i < sizeof record->file_name; i++)
        if (record->file_name[i] == 0) return true;
    return false;
}

void read_records() {
    records = 0;
    if (tail.count >= 1)
        records = (PictureRecord*)calloc((size_t)tail.count, sizeof(PictureRecord));
    if (records == 0) fatal_exit(texts.out_of_memory);

    fseek(own_file, 0L, SEEK_END);
    int32_t size = (int32_t)ftell(own_file);
    int32_t position = size - (int32_t)(sizeof(ContainerTail) + sizeof(PictureRecord));
    for (int16_t i = 0; i < tail.count; i++) {
        PictureRecord* record = &records[i];
        // A record that lies before the start of the file, or is cut short,
        // reads as zeros: the load completes and the picture fails later.
        if (position < 0 || fseek(own_file, (long)position, SEEK_SET) != 0 ||
            fread(record, sizeof *record, 1, own_file) != 1)
            memset(record, 0, sizeof *record);
        if (!record_is_plausible(record)) fatal_exit(texts.corrupt_exe);
        // 32-bit arithmetic that wraps, whatever a damaged length holds.
        uint32_t end = (uint32_t)position + (uint32_t)sizeof *record;
        record->gif_offset = (int32_t)(end - (uint32_t)sizeof *record -
                                       (uint32_t)record->gif_length);
        position = (int32_t)((uint32_t)record->gif_offset - (uint32_t)sizeof *record);
    }
}

void load_container() {
    open_own_file();
    read_tail();
    read_records();
}

void reset_records() {
    for (int16_t i = 0; i < tail.count; i++) {
        PictureRecord* record = &records[i];
        record->mode = -1;
        record->fade_in = 0;
        record->fade_out = 0;
        record->dissolve = 0;
        record->autoscale = 0;
        record->stop_key = 0;
        record->password = 0;
        record->bounce_in = 0;
        record->bounce_out = 0;
        record->delay = 0;
        memset(record->reserved_96, 0, sizeof record->reserved_96);
        record->reserved_140 = 0;
        record->reserved_142 = 0;
        record->reserved_144 = 0;
        record->reserved_150 = 0;
    }
}
