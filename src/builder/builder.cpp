// Writes a produced executable: our own program image, each picture's GIF
// bytes and record, then the tail.
//
// The new file is written under a work name beside the output (one that no
// file has yet) and takes the output's name only once it is complete, so a
// build that fails leaves an existing file of that name as it was and never
// leaves a cut-off program behind. An interruption meanwhile (Ctrl+C, a
// signal) takes the work file with it, through the platform's guard.
#include "builder/builder.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "cmdline/options.h"
#include "container/container.h"
#include "driver/driver.h"
#include "platform/platform.h"

#define COPY_BLOCK 1024
#define WORK_FILE_NAME "VUEPAK$?.TMP"
#define WORK_NAME_MARK 7  // the '?' above, replaced by a digit or letter

static char work_name[OUTPUT_NAME_MAX + sizeof WORK_FILE_NAME];
static FILE* work_file;
static uint8_t copy_buffer[COPY_BLOCK];

// The work file lives in the output's folder, so that it can be renamed,
// under a name that no file there has yet. Returns false when every name
// is taken.
static bool make_work_name(const char* output)
{
    static const char marks[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    size_t folder = 0;
    for (size_t i = 0; output[i] != 0; i++)
        if (output[i] == '\\' || output[i] == '/' || output[i] == ':')
            folder = i + 1;
    memcpy(work_name, output, folder);
    strcpy(work_name + folder, WORK_FILE_NAME);
    for (const char* mark = marks; *mark != 0; mark++) {
        work_name[folder + WORK_NAME_MARK] = *mark;
        FILE* existing = open_file(work_name, "rb");
        if (existing == 0)
            return true;
        fclose(existing);
    }
    return false;
}

[[noreturn]] static void fail(const char* format, const char* name, bool with_banner)
{
    // A picture's name may be longer than any fixed buffer. The message
    // stays reachable until the next one: the exit after it frees it.
    static char short_message[40 + OUTPUT_NAME_MAX];
    static char* long_message;
    free(long_message);
    long_message = (char*)malloc(strlen(format) + strlen(name) + 1);
    char* message = long_message;
    if (message == 0) {
        message = short_message;
        name = "";
    }
    sprintf(message, format, name);
    if (work_file != 0) {
        fclose(work_file);
        work_file = 0;
    }
    delete_file(work_name);
    unguard_work_file();
    if (with_banner)
        fatal_exit(message);
    fatal_exit_plain(message);
}

[[noreturn]] static void fail_plain(const char* format, const char* name)
{
    fail(format, name, false);
}

static bool write_all(const void* data, size_t size)
{
    return size == 0 || fwrite(data, 1, size, work_file) == size;
}

static void copy_image(FILE* own, int32_t length)
{
    int32_t left = length;
    bool written = true;
    while (left > 0) {
        check_interruption();
        size_t n = left > COPY_BLOCK ? (size_t)COPY_BLOCK : (size_t)left;
        size_t got = fread(copy_buffer, 1, n, own);
        if (got == 0)
            break;
        written = write_all(copy_buffer, got) && written;
        left -= (int32_t)got;
    }
    if (!written)
        fail("Error writing to file %s", output_name, true);
}

// Binds one picture; returns the bytes it added to the output.
static int32_t bind_picture(int16_t index, const char* output)
{
    PictureRecord* record = &records[index];
    const char* name = picture_name(index);

    // A picture that names the work file did not exist before the build.
    const bool missing = same_file(name, work_name) != 0;
    // A picture of another kind may be made into a GIF, which is bound in
    // its place; the record then holds the mode it was made for.
    const char* bound = name;
    const char* made = 0;
    if (!missing) {
        int16_t made_for = record->mode;
        int16_t kind = picture_as_gif(name, record->mode, &bound, &made_for, &made);
        if (kind < 0)
            fail_plain("Damaged input file %s?", name);
        if (kind == 0) {
            bound = name;
            made = 0;
        } else {
            record->mode = made_for;
        }
    }

    FILE* picture = missing ? 0 : open_file(bound, "rb");
    if (picture == 0)
        fail_plain("Can't open input file %s", name);
    long length = -1;
    if (fseek(picture, 0L, SEEK_END) == 0)
        length = ftell(picture);
    fclose(picture);
    if (length < 10 || length > 0x7FFFFFFFL)
        fail_plain("Damaged input file %s?", name);
    record->gif_length = (int32_t)length;

    if (index > 0)
        printf("\n");
    printf(" Input: %s, length %ld\n", name, (long)record->gif_length);
    if (made != 0)
        printf("%s\n", made);
    if (record->mode != -1)
        printf("  Mode: %d\n", (int)record->mode);
    if (record->autoscale != 0)
        printf("Option: autoscale\n");

    picture = open_file(bound, "rb");
    if (picture == 0)
        fail_plain("Can't open input file %s", name);
    size_t got;
    while ((got = fread(copy_buffer, 1, COPY_BLOCK, picture)) == COPY_BLOCK) {
        check_interruption();
        if (!write_all(copy_buffer, COPY_BLOCK))
            fail_plain("Error writing to file %s", output);
    }
    if (!write_all(copy_buffer, got))
        fail_plain("Error writing to file %s", output);
    record->gif_length = (int32_t)ftell(picture);
    fclose(picture);

    if (!write_all(record, sizeof *record))
        fail_plain("Error writing to file %s", output);
    return record->gif_length + (int32_t)sizeof *record;
}

void build_exe(const char* output)
{
    FILE* own = open_file(own_path, "rb");
    if (own == 0)
        fatal_exit("Can't open myself!?  Using DOS 3.x ?");

    // An interruption from here on takes the work file with it.
    if (make_work_name(output)) {
        guard_work_file(work_name);
        work_file = open_file(work_name, "wb");
    }
    if (work_file == 0) {
        unguard_work_file();
        char message[40 + OUTPUT_NAME_MAX];
        sprintf(message, "Can't open output file %s", output);
        fatal_exit(message);
    }

    fseek(own, 0L, SEEK_END);
    int32_t own_length = (int32_t)ftell(own) - (int32_t)CONVERTER_PAYLOAD;
    if (own_length < 0)
        own_length = 0;
    rewind(own);
    int32_t image_length = 0;
    FILE* image = program_image(own, own_length, &image_length);
    if (image == 0)
        fail("Can't open myself!?  Using DOS 3.x ?", "", true);
    copy_image(image, image_length);
    if (image != own)
        fclose(image);
    fclose(own);
    int32_t output_length = image_length;
    // A single picture's record began as our own logo record, which holds
    // where our logo lies: right after our image. In the program written
    // that is right after the image written.
    if (records[0].gif_offset == own_length)
        records[0].gif_offset = image_length;

    printf("%s", banner);
    for (int16_t i = 0; i < tail.count; i++)
        output_length += bind_picture(i, output);

    if (!write_all(&tail, sizeof tail))
        fail_plain("Error writing to file %s", output);
    output_length += (int32_t)sizeof tail;

    FILE* done = work_file;
    work_file = 0;
    if (fclose(done) != 0)
        fail_plain("Error writing to file %s", output);
    if (replace_file(work_name, output) != 0)
        fail_plain("Error writing to file %s", output);
    unguard_work_file();
    printf("\nOutput: %s, length %ld\n", output, (long)output_length);
}
