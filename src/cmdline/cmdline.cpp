// The command line of both roles: the converter's picture and output names
// and options, a produced program's show options, and the rules that give
// the output its name and keep it from replacing an input.
#include "cmdline/cmdline.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/options.h"
#include "container/container.h"
#include "driver/driver.h"
#include "driver/texts.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

static char no_name[1];
char* output_name = no_name;

void set_output_name(const char* name) {
    size_t length = strlen(name);
    char* copy = (char*)malloc(length + 1);
    if (copy == 0) fatal_exit(texts.out_of_memory);
    memcpy(copy, name, length + 1);
    if (output_name != no_name) free(output_name);
    output_name = copy;
}

static const char* role_usage() {
    if (is_viewer == 0) return usage_text;
    if (tail.count > 1) return texts.options_of_a_show;
    return texts.options_of_one_picture;
}

[[noreturn]] static void produced_by_notice() {
    printf("%s", texts.produced_by);
    fatal_exit(role_usage());
}

// Upper-cases output_name and gives it ".EXE" by the dot rule.
static void output_extension(bool force) {
    size_t length = strlen(output_name);
    char* work = (char*)malloc(length + 5);  // room for ".EXE"
    if (work == 0) fatal_exit(texts.out_of_memory);
    upper_copy(work, (int)length + 1, output_name);
    default_extension(work, (int)length + 5, ".EXE", force);
    set_output_name(work);
    free(work);
}

// An output that names a folder or a drive only gets the name the output
// would have without it, in that folder: the last part of source, the
// picture's or the list file's name.
static void output_in_folder(const char* source) {
    size_t folder = strlen(output_name);
    char* copy = (char*)malloc(strlen(source) + 1);
    if (copy == 0) fatal_exit(texts.out_of_memory);
    strcpy(copy, source);
    const char* part = last_name_part(copy);
    // "SUB\.." and "SUB\." name folders too: the name goes after them.
    bool dots = folder > 0 && output_name[folder - 1] == '.';
    char* whole = (char*)malloc(folder + strlen(part) + 2);
    if (whole == 0) fatal_exit(texts.out_of_memory);
    strcpy(whole, output_name);
    if (dots) strcat(whole, "\\");
    strcat(whole, part);
    set_output_name(whole);
    free(whole);
    free(copy);
}

// The converter's picture, or every picture of this run of a produced
// program.
static void set_delay(const char* value) {
    int32_t hundredths;
    if (!delay_value(value, &hundredths)) fatal_exit(texts.invalid_delay);
    for (int16_t i = 0; i < tail.count; i++) records[i].delay = hundredths;
}

static bool general_option(const char* upper) {
    const char* value;
    if (option_matches(upper, "/MODE=", &value))
        records[0].mode = clamp_mode(option_value(value));
    else if (option_matches(upper, "/STOPKEY=", &value))
        tail.stop_key = option_value(value);
    else if (option_matches(upper, "/CYCLE=", &value))
        tail.cycle = option_value(value);
    else if (option_matches(upper, "/AUTOSCALE", &value))
        records[0].autoscale = 1;
    else if (option_matches(upper, "/DELAY=", &value))
        set_delay(value);
    else if (is_viewer == 0 && option_matches(upper, "/FADEIN", &value))
        records[0].fade_in = 1;
    else if (is_viewer == 0 && option_matches(upper, "/FADEOUT", &value))
        records[0].fade_out = 1;
    else
        return false;
    return true;
}

static bool list_option(const char* upper) {
    const char* value;
    if (option_matches(upper, "/STOPKEY=", &value))
        tail.stop_key = option_value(value);
    else if (option_matches(upper, "/CYCLE=", &value))
        tail.cycle = option_value(value);
    else
        return false;
    return true;
}

static void general_loop(int argc, char** argv) {
    int positional = 0;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] == '/') {
            char upper[WORD_MAX];
            upper_copy(upper, sizeof upper, arg);
            if (!general_option(upper)) fatal_exit(role_usage());
        } else if (strcmp(arg, "?") == 0) {
            if (is_viewer == 0) show_information_screen();
            produced_by_notice();
        } else {
            if (is_viewer != 0 && argc - 1 >= 2) fatal_exit(role_usage());
            positional++;
            if (positional == 1) {
                memset(records[0].file_name, 0, sizeof records[0].file_name);
                substring(records[0].file_name, FILE_NAME_MAX + 1, arg, 1, FILE_NAME_MAX);
                keep_whole_name(0, arg);
                // The output is named after the whole name, never after
                // the part of it that the record keeps.
                set_output_name(arg);
            } else if (positional == 2) {
                set_output_name(arg);
            } else {
                fatal_exit(usage_text);
            }
        }
    }
}

// Returns true when an output name followed the list file.
static bool list_mode(int argc, char** argv) {
    parse_list_file(argv[1] + 1);
    bool named = false;
    for (int i = 2; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] == '/') {
            char upper[WORD_MAX];
            upper_copy(upper, sizeof upper, arg);
            if (!list_option(upper)) fatal_exit(usage_text);
        } else {
            set_output_name(arg);
            named = true;
        }
    }
    return named;
}

// The output can be written: found without touching it.
static void probe_output() {
    if (output_writable(output_name) == 0)
        fatal_exit(name_message(texts.output_unwritable, output_name));
}

// The produced file must never replace a file that the build reads.
static void refuse_input_as_output(const char* list_name) {
    bool clash = same_file(output_name, own_path) != 0 ||
                 (list_name != 0 && same_file(output_name, list_name) != 0);
    for (int16_t i = 0; i < tail.count && !clash; i++)
        clash = same_file(output_name, picture_open_name(i)) != 0;
    if (clash) fatal_exit(name_message(texts.output_is_input, output_name));
}

void parse_command_line(int argc, char** argv) {
    if (argc > 7) fatal_exit(role_usage());
    forget_whole_names();

    bool list = is_viewer == 0 && argc > 1 && argv[1][0] == '@';
    bool named_output = false;
    if (list)
        named_output = list_mode(argc, argv);
    else
        general_loop(argc, argv);

    if (is_viewer != 0) {
        if (output_name[0] != 0) produced_by_notice();
        return;
    }

    // A program built with a cycle it refuses could only fail.
    if (tail.cycle < 0 || tail.cycle > 3) fatal_exit(texts.invalid_cycle);
    set_picture_name(records[0].file_name, records[0].file_name);
    if (names_folder_only(output_name)) {
        output_in_folder(list ? argv[1] + 1 : picture_name(0));
        output_extension(true);
    } else {
        // A list file's own name is never kept as the output name: it
        // always gets ".EXE", so the produced file cannot replace the list.
        output_extension(list && !named_output);
    }
    if (strcmp(picture_name(0), output_name) == 0) output_extension(true);
    if (strcmp(picture_name(0), output_name) == 0) set_output_name("VUEPAK.EXE");
    refuse_input_as_output(list ? argv[1] + 1 : 0);
    probe_output();
}
