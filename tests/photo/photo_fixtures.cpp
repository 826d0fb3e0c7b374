// Photos that the tests need and no tool writes:
//
//   photo_fixtures scans WIDTH HEIGHT OUT.jpg
//     a greyscale progressive JPEG of as many scans as its coefficients
//     allow: the DC, then each of the 63 AC coefficients alone, first at
//     10 bits less precision and then refined a bit at a time (694 scans),
//     every one of them valid.
//
//   photo_fixtures anim-webp PLAYS OUT.webp
//     a lossless animated WebP of 320x240, played PLAYS times (0 for
//     ever): a picture and a square that moves, four frames of 100, 200,
//     300 and 50 ms, the third the same as the second; beside it
//     OUT.webp.N.ppm, each frame as it is to be shown.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <jpeglib.h>
#include <webp/encode.h>
#include <webp/mux.h>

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

int anim_webp(int plays, const char* out_name) {
    const int w = 320, h = 240;
    const int durations[4] = {100, 200, 300, 50};
    const int square_x[4] = {20, 120, 120, 220};
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) return 1;
    options.anim_params.loop_count = plays;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &options);
    WebPConfig config;
    if (encoder == nullptr || !WebPConfigInit(&config)) return 1;
    config.lossless = 1;
    std::vector<uint8_t> rgba((size_t)w * h * 4);
    int timestamp = 0;
    for (int k = 0; k < 4; k++) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint8_t* p = &rgba[((size_t)y * w + x) * 4];
                const bool square = x >= square_x[k] && x < square_x[k] + 60 && y >= 90 && y < 150;
                p[0] = square ? 230 : (uint8_t)(x * 255 / (w - 1));
                p[1] = square ? 40 : (uint8_t)(y * 255 / (h - 1));
                p[2] = square ? 60 : (uint8_t)((x / 16 + y / 16) % 2 ? 170 : 60);
                p[3] = 255;
            }
        WebPPicture picture;
        if (!WebPPictureInit(&picture)) return 1;
        picture.width = w;
        picture.height = h;
        picture.use_argb = 1;
        if (!WebPPictureImportRGBA(&picture, rgba.data(), w * 4) ||
            !WebPAnimEncoderAdd(encoder, &picture, timestamp, &config))
            return 1;
        WebPPictureFree(&picture);
        timestamp += durations[k];
        std::string ppm = std::string(out_name) + "." + std::to_string(k) + ".ppm";
        FILE* f = fopen(ppm.c_str(), "wb");
        if (f == nullptr) return 1;
        fprintf(f, "P6\n%d %d\n255\n", w, h);
        for (size_t i = 0; i < (size_t)w * h; i++) fwrite(&rgba[i * 4], 1, 3, f);
        fclose(f);
    }
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) ||
        !WebPAnimEncoderAssemble(encoder, &data))
        return 1;
    WebPAnimEncoderDelete(encoder);
    FILE* out = fopen(out_name, "wb");
    if (out == nullptr) return 1;
    fwrite(data.bytes, 1, data.size, out);
    WebPDataClear(&data);
    return fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "scans") == 0) return scans(atoi(argv[2]), atoi(argv[3]), argv[4]);
    if (argc == 4 && strcmp(argv[1], "anim-webp") == 0) return anim_webp(atoi(argv[2]), argv[3]);
    fprintf(stderr, "usage: photo_fixtures scans WIDTH HEIGHT OUT.jpg | anim-webp PLAYS OUT.webp\n");
    return 2;
}
