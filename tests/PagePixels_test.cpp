// Scaling the publisher's images for the display, and laying them on the
// page's colour.
#include <gtest/gtest.h>

#include <vector>

#include "programs/installer/PagePixels.h"

using namespace zki;

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

TEST(PagePixels, EachPixelIsTheAverageOfWhatItCovers)
{
    const struct {
        const char* Name;
        TPixels From;
        int Width, Height;
        std::vector<uint32_t> Expected;
    } cases[] = {
        {"the same size", {2, 1, {kRed, kBlue}}, 2, 1, {kRed, kBlue}},
        {"halved", {2, 2, {kBlack, kWhite, kWhite, kBlack}}, 1, 1, {0xFF808080}},
        {"doubled across", {2, 1, {kBlack, kWhite}}, 4, 1, {kBlack, kBlack, kWhite, kWhite}},
        {"one pixel to nine", {1, 1, {kRed}}, 3, 3, std::vector<uint32_t>(9, kRed)},
        // Two out of three: the middle pixel shared half and half.
        {"3 to 2", {3, 1, {kBlack, kWhite, kWhite}}, 2, 1, {0xFF555555, kWhite}},
        // At 1.5 times, the middle of three comes from the edge of two.
        {"2 to 3", {2, 1, {kBlack, kWhite}}, 3, 1, {kBlack, 0xFF808080, kWhite}},
        {"down a column", {1, 2, {kRed, kBlue}}, 1, 4, {kRed, kRed, kBlue, kBlue}},
        {"alpha averages too", {2, 1, {0x00000000, kWhite}}, 1, 1, {0x80808080}},
    };
    for (const auto& c : cases) {
        const TPixels scaled = ScalePixels(c.From, c.Width, c.Height);
        EXPECT_EQ(scaled.Width, c.Width) << c.Name;
        EXPECT_EQ(scaled.Height, c.Height) << c.Name;
        EXPECT_EQ(scaled.Data, c.Expected) << c.Name;
    }
}

TEST(PagePixels, TransparentPartsShowThePage)
{
    // Premultiplied: half-transparent white is 0x80808080.
    TPixels image {4, 1, {0x00000000, kRed, 0x80808080, 0x80800000}};
    LayOver(image, 0x0000FF);  // a blue page
    EXPECT_EQ(image.Data, (std::vector<uint32_t> {kBlue, kRed, 0xFF8080FF, 0xFF80007F}));
}

}  // namespace
