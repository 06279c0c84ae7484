// Test helpers: read a committed asset and pick little- and big-endian fields out of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace assettest {

using Bytes = std::vector<std::uint8_t>;

inline std::filesystem::path assetPath(const std::string& name) {
    return std::filesystem::path(VORK_ASSETS_DIR) / name;
}

inline Bytes readAsset(const std::string& name) {
    std::ifstream in(assetPath(name), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + assetPath(name).string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bounds-checked field readers, so a short or damaged file fails the test instead of crashing it.
inline std::uint32_t le(const Bytes& b, std::size_t at, int width) {
    if (at + static_cast<std::size_t>(width) > b.size()) {
        throw std::out_of_range("field past the end of the file");
    }
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    }
    return v;
}

inline std::uint32_t be(const Bytes& b, std::size_t at, int width) {
    if (at + static_cast<std::size_t>(width) > b.size()) {
        throw std::out_of_range("field past the end of the file");
    }
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) {
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    }
    return v;
}

} // namespace assettest
