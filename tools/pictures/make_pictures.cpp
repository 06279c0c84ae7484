// make-pictures: draws the four car sprites and the game icon from the character maps below, and
// the icon's other sizes from the icon.
#include "tools/pictures/imagefiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using pictures::IndexedImage;
using pictures::Rgb;
using pictures::RgbImage;

// The car seen from above, front at the top, 24 x 34 pixels.
//   .  road-grey background (speckled)    K  black
//   B  body colour                        D  dark outline shade of the body
//   m  muted thin edge shade of the body  W  windscreen grey
//   H  white highlight
constexpr std::array<std::string_view, 34> carMap = {
    // 0         1         2
    // 012345678901234567890123
    "........................", //  0
    "........KKKKKKKK........", //  1 nose
    ".......DBBBBBBBBD.......", //  2
    "......DBBBBBBBBBBD......", //  3
    "KKKKKKKKKKKKKKKKKKKKKKKK", //  4 front wing
    "KKKKmDDWWWWWWWWWWDDmKKKK", //  5 windscreen, front wheels
    "KKKKmDWWWWWWWWWWWWDmKKKK", //  6
    "KKKKmDWWWWWWWWWWWWDmKKKK", //  7
    "KKKKmDWWWWWWWWWWWWDmKKKK", //  8
    "KKKKmDWWWWWHHWWWWWDmKKKK", //  9
    "KKKKmDWWWWHHHHWWWWDmKKKK", // 10
    "KKKKmDKKKKKKKKKKKKDmKKKK", // 11
    "...DBBBBBBBBBBBBBBBBD...", // 12 body
    "...DBBBBBBBBBBBBBBBBD...", // 13
    "...DBBBBBBBBBBBBBBBBD...", // 14
    "...DBBBBBBBBBBBBBBBBD...", // 15
    "...DBBBBBBBBBBBBBBBBD...", // 16
    "...DBBBBBBBBBBBBBBBBD...", // 17
    "...DBBBBBBBBBBBBBBBBD...", // 18
    "...DBBBBBBBBBBBBBBBBD...", // 19
    "KKKKBBBBBBBBBBBBBBBBKKKK", // 20 rear wheels
    "KKKKBBBBBBBBBBBBBBBBKKKK", // 21
    "KKKKBBBBBBBBBBBBBBBBKKKK", // 22
    "KKKKBBBBBBBBBBBBBBBBKKKK", // 23
    "KKKKBBBBBBBBBBBBBBBBKKKK", // 24
    "KKKKBBBBBBBBBBBBBBBBKKKK", // 25
    "KKKKK.DBBBBDDBBBBD.KKKKK", // 26 waist with its notch
    "KKKKK.DBBBBDDBBBBD.KKKKK", // 27
    "KKKKK.DBBBBBBBBBBD.KKKKK", // 28
    "KKKKK.DBBBBBBBBBBD.KKKKK", // 29
    "KKKKBBBBBBBBBBBBBBBBKKKK", // 30 tail
    "....BBBBBBBBBBBBBBBB....", // 31
    "....BBBBBBBBBBBBBBBB....", // 32
    "....DDDDDDDDDDDDDDDD....", // 33
};

struct CarColours {
    const char* file;
    Rgb body;
    Rgb dark;
    Rgb muted;
};

// The yellow car borrows the green car's edge shades; only its body is its own.
constexpr Rgb greenDark{8, 112, 8};
constexpr Rgb greenMuted{48, 168, 44};

constexpr std::array<CarColours, 4> cars = {{
    {"image1.bmp", {249, 45, 31}, {112, 24, 18}, {176, 60, 52}}, // red, the player
    {"image2.bmp", {6, 47, 200}, {10, 24, 96}, {32, 44, 124}},   // blue
    {"image3.bmp", {6, 250, 6}, greenDark, greenMuted},          // green
    {"image4.bmp", {255, 255, 0}, greenDark, greenMuted},        // yellow
}};

constexpr Rgb black{0, 0, 0};
constexpr Rgb windscreen{75, 79, 80};
constexpr Rgb highlight{255, 255, 255};

// Fixed-seed xorshift, so the background speckle is the same on every run and every car.
class Speckle {
public:
    Rgb next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Mostly the road's own grey, now and then a shade lighter or darker.
        constexpr std::array<int, 16> offsets = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, -4, -4, 8, -8};
        const auto v = static_cast<std::uint8_t>(192 + offsets[state_ >> 28]);
        return {v, v, v};
    }

private:
    std::uint32_t state_ = 0x2545F491u;
};

RgbImage drawCar(const CarColours& car) {
    const std::map<char, Rgb> palette = {
        {'K', black},     {'B', car.body},   {'D', car.dark},
        {'m', car.muted}, {'W', windscreen}, {'H', highlight},
    };
    RgbImage image{24, static_cast<int>(carMap.size()), {}};
    Speckle speckle;
    for (std::string_view row : carMap) {
        if (row.size() != 24) {
            throw std::logic_error("car map row is not 24 characters wide");
        }
        for (char c : row) {
            // Draw the speckle for every pixel so each pixel's grey depends only on its place.
            const Rgb grey = speckle.next();
            image.pixels.push_back(c == '.' ? grey : palette.at(c));
        }
    }
    return image;
}

// The icon's car, 32 x 32 cells, each drawn as 2 x 2 pixels. Letters name the standard colours:
//   .  silver   K  black   G  lime   M  grey   W  white
constexpr std::array<std::string_view, 32> iconMap = {
    // 0         1         2         3
    // 01234567890123456789012345678901
    "................................", //  0
    "............KKKKKKKK............", //  1 nose
    "...........KGGGGGGGGK...........", //  2
    "..........KGGGGGGGGGGK..........", //  3
    "....KKKKKKKKKKKKKKKKKKKKKKKK....", //  4 front wing
    "....KKKKGKKMMMMMMMMMMKKGKKKK....", //  5 windscreen, front wheels
    "....KKKKGKMMMMMMMMMMMMKGKKKK....", //  6
    "....KKKKGKMMMMMMMMMMMMKGKKKK....", //  7
    "....KKKKGKMMMMMWWMMMMMKGKKKK....", //  8
    "....KKKKGKMMMMWWWWMMMMKGKKKK....", //  9
    "....KKKKGKKKKKKKKKKKKKKGKKKK....", // 10
    ".......KGGGGGGGGGGGGGGGGK.......", // 11 body
    ".......KGGGGGGGGGGGGGGGGK.......", // 12
    ".......KGGGGGGGGGGGGGGGGK.......", // 13
    ".......KGGGGGGGGGGGGGGGGK.......", // 14
    ".......KGGGGGGGGGGGGGGGGK.......", // 15
    ".......KGGGGGGGGGGGGGGGGK.......", // 16
    "....KKKKGGGGGGGGGGGGGGGGKKKK....", // 17 rear wheels
    "....KKKKGGGGGGGGGGGGGGGGKKKK....", // 18
    "....KKKKGGGGGGGGGGGGGGGGKKKK....", // 19
    "....KKKKGGGGGGGGGGGGGGGGKKKK....", // 20
    "....KKKKGGGGGGGGGGGGGGGGKKKK....", // 21
    "....KKKKGGGGGGGGGGGGGGGGKKKK....", // 22
    "....KKKKK.KGGGGKKGGGGK.KKKKK....", // 23 waist with its notch
    "....KKKKK.KGGGGKKGGGGK.KKKKK....", // 24
    "....KKKKK.KGGGGGGGGGGK.KKKKK....", // 25
    "....KKKKK.KGGGGGGGGGGK.KKKKK....", // 26
    "....KKKKGGGGGGGGGGGGGGGGKKKK....", // 27 tail
    "........GGGGGGGGGGGGGGGG........", // 28
    "........GGGGGGGGGGGGGGGG........", // 29
    "........KKKKKKKKKKKKKKKK........", // 30
    "................................", // 31
};

IndexedImage drawIcon() {
    // Indices into the standard palette.
    const std::map<char, std::uint8_t> palette = {
        {'.', 7}, {'K', 0}, {'G', 10}, {'M', 8}, {'W', 15},
    };
    constexpr int scale = 2;
    IndexedImage image{32 * scale, static_cast<int>(iconMap.size()) * scale, {}};
    for (std::string_view row : iconMap) {
        if (row.size() != 32) {
            throw std::logic_error("icon map row is not 32 characters wide");
        }
        for (int repeat = 0; repeat < scale; ++repeat) {
            for (char c : row) {
                image.indices.insert(image.indices.end(), scale, palette.at(c));
            }
        }
    }
    return image;
}

// A whole-number enlargement: every pixel becomes a factor x factor block of its colour.
IndexedImage enlarged(const IndexedImage& picture, int factor) {
    IndexedImage image{picture.width * factor, picture.height * factor, {}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.indices.push_back(picture.at(x / factor, y / factor));
        }
    }
    return image;
}

int luma(const Rgb& c) {
    return 299 * c.r + 587 * c.g + 114 * c.b;
}

// A reduction to size x size in the picture's own colours: each pixel takes the colour that covers
// most of the part of the picture under it (areas counted exactly), and where two cover as much,
// the darker one, so that the black outlines stay. The picture's mirror symmetry stays too.
IndexedImage reduced(const IndexedImage& picture, int size, const pictures::Palette16& palette) {
    if (size >= picture.width || picture.width != picture.height) {
        throw std::logic_error("a reduction of a square picture to a smaller size only");
    }
    // In units of 1/size of a picture pixel: picture pixel x spans [x*size, (x+1)*size), pixel X
    // of the reduction spans [X*width, (X+1)*width).
    const auto overlap = [&](int from, int at) {
        const int begin = std::max(from * size, at * picture.width);
        const int end = std::min((from + 1) * size, (at + 1) * picture.width);
        return std::max(0, end - begin);
    };
    IndexedImage image{size, size, {}};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::array<int, 16> area{};
            for (int py = y * picture.height / size; py <= ((y + 1) * picture.height - 1) / size;
                 ++py) {
                for (int px = x * picture.width / size; px <= ((x + 1) * picture.width - 1) / size;
                     ++px) {
                    area[picture.at(px, py)] += overlap(px, x) * overlap(py, y);
                }
            }
            std::uint8_t best = 0;
            for (std::uint8_t i = 1; i < 16; ++i) {
                if (area[i] > area[best] ||
                    (area[i] == area[best] && luma(palette[i]) < luma(palette[best]))) {
                    best = i;
                }
            }
            image.indices.push_back(best);
        }
    }
    return image;
}

// The icon at another size: enlarged by a whole number, or reduced by the rule above.
IndexedImage iconAt(const IndexedImage& icon, int size) {
    if (size == icon.width) {
        return icon;
    }
    if (size > icon.width) {
        if (size % icon.width != 0) {
            throw std::logic_error("an enlargement by a whole number only");
        }
        return enlarged(icon, size / icon.width);
    }
    return reduced(icon, size, pictures::standardPalette);
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-pictures OUTPUT-FOLDER\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        for (const CarColours& car : cars) {
            writeFile(folder / car.file, pictures::encodeBmp24(drawCar(car)));
        }
        // The design's icon, which the windows show, alone in its .ico and its PNG.
        const IndexedImage icon = drawIcon();
        writeFile(folder / "vork-race.ico",
                  pictures::encodeIco4(std::span(&icon, 1), pictures::standardPalette));
        writeFile(folder / "vork-race.png", pictures::encodePng4(icon, pictures::standardPalette));
        // The program file's icon, for Explorer, shortcuts and the Apps list: the sizes Windows
        // looks for.
        std::vector<IndexedImage> sizes;
        for (int size : {16, 32, 48, 64, 256}) {
            sizes.push_back(iconAt(icon, size));
        }
        writeFile(folder / "vork-race-sizes.ico",
                  pictures::encodeIco4(sizes, pictures::standardPalette));
        // The desktops' icon theme and the page take PNGs at these sizes.
        for (int size : {16, 32, 48, 128, 192, 256, 512}) {
            writeFile(folder / ("vork-race-" + std::to_string(size) + ".png"),
                      pictures::encodePng4(iconAt(icon, size), pictures::standardPalette));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-pictures: %s\n", e.what());
        return 1;
    }
    return 0;
}
