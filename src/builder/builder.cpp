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
#include "driver/texts.h"
#include "platform/platform.h"

#define COPY_BLOCK 1024
#define WORK_FILE_NAME "VUEPAK$"
#define WORK_FILE_EXTENSION ".TMP"

static char* work_name;
static FILE* work_file;
static uint8_t copy_buffer[COPY_BLOCK];

// The work file lives in the output's folder, so that it can be renamed,
// under a name that no file there has: VUEPAK$0.TMP to VUEPAK$Z.TMP, and
// where names may be longer VUEPAK$10.TMP and on. It is made in one step
// that tells whether the name was free, so two builds side by side never
// share one. Returns false when no name is left or the file cannot be made.
static bool make_work_file(const char* output) {
    static const char marks[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    size_t folder = 0;
    for (size_t i = 0; output[i] != 0; i++)
        if (output[i] == '\\' || output[i] == '/' || output[i] == ':') folder = i + 1;
    // Room for the folder, the name and a mark of up to seven digits.
    free(work_name);
    work_name = (char*)malloc(folder + sizeof WORK_FILE_NAME + sizeof WORK_FILE_EXTENSION + 7);
    if (work_name == 0) return false;
    memcpy(work_name, output, folder);
    char* mark = work_name + folder + sizeof WORK_FILE_NAME - 1;
    int32_t limit = work_name_limit();
    for (int32_t n = 0; n < limit; n++) {
        strcpy(work_name + folder, WORK_FILE_NAME);
        // The mark: n in base 36.
        char digits[8];
        int count = 0;
        int32_t left = n;
        do {
            digits[count++] = marks[left % 36];
            left /= 36;
        } while (left > 0);
        char* p = mark;
        while (count > 0) *p++ = digits[--count];
        strcpy(p, WORK_FILE_EXTENSION);
        int taken = 0;
        work_file = create_work_file(work_name, &taken);
        if (work_file != 0) return true;
        if (taken == 0) return false;
    }
    return false;
}

[[noreturn]] static void fail(const char* format, const char* name, bool with_banner) {
    const char* message = name_message(format, name);
    if (work_file != 0) {
        fclose(work_file);
        work_file = 0;
    }
    if (work_name != 0) delete_file(work_name);
    unguard_work_file();
    if (with_banner) fatal_exit(message);
    fatal_exit_plain(message);
}

[[noreturn]] static void fail_plain(const char* format, const char* name) {
    fail(format, name, false);
}

// Prints a report line that holds a name and, where the format asks for it,
// a length. Control bytes in the name are shown escaped.
static void report(const char* format, const char* name, int32_t length) {
    char* shown = printable_copy(name);
    printf(format, shown != 0 ? shown : "", (long)length);
    free(shown);
}

// "Option: delay 2.5 s": the seconds without trailing zeros.
static void report_delay(int32_t hundredths) {
    int part = (int)(hundredths % 100);
    char decimals[4] = {'.', (char)('0' + part / 10), (char)('0' + part % 10), 0};
    if (part % 10 == 0) decimals[2] = 0;
    if (part == 0) decimals[0] = 0;
    printf(texts.report_delay, (long)(hundredths / 100), decimals);
}

// True when a picture's bytes begin with a GIF signature, as the viewer
// requires of every picture it shows.
static bool starts_as_gif(const uint8_t* bytes, size_t count) {
    return count >= 3 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F';
}

static bool write_all(const void* data, size_t size) {
    return size == 0 || fwrite(data, 1, size, work_file) == size;
}

static void copy_image(FILE* own, int32_t length) {
    int32_t left = length;
    bool written = true;
    while (left > 0) {
        check_interruption();
        size_t n = left > COPY_BLOCK ? (size_t)COPY_BLOCK : (size_t)left;
        size_t got = fread(copy_buffer, 1, n, own);
        if (got == 0) break;
        written = write_all(copy_buffer, got) && written;
        left -= (int32_t)got;
    }
    if (!written) fail(texts.write_failed, output_name, true);
}

// What a picture of length bytes, its record and the tail add to a program
// of written bytes must keep every offset in it within 32 bits.
static bool fits(int32_t written, long length) {
    return length <=
           0x7FFFFFFFL - (long)written - (long)sizeof(PictureRecord) - (long)sizeof(ContainerTail);
}

// Binds one picture after written bytes; returns the bytes it added.
static int32_t bind_picture(int16_t index, const char* output, int32_t written) {
    PictureRecord* record = &records[index];
    const char* name = picture_name(index);
    const char* open_name = picture_open_name(index);

    // A picture that names the work file did not exist before the build.
    const bool missing = same_file(open_name, work_name) != 0;
    // A picture of another kind may be made into a GIF, which is bound in
    // its place; the record then holds the mode it was made for.
    const char* bound = open_name;
    const char* made = 0;
    if (!missing) {
        int16_t made_for = record->mode;
        int16_t kind = picture_as_gif(open_name, record->mode, &bound, &made_for, &made);
        if (kind < 0) fail_plain(texts.input_damaged, name);
        if (kind == 0) {
            bound = open_name;
            made = 0;
        } else {
            record->mode = made_for;
        }
    }

    FILE* picture = missing ? 0 : open_file(bound, "rb");
    if (picture == 0) fail_plain(texts.input_unopened, name);
    long length = -1;
    if (fseek(picture, 0L, SEEK_END) == 0) length = ftell(picture);
    fclose(picture);
    if (length < 10) fail_plain(texts.input_damaged, name);
    if (!fits(written, length)) fail_plain(texts.input_too_large, name);
    record->gif_length = (int32_t)length;

    if (index > 0) printf("\n");
    report(texts.report_input, name, record->gif_length);
    if (made != 0) report("%s\n", made, 0);
    if (record->mode != -1) printf(texts.report_mode, (int)record->mode);
    if (record->autoscale != 0) printf("%s", texts.report_autoscale);
    if (record->delay != 0) report_delay(record->delay);
    if (record->fade_in != 0) printf("%s", texts.report_fade_in);
    if (record->fade_out != 0) printf("%s", texts.report_fade_out);

    picture = open_file(bound, "rb");
    if (picture == 0) fail_plain(texts.input_unopened, name);
    size_t got = fread(copy_buffer, 1, COPY_BLOCK, picture);
    if (!starts_as_gif(copy_buffer, got)) fail_plain(texts.not_a_gif, name);
    while (got == COPY_BLOCK) {
        check_interruption();
        if (!write_all(copy_buffer, COPY_BLOCK)) fail_plain(texts.write_failed, output);
        got = fread(copy_buffer, 1, COPY_BLOCK, picture);
    }
    if (!write_all(copy_buffer, got)) fail_plain(texts.write_failed, output);
    // The bytes copied, which may be more than were measured.
    length = ftell(picture);
    fclose(picture);
    if (!fits(written, length)) fail_plain(texts.input_too_large, name);
    record->gif_length = (int32_t)length;

    if (!write_all(record, sizeof *record)) fail_plain(texts.write_failed, output);
    return record->gif_length + (int32_t)sizeof *record;
}

void build_exe(const char* output) {
    FILE* own = open_file(own_path, "rb");
    if (own == 0) fatal_exit(texts.own_image_unopened);

    // An interruption from here on takes the work file with it.
    if (!make_work_file(output)) fatal_exit(name_message(texts.output_unopened, output));

    fseek(own, 0L, SEEK_END);
    int32_t own_length = (int32_t)ftell(own) - (int32_t)CONVERTER_PAYLOAD;
    if (own_length < 0) own_length = 0;
    rewind(own);
    int32_t image_length = 0;
    FILE* image = program_image(own, own_length, &image_length);
    if (image == 0) fail(texts.own_image_unopened, "", true);
    copy_image(image, image_length);
    if (image != own) fclose(image);
    fclose(own);
    int32_t output_length = image_length;
    // A single picture's record began as our own logo record, which holds
    // where our logo lies: right after our image. In the program written
    // that is right after the image written.
    if (records[0].gif_offset == own_length) records[0].gif_offset = image_length;

    printf("%s", banner);
    for (int16_t i = 0; i < tail.count; i++)
        output_length += bind_picture(i, output, output_length);

    if (!write_all(&tail, sizeof tail)) fail_plain(texts.write_failed, output);
    output_length += (int32_t)sizeof tail;

    FILE* done = work_file;
    work_file = 0;
    if (fclose(done) != 0) fail_plain(texts.write_failed, output);
    if (replace_file(work_name, output) != 0) fail_plain(texts.write_failed, output);
    unguard_work_file();
    report(texts.report_output, output, output_length);
}
