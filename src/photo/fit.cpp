// Fitting a photo to a display mode's screen, turning it as its EXIF
// orientation says, and resampling it with a Lanczos filter.
#include <math.h>

#include <algorithm>

#include "photo/photo.h"

namespace photo {

Screen mode_screen(int mode) {
    static const Screen screens[] = {
        {320, 200, true},  {640, 400, true},   {640, 480, false},
        {800, 600, false}, {1024, 768, false}, {1280, 1024, false},
    };
    return screens[std::clamp(mode, 0, 5)];
}

void fit(int width, int height, int mode, int* fitted_width, int* fitted_height) {
    const Screen screen = mode_screen(mode);
    // A row of the mode is `aspect` times as tall as a column is wide.
    const double aspect = screen.tall_pixels ? 1.2 : 1.0;
    double scale = std::min({1.0, (double)screen.width / width, aspect * screen.height / height});
    int w = (int)lround(width * scale);
    int h = (int)lround(height * scale / aspect);
    *fitted_width = std::clamp(w, 1, screen.width);
    *fitted_height = std::clamp(h, 1, screen.height);
}

bool swaps_sides(int orientation) { return orientation >= 5 && orientation <= 8; }

Rgb orient(const Rgb& stored, int orientation) {
    if (orientation < 2 || orientation > 8) return stored;
    const int w = stored.width;
    const int h = stored.height;
    Rgb out;
    out.width = swaps_sides(orientation) ? h : w;
    out.height = swaps_sides(orientation) ? w : h;
    out.pixels.resize(stored.pixels.size());
    for (int y = 0; y < out.height; y++) {
        for (int x = 0; x < out.width; x++) {
            // The stored pixel shown at (x, y).
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;  // mirrored
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;                      // half a turn
            case 4: sy = h - 1 - y; break;  // mirrored upside down
            case 5:
                sx = y;
                sy = x;
                break;  // transposed
            case 6:
                sx = y;
                sy = h - 1 - x;
                break;  // a quarter turn clockwise
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;  // transversed
            case 8:
                sx = w - 1 - y;
                sy = x;
                break;  // a quarter turn anticlockwise
            }
            const uint8_t* s = &stored.pixels[((size_t)sy * w + sx) * 3];
            uint8_t* d = &out.pixels[((size_t)y * out.width + x) * 3];
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    return out;
}

namespace {

constexpr double LOBES = 3.0;

double sinc(double x) {
    if (x == 0.0) return 1.0;
    x *= M_PI;
    return sin(x) / x;
}

double lanczos(double x) {
    x = fabs(x);
    return x < LOBES ? sinc(x) * sinc(x / LOBES) : 0.0;
}

uint8_t to_byte(float v) { return (uint8_t)std::clamp((int)lrintf(v), 0, 255); }

}  // namespace

// Each output sample's centre is mapped onto the source; a reduction
// widens the filter by the same factor.
std::vector<Tap> lanczos_taps(int from, int n) {
    std::vector<Tap> out((size_t)n);
    const double ratio = (double)from / n;
    const double stretch = std::max(1.0, ratio);
    const double support = LOBES * stretch;
    for (int i = 0; i < n; i++) {
        double centre = (i + 0.5) * ratio;
        int first = std::max(0, (int)floor(centre - support));
        int last = std::min(from - 1, (int)ceil(centre + support));
        Tap& tap = out[(size_t)i];
        tap.first = first;
        double sum = 0.0;
        for (int s = first; s <= last; s++) {
            double w = lanczos((s + 0.5 - centre) / stretch);
            tap.weights.push_back((float)w);
            sum += w;
        }
        // The weights that fell outside the picture are given back to the
        // samples inside it.
        for (float& w : tap.weights) w = (float)(w / sum);
        // Trailing zeros cost time only.
        while (tap.weights.size() > 1 && tap.weights.back() == 0.0f) tap.weights.pop_back();
    }
    return out;
}

namespace {

constexpr int BOX_MARGIN = 2;

}  // namespace

int box_side(int from, int n) { return std::max(1, from / (n * BOX_MARGIN)); }

Resampler::Resampler(int from_width, int from_height, int width, int height)
    : from_width_(from_width),
      from_height_(from_height),
      width_(width),
      height_(height),
      box_x_(box_side(from_width, width)),
      box_y_(box_side(from_height, height)),
      boxed_width_((from_width + box_x_ - 1) / box_x_),
      boxed_height_((from_height + box_y_ - 1) / box_y_),
      across_(lanczos_taps(boxed_width_, width)),
      down_(lanczos_taps(boxed_height_, height)),
      first_out_((size_t)boxed_height_, height),
      boxed_((size_t)boxed_width_ * 3, 0.0f),
      line_((size_t)width * 3),
      sums_((size_t)width * height * 3, 0.0f) {
    // Output rows are in order of their first boxed row, and each covers a
    // run of them: a boxed row's output rows are a run too.
    for (int i = height - 1; i >= 0; i--) {
        const Tap& tap = down_[(size_t)i];
        for (size_t k = 0; k < tap.weights.size(); k++) first_out_[(size_t)tap.first + k] = i;
    }
}

void Resampler::row(int y, const uint8_t* rgb) {
    if (y < 0 || y >= from_height_) return;
    const int box_row = y / box_y_;
    // Rows come one box after another (upwards or downwards); a box left
    // and taken up again is only added in two parts.
    if (box_row != boxed_row_) {
        add_box_row();
        boxed_row_ = box_row;
    }
    float* boxed = boxed_.data();
    if (box_x_ == 1) {
        for (int i = 0; i < from_width_ * 3; i++) boxed[i] += rgb[i];
        return;
    }
    for (int bx = 0; bx < boxed_width_; bx++) {
        const int first = bx * box_x_;
        const int last = std::min(from_width_, first + box_x_);
        unsigned r = 0, g = 0, b = 0;
        for (int x = first; x < last; x++) {
            r += rgb[x * 3];
            g += rgb[x * 3 + 1];
            b += rgb[x * 3 + 2];
        }
        boxed[bx * 3] += (float)r;
        boxed[bx * 3 + 1] += (float)g;
        boxed[bx * 3 + 2] += (float)b;
    }
}

// The box row filled so far, averaged, filtered across and added into the
// output rows that it weighs in.
void Resampler::add_box_row() {
    if (boxed_row_ < 0) return;
    const int y = boxed_row_;
    boxed_row_ = -1;
    float* boxed = boxed_.data();
    const int rows = std::min(box_y_, from_height_ - y * box_y_);
    float* line = line_.data();
    if (width_ == boxed_width_ && box_x_ == 1 && rows == 1) {
        for (int i = 0; i < width_ * 3; i++) line[i] = boxed[i];
    } else {
        if (box_x_ > 1 || rows > 1) {
            for (int bx = 0; bx < boxed_width_; bx++) {
                const int first = bx * box_x_;
                const int count = (std::min(from_width_, first + box_x_) - first) * rows;
                const float scale = 1.0f / (float)count;
                for (int c = 0; c < 3; c++) boxed[bx * 3 + c] *= scale;
            }
        }
        for (int x = 0; x < width_; x++) {
            const Tap& tap = across_[(size_t)x];
            apply_tap(tap, boxed + (size_t)tap.first * 3, &line[x * 3]);
        }
    }
    std::fill(boxed_.begin(), boxed_.end(), 0.0f);
    const size_t n = (size_t)width_ * 3;
    for (int i = first_out_[(size_t)y]; i < height_; i++) {
        const Tap& tap = down_[(size_t)i];
        if (tap.first > y) break;
        size_t k = (size_t)(y - tap.first);
        if (k >= tap.weights.size()) continue;
        const float w = tap.weights[k];
        float* sum = &sums_[(size_t)i * n];
        for (size_t j = 0; j < n; j++) sum[j] += w * line[j];
    }
}

Rgb Resampler::finish() {
    add_box_row();
    Rgb out;
    out.width = width_;
    out.height = height_;
    out.pixels.resize(sums_.size());
    for (size_t i = 0; i < sums_.size(); i++) out.pixels[i] = to_byte(sums_[i]);
    std::vector<float>().swap(sums_);
    return out;
}

Rgb resample(const Rgb& source, int width, int height) {
    if (width == source.width && height == source.height) return source;
    Resampler resampler(source.width, source.height, width, height);
    for (int y = 0; y < source.height; y++)
        resampler.row(y, &source.pixels[(size_t)y * source.width * 3]);
    return resampler.finish();
}

}  // namespace photo
