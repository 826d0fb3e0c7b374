// The bound-picture container: every executable the system writes, and the
// converter itself, is the program image followed by each picture's GIF
// bytes and its PictureRecord, then a ContainerTail.
#ifndef VUEPAK_CONTAINER_H
#define VUEPAK_CONTAINER_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "records are stored little-endian and read in place"
#endif

#pragma pack(push, 1)
struct PictureRecord {
    char file_name[70];  // upper-cased, NUL-padded, at most 69 characters
    int32_t gif_length;  // bytes of GIF data in front of this record
    int16_t mode;        // display mode index 0..5, or -1: by height
    int16_t fade_in;
    int16_t fade_out;
    int16_t dissolve;
    int16_t autoscale;
    int16_t stop_key;  // per-picture stop key, 0 = none
    int32_t delay;
    int32_t gif_offset;  // computed by the loader; stored value unused
    int16_t password;
    uint8_t reserved_96[40];
    int16_t bounce_in;
    int16_t bounce_out;
    int16_t reserved_140;
    int16_t reserved_142;
    int16_t reserved_144;
    uint8_t reserved_146[4];
    uint8_t reserved_150;
    uint8_t reserved_151[99];
};

struct ContainerTail {
    int16_t cycle;        // slide-show cycle kind 0..3
    int16_t count;        // pictures in the container
    int16_t stop_key;     // key that ends the show, 0 = none
    int16_t keep_screen;  // non-zero: leave the last picture on screen
    char magic[8];        // "VUEPAK3" and a NUL
};
#pragma pack(pop)

static_assert(sizeof(PictureRecord) == 250, "PictureRecord is 250 bytes");
static_assert(offsetof(PictureRecord, file_name) == 0, "file_name");
static_assert(offsetof(PictureRecord, gif_length) == 70, "gif_length");
static_assert(offsetof(PictureRecord, mode) == 74, "mode");
static_assert(offsetof(PictureRecord, fade_in) == 76, "fade_in");
static_assert(offsetof(PictureRecord, fade_out) == 78, "fade_out");
static_assert(offsetof(PictureRecord, dissolve) == 80, "dissolve");
static_assert(offsetof(PictureRecord, autoscale) == 82, "autoscale");
static_assert(offsetof(PictureRecord, stop_key) == 84, "stop_key");
static_assert(offsetof(PictureRecord, delay) == 86, "delay");
static_assert(offsetof(PictureRecord, gif_offset) == 90, "gif_offset");
static_assert(offsetof(PictureRecord, password) == 94, "password");
static_assert(offsetof(PictureRecord, reserved_96) == 96, "reserved_96");
static_assert(offsetof(PictureRecord, bounce_in) == 136, "bounce_in");
static_assert(offsetof(PictureRecord, bounce_out) == 138, "bounce_out");
static_assert(offsetof(PictureRecord, reserved_140) == 140, "reserved_140");
static_assert(offsetof(PictureRecord, reserved_142) == 142, "reserved_142");
static_assert(offsetof(PictureRecord, reserved_144) == 144, "reserved_144");
static_assert(offsetof(PictureRecord, reserved_146) == 146, "reserved_146");
static_assert(offsetof(PictureRecord, reserved_150) == 150, "reserved_150");
static_assert(offsetof(PictureRecord, reserved_151) == 151, "reserved_151");

static_assert(sizeof(ContainerTail) == 16, "ContainerTail is 16 bytes");
static_assert(offsetof(ContainerTail, cycle) == 0, "cycle");
static_assert(offsetof(ContainerTail, count) == 2, "count");
static_assert(offsetof(ContainerTail, stop_key) == 4, "stop_key");
static_assert(offsetof(ContainerTail, keep_screen) == 6, "keep_screen");
static_assert(offsetof(ContainerTail, magic) == 8, "magic");

// The converter's own picture: its logo record is recognised by this name
// and length, and its payload (logo + record + tail) is stripped when the
// program image is copied.
#define LOGO_FILE_NAME "MARVOLTI.QEX"
#define LOGO_GIF_LENGTH 4710L
#define CONVERTER_PAYLOAD (LOGO_GIF_LENGTH + 266L)
#define CONTAINER_MAGIC "VUEPAK3"
#define MAX_PICTURES 5

// Program-wide container state. own_path: our own file's path, NUL ended.
// records[] holds tail.count records in the order read_records meets them
// walking back from the tail: records[0] is the record nearest the tail, so
// in a produced program it is the last picture written.
#define OWN_PATH_SIZE 100
extern char own_path[OWN_PATH_SIZE];
extern FILE* own_file;
extern ContainerTail tail;
extern PictureRecord* records;

// Reads our own file's container: open_own_file, read_tail, read_records.
// Each ends the program (fatal_exit) on a failure.
void load_container();
// Opens own_path for binary reading into own_file.
void open_own_file();
// Reads the tail from the last bytes of own_file (at most MAX_PICTURES
// pictures counted); "Corrupt EXE file!" when its magic is wrong.
void read_tail();
// Reads tail.count records back from the tail into records (on the heap)
// and works out each picture's gif_offset from the lengths; "Corrupt EXE
// file!" for a record no converter could have written.
void read_records();
// Gives every record the options of a build that names none: mode -1, the
// other options and the reserved fields 0.
void reset_records();

#endif
