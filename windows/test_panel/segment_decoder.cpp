#include "windows/test_panel/segment_decoder.h"

#include <array>

namespace {

// Bits g f e d c b a, so each row reads like the glyph's segment list backwards.
constexpr std::array<unsigned, 16> kGlyphs = {
    0b0111111, // 0: a b c d e f
    0b0000110, // 1: b c
    0b1011011, // 2: a b d e g
    0b1001111, // 3: a b c d g
    0b1100110, // 4: b c f g
    0b1101101, // 5: a c d f g
    0b1111101, // 6: a c d e f g
    0b0000111, // 7: a b c
    0b1111111, // 8: a b c d e f g
    0b1101111, // 9: a b c d f g
    0b1110111, // A: a b c e f g
    0b1111100, // b: c d e f g
    0b0111001, // C: a d e f
    0b1011110, // d: b c d e g
    0b1111001, // E: a d e f g
    0b1110001, // F: a e f g
};

} // namespace

Glyph glyphForValue(std::int32_t value)
{
    if (value < 0 || value > 15)
        return {};
    return Glyph(kGlyphs[static_cast<std::size_t>(value)]);
}
