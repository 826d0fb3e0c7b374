// The decode oracle: expected screens worked out with giflib.
#include "oracle.h"

#include <gif_lib.h>
#include <png.h>
#include <stdio.h>
#include <string.h>

// giflib and the decoder both name their results GIF_OK.
static const int kGiflibOk = GIF_OK;
#undef GIF_OK
#undef GIF_ERROR

#include "gif/gif.h"
#include "gif_writer.h"
#include "pcvideo/pcvideo.h"
#include "svga/svga.h"

void PrintTo(GifResult result, std::ostream* os) {
    *os << (int)result << " (" << gif_result_text(result) << ")";
}

namespace oracle {

namespace {

struct Reader {
    const std::vector<uint8_t>* data;
    size_t at;
};

// giflib gets at most what is left in the buffer; a count below n, down to 0 at the end, tells it
// that the stream is cut short.
int read_memory(GifFileType* file, GifByteType* out, int n) {
    Reader* r = (Reader*)file->UserData;
    size_t left = r->data->size() - r->at;
    size_t take = (size_t)n < left ? (size_t)n : left;
    if (take) memcpy(out, r->data->data() + r->at, take);
    r->at += take;
    return (int)take;
}

// The bit count comes from this table but the resolution from the screen descriptor, so tables of
// different sizes can turn the same colour into different DAC values. Entries past ColorCount keep
// what an earlier table or the initial DAC put there.
void load_table(const ColorMapObject* map, int resolution, Screen* out) {
    if (!map) return;
    int bits = map->BitsPerPixel;
    for (int i = 0; i < map->ColorCount && i < 256; i++) {
        const GifColorType& c = map->Colors[i];
        out->dac[3 * i] = dac_value(c.Red, resolution, bits);
        out->dac[3 * i + 1] = dac_value(c.Green, resolution, bits);
        out->dac[3 * i + 2] = dac_value(c.Blue, resolution, bits);
        out->loaded[i] = true;
    }
}

std::string giflib_error(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "error " + std::to_string(code);
}

}  // namespace

uint8_t dac_value(uint8_t v, int r, int bits) {
    // Tables whose index bits outnumber the primaries' bits keep the top six
    // bits, as do resolutions of 6 bits per primary and more.
    if (3 * (r + 1) < bits || r >= 5) return (uint8_t)(v >> 2);
    // Each case stretches t so that its largest value gives 63. With r = 2, v = 200 gives t = 6
    // and 54, and v = 255 gives 7 * 9 = 63; with r = 3 the top is 17 * 15 / 4 = 63 after integer
    // division.
    int t = v >> (7 - r);  // the top r + 1 bits
    switch (r) {
    case 0: return (uint8_t)(t * 63);
    case 1: return (uint8_t)(t * 21);
    case 2: return (uint8_t)(t * 9);
    case 3: return (uint8_t)(17 * t / 4);
    default: return (uint8_t)(33 * t / 16);
    }
}

bool expected_screen(const std::vector<uint8_t>& gif, const Options& options,
                     Screen* out, std::string* error) {
    Reader reader{&gif, 0};
    int code = 0;
    GifFileType* file = DGifOpen(&reader, read_memory, &code);
    if (!file) {
        if (error) *error = "giflib cannot open: " + giflib_error(code);
        return false;
    }
    if (DGifSlurp(file) != kGiflibOk) {
        if (error) *error = "giflib cannot read: " + giflib_error(file->Error);
        DGifCloseFile(file, &code);
        return false;
    }

    const int sw = options.width, sh = options.height;
    const int W = file->SWidth, H = file->SHeight;
    const int resolution = file->SColorResolution - 1;
    int scale = 1;
    if (options.autoscale && W > 0 && H > 0) {
        int fit = sw / W < sh / H ? sw / W : sh / H;
        if (fit > 1) scale = fit;
    }
    const int ox = options.x != -1 ? options.x : (sw - W * scale) / 2;
    const int oy = options.y != -1 ? options.y : (sh - H * scale) / 2;

    out->width = sw;
    out->height = sh;
    out->scale = scale;
    out->origin_x = ox;
    out->origin_y = oy;
    out->pixels.assign((size_t)sw * sh, 0);
    if (options.initial_dac) memcpy(out->dac, options.initial_dac, 768);
    else memset(out->dac, 0, 768);
    memset(out->loaded, 0, sizeof out->loaded);

    load_table(file->SColorMap, resolution, out);

    const int background = file->SBackGroundColor;
    if (background != 0) {
        for (int y = 0; y < sh; y++)
            for (int x = 0; x < sw; x++) {
                bool inside = x >= ox && x < ox + W * scale && y >= oy && y < oy + H * scale;
                if (!inside) out->pixels[(size_t)y * sw + x] = (uint8_t)background;
            }
    }

    // The animation model: a picture is animated when it has more than one
    // frame. Frames end at images with a delay; without delays a picture is
    // one frame unless it has a loop extension or at least three images
    // that each fill the logical screen, when every image is a frame.
    const int count = file->ImageCount;
    std::vector<GraphicsControlBlock> control(count);
    int delayed = 0, covering = 1, transparency = 0;
    for (int n = 0; n < count; n++) {
        GraphicsControlBlock& g = control[n];
        g.DisposalMode = 0;
        g.DelayTime = 0;
        g.TransparentColor = NO_TRANSPARENT_COLOR;
        for (int e = 0; e < file->SavedImages[n].ExtensionBlockCount; e++) {
            const ExtensionBlock& b = file->SavedImages[n].ExtensionBlocks[e];
            if (b.Function == GRAPHICS_EXT_FUNC_CODE && b.ByteCount >= 4) {
                g.DisposalMode = (b.Bytes[0] >> 2) & 7;
                g.DelayTime = b.Bytes[1] | (b.Bytes[2] << 8);
                g.TransparentColor = (b.Bytes[0] & 1) ? b.Bytes[3] : NO_TRANSPARENT_COLOR;
            }
        }
        const GifImageDesc& desc = file->SavedImages[n].ImageDesc;
        if (g.DelayTime) delayed++;
        if (g.TransparentColor != NO_TRANSPARENT_COLOR) transparency = 1;
        if (desc.Left != 0 || desc.Top != 0 || desc.Width < W || desc.Height < H) covering = 0;
    }
    bool loop = false;
    auto find_loop = [&](const ExtensionBlock* blocks, int n) {
        for (int e = 0; e + 1 < n && !loop; e++)
            if (blocks[e].Function == APPLICATION_EXT_FUNC_CODE && blocks[e].ByteCount == 11 &&
                (!memcmp(blocks[e].Bytes, "NETSCAPE2.0", 11) ||
                 !memcmp(blocks[e].Bytes, "ANIMEXTS1.0", 11)))
                for (int k = e + 1; k < n && blocks[k].Function == CONTINUE_EXT_FUNC_CODE; k++)
                    if (blocks[k].ByteCount >= 3 && blocks[k].Bytes[0] == 1) loop = true;
    };
    for (int n = 0; n < count; n++)
        find_loop(file->SavedImages[n].ExtensionBlocks, file->SavedImages[n].ExtensionBlockCount);
    find_loop(file->ExtensionBlocks, file->ExtensionBlockCount);
    bool every_image = false, animated;
    if (delayed) {
        animated = delayed + (control[count - 1].DelayTime ? 0 : 1) > 1;
    } else {
        every_image = loop || (count >= 3 && covering);
        animated = every_image && count > 1;
    }
    auto fill = [&](int x0, int y0, int x1, int y1, uint8_t colour) {
        for (int y = y0 < 0 ? 0 : y0; y < y1 && y < sh; y++)
            for (int x = x0 < 0 ? 0 : x0; x < x1 && x < sw; x++) out->pixels[(size_t)y * sw + x] = colour;
    };
    if (animated || transparency) fill(ox, oy, ox + W * scale, oy + H * scale, (uint8_t)background);

    int frame = 0, loaded_count = 0;
    for (int i = 0; i < 256; i++)
        if (out->loaded[i]) loaded_count = i + 1;
    int dispose = 0, rx0 = 0, ry0 = 0, rx1 = 0, ry1 = 0;
    std::vector<uint8_t> saved;
    for (int n = 0; n < count; n++) {
        const SavedImage& image = file->SavedImages[n];
        const GifImageDesc& desc = image.ImageDesc;
        const GraphicsControlBlock& g = control[n];
        if (animated && dispose == 2) fill(rx0, ry0, rx1, ry1, (uint8_t)background);
        if (animated && dispose == 3)
            for (int y = ry0; y < ry1; y++)
                for (int x = rx0; x < rx1; x++)
                    out->pixels[(size_t)y * sw + x] = saved[(size_t)(y - ry0) * (rx1 - rx0) + (x - rx0)];
        const int left = ox + desc.Left * scale;
        const int top = oy + desc.Top * scale;
        // Later frames keep the palette: their colours go to the nearest
        // loaded ones when their table differs from it.
        uint8_t map[256];
        for (int i = 0; i < 256; i++) map[i] = (uint8_t)i;
        const ColorMapObject* table = desc.ColorMap ? desc.ColorMap : file->SColorMap;
        if (!animated || frame == 0) {
            load_table(desc.ColorMap, resolution, out);
            for (int i = 0; i < 256; i++)
                if (out->loaded[i]) loaded_count = i + 1;
        } else if (table && loaded_count) {
            int entries = 1 << table->BitsPerPixel;
            std::vector<uint8_t> dac(3 * entries);
            for (int i = 0; i < entries; i++) {
                const GifColorType& c = table->Colors[i];
                dac[3 * i] = dac_value(c.Red, resolution, table->BitsPerPixel);
                dac[3 * i + 1] = dac_value(c.Green, resolution, table->BitsPerPixel);
                dac[3 * i + 2] = dac_value(c.Blue, resolution, table->BitsPerPixel);
            }
            if (entries > loaded_count || memcmp(dac.data(), out->dac, dac.size()) != 0)
                for (int i = 0; i < entries; i++) {
                    long best = -1;
                    for (int k = 0; k < loaded_count; k++) {
                        long d = 0;
                        for (int j = 0; j < 3; j++) {
                            long v = (long)dac[3 * i + j] - out->dac[3 * k + j];
                            d += v * v;
                        }
                        if (best < 0 || d < best) best = d, map[i] = (uint8_t)k;
                    }
                }
        }
        rx0 = left < 0 ? 0 : left;
        ry0 = top < 0 ? 0 : top;
        rx1 = left + desc.Width * scale < sw ? left + desc.Width * scale : sw;
        ry1 = top + desc.Height * scale < sh ? top + desc.Height * scale : sh;
        dispose = animated && rx1 > rx0 && ry1 > ry0 ? g.DisposalMode : 0;
        if (dispose == 3) {
            saved.resize((size_t)(rx1 - rx0) * (ry1 - ry0));
            for (int y = ry0; y < ry1; y++)
                for (int x = rx0; x < rx1; x++)
                    saved[(size_t)(y - ry0) * (rx1 - rx0) + (x - rx0)] = out->pixels[(size_t)y * sw + x];
        }
        for (int j = 0; j < desc.Height; j++)
            for (int i = 0; i < desc.Width; i++) {
                uint8_t value = image.RasterBits[(size_t)j * desc.Width + i];
                if (value == g.TransparentColor) continue;
                value = map[value];
                for (int dy = 0; dy < scale; dy++) {
                    int y = top + j * scale + dy;
                    if (y < 0 || y >= sh) continue;
                    for (int dx = 0; dx < scale; dx++) {
                        int x = left + i * scale + dx;
                        if (x >= 0 && x < sw) out->pixels[(size_t)y * sw + x] = value;
                    }
                }
            }
        if (animated && (every_image || g.DelayTime)) frame++;
    }
    DGifCloseFile(file, &code);
    return true;
}

bool write_png(const std::string& path, const Screen& screen, std::string* error) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so a failure in a later png call ends in this
    // cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        if (error) *error = "libpng failed writing " + path;
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)screen.width, (png_uint_32)screen.height, 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; i++) {
        uint8_t r = screen.dac[3 * i], g = screen.dac[3 * i + 1], b = screen.dac[3 * i + 2];
        palette[i].red = (png_byte)((r << 2) | (r >> 4));
        palette[i].green = (png_byte)((g << 2) | (g >> 4));
        palette[i].blue = (png_byte)((b << 2) | (b >> 4));
    }
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < screen.height; y++)
        png_write_row(png, (png_const_bytep)(screen.pixels.data() + (size_t)y * screen.width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a failed close counts as a failed write.
    return fclose(f) == 0;
}

bool read_png(const std::string& path, int* width, int* height,
              std::vector<uint8_t>* pixels, std::vector<uint8_t>* palette,
              std::string* error) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        if (error) *error = std::string("cannot read ") + path + ": " + image.message;
        return false;
    }
    if (!(image.format & PNG_FORMAT_FLAG_COLORMAP)) {
        png_image_free(&image);
        if (error) *error = path + " is not a palette picture";
        return false;
    }
    // Has to be set before the sizes are taken, as both size macros depend on it: one index byte
    // per pixel and three bytes per palette entry.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    *width = (int)image.width;
    *height = (int)image.height;
    pixels->assign(PNG_IMAGE_SIZE(image), 0);
    palette->assign(PNG_IMAGE_COLORMAP_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, palette->data())) {
        if (error) *error = std::string("cannot decode ") + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

int start_display(int kind, int mode, uint32_t video_kb) {
    pcvideo::Config config;
    config.kind = kind;
    config.video_kb = video_kb;
    config.log = false;
    pcvideo::reset(config);
    svga_reset_state();
    return init_display_mode((int16_t)mode);
}

Capture capture() {
    Capture c;
    pcvideo::capture_raw(&c.pixels, c.dac, &c.width, &c.height);
    return c;
}

std::string compare(const Capture& actual, const Screen& expected) {
    char text[200];
    if (actual.width != expected.width || actual.height != expected.height) {
        snprintf(text, sizeof text, "screen %dx%d, expected %dx%d", actual.width, actual.height,
                 expected.width, expected.height);
        return text;
    }
    size_t differ = 0, first = 0;
    // differ++ runs only for unequal pixels, so first keeps the earliest one; on a 320-wide screen
    // index 645 is reported as (5, 2).
    for (size_t i = 0; i < actual.pixels.size(); i++)
        if (actual.pixels[i] != expected.pixels[i] && differ++ == 0) first = i;
    if (differ) {
        snprintf(text, sizeof text, "%zu pixels differ, first at (%d, %d): %d, expected %d",
                 differ, (int)(first % actual.width), (int)(first / actual.width),
                 actual.pixels[first], expected.pixels[first]);
        return text;
    }
    for (int i = 0; i < 768; i++)
        if (actual.dac[i] != expected.dac[i]) {
            snprintf(text, sizeof text, "DAC entry %d component %d is %d, expected %d", i / 3,
                     i % 3, actual.dac[i], expected.dac[i]);
            return text;
        }
    return "";
}

Decode decode_bytes(const std::vector<uint8_t>& gif, bool autoscale, int16_t x, int16_t y,
                    int16_t defer_palette) {
    Decode d;
    static int serial = 0;
    std::string path = gifw::temp_path("decode" + std::to_string(serial++) + ".gif");
    gifw::write_file(path, gif);
    // Taken before decode_gif runs, since the oracle has to start from the DAC the decoder will
    // find.
    Capture before = capture();
    Options options;
    options.width = before.width;
    options.height = before.height;
    options.autoscale = autoscale;
    options.x = x;
    options.y = y;
    options.initial_dac = before.dac;
    d.oracle_ok = expected_screen(gif, options, &d.expected, &d.oracle_error);
    // With the palette deferred the decode is expected to leave the DAC alone, so only the
    // expected pixels come from the stream.
    if (defer_palette && d.oracle_ok) memcpy(d.expected.dac, before.dac, 768);
    d.result = decode_gif(path.c_str(), x, y, 0, defer_palette, autoscale ? 1 : 0);
    d.actual = capture();
    remove(path.c_str());
    return d;
}

}  // namespace oracle
