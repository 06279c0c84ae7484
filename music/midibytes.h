// The byte forms of Standard MIDI Files, written once for the cleaner, its tests and the f1.mid
// generator.
#pragma once

#include <cstdint>
#include <vector>

namespace music {

// A variable-length quantity: seven bits a byte, most significant first, the top bit set on all
// but the last. Callers keep `v` within the file format's 28 bits.
inline void PutVarlen(std::vector<unsigned char>& out, std::uint32_t v) {
    std::vector<unsigned char> groups{static_cast<unsigned char>(v & 0x7Fu)};
    while ((v >>= 7) != 0) {
        groups.push_back(static_cast<unsigned char>(0x80u | (v & 0x7Fu)));
    }
    out.insert(out.end(), groups.rbegin(), groups.rend());
}

// A big-endian number of `width` bytes, as the file's header and chunk lengths are written.
inline void PutBe(std::vector<unsigned char>& out, std::uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

} // namespace music
