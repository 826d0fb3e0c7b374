// Reading photos: PNG (libpng), JPEG (libjpeg-turbo), WebP (libwebp) and
// BMP (stb_image), each into 8-bit RGB with alpha flattened over black,
// and the EXIF orientation that each of them may carry.
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>
#include <png.h>
#include <stb_image.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "photo/photo.h"

namespace photo {

namespace {

// Larger pictures are refused rather than decoded: 200 million pixels,
// 600 MB as RGB.
constexpr uint64_t MAX_PIXELS = 200000000;

// An empty side is refused too. Callers cast int sides to 64 bits, so a negative one turns huge
// and fails here. 20000 x 10000 is just accepted, 20000 x 10001 is not.
bool too_large(uint64_t width, uint64_t height) {
    return width == 0 || height == 0 || width > 65535 || height > 65535 ||
           width * height > MAX_PIXELS;
}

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

// Decoded RGBA pixels as the photo's picture.
void take_rgba(const uint8_t* rgba, int width, int height, Decoded* out) {
    out->picture.width = width;
    out->picture.height = height;
    // The cast makes the whole product size_t, so a large picture doesn't overflow int.
    out->picture.pixels.resize((size_t)width * height * 3);
    flatten(rgba, (size_t)width * height, out->picture.pixels.data());
}

// ---- PNG

struct PngInput {
    const uint8_t* data;
    size_t size;
    // The next unread byte. It stays at or below size, so size - at can't wrap in png_read_bytes.
    size_t at;
    // Belongs to the caller of decode_png; png_failed writes the message there.
    std::string* error;
    // Set by read_png_rows; a jump is valid only while that call is running.
    jmp_buf jump;
};

void png_read_bytes(png_structp png, png_bytep out, size_t count) {
    PngInput* in = static_cast<PngInput*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below stays inside the file's bytes.
    if (count > in->size - in->at) png_error(png, "the file ends too soon");
    memcpy(out, in->data + in->at, count);
    in->at += count;
}

// libpng requires that its error handler not return. The message is copied before the jump, which
// lands in read_png_rows and makes it return false.
void png_failed(png_structp png, png_const_charp message) {
    PngInput* in = static_cast<PngInput*>(png_get_error_ptr(png));
    *in->error = message;
    longjmp(in->jump, 1);
}

// Replaces libpng's default handler, which would print to stderr.
void png_warned(png_structp, png_const_charp) {}

// The EXIF chunk of a PNG file, looked for among the chunks (it may lie
// before or after the image data).
int png_orientation(const uint8_t* data, size_t size) {
    // Skips the 8-byte signature.
    size_t at = 8;
    // A chunk takes 12 bytes besides its data: length, type and checksum. IHDR with 13 bytes of
    // data moves the position from 8 to 33.
    while (at + 12 <= size) {
        uint32_t length = tiff32(data + at, true);
        // The loop condition keeps the subtraction from wrapping; a chunk that claims more than is
        // left ends the search.
        if (length > size - at - 12) break;
        if (memcmp(data + at + 4, "eXIf", 4) == 0) return exif_orientation(data + at + 8, length);
        if (memcmp(data + at + 4, "IEND", 4) == 0) break;
        at += 12 + (size_t)length;
    }
    return 1;
}

// A longjmp skips destructors in the frames it leaves, so both vectors belong to decode_png and
// are passed in.
bool read_png_rows(png_structp png, png_infop info, PngInput* in, std::vector<uint8_t>* rgba,
                   std::vector<png_bytep>* rows, int* width, int* height) {
    // Errors raised by libpng below, and the png_error calls here, come back to this line with a
    // non-zero value.
    if (setjmp(in->jump) != 0) return false;
    png_set_read_fn(png, in, png_read_bytes);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    // Checked before the buffer for the pixels is allocated.
    if (too_large(w, h)) png_error(png, "the picture is too large");
    int colour = png_get_color_type(png, info);
    // Turns palette and low-depth grey pixels into 8-bit samples, and a tRNS chunk into an alpha
    // channel.
    png_set_expand(png);
    png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // With a tRNS chunk the expansion already supplies the alpha. Otherwise an opaque one is
    // added, so that each layout ends as four bytes a pixel.
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Has to come before png_read_update_info. The passes of an interlaced picture then land in
    // the same rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // libpng writes this many bytes through each row pointer, so a different layout would overrun
    // the buffer.
    if (png_get_rowbytes(png, info) != (size_t)w * 4) png_error(png, "unexpected row layout");
    rgba->resize((size_t)w * h * 4);
    rows->resize(h);
    // The pointers lead into rgba, which must not be resized after this.
    for (png_uint_32 y = 0; y < h; y++) (*rows)[y] = rgba->data() + (size_t)y * w * 4;
    png_read_image(png, rows->data());
    *width = (int)w;
    *height = (int)h;
    return true;
}

bool decode_png(const uint8_t* data, size_t size, Decoded* out, std::string* error) {
    PngInput in{data, size, 0, error, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, png_failed, png_warned);
    if (png == nullptr) {
        *error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    int width = 0;
    int height = 0;
    bool ok = info != nullptr && read_png_rows(png, info, &in, &rgba, &rows, &width, &height);
    // Reached on success and failure alike, as read_png_rows catches the jumps itself. The pixels
    // are in rgba and outlive the libpng structures.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) return false;
    take_rgba(rgba.data(), width, height, out);
    out->orientation = png_orientation(data, size);
    return true;
}

// ---- JPEG

struct JpegErrors {
    // Must stay the first member: jpeg_failed gets a pointer to it from libjpeg and casts that to
    // the whole struct.
    jpeg_error_mgr manager;
    jmp_buf jump;
    std::string* error;
};

// libjpeg expects error_exit not to return; the jump makes read_jpeg return false, and jpeg then
// frees the decompressor.
void jpeg_failed(j_common_ptr cinfo) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    *errors->error = message;
    longjmp(errors->jump, 1);
}

// Warnings (damaged data that libjpeg works around) are not printed.
void jpeg_warned(j_common_ptr, int) {}

int jpeg_orientation(j_decompress_ptr cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && memcmp(m->data, "Exif\0\0", 6) == 0)
            return exif_orientation(m->data, m->data_length);
    return 1;
}

// Reads the header and the markers; a scale of 0 leaves the decompressor
// at its header, else decodes at the smallest scale n/8 that keeps the
// picture at least min_width x min_height.
bool read_jpeg(j_decompress_ptr cinfo, JpegErrors* errors, const uint8_t* data, size_t size,
               int min_width, int min_height, bool pixels, Decoded* out) {
    // The setjmp comes before the libjpeg calls of this function, so their fatal errors return
    // here.
    if (setjmp(errors->jump) != 0) return false;
    // libjpeg reads from these bytes in place; they must stay valid until decoding ends.
    jpeg_mem_src(cinfo, data, (unsigned long)size);
    // Must precede jpeg_read_header, which otherwise skips the APP1 markers that jpeg_orientation
    // looks for.
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    out->orientation = jpeg_orientation(cinfo);
    // The full size, which probe reports; after a decode the scaled size replaces it.
    out->picture.width = (int)cinfo->image_width;
    out->picture.height = (int)cinfo->image_height;
    if (!pixels) return true;
    // libjpeg turns YCCK into CMYK but not CMYK into RGB, so that last step is done by hand below.
    bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo->scale_denom = 8;
    // For a minimum of 640 x 480, a 4000 x 3000 photo is 500 x 375 at 1/8 and 1000 x 750 at 2/8,
    // where the loop stops. A photo below the minimum ends at 8/8, its full size. The sides are
    // compared as stored, before any turning.
    for (unsigned n = 1; n <= 8; n++) {
        cinfo->scale_num = n;
        jpeg_calc_output_dimensions(cinfo);
        if ((int)cinfo->output_width >= min_width && (int)cinfo->output_height >= min_height) break;
    }
    // Here the scaled size counts, not the one in the header.
    if (too_large(cinfo->output_width, cinfo->output_height)) {
        *errors->error = "the picture is too large";
        return false;
    }
    jpeg_start_decompress(cinfo);
    size_t w = cinfo->output_width;
    size_t h = cinfo->output_height;
    size_t components = (size_t)cinfo->output_components;
    std::vector<uint8_t>& rgb = out->picture.pixels;
    rgb.resize(w * h * 3);
    if (components == 3) {
        while (cinfo->output_scanline < h) {
            // libjpeg advances output_scanline with each row read, so the row address is worked
            // out anew.
            JSAMPROW row = rgb.data() + (size_t)cinfo->output_scanline * w * 3;
            jpeg_read_scanlines(cinfo, &row, 1);
        }
    } else {
        // CMYK: Adobe's files hold the inks inverted.
        std::vector<uint8_t> line(w * components);
        bool inverted = cinfo->saw_Adobe_marker;
        while (cinfo->output_scanline < h) {
            size_t y = cinfo->output_scanline;
            JSAMPROW row = line.data();
            jpeg_read_scanlines(cinfo, &row, 1);
            uint8_t* o = rgb.data() + y * w * 3;
            for (size_t x = 0; x < w; x++) {
                const uint8_t* p = line.data() + x * 4;
                // k and ink hold the light an ink lets through, 255 meaning no ink. Plain data
                // with p[c] = 55 and p[3] = 0 gives ink 200 and k 255, so the result is 200.
                unsigned k = inverted ? p[3] : 255u - p[3];
                for (int c = 0; c < 3; c++) {
                    unsigned ink = inverted ? p[c] : 255u - p[c];
                    o[x * 3 + c] = (uint8_t)((ink * k + 127) / 255);
                }
            }
        }
    }
    jpeg_finish_decompress(cinfo);
    out->picture.width = (int)w;
    out->picture.height = (int)h;
    return true;
}

bool jpeg(const uint8_t* data, size_t size, int min_width, int min_height, bool pixels,
          Decoded* out, std::string* error) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    // Fills in the default handlers, so the two replacements have to come after it.
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_failed;
    errors.manager.emit_message = jpeg_warned;
    errors.error = error;
    jpeg_create_decompress(&cinfo);
    bool ok = read_jpeg(&cinfo, &errors, data, size, min_width, min_height, pixels, out);
    // Frees libjpeg's memory on both outcomes; the pixels belong to out.
    jpeg_destroy_decompress(&cinfo);
    return ok;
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

// Shared by probe and decode_webp, so both refuse the same files with the same messages.
bool webp_features(const uint8_t* data, size_t size, WebPBitstreamFeatures* features,
                   std::string* error) {
    if (WebPGetFeatures(data, size, features) != VP8_STATUS_OK) {
        *error = "damaged WebP data";
        return false;
    }
    if (features->has_animation) {
        *error = "an animated WebP picture is not read";
        return false;
    }
    if (too_large((uint64_t)features->width, (uint64_t)features->height)) {
        *error = "the picture is too large";
        return false;
    }
    return true;
}

bool decode_webp(const uint8_t* data, size_t size, Decoded* out, std::string* error) {
    WebPBitstreamFeatures features;
    if (!webp_features(data, size, &features, error)) return false;
    int width = 0;
    int height = 0;
    uint8_t* rgba = WebPDecodeRGBA(data, size, &width, &height);
    if (rgba == nullptr) {
        *error = "damaged WebP data";
        return false;
    }
    // Copies the pixels out, so libwebp's buffer can be freed straight after.
    take_rgba(rgba, width, height, out);
    WebPFree(rgba);
    out->orientation = webp_orientation(data, size);
    return true;
}

// ---- BMP

bool decode_bmp(const uint8_t* data, size_t size, Decoded* out, std::string* error) {
    // stb_image takes the length as an int.
    if (size > 0x7FFFFFFF) {
        *error = "the file is too large";
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The header alone is read first, so the size limit applies before memory is taken for the
    // pixels.
    if (!stbi_info_from_memory(data, (int)size, &width, &height, &channels)) {
        *error = stbi_failure_reason();
        return false;
    }
    if (too_large((uint64_t)width, (uint64_t)height)) {
        *error = "the picture is too large";
        return false;
    }
    // The last argument asks for RGBA whatever the file holds, as take_rgba needs four bytes a
    // pixel.
    uint8_t* rgba = stbi_load_from_memory(data, (int)size, &width, &height, &channels, 4);
    if (rgba == nullptr) {
        *error = stbi_failure_reason();
        return false;
    }
    take_rgba(rgba, width, height, out);
    stbi_image_free(rgba);
    // BMP data is not searched for EXIF.
    out->orientation = 1;
    return true;
}

}  // namespace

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

// Reports the size as stored, not turned by the orientation, without decoding pixels. The outputs
// may already be written when it returns false.
bool probe(const uint8_t* data, size_t size, int* width, int* height, int* orientation,
           std::string* error) {
    *orientation = 1;
    switch (sniff(data, size)) {
    case Kind::png: {
        // IHDR must be the first chunk: its type lies at 12, the width at 16 and the height at 20,
        // hence 24 bytes.
        if (size < 24 || memcmp(data + 12, "IHDR", 4) != 0) {
            *error = "damaged PNG data";
            return false;
        }
        *width = (int)tiff32(data + 16, true);
        *height = (int)tiff32(data + 20, true);
        *orientation = png_orientation(data, size);
        break;
    }
    case Kind::jpeg: {
        Decoded header;
        // With pixels false the call stops after the header, so the zero minimum plays no part.
        if (!jpeg(data, size, 0, 0, false, &header, error)) return false;
        *width = header.picture.width;
        *height = header.picture.height;
        *orientation = header.orientation;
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
    case Kind::bmp: {
        int channels = 0;
        if (size > 0x7FFFFFFF ||
            !stbi_info_from_memory(data, (int)size, width, height, &channels)) {
            *error = "damaged BMP data";
            return false;
        }
        break;
    }
    default: *error = "not a picture that is read"; return false;
    }
    // A PNG side of 80000000h has become a negative int by now; widened to 64 bits it is huge and
    // is refused.
    if (too_large((uint64_t)*width, (uint64_t)*height)) {
        *error = "the picture is too large";
        return false;
    }
    return true;
}

// The minimum size affects JPEG only, which may come out reduced; the other kinds are decoded at
// full size.
bool decode(const uint8_t* data, size_t size, int min_width, int min_height, Decoded* out,
            std::string* error) {
    switch (sniff(data, size)) {
    case Kind::png: return decode_png(data, size, out, error);
    case Kind::jpeg: return jpeg(data, size, min_width, min_height, true, out, error);
    case Kind::webp: return decode_webp(data, size, out, error);
    case Kind::bmp: return decode_bmp(data, size, out, error);
    default: break;
    }
    *error = "not a picture that is read";
    return false;
}

}  // namespace photo
