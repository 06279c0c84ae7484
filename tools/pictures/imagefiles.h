// Byte-exact writers for the picture formats the game ships: 24-bit BMP, 16-colour ICO, PNG.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pictures {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A true-colour picture, rows top to bottom.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// A picture in 16 colours: one palette index (0-15) per pixel, rows top to bottom.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
    std::uint8_t at(int x, int y) const { return indices[static_cast<std::size_t>(y * width + x)]; }
};

using Palette16 = std::array<Rgb, 16>;

// The standard 16-colour Windows palette, in its usual index order.
extern const Palette16 standardPalette;

std::uint32_t crc32(std::span<const std::uint8_t> bytes);
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

// Uncompressed bottom-up BMP, BGR; rows padded to 4 bytes.
std::vector<std::uint8_t> encodeBmp24(const RgbImage& image);
// An .ico of 4 bpp bitmaps, in the order given, each with an all-zero (fully opaque) AND mask.
std::vector<std::uint8_t> encodeIco4(std::span<const IndexedImage> images,
                                     const Palette16& palette);
// 4-bit palette PNG; the zlib stream uses stored (uncompressed) deflate blocks only.
std::vector<std::uint8_t> encodePng4(const IndexedImage& image, const Palette16& palette);

} // namespace pictures
