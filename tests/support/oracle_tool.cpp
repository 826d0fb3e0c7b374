// oracle_tool: writes the screen a decode should leave for a GIF as an
// 8-bit palette PNG, in the form of the PC video model's and DOSBox's
// screenshots (palette entries (v << 2) | (v >> 4) of the 6-bit DAC).
//
//   oracle_tool [--autoscale] [--offset N] [--at X,Y] WIDTHxHEIGHT IN.gif OUT.png
//
// The GIF is read from byte N of IN.gif (default 0). DAC entries that no
// colour table of the picture loads are written as black: compare pixel
// colours, or only the entries the picture's tables load.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "gif_writer.h"
#include "oracle.h"

static int usage() {
    fprintf(stderr,
            "usage: oracle_tool [--autoscale] [--offset N] [--at X,Y] WIDTHxHEIGHT IN.gif OUT.png\n");
    return 2;
}

int main(int argc, char** argv) {
    oracle::Options options;
    long offset = 0;
    std::vector<const char*> rest;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--autoscale") == 0) {
            options.autoscale = true;
        } else if (strcmp(argv[i], "--offset") == 0 && i + 1 < argc) {
            offset = strtol(argv[++i], nullptr, 0);
        } else if (strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
            if (sscanf(argv[++i], "%d,%d", &options.x, &options.y) != 2) return usage();
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (rest.size() != 3) return usage();
    if (sscanf(rest[0], "%dx%d", &options.width, &options.height) != 2 ||
        options.width <= 0 || options.height <= 0)
        return usage();
    gifw::Bytes bytes = gifw::read_file(rest[1]);
    if (bytes.empty()) {
        fprintf(stderr, "oracle_tool: cannot read %s\n", rest[1]);
        return 1;
    }
    if (offset < 0 || (size_t)offset > bytes.size()) {
        fprintf(stderr, "oracle_tool: offset past the end of %s\n", rest[1]);
        return 1;
    }
    bytes.erase(bytes.begin(), bytes.begin() + offset);
    oracle::Screen screen;
    std::string error;
    if (!oracle::expected_screen(bytes, options, &screen, &error) ||
        !oracle::write_png(rest[2], screen, &error)) {
        fprintf(stderr, "oracle_tool: %s\n", error.c_str());
        return 1;
    }
    int loaded = 0;
    for (bool b : screen.loaded) loaded += b;
    printf("%s: %dx%d scale %d origin %d,%d, %d DAC entries loaded\n", rest[2], screen.width,
           screen.height, screen.scale, screen.origin_x, screen.origin_y, loaded);
    return 0;
}
