#include "cmdline/cmdline.h"

#include <stdio.h>
#include <string.h>

#include "cmdline/options.h"
#include "container/container.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

char output_name[OUTPUT_NAME_MAX + 1];

const char usage_text[] =
    "Usage:  VUEPAK [?] infilename[.GIF] [outfilename[.EXE]]\n"
    "        /mode=0,1,2,.. /autoscale\n"
    "  or:   VUEPAK @listfile [outfilename[.EXE]] /cycle=n /stopkey=k";

static const char* role_usage()
{
    if (is_viewer == 0)
        return usage_text;
    if (tail.count > 1)
        return "Options:  /cycle=n /stopkey=k";
    return "Options:  [?] /mode=m /autoscale";
}

[[noreturn]] static void produced_by_notice()
{
    printf("\nProduced by:\n");
    fatal_exit(role_usage());
}

// Replaces output_name whole; a name that does not fit is refused rather
// than cut into the name of some other file.
static void set_output_name(const char* name)
{
    if (strlen(name) > OUTPUT_NAME_MAX)
        fatal_exit(role_usage());
    strcpy(output_name, name);
}

// Upper-cases output_name and gives it ".EXE" by the dot rule.
static void output_extension(bool force)
{
    char work[OUTPUT_NAME_MAX + 1];
    upper_copy(work, sizeof work, output_name);
    if (default_extension(work, sizeof work, ".EXE", force) == 0)
        fatal_exit(role_usage());
    strcpy(output_name, work);
}

static bool general_option(const char* upper)
{
    const char* value;
    if (option_matches(upper, "/MODE=", &value))
        records[0].mode = clamp_mode(option_value(value));
    else if (option_matches(upper, "/STOPKEY=", &value))
        tail.stop_key = option_value(value);
    else if (option_matches(upper, "/CYCLE=", &value))
        tail.cycle = option_value(value);
    else if (option_matches(upper, "/AUTOSCALE", &value))
        records[0].autoscale = 1;
    else
        return false;
    return true;
}

static bool list_option(const char* upper)
{
    const char* value;
    if (option_matches(upper, "/STOPKEY=", &value))
        tail.stop_key = option_value(value);
    else if (option_matches(upper, "/CYCLE=", &value))
        tail.cycle = option_value(value);
    else
        return false;
    return true;
}

// The first name was too long to name the output, and no output name
// followed.
static bool output_too_long;

static void general_loop(int argc, char** argv)
{
    int positional = 0;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] == '/') {
            char upper[WORD_MAX];
            upper_copy(upper, sizeof upper, arg);
            if (!general_option(upper))
                fatal_exit(role_usage());
        } else if (strcmp(arg, "?") == 0) {
            if (is_viewer == 0)
                show_information_screen();
            produced_by_notice();
        } else {
            if (is_viewer != 0 && argc - 1 >= 2)
                fatal_exit(role_usage());
            positional++;
            if (positional == 1) {
                memset(records[0].file_name, 0, sizeof records[0].file_name);
                substring(records[0].file_name, FILE_NAME_MAX + 1, arg, 1, FILE_NAME_MAX);
                keep_whole_name(0, arg);
                // The output is named after the whole name, never after
                // the part of it that the record keeps.
                output_too_long = strlen(arg) > OUTPUT_NAME_MAX;
                strcpy(output_name, output_too_long ? "" : arg);
            } else if (positional == 2) {
                set_output_name(arg);
                output_too_long = false;
            } else {
                fatal_exit(usage_text);
            }
        }
    }
}

// Returns true when an output name followed the list file.
static bool list_mode(int argc, char** argv)
{
    char list_name[WORD_MAX];
    substring(list_name, sizeof list_name, argv[1], 2, (int)strlen(argv[1]) - 1);
    if (strlen(argv[1]) - 1 >= sizeof list_name)
        fatal_exit(usage_text);
    parse_list_file(list_name);
    bool named = false;
    for (int i = 2; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] == '/') {
            char upper[WORD_MAX];
            upper_copy(upper, sizeof upper, arg);
            if (!list_option(upper))
                fatal_exit(usage_text);
        } else {
            set_output_name(arg);
            named = true;
        }
    }
    if (!named && output_name[0] == 0)
        fatal_exit(usage_text);  // the list file's name is too long for the output
    return named;
}

static void probe_output()
{
    FILE* file = open_file(output_name, "r+b");
    if (file != 0) {
        fclose(file);
        return;
    }
    file = open_file(output_name, "wb");
    if (file != 0) {
        fclose(file);
        delete_file(output_name);
        return;
    }
    char message[40 + OUTPUT_NAME_MAX];
    sprintf(message, "Unable to open output file %s", output_name);
    fatal_exit(message);
}

// The produced file must never replace a file that the build reads.
static void refuse_input_as_output(const char* list_name)
{
    bool clash = same_file(output_name, own_path) != 0 ||
                 (list_name != 0 && same_file(output_name, list_name) != 0);
    for (int16_t i = 0; i < tail.count && !clash; i++)
        clash = same_file(output_name, picture_name(i)) != 0;
    if (clash) {
        char message[40 + OUTPUT_NAME_MAX];
        sprintf(message, "Output file %s is an input file!", output_name);
        fatal_exit(message);
    }
}

void parse_command_line(int argc, char** argv)
{
    if (argc > 7)
        fatal_exit(role_usage());
    forget_whole_names();
    output_too_long = false;

    bool list = is_viewer == 0 && argc > 1 && argv[1][0] == '@';
    bool named_output = false;
    if (list)
        named_output = list_mode(argc, argv);
    else
        general_loop(argc, argv);

    if (is_viewer != 0) {
        if (output_name[0] != 0 || output_too_long)
            produced_by_notice();
        return;
    }

    if (output_too_long)
        fatal_exit(usage_text);
    set_picture_name(records[0].file_name, records[0].file_name);
    // A list file's own name is never kept as the output name: it always
    // gets ".EXE", so the produced file cannot replace the list.
    output_extension(list && !named_output);
    if (strcmp(picture_name(0), output_name) == 0)
        output_extension(true);
    if (strcmp(picture_name(0), output_name) == 0)
        strcpy(output_name, "VUEPAK.EXE");
    refuse_input_as_output(list ? argv[1] + 1 : 0);
    probe_output();
}
