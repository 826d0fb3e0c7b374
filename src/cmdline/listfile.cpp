#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "cmdline/options.h"
#include "container/container.h"
#include "driver/driver.h"
#include "platform/platform.h"

// Lines are read in pieces of at most this many characters, line end included.
#define LINE_PIECE 98
#define WORDS_PER_LINE 8

static void apply_word(const char* word, int16_t index)
{
    char upper[WORD_MAX];
    upper_copy(upper, sizeof upper, word);
    bool stored = index < tail.count;
    if (upper[0] == '/') {
        const char* value;
        if (option_matches(upper, "/MODE=", &value)) {
            if (stored)
                records[index].mode = clamp_mode(option_value(value));
        } else if (option_matches(upper, "/AUTOSCALE", &value)) {
            if (stored)
                records[index].autoscale = 1;
        } else {
            fatal_exit(usage_text);
        }
    } else if (stored) {
        set_picture_name(records[index].file_name, upper);
        keep_whole_name(index, upper);
    }
}

static void apply_line(char* line, int16_t index)
{
    char* p = line;
    for (int words = 0; words < WORDS_PER_LINE; words++) {
        while (*p != 0 && is_white_space(*p))
            p++;
        if (*p == 0)
            break;
        char* word = p;
        while (*p != 0 && !is_white_space(*p))
            p++;
        bool more = *p != 0;
        *p = 0;
        apply_word(word, index);
        if (!more)
            break;
        p++;
    }
}

void parse_list_file(const char* list_name)
{
    FILE* list = open_file(list_name, "r");
    if (list == 0)
        fatal_exit(usage_text);

    tail.count = 0;
    tail.stop_key = 27;
    tail.cycle = 0;
    tail.keep_screen = 0;

    char line[LINE_PIECE + 1];
    int16_t lines = 0;
    while (fgets(line, sizeof line, list) != 0) {
        const char* p = line;
        while (*p == ' ')
            p++;
        if (*p != 0 && lines < 32767)
            lines++;
    }
    tail.count = lines > MAX_PICTURES ? (int16_t)MAX_PICTURES : lines;

    free(records);
    records = 0;
    if (tail.count > 0)
        records = (PictureRecord*)calloc((size_t)tail.count, sizeof(PictureRecord));
    if (records == 0)
        fatal_exit("Out of memory!");
    reset_records();

    rewind(list);
    int16_t index = 0;
    while (fgets(line, sizeof line, list) != 0) {
        apply_line(line, index);
        if (index < 32767)
            index++;
    }
    fclose(list);

    // A name too long for the output is refused later, unless an output
    // name follows on the command line.
    output_name[0] = 0;
    if (strlen(list_name) <= OUTPUT_NAME_MAX)
        strcpy(output_name, list_name);
}
