// Seeds of the photo harness: small pictures of every format and kind the
// import reads (animations too), each written by its own library (libpng,
// libjpeg-turbo, libwebp) or by hand (BMP, APNG), some with an EXIF
// orientation, and EXIF blocks alone.
#include "photo_seeds.h"

#include <stdio.h>
#include <string.h>

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const int W = 24;
const int H = 16;

// A picture with some detail: a gradient and a few sharp edges.
Bytes rgba_picture(int w, int h, bool alpha)
{
    Bytes out((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = &out[((size_t)y * w + x) * 4];
            p[0] = (uint8_t)(x * 255 / (w - 1));
            p[1] = (uint8_t)(y * 255 / (h - 1));
            p[2] = (uint8_t)((x / 4 + y / 4) % 2 ? 200 : 30);
            p[3] = alpha ? (uint8_t)(255 - y * 255 / (h - 1)) : 255;
        }
    return out;
}

void put16(Bytes* b, unsigned v, bool big)
{
    if (big) {
        b->push_back((uint8_t)(v >> 8));
        b->push_back((uint8_t)v);
    } else {
        b->push_back((uint8_t)v);
        b->push_back((uint8_t)(v >> 8));
    }
}

void put32(Bytes* b, uint32_t v, bool big)
{
    if (big) {
        put16(b, v >> 16, true);
        put16(b, v & 0xFFFF, true);
    } else {
        put16(b, v & 0xFFFF, false);
        put16(b, v >> 16, false);
    }
}

// A TIFF header and one directory holding the orientation.
Bytes exif_block(int orientation, bool big, bool prefix)
{
    Bytes b;
    if (prefix)
        b.insert(b.end(), {'E', 'x', 'i', 'f', 0, 0});
    b.insert(b.end(), big ? std::initializer_list<uint8_t>{'M', 'M', 0, 42}
                          : std::initializer_list<uint8_t>{'I', 'I', 42, 0});
    put32(&b, 8, big);
    put16(&b, 1, big);
    put16(&b, 0x0112, big);
    put16(&b, 3, big);
    put32(&b, 1, big);
    put16(&b, (unsigned)orientation, big);
    put16(&b, 0, big);
    put32(&b, 0, big);
    return b;
}

// ---- PNG

void png_write(png_structp png, png_bytep data, size_t n)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void png_flush(png_structp) {}

Bytes make_png(int colour, int depth, bool interlaced, int orientation)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, png_write, png_flush);
    png_set_IHDR(png, info, W, H, depth, colour,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[16];
        png_byte alpha[16];
        for (int i = 0; i < 16; i++) {
            palette[i] = {(png_byte)(i * 16), (png_byte)(255 - i * 16), (png_byte)(i * 7)};
            alpha[i] = (png_byte)(255 - i * 10);
        }
        png_set_PLTE(png, info, palette, 16);
        png_set_tRNS(png, info, alpha, 16, nullptr);
    }
    if (orientation != 1) {
        Bytes exif = exif_block(orientation, true, false);
        png_set_eXIf_1(png, info, (png_uint_32)exif.size(), exif.data());
    }
    png_write_info(png, info);
    const Bytes rgba = rgba_picture(W, H, true);
    const int channels = colour == PNG_COLOR_TYPE_RGB ? 3
                         : colour == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                : 1;
    const int bytes = depth == 16 ? 2 : 1;
    std::vector<Bytes> rows((size_t)H, Bytes((size_t)W * channels * bytes + 8, 0));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < H; y++) {
        Bytes& row = rows[(size_t)y];
        for (int x = 0; x < W; x++) {
            const uint8_t* p = &rgba[((size_t)y * W + x) * 4];
            for (int c = 0; c < channels; c++) {
                uint8_t v = colour == PNG_COLOR_TYPE_PALETTE ? (uint8_t)((x + y) % 16)
                            : channels <= 2 && c == 0      ? p[1]
                            : channels == 2                ? p[3]
                                                           : p[c];
                if (depth < 8) {
                    const int per = 8 / depth;
                    row[(size_t)x / per] |= (uint8_t)((v & ((1 << depth) - 1)) << (8 - depth * (x % per + 1)));
                } else {
                    row[((size_t)x * channels + c) * bytes] = v;
                    if (bytes == 2)
                        row[((size_t)x * channels + c) * bytes + 1] = (uint8_t)(v ^ 0x5A);
                }
            }
        }
        pointers.push_back(row.data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---- JPEG

Bytes make_jpeg(J_COLOR_SPACE space, bool progressive, int orientation, bool arithmetic)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = W;
    cinfo.image_height = H;
    const int components = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation != 1) {
        Bytes exif = exif_block(orientation, orientation % 2 == 0, true);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), (unsigned)exif.size());
    }
    const Bytes rgba = rgba_picture(W, H, false);
    Bytes row((size_t)W * components);
    while (cinfo.next_scanline < H) {
        for (int x = 0; x < W; x++)
            for (int c = 0; c < components; c++)
                row[(size_t)x * components + c] = rgba[((size_t)cinfo.next_scanline * W + x) * 4 + (c % 3)];
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

// ---- WebP

Bytes make_webp(bool lossless, bool alpha)
{
    const Bytes rgba = rgba_picture(W, H, alpha);
    uint8_t* out = nullptr;
    size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), W, H, W * 4, &out)
                           : WebPEncodeRGBA(rgba.data(), W, H, W * 4, 75.0f, &out);
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

// An animated WebP of three frames, a square moving over a gradient.
Bytes make_webp_animation(bool lossless)
{
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
        return Bytes();
    options.anim_params.loop_count = 2;
    config.lossless = lossless ? 1 : 0;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(W, H, &options);
    if (encoder == nullptr)
        return Bytes();
    Bytes rgba = rgba_picture(W, H, !lossless);
    int timestamp = 0;
    for (int k = 0; k < 3; k++) {
        for (int y = 4; y < 10; y++)
            for (int x = 4 + 5 * k; x < 10 + 5 * k; x++)
                rgba[((size_t)y * W + x) * 4] = 255;
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = W;
        picture.height = H;
        picture.use_argb = 1;
        WebPPictureImportRGBA(&picture, rgba.data(), W * 4);
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 70 + 30 * k;
    }
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    Bytes out;
    if (WebPAnimEncoderAssemble(encoder, &data))
        out.assign(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

// ---- APNG

void png_chunk(Bytes* out, const char* type, const Bytes& body)
{
    put32(out, (uint32_t)body.size(), true);
    const size_t at = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), body.begin(), body.end());
    put32(out, (uint32_t)crc32(0, out->data() + at, (uInt)(body.size() + 4)), true);
}

Bytes deflated_rgba(int w, int h, uint8_t seed)
{
    Bytes raw;
    for (int y = 0; y < h; y++) {
        raw.push_back(y % 5);  // each filter in turn
        for (int x = 0; x < w * 4; x++)
            raw.push_back((uint8_t)(x * 7 + y * 13 + seed));
    }
    uLongf size = compressBound((uLong)raw.size());
    Bytes out(size);
    compress(out.data(), &size, raw.data(), (uLong)raw.size());
    out.resize(size);
    return out;
}

// Four frames: the default image, a sub-frame, one blended over and
// disposed to the background, one disposed to the previous frame.
Bytes make_apng()
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32(&ihdr, W, true);
    put32(&ihdr, H, true);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    png_chunk(&out, "IHDR", ihdr);
    Bytes actl;
    put32(&actl, 4, true);
    put32(&actl, 3, true);
    png_chunk(&out, "acTL", actl);
    struct F {
        int w, h, x, y, num, den, dispose, blend;
    };
    const F frames[4] = {{W, H, 0, 0, 1, 10, 0, 0},
                         {8, 6, 2, 3, 15, 100, 0, 0},
                         {10, 8, 12, 6, 0, 0, 1, 1},
                         {5, 5, 0, 0, 3, 1000, 2, 0}};
    uint32_t seq = 0;
    for (int k = 0; k < 4; k++) {
        const F& f = frames[k];
        Bytes fctl;
        put32(&fctl, seq++, true);
        put32(&fctl, (uint32_t)f.w, true);
        put32(&fctl, (uint32_t)f.h, true);
        put32(&fctl, (uint32_t)f.x, true);
        put32(&fctl, (uint32_t)f.y, true);
        put16(&fctl, (unsigned)f.num, true);
        put16(&fctl, (unsigned)f.den, true);
        fctl.push_back((uint8_t)f.dispose);
        fctl.push_back((uint8_t)f.blend);
        png_chunk(&out, "fcTL", fctl);
        Bytes data = deflated_rgba(f.w, f.h, (uint8_t)(k * 50));
        if (k == 0) {
            png_chunk(&out, "IDAT", data);
        } else {
            Bytes fdat;
            put32(&fdat, seq++, true);
            fdat.insert(fdat.end(), data.begin(), data.end());
            png_chunk(&out, "fdAT", fdat);
        }
    }
    png_chunk(&out, "IEND", Bytes());
    return out;
}

// ---- BMP

Bytes bmp(int height_sign, int bits, uint32_t compression, const Bytes& pixels, const Bytes& extra,
          int header = 40)
{
    Bytes b = {'B', 'M'};
    const uint32_t offset = 14 + (uint32_t)header + (uint32_t)extra.size();
    put32(&b, offset + (uint32_t)pixels.size(), false);
    put32(&b, 0, false);
    put32(&b, offset, false);
    put32(&b, (uint32_t)header, false);
    if (header == 12) {
        put16(&b, W, false);
        put16(&b, H, false);
        put16(&b, 1, false);
        put16(&b, (unsigned)bits, false);
    } else {
        put32(&b, W, false);
        put32(&b, (uint32_t)(height_sign * H), false);
        put16(&b, 1, false);
        put16(&b, (unsigned)bits, false);
        put32(&b, compression, false);
        put32(&b, (uint32_t)pixels.size(), false);
        put32(&b, 2835, false);
        put32(&b, 2835, false);
        put32(&b, 0, false);
        put32(&b, 0, false);
        while (b.size() < 14 + (size_t)header)
            b.push_back(0);
    }
    b.insert(b.end(), extra.begin(), extra.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

Bytes palette(int count, int entry)
{
    Bytes p;
    for (int i = 0; i < count; i++) {
        p.push_back((uint8_t)(i * 255 / (count - 1)));
        p.push_back((uint8_t)(255 - i * 255 / (count - 1)));
        p.push_back((uint8_t)(i * 37));
        if (entry == 4)
            p.push_back(0);
    }
    return p;
}

Bytes packed_rows(int bits)
{
    const size_t stride = ((size_t)W * bits + 31) / 32 * 4;
    Bytes out(stride * H, 0);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            unsigned v = (unsigned)(x + y * 3) & ((1u << bits) - 1);
            uint8_t* row = &out[stride * (size_t)y];
            if (bits == 8)
                row[x] = (uint8_t)v;
            else
                row[x * bits / 8] |= (uint8_t)(v << (8 - bits - (x * bits) % 8));
        }
    return out;
}

Bytes deep_rows(int bits)
{
    const size_t stride = ((size_t)W * bits + 31) / 32 * 4;
    const Bytes rgba = rgba_picture(W, H, true);
    Bytes out(stride * H, 0);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const uint8_t* p = &rgba[((size_t)(H - 1 - y) * W + x) * 4];
            uint8_t* o = &out[stride * (size_t)y + (size_t)x * (bits / 8)];
            if (bits == 16) {
                unsigned v = (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3;  // 5-6-5
                o[0] = (uint8_t)v;
                o[1] = (uint8_t)(v >> 8);
            } else {
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
                if (bits == 32)
                    o[3] = p[3];
            }
        }
    return out;
}

// Runs, a jump, pixels as they are and an early end, in 8 or 4 bits.
Bytes run_length(bool four)
{
    Bytes b;
    for (int y = 0; y < H / 2; y++) {
        b.insert(b.end(), {(uint8_t)(W / 2), (uint8_t)(four ? 0x12 : y)});
        // 4 pixels as they are: 2 bytes in 4 bits, 4 in 8.
        if (four)
            b.insert(b.end(), {0, 4, 0x31, 0x42});
        else
            b.insert(b.end(), {0, 4, 0x31, 0x42, 0x05, 0x06});
        b.insert(b.end(), {0, 0});
    }
    b.insert(b.end(), {0, 2, 3, 2});  // a jump
    b.insert(b.end(), {5, 7});
    b.insert(b.end(), {0, 1});
    return b;
}

std::vector<Bytes> bmps()
{
    Bytes masks565;
    put32(&masks565, 0xF800, false);
    put32(&masks565, 0x07E0, false);
    put32(&masks565, 0x001F, false);
    std::vector<Bytes> out;
    out.push_back(bmp(1, 24, 0, deep_rows(24), {}));
    out.push_back(bmp(-1, 24, 0, deep_rows(24), {}));  // stored downwards
    out.push_back(bmp(1, 16, 3, deep_rows(16), masks565));
    // 32 bits with alpha, the masks in a version 5 header.
    Bytes v5 = bmp(1, 32, 3, deep_rows(32), {}, 124);
    const uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++)
            v5[54 + i * 4 + k] = (uint8_t)(masks[i] >> (8 * k));
    out.push_back(v5);
    out.push_back(bmp(1, 8, 0, packed_rows(8), palette(256, 4)));
    out.push_back(bmp(1, 4, 0, packed_rows(4), palette(16, 4)));
    out.push_back(bmp(1, 1, 0, packed_rows(1), palette(2, 4)));
    out.push_back(bmp(1, 8, 0, packed_rows(8), palette(256, 3), 12));  // OS/2
    out.push_back(bmp(1, 8, 1, run_length(false), palette(256, 4)));
    out.push_back(bmp(1, 4, 2, run_length(true), palette(16, 4)));
    return out;
}

}  // namespace

void photo_seeds(const std::function<void(const Bytes&)>& seed)
{
    // The first byte: the mode asked, 0 letting the import choose (-1).
    auto photo = [&](const Bytes& file, uint8_t how) {
        if (file.empty())
            return;
        // (resize and memcpy: g++ 12 at -O3 warns falsely inside
        // vector::insert)
        Bytes data(file.size() + 1, how);
        memcpy(data.data() + 1, file.data(), file.size());
        seed(data);
    };
    photo(make_png(PNG_COLOR_TYPE_RGB, 8, false, 1), 0);
    photo(make_png(PNG_COLOR_TYPE_RGB_ALPHA, 16, true, 6), 3);
    photo(make_png(PNG_COLOR_TYPE_PALETTE, 4, false, 1), 1);
    photo(make_png(PNG_COLOR_TYPE_GRAY, 2, true, 8), 0);
    photo(make_png(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 3), 2);
    photo(make_jpeg(JCS_RGB, false, 1, false), 0);
    photo(make_jpeg(JCS_RGB, true, 6, false), 3);
    photo(make_jpeg(JCS_GRAYSCALE, false, 8, false), 1);
    photo(make_jpeg(JCS_CMYK, false, 1, false), 0);
    photo(make_jpeg(JCS_RGB, true, 1, true), 2);  // arithmetic codes
    photo(make_webp(false, false), 0);
    photo(make_webp(false, true), 1);
    photo(make_webp(true, true), 3);
    photo(make_webp_animation(false), 0);
    photo(make_webp_animation(true), 2);
    photo(make_apng(), 0);
    uint8_t how = 0;
    for (const Bytes& b : bmps())
        photo(b, (uint8_t)(how++ % 7));
    for (int orientation : {1, 5, 8})
        for (bool big : {false, true})
            photo(exif_block(orientation, big, orientation != 1), 7 + (uint8_t)orientation);
}
