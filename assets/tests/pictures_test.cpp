// Checks the committed car bitmaps and icon: their exact file layout and the pixels of the drawing.
#include "assets/tests/assetfile.h"

#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using assettest::assetPath;
using assettest::be;
using assettest::Bytes;
using assettest::le;
using assettest::readAsset;

// Channels are ints, so the differences in near can go negative without wrapping. The stream
// operator lets GoogleTest print a colour when a comparison fails.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Rgb& c) {
        return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
    }
};

constexpr Rgb black{0, 0, 0};
constexpr Rgb white{255, 255, 255};
constexpr Rgb windscreen{75, 79, 80};

// One expected car: its file, its nominal body colour and how far each channel may stray from it.
// A tolerance of 0 demands the exact colour.
struct Car {
    std::string file;
    Rgb body;
    int tolerance; // "about" this colour
};

// The order matters: tests below take index 2 as the green car and index 3 as the yellow one.
const std::array<Car, 4> cars = {{
    {"image1.bmp", {249, 45, 31}, 8},
    {"image2.bmp", {6, 47, 200}, 8},
    {"image3.bmp", {6, 250, 6}, 8},
    {"image4.bmp", {255, 255, 0}, 0},
}};

// A row takes 24 * 3 = 72 bytes, already a multiple of 4, so the bitmap rows carry no padding.
// CarBitmap::at relies on this.
constexpr int carWidth = 24;
constexpr int carHeight = 34;

// A car bitmap read as the 24-bit bottom-up layout it must have.
class CarBitmap {
public:
    // Loads the bytes without looking at the header. HasTheExactUncompressedTrueColourLayout
    // checks the layout that at assumes.
    explicit CarBitmap(const std::string& name) : file_(readAsset(name)) {}
    const Bytes& bytes() const { return file_; }
    // x from the left, y from the top.
    Rgb at(int x, int y) const {
        // Rows are stored bottom first after 54 header bytes: (0, 33) starts at byte 54 and (0, 0)
        // at 54 + 33 * 72 = 2430. An x outside 0 to 23 would land in a neighbouring row rather
        // than fail, so callers must stay in range.
        const auto offset = static_cast<std::size_t>(54 + (carHeight - 1 - y) * 72 + x * 3);
        // BMP stores blue, green, red, so red is the third byte of the pixel.
        return {static_cast<int>(le(file_, offset + 2, 1)),
                static_cast<int>(le(file_, offset + 1, 1)), static_cast<int>(le(file_, offset, 1))};
    }

private:
    Bytes file_;
};

// Each channel is compared on its own, and a difference equal to the tolerance still passes.
bool near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Accepts 180 to 204 in each channel, which leaves room for the speckle.
bool isBackground(const Rgb& c) {
    return near(c, {192, 192, 192}, 12);
}

// Brightness with the usual 0.299, 0.587 and 0.114 weights scaled by 1000 to stay in integers:
// white gives 255000. Compare it only with other results of this function.
int luma(const Rgb& c) {
    return 299 * c.r + 587 * c.g + 114 * c.b;
}

// Calls check(x, y) for each pixel of an inclusive rectangle.
template <typename F> void forEach(int x0, int x1, int y0, int y1, F check) {
    // Both ends are included, so x0 == x1 visits one column. An ASSERT inside check leaves only
    // that call, and the walk goes on with the next pixel.
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            check(x, y);
        }
    }
}

TEST(CarBitmapFile, HasTheExactUncompressedTrueColourLayout) {
    for (const Car& car : cars) {
        SCOPED_TRACE(car.file);
        const Bytes b = readAsset(car.file);
        // 54 header bytes plus 34 rows of 72. It is fatal because b[0] and b[1] below are read
        // without a bounds check.
        ASSERT_EQ(b.size(), 2502u);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(le(b, 2, 4), 2502u); // file size
        EXPECT_EQ(le(b, 6, 4), 0u);    // reserved
        EXPECT_EQ(le(b, 10, 4), 54u);  // pixel data offset
        EXPECT_EQ(le(b, 14, 4), 40u);  // BITMAPINFOHEADER
        EXPECT_EQ(le(b, 18, 4), 24u);  // width
        EXPECT_EQ(le(b, 22, 4), 34u);  // height, positive: bottom row first
        EXPECT_EQ(le(b, 26, 2), 1u);   // planes
        EXPECT_EQ(le(b, 28, 2), 24u);  // bits per pixel
        EXPECT_EQ(le(b, 30, 4), 0u);   // BI_RGB, no compression
        // An uncompressed bitmap may leave its image size as 0, so both that and the real 2448
        // bytes pass.
        const std::uint32_t imageBytes = le(b, 34, 4);
        EXPECT_TRUE(imageBytes == 0 || imageBytes == 34u * 72u) << imageBytes;
        EXPECT_EQ(le(b, 46, 4), 0u); // no palette
    }
}

// Compares CarBitmap::at with an independent decoder, so the drawing tests below can trust its
// coordinates and channel order.
TEST(CarBitmapFile, QtReadsTheSamePixels) {
    for (const Car& car : cars) {
        SCOPED_TRACE(car.file);
        const CarBitmap bmp(car.file);
        const QImage image(QString::fromStdString(assetPath(car.file).string()));
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.width(), carWidth);
        ASSERT_EQ(image.height(), carHeight);
        forEach(0, carWidth - 1, 0, carHeight - 1, [&](int x, int y) {
            const QRgb q = image.pixel(x, y);
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            ASSERT_EQ((Rgb{qRed(q), qGreen(q), qBlue(q)}), bmp.at(x, y)) << x << "," << y;
            ASSERT_EQ(qAlpha(q), 255);
        });
    }
}

// Each part of the drawing in its colour: the car's body colour, "about" it, or black exactly.
TEST(CarBitmapDrawing, EachPartIsInItsColour) {
    enum class Paint { Body, Black };
    struct Region {
        const char* what;
        int x0, x1, y0, y1;
        Paint paint;
    };
    // Coordinates are inclusive, x from the left and y from the top. The list does not cover the
    // whole picture: windscreen, background and edges have tests of their own, and columns 11 and
    // 12 of rows 26 and 27 are left out between the two waist parts.
    const Region regions[] = {
        {"body", 4, 19, 12, 25, Paint::Body},
        {"nose", 8, 15, 2, 3, Paint::Body},
        {"waist left", 7, 10, 26, 29, Paint::Body},
        {"waist right", 13, 16, 26, 29, Paint::Body},
        {"below notch", 11, 12, 28, 29, Paint::Body},
        {"tail", 4, 19, 30, 32, Paint::Body},
        {"bar across row 4", 0, 23, 4, 4, Paint::Black},
        {"nose top line", 8, 15, 1, 1, Paint::Black},
        {"front left wheel", 0, 3, 5, 11, Paint::Black},
        {"front right wheel", 20, 23, 5, 11, Paint::Black},
        {"windscreen lower edge", 6, 17, 11, 11, Paint::Black},
        {"rear left wheel", 0, 3, 20, 30, Paint::Black},
        {"rear right wheel", 20, 23, 20, 30, Paint::Black},
    };
    for (const Car& car : cars) {
        const CarBitmap bmp(car.file);
        for (const Region& r : regions) {
            SCOPED_TRACE(car.file + " " + r.what);
            const Rgb want = r.paint == Paint::Body ? car.body : black;
            // The tolerance belongs to the body paint only. Black must match exactly in every car.
            const int tolerance = r.paint == Paint::Body ? car.tolerance : 0;
            forEach(r.x0, r.x1, r.y0, r.y1, [&](int x, int y) {
                EXPECT_TRUE(near(bmp.at(x, y), want, tolerance))
                    << x << "," << y << " is " << bmp.at(x, y) << ", not " << want;
            });
        }
    }
}

TEST(CarBitmapDrawing, WindscreenIsDarkGreyWithItsHighlight) {
    for (const Car& car : cars) {
        SCOPED_TRACE(car.file);
        const CarBitmap bmp(car.file);
        // The rows above the highlight are plain glass, within 6 of the nominal grey in each
        // channel.
        forEach(7, 16, 6, 8, [&](int x, int y) {
            EXPECT_TRUE(near(bmp.at(x, y), windscreen, 6)) << x << "," << y;
        });
        // The highlight: 2 white pixels in row 9 and 4 in row 10, in the middle, the rest grey.
        for (const auto& [row, whiteFrom, whiteTo] :
             {std::array{9, 11, 12}, std::array{10, 10, 13}}) {
            // Each entry is a row with its first and last white column. In row 10, columns 10 to
            // 13 must be white, and 6 to 9 and 14 to 17 grey.
            for (int x = 6; x <= 17; ++x) {
                const bool wantWhite = x >= whiteFrom && x <= whiteTo;
                // Compares in both directions, so a missing white pixel and a stray one both fail.
                EXPECT_EQ(bmp.at(x, row) == white, wantWhite) << x << "," << row;
                if (!wantWhite) {
                    EXPECT_TRUE(near(bmp.at(x, row), windscreen, 6)) << x << "," << row;
                }
            }
        }
    }
}

TEST(CarBitmapDrawing, BackgroundIsSpeckledRoadGreyAroundTheCar) {
    for (const Car& car : cars) {
        SCOPED_TRACE(car.file);
        const CarBitmap bmp(car.file);
        // Collects the red values from all five background areas of one car. A flat grey would
        // leave a single value and fail the size check at the end.
        std::set<int> greys;
        auto background = [&](int x, int y) {
            EXPECT_TRUE(isBackground(bmp.at(x, y))) << x << "," << y << " is " << bmp.at(x, y);
            greys.insert(bmp.at(x, y).r);
        };
        forEach(0, 23, 0, 0, background);
        forEach(0, 3, 31, 33, background);
        forEach(20, 23, 31, 33, background);
        // The gap beside the body between front and rear wheels. It stops at columns 2 and 21
        // because columns 3 and 20 hold the dark edges tested below.
        forEach(0, 2, 12, 19, background);
        forEach(21, 23, 12, 19, background);
        EXPECT_GT(greys.size(), 1u) << "no speckle";
    }
}

TEST(CarBitmapDrawing, EdgesAreDarkShadesOfTheBody) {
    // Dark edges beside the body, thin edges beside the windscreen.
    const std::array<std::array<int, 2>, 4> edges = {{{3, 15}, {20, 15}, {4, 8}, {19, 8}}};
    // Loaded once, before the loop, as the reference for the yellow car's edges.
    const CarBitmap green(cars[2].file);
    for (const Car& car : cars) {
        SCOPED_TRACE(car.file);
        const CarBitmap bmp(car.file);
        for (const auto& [x, y] : edges) {
            const Rgb c = bmp.at(x, y);
            EXPECT_NE(c, black) << x << "," << y;
            EXPECT_FALSE(isBackground(c)) << x << "," << y;
            // Compared with the nominal body colour from the table, not with a pixel of the file.
            EXPECT_LT(luma(c), luma(car.body)) << x << "," << y << " is " << c;
            // Yellow needs its own case: its red and green are equal, so strongest would answer
            // red, while its edges are the green car's.
            if (car.file == "image4.bmp") {
                EXPECT_EQ(c, green.at(x, y)) << "yellow keeps the green car's edges";
            } else {
                // The shade leans to the body's strongest channel.
                const auto strongest = [](const Rgb& v) {
                    // Gives 0 for red, 1 for green and 2 for blue; a tie goes to the earlier
                    // channel. The blue body {6, 47, 200} gives 2.
                    return v.r >= v.g && v.r >= v.b ? 0 : (v.g >= v.b ? 1 : 2);
                };
                EXPECT_EQ(strongest(c), strongest(car.body)) << x << "," << y << " is " << c;
            }
        }
    }
}

TEST(CarBitmapDrawing, AllFourShareOneDrawing) {
    // All four are held at once because each pixel is compared across the files.
    std::vector<CarBitmap> bmps;
    for (const Car& car : cars) {
        bmps.emplace_back(car.file);
    }
    forEach(0, carWidth - 1, 0, carHeight - 1, [&](int x, int y) {
        // Pixel (10, 15) lies inside the body region, so it serves as the sample of the body
        // colour. A pixel counts as body only if it equals that sample exactly.
        const bool body = bmps[0].at(x, y) == bmps[0].at(10, 15);
        for (std::size_t i = 1; i < cars.size(); ++i) {
            SCOPED_TRACE(cars[i].file);
            // Each picture is compared with its own sample, so the colours may differ but the
            // shape of the body may not.
            EXPECT_EQ(bmps[i].at(x, y) == bmps[i].at(10, 15), body) << x << "," << y;
            const Rgb first = bmps[0].at(x, y);
            // Pixels with equal channels, such as wheels, highlight and background speckle, must
            // not change with the car. The windscreen grey is named separately because its
            // channels differ slightly.
            const bool neutral = (first.r == first.g && first.g == first.b) || first == windscreen;
            if (neutral) {
                EXPECT_EQ(bmps[i].at(x, y), first) << x << "," << y;
            }
        }
        // Outside the body the yellow and green cars must agree completely, including the coloured
        // edges.
        if (!body) {
            EXPECT_EQ(bmps[3].at(x, y), bmps[2].at(x, y))
                << "yellow and green at " << x << "," << y;
        }
    });
}

// The standard 16-colour palette in its index order.
const std::array<Rgb, 16> standard16 = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};
// Positions in standard16, kept as plain ints so that they compare directly with the indices
// iconIndices returns.
enum : int { blackIndex = 0, silverIndex = 7, greyIndex = 8, limeIndex = 10, whiteIndex = 15 };

// A 6-byte icon directory and its single 16-byte entry put the image header at byte 22.
constexpr std::size_t icoImage = 6 + 16;
// After the 40-byte header and 16 palette entries of 4 bytes, the pixels start at byte 126.
constexpr std::size_t icoPixels = icoImage + 40 + 16 * 4;
// 64 rows of 32 bytes, two pixels to a byte, put the mask at byte 2174.
constexpr std::size_t icoMask = icoPixels + 64 * 32;

// The icon's pixels as palette indices, y from the top.
std::array<std::array<int, 64>, 64> iconIndices(const Bytes& ico) {
    // Does not check the header, so it fits only an icon of the layout that
    // HasTheExactOpaqueSixteenColourLayout demands. A file too short for its pixels makes le
    // throw.
    std::array<std::array<int, 64>, 64> px{};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::uint32_t byte =
                le(ico, icoPixels + static_cast<std::size_t>((63 - y) * 32 + x / 2), 1);
            // The left pixel of each pair sits in the high four bits: x = 4 and x = 5 share byte 2
            // of the row, high half first. Row 63 comes first in the file.
            px[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                static_cast<int>(x % 2 == 0 ? byte >> 4 : byte & 0x0F);
        }
    }
    return px;
}

TEST(IconFile, HasTheExactOpaqueSixteenColourLayout) {
    const Bytes b = readAsset("vork-race.ico");
    // The mask has one bit a pixel, 8 bytes a row, so it adds 512 bytes for a total of 2686. Being
    // fatal, this check also covers the direct indexing of b below.
    ASSERT_EQ(b.size(), icoMask + 64 * 4 * 2);
    EXPECT_EQ(le(b, 0, 2), 0u); // reserved
    EXPECT_EQ(le(b, 2, 2), 1u); // icon
    EXPECT_EQ(le(b, 4, 2), 1u); // one image
    EXPECT_EQ(le(b, 6, 1), 64u);
    EXPECT_EQ(le(b, 7, 1), 64u);
    EXPECT_EQ(le(b, 8, 1), 16u); // colours
    EXPECT_EQ(le(b, 9, 1), 0u);
    EXPECT_EQ(le(b, 10, 2), 1u); // planes
    EXPECT_EQ(le(b, 12, 2), 4u); // bits per pixel
    // The entry gives the size of all that follows the directory: header, palette, pixels and
    // mask.
    EXPECT_EQ(le(b, 14, 4), b.size() - icoImage);
    EXPECT_EQ(le(b, 18, 4), icoImage);

    EXPECT_EQ(le(b, icoImage + 0, 4), 40u);
    EXPECT_EQ(le(b, icoImage + 4, 4), 64u);
    EXPECT_EQ(le(b, icoImage + 8, 4), 128u); // image and mask together
    EXPECT_EQ(le(b, icoImage + 12, 2), 1u);
    EXPECT_EQ(le(b, icoImage + 14, 2), 4u);
    EXPECT_EQ(le(b, icoImage + 16, 4), 0u);
    // 0 stands for the full palette of the bit depth, which is 16 colours at 4 bits.
    const std::uint32_t coloursUsed = le(b, icoImage + 32, 4);
    EXPECT_TRUE(coloursUsed == 0 || coloursUsed == 16) << coloursUsed;

    for (std::size_t i = 0; i < standard16.size(); ++i) {
        // Palette entries are blue, green, red and a fourth byte that is not compared.
        const std::size_t at = icoImage + 40 + i * 4;
        EXPECT_EQ((Rgb{static_cast<int>(b[at + 2]), static_cast<int>(b[at + 1]),
                       static_cast<int>(b[at])}),
                  standard16[i])
            << "palette entry " << i;
    }
    // A set mask bit marks a transparent pixel, so an opaque icon needs zeros up to the end of the
    // file.
    for (std::size_t i = icoMask; i < b.size(); ++i) {
        ASSERT_EQ(b[i], 0) << "mask byte " << i - icoMask << " hides a pixel";
    }
}

TEST(IconDrawing, TheCarInTwoByTwoBlocksOfItsFiveColours) {
    const auto px = iconIndices(readAsset("vork-race.ico"));
    auto at = [&](int x, int y) {
        return px[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    };
    std::set<int> used;
    // Starts one past the last row, so an icon without grey fails the check against 32 below.
    int topGrey = 64;
    int widestLimeRow = 0;
    int widestLime = 0;
    for (int y = 0; y < 64; ++y) {
        int lime = 0;
        for (int x = 0; x < 64; ++x) {
            used.insert(at(x, y));
            // Clearing the lowest bit gives the top left pixel of the 2 by 2 block: (5, 9) is
            // compared with (4, 8).
            EXPECT_EQ(at(x, y), at(x & ~1, y & ~1)) << "block broken at " << x << "," << y;
            lime += at(x, y) == limeIndex ? 1 : 0;
            if (at(x, y) == greyIndex) {
                topGrey = std::min(topGrey, y);
            }
        }
        // Strictly greater, so the topmost of several equally wide rows is kept.
        if (lime > widestLime) {
            widestLime = lime;
            widestLimeRow = y;
        }
    }
    // Set equality fails on a missing colour as well as on an extra one.
    EXPECT_EQ(used, (std::set<int>{blackIndex, silverIndex, greyIndex, limeIndex, whiteIndex}));
    for (const auto& [x, y] :
         {std::array{0, 0}, std::array{63, 0}, std::array{0, 63}, std::array{63, 63}}) {
        EXPECT_EQ(at(x, y), silverIndex) << "corner " << x << "," << y;
    }
    // Front at the top: the windscreen stands above the widest part of the body.
    EXPECT_LT(topGrey, widestLimeRow);
    EXPECT_LT(topGrey, 32);
    // The body is flanked by black on both sides.
    int left = 0;
    // Walks in from the left edge to the first lime pixel; the loop after it does the same from
    // the right. The pixel just outside each must be black.
    while (at(left, widestLimeRow) != limeIndex) {
        ++left;
    }
    int right = 63;
    while (at(right, widestLimeRow) != limeIndex) {
        --right;
    }
    EXPECT_EQ(at(left - 1, widestLimeRow), blackIndex);
    EXPECT_EQ(at(right + 1, widestLimeRow), blackIndex);
}

// Holds three readings of the drawing together: the indices decoded here, Qt's reading of the icon
// and Qt's reading of the PNG. A change to one file without the other fails.
TEST(IconImages, QtLoadsTheIconAndThePngWithTheSamePixels) {
    const auto px = iconIndices(readAsset("vork-race.ico"));
    const QImage ico(QString::fromStdString(assetPath("vork-race.ico").string()));
    const QImage png(QString::fromStdString(assetPath("vork-race.png").string()));
    ASSERT_FALSE(ico.isNull());
    ASSERT_FALSE(png.isNull());
    ASSERT_EQ(ico.size(), QSize(64, 64));
    ASSERT_EQ(png.size(), QSize(64, 64));
    forEach(0, 63, 0, 63, [&](int x, int y) {
        // Turns the palette index into the colour that both Qt images must show.
        const Rgb want = standard16[static_cast<std::size_t>(
            px[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])];
        const QRgb i = ico.pixel(x, y);
        const QRgb p = png.pixel(x, y);
        ASSERT_EQ((Rgb{qRed(i), qGreen(i), qBlue(i)}), want) << "ico " << x << "," << y;
        ASSERT_EQ(qAlpha(i), 255) << "ico " << x << "," << y;
        ASSERT_EQ((Rgb{qRed(p), qGreen(p), qBlue(p)}), want) << "png " << x << "," << y;
        ASSERT_EQ(qAlpha(p), 255) << "png " << x << "," << y;
    });
}

TEST(PngFile, HasSignatureHeaderAndEndChunks) {
    const Bytes b = readAsset("vork-race.png");
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Fatal because std::equal below reads as many bytes of b as the signature has, without
    // knowing where b ends.
    ASSERT_GE(b.size(), signature.size());
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), b.begin()));

    std::vector<std::string> types;
    std::size_t at = signature.size();
    while (at < b.size()) {
        // PNG numbers are big-endian, hence be. It throws if fewer than 4 bytes are left, so stray
        // bytes after the last chunk fail the test.
        const std::uint32_t length = be(b, at, 4);
        // A chunk is 4 bytes of length, 4 of type, the data and 4 of checksum, hence 12 plus the
        // length. Passing this also makes the type bytes below readable. The checksum itself is
        // not verified.
        ASSERT_LE(at + 12 + length, b.size()) << "chunk runs past the end";
        types.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           b.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (types.size() == 1) {
            // The header chunk always carries 13 data bytes. They start 8 bytes into the chunk
            // with the width, then the height.
            ASSERT_EQ(length, 13u);
            EXPECT_EQ(be(b, at + 8, 4), 64u);  // width
            EXPECT_EQ(be(b, at + 12, 4), 64u); // height
        }
        // Even an empty chunk moves on by 12, so the loop ends. The first chunk starts at byte 8
        // and, with 13 data bytes, the next one at 33.
        at += 12 + length;
    }
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    EXPECT_EQ(std::count(types.begin(), types.end(), "IDAT"), 1);
}

// The icon's other sizes, all drawn from the 64 by 64 one: whole-number enlargements repeat each
// pixel; a reduction's pixel takes the colour that covers most of the part of the icon under it,
// the darker one of two that cover as much.
using IconPixels = std::array<std::array<int, 64>, 64>;

// A picture's pixels as indices of the standard palette.
std::vector<std::vector<int>> paletteIndices(const QImage& image) {
    // Indexed as [y][x]. A colour that is not exactly one of the sixteen stays -1, which no icon
    // index can equal. A null image gives an empty result.
    std::vector<std::vector<int>> px(static_cast<std::size_t>(image.height()),
                                     std::vector<int>(static_cast<std::size_t>(image.width()), -1));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            const auto found =
                std::find(standard16.begin(), standard16.end(), Rgb{qRed(c), qGreen(c), qBlue(c)});
            EXPECT_EQ(qAlpha(c), 255) << x << "," << y;
            px[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                found == standard16.end() ? -1 : static_cast<int>(found - standard16.begin());
        }
    }
    return px;
}

// A missing or wrongly sized picture is reported here and returned as an empty vector, since
// ASSERT cannot be used in a function that returns a value. Callers must check the size before
// indexing.
std::vector<std::vector<int>> pngIndices(int size) {
    const std::string name = "vork-race-" + std::to_string(size) + ".png";
    const QImage png(QString::fromStdString(assetPath(name).string()));
    EXPECT_EQ(png.size(), QSize(size, size)) << name;
    return png.size() == QSize(size, size) ? paletteIndices(png) : std::vector<std::vector<int>>{};
}

// What the rule gives for pixel (x, y) of a reduction to `size`: each colour's area under it, in
// units of 1 / size² of an icon pixel.
std::array<int, 16> areasUnder(const IconPixels& icon, int size, int x, int y) {
    std::array<int, 16> area{};
    // Length shared by an icon pixel and a result pixel along one axis, on a grid where the first
    // is `size` units long and the second 64. At 48, result pixel 0 spans 0 to 64, taking 48 units
    // of icon pixel 0 and 16 of pixel 1. Pixels that do not touch give 0.
    const auto overlap = [&](int iconAt, int at) {
        return std::max(0, std::min((iconAt + 1) * size, (at + 1) * 64) -
                               std::max(iconAt * size, at * 64));
    };
    for (int iy = 0; iy < 64; ++iy) {
        for (int ix = 0; ix < 64; ++ix) {
            // The area is the product of both axes, summed per colour. The sixteen sums come to 64
            // * 64 = 4096 for each result pixel: at 48, pixel (0, 0) gets 2304 + 768 + 768 + 256.
            area[static_cast<std::size_t>(
                icon[static_cast<std::size_t>(iy)][static_cast<std::size_t>(ix)])] +=
                overlap(ix, x) * overlap(iy, y);
        }
    }
    return area;
}

TEST(IconSizes, EnlargementsRepeatEveryPixel) {
    const auto icon = iconIndices(readAsset("vork-race.ico"));
    for (int size : {128, 192, 256, 512}) {
        SCOPED_TRACE(size);
        const auto px = pngIndices(size);
        ASSERT_EQ(px.size(), static_cast<std::size_t>(size));
        // Exact only because each size in the list is a multiple of 64; the factors are 2, 3, 4
        // and 8.
        const int factor = size / 64;
        forEach(0, size - 1, 0, size - 1, [&](int x, int y) {
            // Integer division maps a whole block back to its icon pixel: at factor 3, columns 3
            // to 5 all come from icon column 1.
            ASSERT_EQ(
                px[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)],
                icon[static_cast<std::size_t>(y / factor)][static_cast<std::size_t>(x / factor)])
                << x << "," << y;
        });
    }
}

TEST(IconSizes, ReductionsTakeTheColourCoveringMost) {
    const auto icon = iconIndices(readAsset("vork-race.ico"));
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        const auto px = pngIndices(size);
        ASSERT_EQ(px.size(), static_cast<std::size_t>(size));
        forEach(0, size - 1, 0, size - 1, [&](int x, int y) {
            const int got = px[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            // Must come before the area check, where a -1 would be cast to a huge index.
            ASSERT_GE(got, 0) << x << "," << y << " is not a palette colour";
            const auto area = areasUnder(icon, size, x, y);
            for (std::size_t other = 0; other < area.size(); ++other) {
                const auto mine = static_cast<std::size_t>(got);
                // Tests the chosen colour against each of the sixteen instead of computing a
                // winner. On equal areas luma decides: grey at 128000 beats silver at 192000. The
                // colour compared with itself passes as a tie.
                ASSERT_TRUE(area[mine] > area[other] ||
                            (area[mine] == area[other] &&
                             luma(standard16[mine]) <= luma(standard16[other])))
                    << x << "," << y << ": colour " << got << " covers " << area[mine]
                    << ", colour " << other << " " << area[other];
            }
        });
    }
    // The icon is drawn in 2 x 2 blocks: at 32 nothing of it is lost.
    const auto half = pngIndices(32);
    // Fatal before indexing, since pngIndices returns an empty vector for a bad picture.
    ASSERT_EQ(half.size(), 32u);
    forEach(0, 63, 0, 63, [&](int x, int y) {
        ASSERT_EQ(half[static_cast<std::size_t>(y / 2)][static_cast<std::size_t>(x / 2)],
                  icon[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
    });
}

// The program file's icon: one 16-colour picture at each size Windows asks for, the same pixels as
// the PNG of that size; the 64 is the design's own.
TEST(IconSizes, TheProgramsIconHoldsEverySize) {
    const Bytes b = readAsset("vork-race-sizes.ico");
    // Must follow the order of the images in the file: the index picks both the directory entry
    // and the image Qt jumps to.
    const std::array<int, 5> sizes = {16, 32, 48, 64, 256};
    ASSERT_EQ(le(b, 4, 2), sizes.size());
    QImageReader reader(QString::fromStdString(assetPath("vork-race-sizes.ico").string()));
    // Qt must find as many images as the directory announces.
    ASSERT_EQ(reader.imageCount(), static_cast<int>(sizes.size()));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        SCOPED_TRACE(size);
        // Entries of 16 bytes follow the 6-byte directory, so the fifth, for 256, starts at byte
        // 70.
        const std::size_t entry = 6 + 16 * i;
        EXPECT_EQ(le(b, entry, 1), static_cast<std::uint32_t>(size % 256)); // 256 is written as 0
        EXPECT_EQ(le(b, entry + 1, 1), static_cast<std::uint32_t>(size % 256));
        EXPECT_EQ(le(b, entry + 2, 1), 16u);
        EXPECT_EQ(le(b, entry + 6, 2), 4u);
        // The entry's last field, the position of the image data in the file. If it points
        // outside, the reads through le below throw.
        const std::uint32_t at = le(b, entry + 12, 4);
        // Read as a bitmap header, whose width field has room for 256 where the entry's single
        // byte has not. An image embedded as PNG would fail here.
        EXPECT_EQ(le(b, at + 4, 4), static_cast<std::uint32_t>(size));
        EXPECT_EQ(le(b, at + 14, 2), 4u);

        ASSERT_TRUE(reader.jumpToImage(static_cast<int>(i)));
        const QImage image = reader.read();
        // A failed read gives a null image of size 0 by 0, so this check catches it and prints the
        // reader's reason.
        ASSERT_EQ(image.size(), QSize(size, size)) << reader.errorString().toStdString();
        // The 64 pixel PNG carries no size in its name.
        const std::string png =
            size == 64 ? "vork-race.png" : "vork-race-" + std::to_string(size) + ".png";
        EXPECT_EQ(paletteIndices(image),
                  paletteIndices(QImage(QString::fromStdString(assetPath(png).string()))))
            << png;
    }
}

} // namespace
