// Reading photos: PNG (libpng), JPEG (libjpeg-turbo), WebP (libwebp) and
// BMP (bmp.cpp), each straight to the size asked through the resampler,
// with alpha flattened over black, and the EXIF orientation that each of
// them may carry.
//
// What a decoder reports as damage that loses pixels (a file that ends
// too soon, a CRC error, a corrupt JPEG segment) refuses the photo. A
// picture that must be held whole is checked against what the file can
// hold and against the budget before anything is allocated for it.
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>

#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "photo/decode_parts.h"
#include "photo/photo.h"

namespace photo {

namespace {

uint64_t g_pixel_limit = MAX_PIXELS;

}  // namespace

void set_pixel_limit(uint64_t pixels) { g_pixel_limit = pixels < MAX_PIXELS ? pixels : MAX_PIXELS; }

bool too_large(uint64_t width, uint64_t height) {
    return width == 0 || height == 0 || width > 65535 || height > 65535 ||
           width * height > g_pixel_limit;
}

void Passed::at(size_t offset) {
    if (!input->mapped || offset < released + RELEASE_STEP) return;
    static const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    size_t upto = offset / page * page;
    if (upto <= released) return;
    // The mapping starts on a page; the pages read past go back to the
    // page cache, so that a large file costs no more memory than a small.
    madvise(const_cast<uint8_t*>(input->data), upto, MADV_DONTNEED);
    released = upto;
}

// RGBA rows into RGB, each colour over black.
void flatten(const uint8_t* rgba, size_t count, uint8_t* rgb) {
    for (size_t i = 0; i < count; i++, rgba += 4, rgb += 3) {
        unsigned a = rgba[3];
        // Opaque pixels need no arithmetic and are copied.
        if (a == 255) {
            rgb[0] = rgba[0];
            rgb[1] = rgba[1];
            rgb[2] = rgba[2];
        } else {
            // Adding 127 rounds to the nearest: 200 at alpha 128 gives 25727 / 255 = 100. Alpha 0
            // gives black.
            rgb[0] = (uint8_t)((rgba[0] * a + 127) / 255);
            rgb[1] = (uint8_t)((rgba[1] * a + 127) / 255);
            rgb[2] = (uint8_t)((rgba[2] * a + 127) / 255);
        }
    }
}

namespace {

// The bytes 01 12 read as 0112h when big, 12 01 when not. Reading byte by byte needs no alignment.
uint16_t tiff16(const uint8_t* p, bool big) {
    return big ? (uint16_t)(p[0] << 8 | p[1]) : (uint16_t)(p[1] << 8 | p[0]);
}

// Also reads PNG chunk lengths (big) and the BMP header size (little). The caller must have
// checked that four bytes are there.
uint32_t tiff32(const uint8_t* p, bool big) {
    return big ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
               : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

// ---- PNG

struct PngChunks {
    int orientation = 1;
    bool animated = false;    // an animation control chunk before the image data
    uint64_t image_data = 0;  // the bytes of all IDAT chunks
};

bool chunk_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The chunks of a PNG file, walked by their lengths: the EXIF chunk,
// which may lie before or after the image data, whether it is an
// animation, and how much image data there is.
PngChunks png_chunks(const Input& input) {
    const uint8_t* data = input.data;
    const size_t size = input.size;
    PngChunks out;
    bool exif = false;
    Passed passed(&input);
    size_t at = 8;
    // The walk ends at the first thing that is no chunk (the decoder then
    // says what is wrong there), and gives back the pages it has touched.
    while (at + 12 <= size) {
        uint32_t length = tiff32(data + at, true);
        const uint8_t* type = data + at + 4;
        if (length > size - at - 12 || !chunk_letter(type[0]) || !chunk_letter(type[1]) ||
            !chunk_letter(type[2]) || !chunk_letter(type[3]))
            break;
        if (memcmp(type, "eXIf", 4) == 0 && !exif) {
            // The first one counts, as for libpng.
            out.orientation = exif_orientation(data + at + 8, length);
            exif = true;
        } else if (memcmp(type, "acTL", 4) == 0 && out.image_data == 0) {
            out.animated = true;
        } else if (memcmp(type, "IDAT", 4) == 0) {
            out.image_data += length;
        } else if (memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + (size_t)length;
        passed.at(at);
    }
    return out;
}

struct PngState {
    const Input* input;
    Passed passed;
    size_t at;
    std::string* error;
    jmp_buf jump;
    int width;  // to be resampled to
    int height;
    uint64_t image_data;
    std::unique_ptr<Resampler> resampler;
    std::vector<uint8_t> rgba;  // a row, or the whole picture when interlaced
    std::vector<uint8_t> rgb;
    std::vector<png_bytep> rows;
};

void png_read_bytes(png_structp png, png_bytep out, size_t count) {
    PngState* st = static_cast<PngState*>(png_get_io_ptr(png));
    if (count > st->input->size - st->at) png_error(png, "the file ends too soon");
    memcpy(out, st->input->data + st->at, count);
    st->at += count;
    st->passed.at(st->at);
}

void png_failed(png_structp png, png_const_charp message) {
    PngState* st = static_cast<PngState*>(png_get_error_ptr(png));
    *st->error = strstr(message, "memory") != nullptr ? "out of memory" : message;
    longjmp(st->jump, 1);
}

// Replaces libpng's default handler, which would print to stderr.
void png_warned(png_structp, png_const_charp) {}

// Deflate makes at most 1032 bytes of 1.
constexpr uint64_t DEFLATE_MOST = 1032;

bool read_png(png_structp png, png_infop info, PngState* st) {
    if (setjmp(st->jump) != 0) return false;
    png_set_read_fn(png, st, png_read_bytes);
    // A damaged chunk of any kind refuses the picture.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    if (too_large(w, h)) png_error(png, "the picture is too large");
    const uint64_t stored_row = png_get_rowbytes(png, info);
    int colour = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != (size_t)w * 4) png_error(png, "unexpected row layout");
    if (!allocated([&] {
            st->resampler.reset(new Resampler((int)w, (int)h, st->width, st->height));
            st->rgb.resize((size_t)w * 3);
        }))
        png_error(png, "out of memory");
    if (passes > 1) {
        // Interlaced: the passes fill the whole picture in turn.
        if (stored_row * h > DEFLATE_MOST * st->image_data + 65536)
            png_error(png, "the file ends too soon for the picture it declares");
        if ((uint64_t)w * h * 4 > WHOLE_PICTURE_BUDGET)
            png_error(png, "an interlaced picture this large is not read (it must be held whole)");
        if (!allocated([&] {
                st->rgba.resize((size_t)w * h * 4);
                st->rows.resize(h);
            }))
            png_error(png, "out of memory");
        for (png_uint_32 y = 0; y < h; y++) st->rows[y] = st->rgba.data() + (size_t)y * w * 4;
        png_read_image(png, st->rows.data());
        for (png_uint_32 y = 0; y < h; y++) {
            flatten(st->rows[y], w, st->rgb.data());
            st->resampler->row((int)y, st->rgb.data());
        }
    } else {
        if (!allocated([&] { st->rgba.resize((size_t)w * 4); })) png_error(png, "out of memory");
        for (png_uint_32 y = 0; y < h; y++) {
            png_read_row(png, st->rgba.data(), nullptr);
            flatten(st->rgba.data(), w, st->rgb.data());
            st->resampler->row((int)y, st->rgb.data());
        }
    }
    // To the end: a file cut after its pixels, or a damaged chunk after
    // them, is damaged too.
    png_read_end(png, nullptr);
    return true;
}

bool read_png_whole(png_structp png, png_infop info, PngState* st) {
    if (setjmp(st->jump) != 0) return false;
    png_set_read_fn(png, st, png_read_bytes);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    if (too_large(w, h) || (uint64_t)w * h * 4 > WHOLE_PICTURE_BUDGET)
        png_error(png, "the picture is too large");
    int colour = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != (size_t)w * 4) png_error(png, "unexpected row layout");
    if (!allocated([&] {
            st->rgba.resize((size_t)w * h * 4);
            st->rows.resize(h);
        }))
        png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < h; y++) st->rows[y] = st->rgba.data() + (size_t)y * w * 4;
    png_read_image(png, st->rows.data());
    png_read_end(png, nullptr);
    st->width = (int)w;
    st->height = (int)h;
    return true;
}

// Runs read over a libpng reader of st's input; false with *st->error set
// when it fails.
bool with_png_reader(PngState* st, bool (*read)(png_structp, png_infop, PngState*)) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, st, png_failed, png_warned);
    if (png == nullptr) {
        *st->error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) *st->error = "out of memory";
    bool ok = info != nullptr && read(png, info, st);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return ok;
}

bool decode_png(const Input& input, int width, int height, Rgb* out, std::string* error) {
    PngState st{&input,  Passed(&input),
                0,       error,
                {},      width,
                height,  png_chunks(input).image_data,
                nullptr, {},
                {},      {}};
    if (!with_png_reader(&st, read_png)) return false;
    std::vector<uint8_t>().swap(st.rgba);
    *out = st.resampler->finish();
    return true;
}

}  // namespace

bool decode_png_rgba(const Input& input, int* width, int* height, std::vector<uint8_t>* rgba,
                     std::string* error) {
    PngState st{&input, Passed(&input), 0, error, {}, 0, 0, 0, nullptr, {}, {}, {}};
    if (!with_png_reader(&st, read_png_whole)) return false;
    *width = st.width;
    *height = st.height;
    rgba->swap(st.rgba);
    return true;
}

namespace {

// ---- JPEG

struct JpegErrors {
    // Must stay the first member: jpeg_failed gets a pointer to it from libjpeg and casts that to
    // the whole struct.
    jpeg_error_mgr manager;
    jmp_buf jump;
    std::string* error;
};

[[noreturn]] void jpeg_jump(j_common_ptr cinfo, const char* reason) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    if (reason != nullptr) {
        *errors->error = reason;
    } else {
        char message[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, message);
        *errors->error = message;
    }
    longjmp(errors->jump, 1);
}

void jpeg_failed(j_common_ptr cinfo) {
    switch (cinfo->err->msg_code) {
    case JERR_OUT_OF_MEMORY: jpeg_jump(cinfo, "out of memory");
    case JERR_NO_BACKING_STORE:
        jpeg_jump(cinfo, "a progressive picture this large is not read (it must be held whole)");
    default: jpeg_jump(cinfo, nullptr);
    }
}

// A warning of lost pixels refuses the picture at once; the others (an
// unknown JFIF revision, stray bytes between segments) and the trace
// messages are let be.
void jpeg_warned(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF: jpeg_jump(cinfo, "the file ends too soon");
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL: jpeg_jump(cinfo, nullptr);
    default: break;
    }
}

// Scans are counted as they are read: repeated scans of a progressive
// file cost a pass over the whole picture each.
void jpeg_progress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MAX_JPEG_SCANS) {
        char reason[64];
        snprintf(reason, sizeof reason, "more than %d scans", MAX_JPEG_SCANS);
        jpeg_jump(cinfo, reason);
    }
}

// The file's bytes, a window at a time, so that the pages read past can be
// given back.
struct JpegSource {
    jpeg_source_mgr manager;
    const Input* input;
    Passed passed;
    size_t next;  // where the next window starts
};

constexpr size_t JPEG_WINDOW = (size_t)1 << 20;
const JOCTET JPEG_END[2] = {0xFF, JPEG_EOI};

void jpeg_source_start(j_decompress_ptr) {}
void jpeg_source_end(j_decompress_ptr) {}

boolean jpeg_source_fill(j_decompress_ptr cinfo) {
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    if (src->next >= src->input->size) {
        // As libjpeg's own sources do: warn, then give an end marker.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->manager.next_input_byte = JPEG_END;
        src->manager.bytes_in_buffer = 2;
        return TRUE;
    }
    size_t count = std::min(JPEG_WINDOW, src->input->size - src->next);
    src->passed.at(src->next);
    src->manager.next_input_byte = src->input->data + src->next;
    src->manager.bytes_in_buffer = count;
    src->next += count;
    return TRUE;
}

void jpeg_source_skip(j_decompress_ptr cinfo, long count) {
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    if (count <= 0) return;
    size_t left = (size_t)count;
    while (left > src->manager.bytes_in_buffer) {
        left -= src->manager.bytes_in_buffer;
        src->manager.bytes_in_buffer = 0;
        jpeg_source_fill(cinfo);
    }
    src->manager.next_input_byte += left;
    src->manager.bytes_in_buffer -= left;
}

int jpeg_orientation(j_decompress_ptr cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && memcmp(m->data, "Exif\0\0", 6) == 0)
            return exif_orientation(m->data, m->data_length);
    return 1;
}

// A JPEG is decoded at a reduced scale (libjpeg's DCT scaling) while it
// stays at least this many times the size asked each way; the Lanczos
// filter does the rest.
constexpr int JPEG_MARGIN = 2;

struct JpegState {
    JpegState(const Input* input, int w, int h)
        : source{{}, input, Passed(input), 0}, errors{}, progress{}, width(w), height(h) {}
    JpegSource source;
    JpegErrors errors;
    jpeg_progress_mgr progress;
    int width;  // to be resampled to; 0: the header only
    int height;
    int stored_width = 0;
    int stored_height = 0;
    int orientation = 1;
    std::unique_ptr<Resampler> resampler;
    std::vector<uint8_t> line;
    std::vector<uint8_t> rgb;
};

bool read_jpeg(j_decompress_ptr cinfo, JpegState* st) {
    if (setjmp(st->errors.jump) != 0) return false;
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    st->orientation = jpeg_orientation(cinfo);
    st->stored_width = (int)cinfo->image_width;
    st->stored_height = (int)cinfo->image_height;
    if (too_large(cinfo->image_width, cinfo->image_height))
        jpeg_jump((j_common_ptr)cinfo, "the picture is too large");
    // Huffman codes are a bit long at least, and every block of the
    // picture has one: a file shorter than that cannot hold the picture
    // it declares.
    if (!cinfo->arith_code) {
        uint64_t blocks = 0;
        for (int c = 0; c < cinfo->num_components; c++)
            blocks += (uint64_t)cinfo->comp_info[c].width_in_blocks *
                      cinfo->comp_info[c].height_in_blocks;
        if (blocks / 8 > st->source.input->size)
            jpeg_jump((j_common_ptr)cinfo, "the file ends too soon for the picture it declares");
    }
    if (st->width == 0) return true;
    bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo->scale_denom = 8;
    for (unsigned n = 1; n <= 8; n++) {
        cinfo->scale_num = n;
        jpeg_calc_output_dimensions(cinfo);
        if ((int)cinfo->output_width >= st->width * JPEG_MARGIN &&
            (int)cinfo->output_height >= st->height * JPEG_MARGIN)
            break;
    }
    jpeg_start_decompress(cinfo);
    const size_t w = cinfo->output_width;
    const size_t h = cinfo->output_height;
    const size_t components = (size_t)cinfo->output_components;
    if (!allocated([&] {
            st->resampler.reset(new Resampler((int)w, (int)h, st->width, st->height));
            st->line.resize(w * components);
            st->rgb.resize(w * 3);
        }))
        jpeg_jump((j_common_ptr)cinfo, "out of memory");
    // CMYK: Adobe's files hold the inks inverted.
    const bool inverted = cinfo->saw_Adobe_marker;
    while (cinfo->output_scanline < h) {
        const int y = (int)cinfo->output_scanline;
        JSAMPROW row = components == 3 ? st->rgb.data() : st->line.data();
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) continue;
        if (components == 4) {
            uint8_t* o = st->rgb.data();
            for (size_t x = 0; x < w; x++) {
                const uint8_t* p = st->line.data() + x * 4;
                unsigned k = inverted ? p[3] : 255u - p[3];
                for (int c = 0; c < 3; c++) {
                    unsigned ink = inverted ? p[c] : 255u - p[c];
                    o[x * 3 + c] = (uint8_t)((ink * k + 127) / 255);
                }
            }
        }
        st->resampler->row(y, st->rgb.data());
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// The header alone when width is 0, else the picture resampled to width x
// height.
bool jpeg(JpegState* st, std::string* error) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&st->errors.manager);
    st->errors.manager.error_exit = jpeg_failed;
    st->errors.manager.emit_message = jpeg_warned;
    st->errors.error = error;
    if (setjmp(st->errors.jump) != 0) return false;  // no memory for the decompressor
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = (long)WHOLE_PICTURE_BUDGET;
    st->progress.progress_monitor = jpeg_progress;
    cinfo.progress = &st->progress;
    st->source.manager.init_source = jpeg_source_start;
    st->source.manager.fill_input_buffer = jpeg_source_fill;
    st->source.manager.skip_input_data = jpeg_source_skip;
    st->source.manager.resync_to_restart = jpeg_resync_to_restart;
    st->source.manager.term_source = jpeg_source_end;
    st->source.manager.next_input_byte = nullptr;
    st->source.manager.bytes_in_buffer = 0;
    cinfo.src = &st->source.manager;
    bool ok = read_jpeg(&cinfo, st);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

bool decode_jpeg(const Input& input, int width, int height, Rgb* out, std::string* error) {
    JpegState st(&input, width, height);
    if (!jpeg(&st, error)) return false;
    *out = st.resampler->finish();
    return true;
}

// ---- WebP

int webp_orientation(const uint8_t* data, size_t size) {
    WebPData whole = {data, size};
    WebPDemuxer* demux = WebPDemux(&whole);
    // A container that can't be parsed counts as having no orientation and doesn't fail the
    // picture.
    if (demux == nullptr) return 1;
    int orientation = 1;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        // The chunk's bytes are read before the iterator and the demuxer are released.
        orientation = exif_orientation(chunk.chunk.bytes, chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return orientation;
}

const char* webp_reason(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the file ends too soon";
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "a WebP feature that is not read";
    default: return "damaged WebP data";
    }
}

}  // namespace

bool is_animation(const Input& input, Kind kind) {
    if (kind == Kind::png) return png_chunks(input).animated;
    if (kind != Kind::webp) return false;
    WebPBitstreamFeatures features;
    return WebPGetFeatures(input.data, input.size, &features) == VP8_STATUS_OK &&
           features.has_animation;
}

namespace {

bool webp_features(const uint8_t* data, size_t size, WebPBitstreamFeatures* features,
                   std::string* error) {
    VP8StatusCode status = WebPGetFeatures(data, size, features);
    if (status != VP8_STATUS_OK) {
        *error = webp_reason(status);
        return false;
    }
    if (features->has_animation) {
        *error = "an animated WebP picture is not read";
        return false;
    }
    const uint64_t pixels = (uint64_t)features->width * (uint64_t)features->height;
    if (too_large((uint64_t)features->width, (uint64_t)features->height)) {
        *error = "the picture is too large";
        return false;
    }
    // libwebp scales lossy pictures as it decodes them, but holds a
    // lossless one whole (4 bytes a pixel, for its references back over
    // the picture), and an alpha plane whole (up to 2 bytes a pixel).
    const uint64_t held = features->format == 2 ? pixels * 4 : features->has_alpha ? pixels * 2 : 0;
    if (held > WHOLE_PICTURE_BUDGET) {
        *error = "a lossless picture or alpha plane this large is not read (it must be held whole)";
        return false;
    }
    return true;
}

// libwebp scales while it decodes, down to twice the size asked at the
// least; the Lanczos filter does the rest.
constexpr int WEBP_MARGIN = 2;

bool decode_webp(const Input& input, int width, int height, Rgb* out, std::string* error) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        *error = "the WebP library does not match";
        return false;
    }
    if (!webp_features(input.data, input.size, &config.input, error)) return false;
    const int sw = std::min(config.input.width, width * WEBP_MARGIN);
    const int sh = std::min(config.input.height, height * WEBP_MARGIN);
    if (sw != config.input.width || sh != config.input.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = sw;
        config.options.scaled_height = sh;
    }
    config.output.colorspace = MODE_RGBA;
    VP8StatusCode status = WebPDecode(input.data, input.size, &config);
    if (status != VP8_STATUS_OK) {
        WebPFreeDecBuffer(&config.output);
        *error = webp_reason(status);
        return false;
    }
    const WebPRGBABuffer& rgba = config.output.u.RGBA;
    bool ok = allocated([&] {
        Resampler resampler(config.output.width, config.output.height, width, height);
        std::vector<uint8_t> rgb((size_t)config.output.width * 3);
        for (int y = 0; y < config.output.height; y++) {
            flatten(rgba.rgba + (size_t)y * rgba.stride, (size_t)config.output.width, rgb.data());
            resampler.row(y, rgb.data());
        }
        *out = resampler.finish();
    });
    WebPFreeDecBuffer(&config.output);
    if (!ok) *error = "out of memory";
    return ok;
}

}  // namespace

// The Orientation tag (0112h) of the first IFD of EXIF data: a TIFF
// header and its directories, possibly behind "Exif\0\0". 1 when there is
// none or it is not 1..8.
int exif_orientation(const uint8_t* data, size_t size) {
    // Offsets inside the data count from the TIFF header, so the prefix has to go first.
    if (size >= 6 && memcmp(data, "Exif\0\0", 6) == 0) {
        data += 6;
        size -= 6;
    }
    // The TIFF header is 8 bytes: byte order, the number 42 and the offset of the first directory.
    if (size < 8) return 1;
    bool big;
    if (memcmp(data, "II*\0", 4) == 0)
        big = false;
    else if (memcmp(data, "MM\0*", 4) == 0)
        big = true;
    else
        return 1;
    uint32_t ifd = tiff32(data + 4, big);
    // Leaves room for the two-byte entry count; size is at least 8 here, so the subtraction can't
    // wrap.
    if (ifd > size - 2) return 1;
    uint16_t entries = tiff16(data + ifd, big);
    for (uint32_t i = 0; i < entries; i++) {
        size_t at = (size_t)ifd + 2 + (size_t)i * 12;
        // A count larger than the data ends the search at the last whole entry.
        if (at + 12 > size) break;
        const uint8_t* entry = data + at;
        // An entry is 12 bytes: tag at 0, type at 2, count at 4, value at 8.
        if (tiff16(entry, big) != 0x0112) continue;
        uint16_t type = tiff16(entry + 2, big);
        // A 16-bit value (type 3) fills only the first two bytes of the value field, so reading
        // four would give a wrong number in big-endian data. Other types give 0, which becomes 1
        // below.
        int value = type == 3   ? tiff16(entry + 8, big)
                    : type == 4 ? (int)tiff32(entry + 8, big)
                                : 0;
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

// Goes by the leading bytes, checking the length before each comparison. GIF is recognised here,
// but probe and decode refuse it.
Kind sniff(const uint8_t* data, size_t size) {
    if (size >= 6 && (memcmp(data, "GIF87a", 6) == 0 || memcmp(data, "GIF89a", 6) == 0))
        return Kind::gif;
    if (size >= 8 && memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return Kind::png;
    if (size >= 3 && memcmp(data, "\xFF\xD8\xFF", 3) == 0) return Kind::jpeg;
    if (size >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WEBP", 4) == 0)
        return Kind::webp;
    // "BM", then a header size among those of the known BMP headers.
    if (size >= 18 && data[0] == 'B' && data[1] == 'M') {
        // Two letters alone could begin a text file, so the header size that follows the 14-byte
        // file header must match as well.
        uint32_t header = tiff32(data + 14, false);
        if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 ||
            header == 108 || header == 124)
            return Kind::bmp;
    }
    return Kind::none;
}

const char* kind_name(Kind kind) {
    switch (kind) {
    case Kind::gif: return "GIF";
    case Kind::png: return "PNG";
    case Kind::jpeg: return "JPEG";
    case Kind::bmp: return "BMP";
    case Kind::webp: return "WebP";
    case Kind::none: break;
    }
    return "unknown";
}

bool probe(const Input& input, int* width, int* height, int* orientation, std::string* error) {
    const uint8_t* data = input.data;
    const size_t size = input.size;
    *orientation = 1;
    switch (sniff(data, size)) {
    case Kind::png: {
        if (size < 24 || memcmp(data + 12, "IHDR", 4) != 0) {
            *error = "damaged PNG data";
            return false;
        }
        *width = (int)std::min<uint32_t>(tiff32(data + 16, true), 0x7FFFFFFF);
        *height = (int)std::min<uint32_t>(tiff32(data + 20, true), 0x7FFFFFFF);
        *orientation = png_chunks(input).orientation;
        break;
    }
    case Kind::jpeg: {
        JpegState st(&input, 0, 0);
        if (!jpeg(&st, error)) return false;
        *width = st.stored_width;
        *height = st.stored_height;
        *orientation = st.orientation;
        break;
    }
    case Kind::webp: {
        WebPBitstreamFeatures features;
        if (!webp_features(data, size, &features, error)) return false;
        *width = features.width;
        *height = features.height;
        *orientation = webp_orientation(data, size);
        break;
    }
    case Kind::bmp:
        if (!probe_bmp(input, width, height, error)) return false;
        break;
    default: *error = "not a picture that is read"; return false;
    }
    if (too_large((uint64_t)*width, (uint64_t)*height)) {
        *error = "the picture is too large";
        return false;
    }
    return true;
}

bool decode(const Input& input, int width, int height, Rgb* out, std::string* error) {
    switch (sniff(input.data, input.size)) {
    case Kind::png: return decode_png(input, width, height, out, error);
    case Kind::jpeg: return decode_jpeg(input, width, height, out, error);
    case Kind::webp: return decode_webp(input, width, height, out, error);
    case Kind::bmp: return decode_bmp(input, width, height, out, error);
    default: break;
    }
    *error = "not a picture that is read";
    return false;
}

}  // namespace photo
