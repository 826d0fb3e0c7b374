// Start-up: find our own file, decide the role, do the role's work.
#include <string.h>

#include "builder/builder.h"
#include "cmdline/cmdline.h"
#include "container/container.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "svga/svga.h"
#include "viewer/viewer.h"

static bool is_logo_record(const PictureRecord* record) {
    // The whole name including its NUL, so a damaged record without a
    // terminator is never read past its field.
    return record->gif_length == (int32_t)LOGO_GIF_LENGTH &&
           memcmp(record->file_name, LOGO_FILE_NAME, sizeof LOGO_FILE_NAME) == 0;
}

int main(int argc, char** argv) {
    argc = start_platform(argc, argv);
    const char* path = own_program_path(argc > 0 ? argv[0] : "");
    // A path that does not fit is not truncated into some other file's
    // name: it is left empty, and opening it fails with the usual message.
    if (strlen(path) < sizeof own_path)
        strcpy(own_path, path);
    else
        own_path[0] = 0;

    saved_text_mode = save_text_mode();
    load_container();

    if (!is_logo_record(&records[0])) {
        is_viewer = 1;
        parse_command_line(argc, argv);
        run_slide_show();
        finish_viewer();
        return 0;
    }

    is_viewer = 0;
    reset_records();
    if (argc <= 1) {
        records[0].mode = 0;
        show_picture(0);
        fatal_exit(usage_text);
    }
    parse_command_line(argc, argv);
    build_exe(output_name);
    return 0;
}
