// Area-weighted scaling, separable: first along the rows, then the
// columns. Each output pixel takes the input pixels its span covers, the
// ones at its edges by the part of them that lies inside. Sums are kept in
// fixed point (weights in 1/65536 of a pixel) so that the result is the
// same on every system.
#include "programs/installer/PagePixels.h"

#include <algorithm>

namespace zki {

namespace {

constexpr int64_t kOne = 1 << 16;  // one input pixel, in weight units

// For each of outSize output pixels over inSize input ones: the first input
// pixel it covers and the weights of those that follow, summing to the
// span's width.
struct TSpan {
    int First = 0;
    std::vector<int64_t> Weights;
};

std::vector<TSpan> Spans(int inSize, int outSize)
{
    std::vector<TSpan> spans(static_cast<size_t>(outSize));
    for (int out = 0; out < outSize; ++out) {
        // The span in input pixels times outSize, so that its edges are whole numbers.
        const int64_t begin = int64_t {out} * inSize;
        const int64_t end = begin + inSize;
        TSpan& span = spans[static_cast<size_t>(out)];
        span.First = static_cast<int>(begin / outSize);
        for (int64_t in = span.First; in < inSize && in * outSize < end; ++in) {
            const int64_t from = std::max(begin, in * outSize);
            const int64_t to = std::min(end, (in + 1) * outSize);
            span.Weights.push_back((to - from) * kOne / outSize);
        }
    }
    return spans;
}

// The four channels of pixels[0], pixels[stride], ... weighted by span.
uint32_t Average(const uint32_t* pixels, size_t stride, const TSpan& span)
{
    int64_t sums[4] = {};
    int64_t total = 0;
    for (size_t i = 0; i < span.Weights.size(); ++i) {
        const uint32_t pixel = pixels[(static_cast<size_t>(span.First) + i) * stride];
        const int64_t weight = span.Weights[i];
        for (int channel = 0; channel < 4; ++channel) sums[channel] += ((pixel >> (8 * channel)) & 0xFF) * weight;
        total += weight;
    }
    uint32_t result = 0;
    for (int channel = 0; channel < 4; ++channel) {
        const int64_t value = total > 0 ? (sums[channel] + total / 2) / total : 0;
        result |= static_cast<uint32_t>(std::clamp<int64_t>(value, 0, 255)) << (8 * channel);
    }
    return result;
}

}  // namespace

TPixels ScalePixels(const TPixels& image, int width, int height)
{
    // Along the rows: image.Height rows of the new width.
    const std::vector<TSpan> across = Spans(image.Width, width);
    std::vector<uint32_t> wide(static_cast<size_t>(width) * static_cast<size_t>(image.Height));
    for (int y = 0; y < image.Height; ++y) {
        const uint32_t* row = image.Data.data() + static_cast<size_t>(y) * static_cast<size_t>(image.Width);
        for (int x = 0; x < width; ++x)
            wide[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                Average(row, 1, across[static_cast<size_t>(x)]);
    }
    // Down the columns.
    const std::vector<TSpan> down = Spans(image.Height, height);
    TPixels scaled {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            scaled.Data[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                Average(wide.data() + x, static_cast<size_t>(width), down[static_cast<size_t>(y)]);
    }
    return scaled;
}

void LayOver(TPixels& image, uint32_t background)
{
    for (uint32_t& pixel : image.Data) {
        const uint32_t alpha = pixel >> 24;
        uint32_t result = 0xFF000000u;
        for (int channel = 0; channel < 3; ++channel) {
            const uint32_t front = (pixel >> (8 * channel)) & 0xFF;  // premultiplied
            const uint32_t back = (background >> (8 * channel)) & 0xFF;
            result |= std::min<uint32_t>(255, front + (back * (255 - alpha) + 127) / 255) << (8 * channel);
        }
        pixel = result;
    }
}

}  // namespace zki
