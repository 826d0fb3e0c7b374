// Photos that the tests need and no tool writes:
//
//   photo_fixtures scans WIDTH HEIGHT OUT.jpg
//     a greyscale progressive JPEG of as many scans as its coefficients
//     allow: the DC, then each of the 63 AC coefficients alone, first at
//     10 bits less precision and then refined a bit at a time (694 scans),
//     every one of them valid.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include <jpeglib.h>

namespace {

int scans(int width, int height, const char* out_name) {
    FILE* out = fopen(out_name, "wb");
    if (out == nullptr) return 1;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    const int first_shift = 10;
    std::vector<jpeg_scan_info> script;
    script.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
    for (int k = 1; k < 64; k++) {
        script.push_back({1, {0, 0, 0, 0}, k, k, 0, first_shift});
        for (int al = first_shift - 1; al >= 0; al--) script.push_back({1, {0, 0, 0, 0}, k, k, al + 1, al});
    }
    cinfo.scan_info = script.data();
    cinfo.num_scans = (int)script.size();
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row((size_t)width);
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned y = cinfo.next_scanline;
        for (int x = 0; x < width; x++) row[(size_t)x] = (JSAMPLE)((x * 7 + y * 3 + (x * y) % 61) & 255);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "scans") == 0) return scans(atoi(argv[2]), atoi(argv[3]), argv[4]);
    fprintf(stderr, "usage: photo_fixtures scans WIDTH HEIGHT OUT.jpg\n");
    return 2;
}
