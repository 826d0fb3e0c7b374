// Animated photos: animated WebP (libwebp's animation decoder) and APNG
// (our own reading of its frame chunks, each frame decoded by libpng) made
// into an animated GIF89a.
//
// Every frame is composed on the canvas as its format says, fitted and
// resampled as a still photo is; only the part of the GIF's picture that
// the frame's changes on the canvas reach is made again (where the frame
// draws and what the frame before disposed of, as the frames' headers
// say, so that a small frame costs little however large the canvas).
// The colours are one palette for all frames, chosen by libimagequant
// from a histogram of the first frame and of everything that each later
// frame changes; a pixel whose colour has not changed since the frame
// before is left transparent, so that each later image is the rectangle
// of what changed.
// Each image leaves what it drew in place (disposal 1) and carries its
// delay; the loop count goes into a NETSCAPE2.0 extension.
//
// The frames are needed twice, once for the histogram and once for the
// GIF. What each one changes in the GIF's picture is kept from the first
// time while that stays small (a few tens of megabytes); past that the
// frames are decoded again, so that memory holds the canvas and a frame
// or two, never the whole animation. The frames' pixels in all are
// bounded, as libwebp makes each frame a pass over the canvas.
#include <libimagequant.h>
#include <math.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include <webp/demux.h>

#include "photo/decode_parts.h"
#include "photo/photo.h"

namespace photo {

namespace {

uint32_t be32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }

// A rectangle [x0, x1) x [y0, y1).
struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

// The smallest rectangle holding both.
Rect joined(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return Rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                std::max(a.y1, b.y1)};
}

// Frames of an animation, composed on its canvas (RGBA, alpha not yet
// flattened), in order.
class Frames {
public:
    virtual ~Frames() = default;
    // Reads the frames' list; the canvas size, count and plays are set.
    virtual bool open(std::string* error) = 0;
    // Back to the first frame.
    virtual bool rewind(std::string* error) = 0;
    // The next frame's canvas, how long it shows, in milliseconds, and the
    // part of the canvas that may differ from the frame before (read from
    // the frames' headers: what the frame before disposed of and what this
    // one draws; all of it for the first).
    virtual bool next(const uint8_t** canvas, int* duration_ms, Rect* changed,
                      std::string* error) = 0;
    int width = 0;
    int height = 0;
    int count = 0;
    int plays = 0;  // 0: for ever
    int held = 0;   // the bytes a canvas pixel costs the reader, at most
    // The file's bytes: each frame is read from them, so a mapped file's
    // pages come to be held as well.
    uint64_t file_bytes = 0;
};

// Whether a canvas of the frames' size may be held: refused with the reason
// when it is larger than a picture is read, or than the budget for what is
// held whole allows beside the file.
bool canvas_fits(const Frames& frames, std::string* error) {
    if (too_large((uint64_t)frames.width, (uint64_t)frames.height)) {
        *error = "the picture is too large";
        return false;
    }
    if ((uint64_t)frames.width * frames.height * frames.held + frames.file_bytes >
        WHOLE_PICTURE_BUDGET) {
        *error = "an animation this large is not read (its canvas is held whole)";
        return false;
    }
    return true;
}

// ---- WebP

class WebpFrames : public Frames {
public:
    // libwebp keeps two canvases.
    explicit WebpFrames(const Input& input) : input_(input) {
        held = 8;
        file_bytes = input.size;
    }
    ~WebpFrames() override {
        if (decoder_ != nullptr) WebPAnimDecoderDelete(decoder_);
    }
    bool open(std::string* error) override {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options))
            return fail(error, "the WebP library does not match");
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        WebPData data = {input_.data, input_.size};
        // The decoder allocates its canvases at once: their size is checked
        // from the demuxer's reading of the header first.
        WebPDemuxer* header = WebPDemux(&data);
        if (header == nullptr) return fail(error, "damaged WebP animation");
        width = (int)std::min<uint32_t>(WebPDemuxGetI(header, WEBP_FF_CANVAS_WIDTH), 0x7FFFFFFF);
        height = (int)std::min<uint32_t>(WebPDemuxGetI(header, WEBP_FF_CANVAS_HEIGHT), 0x7FFFFFFF);
        WebPDemuxDelete(header);
        if (!canvas_fits(*this, error)) return false;
        decoder_ = WebPAnimDecoderNew(&data, &options);
        if (decoder_ == nullptr) return fail(error, "damaged WebP animation");
        WebPAnimInfo info;
        if (!WebPAnimDecoderGetInfo(decoder_, &info)) return fail(error, "damaged WebP animation");
        width = (int)info.canvas_width;
        height = (int)info.canvas_height;
        count = (int)info.frame_count;
        plays = (int)std::min<uint32_t>(info.loop_count, 65536);
        // Where each frame draws and whether it is then disposed of, read
        // once: the demuxer finds a frame by walking the list from the
        // first. (It has checked that every frame lies on the canvas.)
        if (count <= MAX_FRAMES && !allocated([&] { frames_.reserve((size_t)count); }))
            return fail(error, "out of memory");
        const WebPDemuxer* demuxer = WebPAnimDecoderGetDemuxer(decoder_);
        WebPIterator at;
        if (count <= MAX_FRAMES && WebPDemuxGetFrame(demuxer, 1, &at)) {
            do {
                frames_.push_back({Rect{at.x_offset, at.y_offset, at.x_offset + at.width,
                                        at.y_offset + at.height},
                                   at.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND});
            } while (WebPDemuxNextFrame(&at));
            WebPDemuxReleaseIterator(&at);
        }
        return true;
    }
    bool rewind(std::string*) override {
        WebPAnimDecoderReset(decoder_);
        last_ = 0;
        next_ = 0;
        return true;
    }
    bool next(const uint8_t** canvas, int* duration_ms, Rect* changed,
              std::string* error) override {
        uint8_t* buffer = nullptr;
        int timestamp = 0;
        if (next_ >= frames_.size() || !WebPAnimDecoderHasMoreFrames(decoder_) ||
            !WebPAnimDecoderGetNext(decoder_, &buffer, &timestamp))
            return fail(error, "damaged WebP animation");
        *canvas = buffer;
        *duration_ms = std::max(0, timestamp - last_);
        last_ = timestamp;
        // libwebp starts a frame from the canvas before, where the frame
        // before is cleared to transparent if it is disposed of; or, for
        // a key frame, from a cleared canvas, which differs from that only
        // where this frame draws.
        if (next_ == 0)
            *changed = Rect{0, 0, width, height};
        else if (frames_[next_ - 1].cleared)
            *changed = joined(frames_[next_ - 1].area, frames_[next_].area);
        else
            *changed = frames_[next_].area;
        next_++;
        return true;
    }

private:
    struct Frame {
        Rect area;     // on the canvas
        bool cleared;  // disposed of to transparent once shown
    };
    static bool fail(std::string* error, const char* reason) {
        *error = reason;
        return false;
    }
    const Input& input_;
    WebPAnimDecoder* decoder_ = nullptr;
    std::vector<Frame> frames_;
    size_t next_ = 0;
    int last_ = 0;
};

// ---- APNG

class ApngFrames : public Frames {
public:
    // The canvas, a frame as large, and what a frame disposed to the
    // previous covers.
    explicit ApngFrames(const Input& input) : input_(input) {
        held = 12;
        file_bytes = input.size;
    }

    bool open(std::string* error) override {
        const uint8_t* d = input_.data;
        const size_t size = input_.size;
        size_t at = 8;
        bool seen_image_data = false;
        bool ended = false;
        int declared = -1;
        while (!ended) {
            if (at + 12 > size) return fail(error, "the file ends too soon");
            const uint32_t length = be32(d + at);
            if (length > size - at - 12) return fail(error, "the file ends too soon");
            const uint8_t* type = d + at + 4;
            const uint8_t* body = d + at + 8;
            if (be32(body + length) != (uint32_t)crc32(crc32(0, type, 4), body, length)) {
                *error = std::string(reinterpret_cast<const char*>(type), 4) + ": CRC error";
                return false;
            }
            if (memcmp(type, "IHDR", 4) == 0 && length == 13) {
                ihdr_.assign(body, body + 13);
                width = (int)std::min<uint32_t>(be32(body), 0x7FFFFFFF);
                height = (int)std::min<uint32_t>(be32(body + 4), 0x7FFFFFFF);
            } else if (memcmp(type, "acTL", 4) == 0 && length == 8) {
                declared = (int)std::min<uint32_t>(be32(body), 0x7FFFFFFF);
                plays = (int)std::min<uint32_t>(be32(body + 4), 65536);
            } else if ((memcmp(type, "PLTE", 4) == 0 || memcmp(type, "tRNS", 4) == 0) &&
                       !seen_image_data) {
                // What every frame's picture needs beside its data.
                shared_.insert(shared_.end(), d + at, d + at + 12 + length);
            } else if (memcmp(type, "fcTL", 4) == 0) {
                if (length != 26) return fail(error, "damaged frame control chunk");
                Frame f;
                f.width = be32(body + 4);
                f.height = be32(body + 8);
                f.x = be32(body + 12);
                f.y = be32(body + 16);
                const unsigned num = be16(body + 20);
                const unsigned den = be16(body + 22) == 0 ? 100 : be16(body + 22);
                f.duration_ms = (int)std::min<uint64_t>((uint64_t)num * 1000 / den, 655350);
                f.dispose = body[24];
                f.blend = body[25];
                if (f.width == 0 || f.height == 0 || f.x > (uint32_t)width ||
                    f.y > (uint32_t)height || f.width > (uint32_t)width - f.x ||
                    f.height > (uint32_t)height - f.y || f.dispose > 2 || f.blend > 1)
                    return fail(error, "damaged frame control chunk");
                frames_.push_back(f);
            } else if (memcmp(type, "IDAT", 4) == 0) {
                // The default image is a frame when a frame control came
                // before it.
                if (!frames_.empty() && !seen_image_data) first_is_default_ = true;
                if (first_is_default_ && frames_.size() == 1)
                    frames_.back().parts.push_back({at + 8, length});
                seen_image_data = true;
            } else if (memcmp(type, "fdAT", 4) == 0) {
                if (frames_.empty() || length < 4) return fail(error, "damaged frame data chunk");
                frames_.back().parts.push_back({at + 12, length - 4});
            } else if (memcmp(type, "IEND", 4) == 0) {
                ended = true;
            }
            at += 12 + (size_t)length;
        }
        if (ihdr_.empty() || declared < 1) return fail(error, "damaged APNG data");
        for (const Frame& f : frames_)
            if (f.parts.empty()) return fail(error, "a frame without data");
        if ((int)frames_.size() != declared)
            return fail(error, "the frames are fewer or more than declared");
        count = declared;
        return true;
    }

    bool rewind(std::string*) override {
        next_ = 0;
        return true;
    }

    bool next(const uint8_t** canvas, int* duration_ms, Rect* changed,
              std::string* error) override {
        if (next_ >= frames_.size()) return fail(error, "the file ends too soon");
        const size_t canvas_bytes = (size_t)width * height * 4;
        if (!allocated([&] {
                if (canvas_.size() != canvas_bytes) canvas_.assign(canvas_bytes, 0);
            }))
            return fail(error, "out of memory");
        if (next_ == 0) std::fill(canvas_.begin(), canvas_.end(), 0);
        // What the frame before leaves, now that it has been shown.
        if (next_ > 0) dispose(frames_[next_ - 1]);
        const Frame& f = frames_[next_];
        std::vector<uint8_t> rgba;
        if (!decode_frame(f, &rgba, error)) return false;
        if (f.dispose == 2) {
            // Dispose to previous: what the frame covers is put back. (On
            // the first frame that is the cleared canvas.)
            saved_.resize((size_t)f.width * f.height * 4);
            for (uint32_t y = 0; y < f.height; y++)
                memcpy(&saved_[(size_t)y * f.width * 4],
                       &canvas_[((size_t)(f.y + y) * width + f.x) * 4], (size_t)f.width * 4);
        }
        for (uint32_t y = 0; y < f.height; y++) {
            uint8_t* to = &canvas_[((size_t)(f.y + y) * width + f.x) * 4];
            const uint8_t* from = &rgba[(size_t)y * f.width * 4];
            if (f.blend == 0) {
                memcpy(to, from, (size_t)f.width * 4);
                continue;
            }
            for (uint32_t x = 0; x < f.width; x++, to += 4, from += 4) over(from, to);
        }
        *canvas = canvas_.data();
        *duration_ms = f.duration_ms;
        if (next_ == 0)
            *changed = Rect{0, 0, width, height};
        else if (frames_[next_ - 1].dispose != 0)
            *changed = joined(area(frames_[next_ - 1]), area(f));
        else
            *changed = area(f);
        next_++;
        return true;
    }

private:
    struct Part {
        size_t at;
        uint32_t length;
    };
    struct Frame {
        uint32_t width = 0, height = 0, x = 0, y = 0;
        int duration_ms = 0;
        uint8_t dispose = 0, blend = 0;
        std::vector<Part> parts;
    };

    static bool fail(std::string* error, const char* reason) {
        *error = reason;
        return false;
    }

    static Rect area(const Frame& f) {
        return Rect{(int)f.x, (int)f.y, (int)(f.x + f.width), (int)(f.y + f.height)};
    }

    // A colour drawn over another, both with straight alpha.
    static void over(const uint8_t* s, uint8_t* d) {
        const unsigned sa = s[3];
        if (sa == 255) {
            memcpy(d, s, 4);
            return;
        }
        if (sa == 0) return;
        const unsigned da = d[3];
        const unsigned out = sa * 255 + da * (255 - sa);  // alpha, times 255
        for (int c = 0; c < 3; c++)
            d[c] = (uint8_t)((s[c] * sa * 255 + d[c] * da * (255 - sa) + out / 2) / out);
        d[3] = (uint8_t)((out + 127) / 255);
    }

    void dispose(const Frame& f) {
        if (f.dispose == 0) return;
        for (uint32_t y = 0; y < f.height; y++) {
            uint8_t* row = &canvas_[((size_t)(f.y + y) * width + f.x) * 4];
            if (f.dispose == 1)
                memset(row, 0, (size_t)f.width * 4);
            else
                memcpy(row, &saved_[(size_t)y * f.width * 4], (size_t)f.width * 4);
        }
    }

    // (body must not be null: zlib's crc32 of a null buffer is 0.)
    static void put_chunk(std::vector<uint8_t>* out, const char* type, const uint8_t* body,
                          size_t length) {
        const uint8_t head[4] = {(uint8_t)(length >> 24), (uint8_t)(length >> 16),
                                 (uint8_t)(length >> 8), (uint8_t)length};
        out->insert(out->end(), head, head + 4);
        out->insert(out->end(), type, type + 4);
        out->insert(out->end(), body, body + length);
        uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), body, (uInt)length);
        const uint8_t tail[4] = {(uint8_t)(crc >> 24), (uint8_t)(crc >> 16), (uint8_t)(crc >> 8),
                                 (uint8_t)crc};
        out->insert(out->end(), tail, tail + 4);
    }

    // A frame's picture as a PNG file of its own: the header with the
    // frame's size, the palette and transparency, its data.
    bool decode_frame(const Frame& f, std::vector<uint8_t>* rgba, std::string* error) {
        std::vector<uint8_t> png;
        bool ok = allocated([&] {
            static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            png.assign(signature, signature + 8);
            std::vector<uint8_t> ihdr = ihdr_;
            for (int i = 0; i < 4; i++) {
                ihdr[(size_t)i] = (uint8_t)(f.width >> (24 - 8 * i));
                ihdr[4 + (size_t)i] = (uint8_t)(f.height >> (24 - 8 * i));
            }
            put_chunk(&png, "IHDR", ihdr.data(), ihdr.size());
            png.insert(png.end(), shared_.begin(), shared_.end());
            for (const Part& p : f.parts) put_chunk(&png, "IDAT", input_.data + p.at, p.length);
            put_chunk(&png, "IEND", ihdr.data(), 0);
        });
        if (!ok) return fail(error, "out of memory");
        Input frame;
        frame.data = png.data();
        frame.size = png.size();
        int w = 0, h = 0;
        if (!decode_png_rgba(frame, &w, &h, rgba, error)) return false;
        if ((uint32_t)w != f.width || (uint32_t)h != f.height)
            return fail(error, "damaged APNG data");
        return true;
    }

    const Input& input_;
    std::vector<uint8_t> ihdr_;
    std::vector<uint8_t> shared_;
    std::vector<Frame> frames_;
    bool first_is_default_ = false;
    size_t next_ = 0;
    std::vector<uint8_t> canvas_;
    std::vector<uint8_t> saved_;
};

// ---- the GIF

void put16(std::vector<uint8_t>* out, int value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

// One image of the GIF, written once the next frame is known to differ
// (a frame that changes nothing adds its time to the one before).
struct Pending {
    bool any = false;
    int x = 0, y = 0, w = 0, h = 0;
    int delay = 0;  // 1/100 s
    bool transparent = false;
    std::vector<uint8_t> pixels;
};

class GifWriter {
public:
    GifWriter(std::vector<uint8_t>* out, int width, int height,
              const std::vector<std::array<uint8_t, 3>>& palette, int transparent_index, int plays)
        : out_(out), transparent_(transparent_index) {
        bits_ = 1;
        while ((1u << bits_) < palette.size()) bits_++;
        for (const char* p = "GIF89a"; *p != 0; p++) out->push_back((uint8_t)*p);
        put16(out, width);
        put16(out, height);
        out->push_back((uint8_t)(0x80 | (bits_ - 1) << 4 | (bits_ - 1)));
        out->push_back(0);  // the background: colour 0
        out->push_back(0);
        for (unsigned i = 0; i < (1u << bits_); i++)
            for (int c = 0; c < 3; c++)
                out->push_back(i < palette.size() ? palette[i][(size_t)c] : 0);
        // Played once: no loop extension. Else n + 1 plays are a count of
        // n, as browsers count; 0 for ever.
        if (plays != 1) {
            static const char app[] = "NETSCAPE2.0";
            out->insert(out->end(), {0x21, 0xFF, 11});
            out->insert(out->end(), app, app + 11);
            const int count = plays == 0 ? 0 : std::min(plays - 1, 65535);
            out->insert(out->end(), {3, 1, (uint8_t)count, (uint8_t)(count >> 8), 0});
        }
    }

    void image(const Pending& p) {
        const int delay = std::min(p.delay, 65535);
        out_->insert(out_->end(),
                     {0x21, 0xF9, 4, (uint8_t)(1 << 2 | (p.transparent ? 1 : 0)), (uint8_t)delay,
                      (uint8_t)(delay >> 8), (uint8_t)(p.transparent ? transparent_ : 0), 0});
        out_->push_back(0x2C);
        put16(out_, p.x);
        put16(out_, p.y);
        put16(out_, p.w);
        put16(out_, p.h);
        out_->push_back(0);
        const int code_size = bits_ < 2 ? 2 : bits_;
        out_->push_back((uint8_t)code_size);
        std::vector<uint8_t> data = lzw_encode(p.pixels.data(), p.pixels.size(), code_size);
        out_->insert(out_->end(), data.begin(), data.end());
    }

    void finish() { out_->push_back(0x3B); }

private:
    std::vector<uint8_t>* out_;
    int transparent_;
    int bits_;
};

// The canvas fitted to the GIF's size as a still photo is (averaged over
// boxes, then Lanczos), a rectangle at a time: only the output pixels
// whose filter reaches a part of the canvas that changed are made again,
// so that a small change costs little however large the canvas.
class Fitter {
public:
    Fitter(int canvas_width, int canvas_height, int width, int height)
        : cw_(canvas_width),
          ch_(canvas_height),
          box_x_(box_side(canvas_width, width)),
          box_y_(box_side(canvas_height, height)),
          across_(lanczos_taps((canvas_width + box_x_ - 1) / box_x_, width)),
          down_(lanczos_taps((canvas_height + box_y_ - 1) / box_y_, height)) {}

    // The output rectangle that the canvas' rectangle `changed` reaches;
    // its pixels (RGB, alpha over black) made from the canvas into *out.
    Rect fit(const uint8_t* canvas, const Rect& changed, std::vector<uint8_t>* out) {
        Rect o;
        if (changed.empty()) return o;
        reach(across_, changed.x0 / box_x_, (changed.x1 - 1) / box_x_, &o.x0, &o.x1);
        reach(down_, changed.y0 / box_y_, (changed.y1 - 1) / box_y_, &o.y0, &o.y1);
        if (o.empty()) return o;
        int c0, c1, r0, r1;  // the boxed columns and rows that they weigh
        span(across_, o.x0, o.x1, &c0, &c1);
        span(down_, o.y0, o.y1, &r0, &r1);
        const size_t n = (size_t)o.width() * 3;
        sums_.assign(n * o.height(), 0.0f);
        boxed_.resize((size_t)(c1 - c0) * 3);
        line_.resize(n);
        for (int r = r0; r < r1; r++) {
            box_row(canvas, r, c0, c1);
            for (int x = o.x0; x < o.x1; x++) {
                const Tap& tap = across_[(size_t)x];
                apply_tap(tap, &boxed_[(size_t)(tap.first - c0) * 3],
                          &line_[(size_t)(x - o.x0) * 3]);
            }
            for (int i = o.y0; i < o.y1; i++) {
                const Tap& tap = down_[(size_t)i];
                if (tap.first > r) break;
                const size_t k = (size_t)(r - tap.first);
                if (k >= tap.weights.size()) continue;
                const float w = tap.weights[k];
                float* sum = &sums_[(size_t)(i - o.y0) * n];
                for (size_t j = 0; j < n; j++) sum[j] += w * line_[j];
            }
        }
        out->resize(sums_.size());
        for (size_t i = 0; i < sums_.size(); i++)
            (*out)[i] = (uint8_t)std::clamp((int)lrintf(sums_[i]), 0, 255);
        return o;
    }

private:
    // The output samples [*from, *to) whose taps reach boxed samples b0..b1.
    static void reach(const std::vector<Tap>& taps, int b0, int b1, int* from, int* to) {
        *from = *to = 0;
        for (int i = 0; i < (int)taps.size(); i++) {
            const Tap& tap = taps[(size_t)i];
            if (tap.first > b1 || tap.first + (int)tap.weights.size() <= b0) continue;
            if (*to == 0) *from = i;
            *to = i + 1;
        }
    }

    // The boxed samples [*from, *to) that output samples o0 .. o1 - 1 weigh.
    static void span(const std::vector<Tap>& taps, int o0, int o1, int* from, int* to) {
        *from = taps[(size_t)o0].first;
        *to = 0;
        for (int i = o0; i < o1; i++) {
            const Tap& tap = taps[(size_t)i];
            *from = std::min(*from, tap.first);
            *to = std::max(*to, tap.first + (int)tap.weights.size());
        }
    }

    // Boxed row r, columns c0 .. c1 - 1: the mean of each box, alpha over
    // black.
    void box_row(const uint8_t* canvas, int r, int c0, int c1) {
        const int y0 = r * box_y_;
        const int y1 = std::min(ch_, y0 + box_y_);
        for (int c = c0; c < c1; c++) {
            const int x0 = c * box_x_;
            const int x1 = std::min(cw_, x0 + box_x_);
            uint64_t sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; y++) {
                const uint8_t* p = canvas + ((size_t)y * cw_ + x0) * 4;
                for (int x = x0; x < x1; x++, p += 4) {
                    const unsigned a = p[3];
                    for (int k = 0; k < 3; k++) sum[k] += a == 255 ? p[k] : (p[k] * a + 127) / 255;
                }
            }
            const float scale = 1.0f / (float)((x1 - x0) * (y1 - y0));
            for (int k = 0; k < 3; k++) boxed_[(size_t)(c - c0) * 3 + k] = (float)sum[k] * scale;
        }
    }

    int cw_, ch_;
    int box_x_, box_y_;
    std::vector<Tap> across_, down_;
    std::vector<float> boxed_, line_, sums_;
};

// One frame fitted: what changed in the GIF's picture since the frame
// before.
struct Step {
    Rect touched;               // the output pixels made again, in `part`
    Rect changed;               // those of them that differ from `shown`
    int ms = 0;                 // how long the frame shows
    std::vector<uint8_t> part;  // RGB
};

class FittedFrames {
public:
    FittedFrames(Frames* frames, int width, int height)
        : frames_(frames),
          fitter_(frames->width, frames->height, width, height),
          width_(width),
          height_(height) {}

    // From the first frame again. The first time round, the steps are
    // kept while they fit in KEPT_BUDGET; if all of them did, the next
    // time round plays them back instead of reading the frames again.
    bool start(std::string* error) {
        bool ok = allocated([&] { shown_.assign((size_t)width_ * height_ * 3, 0); });
        if (!ok) {
            *error = "out of memory";
            return false;
        }
        if (started_) {
            playing_back_ = keeping_ && (int)kept_.size() == frames_->count;
            keeping_ = false;
            if (!playing_back_) std::vector<Step>().swap(kept_);
        }
        started_ = true;
        return playing_back_ || frames_->rewind(error);
    }

    // Frame k (in order from 0): its step, `shown` still the frame before.
    bool next(int k, Step* step, std::string* error) {
        if (playing_back_) {
            Step& kept = kept_[(size_t)k];
            step->touched = kept.touched;
            step->ms = kept.ms;
            step->part.swap(kept.part);
            std::vector<uint8_t>().swap(kept.part);
        } else {
            const uint8_t* canvas = nullptr;
            Rect changed;
            if (!frames_->next(&canvas, &step->ms, &changed, error)) return false;
            step->touched = fitter_.fit(canvas, changed, &step->part);
            if (keeping_) keep(*step);
        }
        const Rect& t = step->touched;
        if (k == 0) {
            step->changed = t;
            return true;
        }
        Rect c{t.x1, t.y1, t.x0, t.y0};
        for (int y = t.y0; y < t.y1; y++)
            for (int x = t.x0; x < t.x1; x++) {
                if (!differs(*step, x, y)) continue;
                c.x0 = std::min(c.x0, x);
                c.x1 = std::max(c.x1, x + 1);
                c.y0 = std::min(c.y0, y);
                c.y1 = y + 1;
            }
        step->changed = c.empty() ? Rect{} : c;
        return true;
    }

    // The new colour of (x, y), inside the step's touched rectangle.
    const uint8_t* colour(const Step& step, int x, int y) const {
        return &step.part[((size_t)(y - step.touched.y0) * step.touched.width() +
                           (x - step.touched.x0)) *
                          3];
    }
    bool differs(const Step& step, int x, int y) const {
        return memcmp(colour(step, x, y), &shown_[((size_t)y * width_ + x) * 3], 3) != 0;
    }

    // The step's changed rectangle as RGBA, for libimagequant.
    void changed_rgba(const Step& step, std::vector<uint8_t>* rgba) const {
        const Rect& c = step.changed;
        rgba->resize((size_t)c.width() * c.height() * 4);
        uint8_t* o = rgba->data();
        for (int y = c.y0; y < c.y1; y++)
            for (int x = c.x0; x < c.x1; x++, o += 4) {
                memcpy(o, colour(step, x, y), 3);
                o[3] = 255;
            }
    }

    // The step shown: `shown` becomes this frame.
    void shown(const Step& step) {
        const Rect& t = step.touched;
        for (int y = t.y0; y < t.y1; y++)
            memcpy(&shown_[((size_t)y * width_ + t.x0) * 3], colour(step, t.x0, y),
                   (size_t)t.width() * 3);
    }

private:
    // What the steps kept may cost, at most.
    static constexpr size_t KEPT_BUDGET = (size_t)32 << 20;

    void keep(const Step& step) {
        kept_bytes_ += sizeof(Step) + step.part.size();
        keeping_ = kept_bytes_ <= KEPT_BUDGET && allocated([&] {
                       kept_.push_back(Step{step.touched, Rect{}, step.ms, step.part});
                   });
        if (!keeping_) std::vector<Step>().swap(kept_);
    }

    Frames* frames_;
    Fitter fitter_;
    int width_, height_;
    std::vector<uint8_t> shown_;  // the frame before, fitted
    bool started_ = false;
    bool keeping_ = true;
    bool playing_back_ = false;
    std::vector<Step> kept_;
    size_t kept_bytes_ = 0;
};

struct Quantizer {
    liq_attr* attr = liq_attr_create();
    liq_histogram* histogram = nullptr;
    liq_result* result = nullptr;
    ~Quantizer() {
        if (result != nullptr) liq_result_destroy(result);
        if (histogram != nullptr) liq_histogram_destroy(histogram);
        if (attr != nullptr) liq_attr_destroy(attr);
    }
};

bool make(Frames* frames, int mode, Made* out, std::string* error) {
    if (!frames->open(error)) return false;
    if (!canvas_fits(*frames, error)) return false;
    if (frames->count > MAX_FRAMES) {
        *error = "more than " + std::to_string(MAX_FRAMES) + " frames";
        return false;
    }
    // libwebp copies the whole canvas twice for each frame (and the
    // frames may be read twice).
    if ((uint64_t)frames->count * frames->width * frames->height > MAX_ANIMATION_PIXELS) {
        *error = "an animation this long is not read (more than " +
                 std::to_string(MAX_ANIMATION_PIXELS) + " pixels in all its frames)";
        return false;
    }
    out->photo_width = frames->width;
    out->photo_height = frames->height;
    if (mode < 0) mode = frames->width <= 320 && frames->height <= 240 ? 0 : 2;
    out->mode = mode;
    fit(frames->width, frames->height, mode, &out->width, &out->height);
    const int w = out->width;
    const int h = out->height;
    const Screen screen = mode_screen(mode);
    const bool margins = w < screen.width || h < screen.height;

    Quantizer q;
    if (q.attr == nullptr) {
        *error = "out of memory";
        return false;
    }
    // One index is kept for the pixels that do not change.
    liq_set_max_colors(q.attr, 255);
    liq_set_min_posterization(q.attr, 2);
    q.histogram = liq_histogram_create(q.attr);
    if (q.histogram == nullptr) {
        *error = "out of memory";
        return false;
    }
    // The histogram: the first frame, then what each frame changes.
    FittedFrames fitted(frames, w, h);
    Step step;
    std::vector<uint8_t> rgba;
    if (!fitted.start(error)) return false;
    for (int k = 0; k < frames->count; k++) {
        if (!fitted.next(k, &step, error)) return false;
        if (step.changed.empty()) continue;
        fitted.changed_rgba(step, &rgba);
        fitted.shown(step);
        liq_image* image = liq_image_create_rgba(q.attr, rgba.data(), step.changed.width(),
                                                 step.changed.height(), 0);
        liq_error status = image == nullptr ? LIQ_OUT_OF_MEMORY
                                            : liq_histogram_add_image(q.histogram, q.attr, image);
        if (image != nullptr) liq_image_destroy(image);
        if (status != LIQ_OK) {
            *error = status == LIQ_OUT_OF_MEMORY ? "out of memory"
                                                 : "the colours could not be reduced";
            return false;
        }
    }
    if (margins) liq_histogram_add_fixed_color(q.histogram, liq_color{0, 0, 0, 255}, 0.0);
    liq_error status = liq_histogram_quantize(q.histogram, q.attr, &q.result);
    if (status != LIQ_OK) {
        *error = status == LIQ_OUT_OF_MEMORY ? "out of memory" : "the colours could not be reduced";
        return false;
    }
    liq_set_dithering_level(q.result, 1.0f);
    const liq_palette* found = liq_get_palette(q.result);
    std::vector<std::array<uint8_t, 3>> palette(found->count);
    for (unsigned i = 0; i < found->count; i++)
        palette[i] = {dac_value(found->entries[i].r), dac_value(found->entries[i].g),
                      dac_value(found->entries[i].b)};
    // Colour 0 (the margins'): black, or the darkest.
    size_t darkest = 0;
    int least = 1 << 30;
    for (size_t i = 0; i < palette.size(); i++) {
        int luma = 299 * palette[i][0] + 587 * palette[i][1] + 114 * palette[i][2];
        if (luma < least) {
            least = luma;
            darkest = i;
        }
    }
    std::vector<uint8_t> index_of(palette.size());
    for (size_t i = 0; i < palette.size(); i++) index_of[i] = (uint8_t)i;
    std::swap(palette[0], palette[darkest]);
    std::swap(index_of[0], index_of[darkest]);
    const int transparent = (int)palette.size();
    palette.push_back({0, 0, 0});
    out->colours = transparent;

    out->gif.clear();
    GifWriter gif(&out->gif, w, h, palette, transparent, frames->plays);
    if (!fitted.start(error)) return false;
    std::vector<uint8_t> indexes;
    Pending pending;
    int frames_written = 0;
    for (int k = 0; k < frames->count; k++) {
        if (!fitted.next(k, &step, error)) return false;
        const int delay = (step.ms + 5) / 10;
        const Rect& c = step.changed;
        if (c.empty()) {
            // A frame that changes nothing adds its time to the one before.
            pending.delay += delay;
            continue;
        }
        fitted.changed_rgba(step, &rgba);
        indexes.resize((size_t)c.width() * c.height());
        liq_image* image = liq_image_create_rgba(q.attr, rgba.data(), c.width(), c.height(), 0);
        status = image == nullptr
                     ? LIQ_OUT_OF_MEMORY
                     : liq_write_remapped_image(q.result, image, indexes.data(), indexes.size());
        if (image != nullptr) liq_image_destroy(image);
        if (status != LIQ_OK) {
            *error = status == LIQ_OUT_OF_MEMORY ? "out of memory"
                                                 : "the colours could not be reduced";
            return false;
        }
        if (k > 0) {
            gif.image(pending);
            frames_written++;
        }
        pending.any = true;
        pending.x = c.x0;
        pending.y = c.y0;
        pending.w = c.width();
        pending.h = c.height();
        pending.delay = delay;
        // What has not changed since the frame before is left as it is.
        pending.transparent = k > 0;
        pending.pixels.resize(indexes.size());
        size_t i = 0;
        for (int y = c.y0; y < c.y1; y++)
            for (int x = c.x0; x < c.x1; x++, i++)
                pending.pixels[i] = k > 0 && !fitted.differs(step, x, y) ? (uint8_t)transparent
                                                                         : index_of[indexes[i]];
        fitted.shown(step);
    }
    gif.image(pending);
    frames_written++;
    gif.finish();
    out->frames = frames_written;
    return true;
}

}  // namespace

bool make_animation(const Input& input, Kind kind, int mode, Made* out, std::string* error) {
    std::unique_ptr<Frames> frames;
    if (kind == Kind::webp)
        frames.reset(new WebpFrames(input));
    else
        frames.reset(new ApngFrames(input));
    return make(frames.get(), mode, out, error);
}

}  // namespace photo
