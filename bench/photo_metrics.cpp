// PSNR and SSIM of GIF pictures as the VGA shows them against a reference.
//
//   photo_metrics REFERENCE.png PICTURE.gif ...
//
// Each GIF's palette goes through the 6-bit DAC as the viewer loads it
// (each byte >> 2, shown as (c << 2) | (c >> 4)); the picture must have
// the reference's size. Prints one line per GIF: "PSNR SSIM", PSNR in dB
// over the three channels, SSIM the mean of the channels' SSIM (Gaussian
// window of 11 x 11, sigma 1.5, constants of the usual K1 = 0.01,
// K2 = 0.03).
#include <gif_lib.h>
#include <math.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<double> channel[3];
};

bool read_png(const char* path, Picture* out)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return false;
    out->width = (int)image.width;
    out->height = (int)image.height;
    for (int c = 0; c < 3; c++) {
        out->channel[c].resize(rgb.size() / 3);
        for (size_t i = 0; i < rgb.size() / 3; i++)
            out->channel[c][i] = rgb[i * 3 + (size_t)c];
    }
    return true;
}

int dac(int byte)
{
    int c = byte >> 2;
    return (c << 2) | (c >> 4);
}

bool read_gif(const char* path, Picture* out)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path, &error);
    if (gif == nullptr)
        return false;
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    if (ok) {
        const SavedImage& image = gif->SavedImages[0];
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        ok = map != nullptr && image.ImageDesc.Left == 0 && image.ImageDesc.Top == 0 &&
             !image.ImageDesc.Interlace;
        if (ok) {
            out->width = image.ImageDesc.Width;
            out->height = image.ImageDesc.Height;
            size_t count = (size_t)out->width * out->height;
            for (int c = 0; c < 3; c++)
                out->channel[c].resize(count);
            for (size_t i = 0; i < count; i++) {
                int index = image.RasterBits[i];
                const GifColorType colour = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
                out->channel[0][i] = dac(colour.Red);
                out->channel[1][i] = dac(colour.Green);
                out->channel[2][i] = dac(colour.Blue);
            }
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

// One pass of a Gaussian blur along lines of `length` samples `step`
// apart, `lines` of them `skip` apart; the window is cut at the ends of a
// line, its weights renormalised there.
void blur_pass(const std::vector<double>& in, std::vector<double>* out, int lines, int length,
               size_t step, size_t skip)
{
    const int radius = 5;
    double kernel[2 * radius + 1];
    for (int i = -radius; i <= radius; i++)
        kernel[i + radius] = exp(-(i * i) / (2 * 1.5 * 1.5));
    for (int line = 0; line < lines; line++)
        for (int at = 0; at < length; at++) {
            double sum = 0, weight = 0;
            for (int k = -radius; k <= radius; k++) {
                int other = at + k;
                if (other < 0 || other >= length)
                    continue;
                sum += kernel[k + radius] * in[(size_t)line * skip + (size_t)other * step];
                weight += kernel[k + radius];
            }
            (*out)[(size_t)line * skip + (size_t)at * step] = sum / weight;
        }
}

// The separable Gaussian blur, across then down.
std::vector<double> blur(const std::vector<double>& in, int w, int h)
{
    std::vector<double> across(in.size());
    std::vector<double> out(in.size());
    blur_pass(in, &across, h, w, 1, (size_t)w);
    blur_pass(across, &out, w, h, (size_t)w, 1);
    return out;
}

double ssim(const std::vector<double>& a, const std::vector<double>& b, int w, int h)
{
    const double c1 = (0.01 * 255) * (0.01 * 255);
    const double c2 = (0.03 * 255) * (0.03 * 255);
    std::vector<double> aa(a.size()), bb(a.size()), ab(a.size());
    for (size_t i = 0; i < a.size(); i++) {
        aa[i] = a[i] * a[i];
        bb[i] = b[i] * b[i];
        ab[i] = a[i] * b[i];
    }
    std::vector<double> ma = blur(a, w, h), mb = blur(b, w, h);
    std::vector<double> saa = blur(aa, w, h), sbb = blur(bb, w, h), sab = blur(ab, w, h);
    double total = 0;
    for (size_t i = 0; i < a.size(); i++) {
        double va = saa[i] - ma[i] * ma[i];
        double vb = sbb[i] - mb[i] * mb[i];
        double cov = sab[i] - ma[i] * mb[i];
        total += ((2 * ma[i] * mb[i] + c1) * (2 * cov + c2)) /
                 ((ma[i] * ma[i] + mb[i] * mb[i] + c1) * (va + vb + c2));
    }
    return total / (double)a.size();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: photo_metrics REFERENCE.png PICTURE.gif ...\n");
        return 2;
    }
    Picture reference;
    if (!read_png(argv[1], &reference)) {
        fprintf(stderr, "photo_metrics: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; i++) {
        Picture picture;
        if (!read_gif(argv[i], &picture)) {
            fprintf(stderr, "photo_metrics: cannot read %s\n", argv[i]);
            return 1;
        }
        if (picture.width != reference.width || picture.height != reference.height) {
            fprintf(stderr, "photo_metrics: %s is %dx%d, the reference %dx%d\n", argv[i],
                    picture.width, picture.height, reference.width, reference.height);
            return 1;
        }
        double squares = 0;
        double mean_ssim = 0;
        for (int c = 0; c < 3; c++) {
            for (size_t k = 0; k < picture.channel[c].size(); k++) {
                double d = picture.channel[c][k] - reference.channel[c][k];
                squares += d * d;
            }
            mean_ssim += ssim(picture.channel[c], reference.channel[c], picture.width, picture.height) / 3;
        }
        double mse = squares / (3.0 * picture.channel[0].size());
        double psnr = mse == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / mse);
        printf("%.3f %.4f\n", psnr, mean_ssim);
    }
    return 0;
}
