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

// The weights of one output sample: source samples first .. first +
// weights.size() - 1.
struct Tap {
    int first;
    std::vector<float> weights;
};

// Output sample i of n from a line of `from` samples, its centre mapped
// onto the source; a reduction widens the filter by the same factor.
std::vector<Tap> taps(int from, int n) {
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

uint8_t to_byte(float v) { return (uint8_t)std::clamp((int)lrintf(v), 0, 255); }

}  // namespace

Rgb resample(const Rgb& source, int width, int height) {
    if (width == source.width && height == source.height) return source;
    const int sw = source.width;
    const int sh = source.height;
    // Across first, into floats, then down.
    const std::vector<Tap> across = taps(sw, width);
    std::vector<float> middle((size_t)sh * width * 3);
    for (int y = 0; y < sh; y++) {
        const uint8_t* row = &source.pixels[(size_t)y * sw * 3];
        float* out = &middle[(size_t)y * width * 3];
        for (int x = 0; x < width; x++) {
            const Tap& tap = across[(size_t)x];
            const uint8_t* s = row + (size_t)tap.first * 3;
            float r = 0, g = 0, b = 0;
            for (float w : tap.weights) {
                r += w * s[0];
                g += w * s[1];
                b += w * s[2];
                s += 3;
            }
            out[x * 3] = r;
            out[x * 3 + 1] = g;
            out[x * 3 + 2] = b;
        }
    }
    const std::vector<Tap> down = taps(sh, height);
    Rgb out;
    out.width = width;
    out.height = height;
    out.pixels.resize((size_t)width * height * 3);
    std::vector<float> sum((size_t)width * 3);
    for (int y = 0; y < height; y++) {
        const Tap& tap = down[(size_t)y];
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (size_t k = 0; k < tap.weights.size(); k++) {
            const float w = tap.weights[k];
            const float* row = &middle[(size_t)(tap.first + (int)k) * width * 3];
            for (size_t i = 0; i < sum.size(); i++) sum[i] += w * row[i];
        }
        uint8_t* o = &out.pixels[(size_t)y * width * 3];
        for (size_t i = 0; i < sum.size(); i++) o[i] = to_byte(sum[i]);
    }
    return out;
}

}  // namespace photo
