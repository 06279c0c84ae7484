// BMP, ICO and PNG encoders, written out field by field so every byte is ours to check.
#include "tools/pictures/imagefiles.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace pictures {

// Encodes pictures held in memory as complete BMP, ICO and PNG files, returned as byte vectors.
// The small put functions append numbers in a fixed byte order whatever the machine's own, and the
// encoders build headers, palettes and pixel rows from them. Sizes and offsets are worked out
// before the data they describe, so those sums must change together with the bytes written later.
// Pictures of a bad shape are refused with an exception, and nothing is returned for them.
const Palette16 standardPalette = {{
    {0, 0, 0},       // black
    {128, 0, 0},     // maroon
    {0, 128, 0},     // green
    {128, 128, 0},   // olive
    {0, 0, 128},     // navy
    {128, 0, 128},   // purple
    {0, 128, 128},   // teal
    {192, 192, 192}, // silver
    {128, 128, 128}, // grey
    {255, 0, 0},     // red
    {0, 255, 0},     // lime
    {255, 255, 0},   // yellow
    {0, 0, 255},     // blue
    {255, 0, 255},   // fuchsia
    {0, 255, 255},   // aqua
    {255, 255, 255}, // white
}};

namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low eight bits only, which lets the wider writers pass a shifted value without masking
// it.
void put8(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
}

void put16le(Bytes& out, unsigned v) {
    put8(out, v);
    put8(out, v >> 8);
}

void put32le(Bytes& out, std::uint32_t v) {
    put16le(out, v & 0xFFFFu);
    put16le(out, v >> 16);
}

// PNG chunk lengths, sizes and checksums go high byte first, unlike the BMP and ICO fields.
void put32be(Bytes& out, std::uint32_t v) {
    put8(out, v >> 24);
    put8(out, v >> 16);
    put8(out, v >> 8);
    put8(out, v);
}

// Shared by the BMP and the icon images. A positive height means the rows follow from the bottom
// up, so both callers write their last row first.
void putBitmapInfoHeader(Bytes& out, int width, int height, unsigned bitCount,
                         std::uint32_t imageBytes, std::uint32_t coloursUsed) {
    put32le(out, 40);
    put32le(out, static_cast<std::uint32_t>(width));
    put32le(out, static_cast<std::uint32_t>(height));
    put16le(out, 1); // planes
    put16le(out, bitCount);
    put32le(out, 0); // BI_RGB: no compression
    put32le(out, imageBytes);
    put32le(out, 3780); // 96 dots per inch, in dots per metre
    put32le(out, 3780);
    put32le(out, coloursUsed);
    put32le(out, 0); // all colours important
}

// Must pass before putNibbleRow runs. That function reads pixels in pairs, so an odd width would
// read past the row, and an index above 15 would spill into the neighbouring pixel's nibble or be
// cut off.
void checkIndices(const IndexedImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.width % 8 != 0 ||
        image.indices.size() != static_cast<std::size_t>(image.width * image.height)) {
        throw std::invalid_argument("indexed image has a bad shape");
    }
    if (std::ranges::any_of(image.indices, [](std::uint8_t i) { return i > 15; })) {
        throw std::invalid_argument("palette index above 15");
    }
}

// Two 4-bit pixels a byte, the left one in the high nibble.
void putNibbleRow(Bytes& out, const IndexedImage& image, int y) {
    for (int x = 0; x < image.width; x += 2) {
        put8(out, static_cast<unsigned>(image.at(x, y) << 4 | image.at(x + 1, y)));
    }
}

void putPngChunk(Bytes& out, std::string_view type, const Bytes& data) {
    // The length counts the data alone, while the checksum below covers the type and the data,
    // which is why the two are joined first.
    put32be(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32be(out, crc32(typed));
}

// A zlib stream of stored deflate blocks (each at most 65535 bytes).
Bytes zlibStored(const Bytes& raw) {
    Bytes out;
    put8(out, 0x78); // deflate, 32 KiB window
    put8(out, 0x01); // no dictionary, fastest; 0x7801 is a multiple of 31
    std::size_t pos = 0;
    // The body runs before the test, so empty input still gets the one final block that a stream
    // needs. For a 512 x 512 icon, raw is 512 * 257 = 131584 bytes and gives blocks of 65535,
    // 65535 and 514.
    do {
        const std::size_t len = std::min<std::size_t>(raw.size() - pos, 65535);
        const bool last = pos + len == raw.size();
        put8(out, last ? 1 : 0); // BFINAL, BTYPE 00
        put16le(out, static_cast<unsigned>(len));
        // The length again with its bits inverted, by which a reader checks a stored block.
        put16le(out, static_cast<unsigned>(~len & 0xFFFFu));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                   raw.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
    } while (pos < raw.size());
    // The checksum is of the uncompressed bytes and goes high byte first, although the block
    // lengths above go low byte first.
    put32be(out, adler32(raw));
    return out;
}

} // namespace

// Works bit by bit with the reflected CRC-32 polynomial, low bit first. The register starts as all
// ones and is inverted at the end, so empty input gives 0.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

// Here a is 1 plus the sum of the bytes, and b is the sum of each value a takes. The single byte
// 97 makes both 98, giving 0x00620062; empty input gives 1.
std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
    constexpr std::uint32_t mod = 65521;
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : bytes) {
        // Reducing at every byte keeps both sums below 65521, so they cannot overflow and each
        // fits its half of the result.
        a = (a + byte) % mod;
        b = (b + a) % mod;
    }
    return b << 16 | a;
}

std::vector<std::uint8_t> encodeBmp24(const RgbImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width * image.height)) {
        throw std::invalid_argument("true-colour image has a bad shape");
    }
    // Rounds the row up to a multiple of 4 bytes: 24 pixels take 72 bytes as they are, while 25
    // take 75 and are padded to 76.
    const int stride = (image.width * 3 + 3) / 4 * 4;
    const auto imageBytes = static_cast<std::uint32_t>(stride * image.height);
    constexpr std::uint32_t headerBytes = 14 + 40;

    Bytes out;
    put8(out, 'B');
    put8(out, 'M');
    put32le(out, headerBytes + imageBytes);
    put32le(out, 0); // two reserved words
    put32le(out, headerBytes);
    putBitmapInfoHeader(out, image.width, image.height, 24, imageBytes, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb p = image.at(x, y);
            put8(out, p.b);
            put8(out, p.g);
            put8(out, p.r);
        }
        for (int pad = image.width * 3; pad < stride; ++pad) {
            put8(out, 0);
        }
    }
    return out;
}

std::vector<std::uint8_t> encodeIco4(std::span<const IndexedImage> images,
                                     const Palette16& palette) {
    if (images.empty()) {
        throw std::invalid_argument("icon without an image");
    }
    // Each image: its header, palette, XOR bitmap and AND mask, rows padded to 4 bytes.
    const auto strides = [](const IndexedImage& image) {
        // First the colour row at half a byte a pixel, then the mask row at one bit a pixel. A
        // width of 48 gives 24 and 8 bytes, so 48 rows take 1536 bytes in all.
        return std::pair{(image.width / 2 + 3) / 4 * 4, (image.width + 31) / 32 * 4};
    };
    const auto pixelBytes = [&](const IndexedImage& image) {
        const auto [xorStride, andStride] = strides(image);
        return static_cast<std::uint32_t>((xorStride + andStride) * image.height);
    };

    Bytes out;
    // ICONDIR
    put16le(out, 0);
    put16le(out, 1); // type: icon
    put16le(out, static_cast<unsigned>(images.size()));
    // The first image starts after the 6-byte header and one 16-byte entry for each image; with
    // five images that is 86.
    auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const IndexedImage& image : images) {
        checkIndices(image);
        if (image.width > 256 || image.height > 256) {
            throw std::invalid_argument("icon larger than 256 pixels");
        }
        // Header, 16 palette entries of 4 bytes, then pixels and mask: 40 + 64 + 1536 = 1640 for a
        // 48 x 48 image.
        const std::uint32_t resourceBytes = 40 + 16 * 4 + pixelBytes(image);
        // ICONDIRENTRY; 256 is written as 0
        put8(out, static_cast<unsigned>(image.width % 256));
        put8(out, static_cast<unsigned>(image.height % 256));
        put8(out, 16); // colours in the palette
        put8(out, 0);
        put16le(out, 1); // planes
        put16le(out, 4); // bits per pixel
        put32le(out, resourceBytes);
        put32le(out, offset);
        offset += resourceBytes;
    }
    // Must go through the images in the same order as the directory loop and write exactly the
    // bytes counted there, or the offsets point to the wrong places.
    for (const IndexedImage& image : images) {
        const auto [xorStride, andStride] = strides(image);
        // The bitmap's height counts the XOR image and the AND mask together.
        putBitmapInfoHeader(out, image.width, image.height * 2, 4, pixelBytes(image), 16);
        for (const Rgb& c : palette) {
            put8(out, c.b);
            put8(out, c.g);
            put8(out, c.r);
            put8(out, 0);
        }
        for (int y = image.height - 1; y >= 0; --y) {
            putNibbleRow(out, image, y);
            for (int pad = image.width / 2; pad < xorStride; ++pad) {
                put8(out, 0);
            }
        }
        // AND mask: every bit clear, so every pixel is drawn.
        out.insert(out.end(), static_cast<std::size_t>(andStride * image.height), 0);
    }
    return out;
}

// Unlike the BMP and icon writers, this one stores rows from the top down and palette colours as
// red, green, blue.
std::vector<std::uint8_t> encodePng4(const IndexedImage& image, const Palette16& palette) {
    checkIndices(image);
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    Bytes header;
    put32be(header, static_cast<std::uint32_t>(image.width));
    put32be(header, static_cast<std::uint32_t>(image.height));
    put8(header, 4); // bit depth
    put8(header, 3); // colour type: palette
    put8(header, 0); // deflate
    put8(header, 0); // adaptive filtering
    put8(header, 0); // no interlace
    putPngChunk(out, "IHDR", header);

    Bytes plte;
    for (const Rgb& c : palette) {
        put8(plte, c.r);
        put8(plte, c.g);
        put8(plte, c.b);
    }
    putPngChunk(out, "PLTE", plte);

    Bytes raw;
    for (int y = 0; y < image.height; ++y) {
        // Every PNG row begins with its own filter byte, so a row takes 1 + width / 2 bytes.
        put8(raw, 0); // filter: none
        putNibbleRow(raw, image, y);
    }
    putPngChunk(out, "IDAT", zlibStored(raw));
    putPngChunk(out, "IEND", {});
    return out;
}

} // namespace pictures
