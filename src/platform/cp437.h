// Code page 437 as the VGA shows it: every byte has a glyph, the control range included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bulleteer::cp437 {

// The glyph the VGA character generator draws for each byte. Byte 0 and 0xFF draw nothing.
// clang-format off
inline constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    // 0x10
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // 0xB0
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xE0
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

// True where the cell shows only its background, whatever its foreground.
constexpr bool isBlankGlyph(std::uint8_t byte) {
  return byte == 0x00 || byte == 0x20 || byte == 0xFF;
}

// The byte a typed character stands for, with the usual look-alikes; nothing for a character
// that code page 437 lacks. Control characters are keys, not glyphs, so they map to themselves.
constexpr std::optional<std::uint8_t> fromUnicode(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  switch (c) {
    case U'β':
      return 0xE1;  // Greek beta for the sharp s
    case U'μ':
      return 0xE6;  // Greek mu for the micro sign
    case U'ϕ':
      return 0xED;  // the other form of phi
    default:
      break;
  }
  for (std::size_t i = 1; i < 0x100; ++i) {
    if (kGlyphs[i] == c) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

// UTF-8 encoding of one code point, appended.
inline void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
  // Decodes the literal (without its terminating NUL); calls back with each code point.
  template <typename F>
  constexpr void forEachCodePoint(F f) const {
    std::size_t i = 0;
    while (i + 1 < N) {
      auto b = static_cast<unsigned char>(bytes[i]);
      char32_t c = 0;
      std::size_t extra = 0;
      if (b < 0x80) {
        c = b;
      } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F, extra = 1;
      } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F, extra = 2;
      } else {
        c = b & 0x07, extra = 3;
      }
      for (std::size_t k = 1; k <= extra; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      }
      i += extra + 1;
      f(c);
    }
  }
};

template <Utf8Literal S>
constexpr std::size_t codePointCount() {
  std::size_t n = 0;
  S.forEachCodePoint([&](char32_t) { ++n; });
  return n;
}

// Glyph lookup that refuses, at compile time, a character the code page lacks.
constexpr std::uint8_t byteForLiteral(char32_t c) {
  for (std::size_t i = 0; i < 256; ++i) {
    if (kGlyphs[i] == c && !(i == 0 || i == 0xFF)) return static_cast<std::uint8_t>(i);
  }
  throw "character not in code page 437";
}

template <Utf8Literal S>
inline constexpr auto kLiteralBytes = [] {
  std::array<char, codePointCount<S>() + 1> out{};
  std::size_t n = 0;
  S.forEachCodePoint([&](char32_t c) { out[n++] = static_cast<char>(byteForLiteral(c)); });
  return out;
}();

}  // namespace detail

// "QUAX!-BULLETEER V0.3ß"_cp437 is the text in code page 437 bytes, converted at compile time,
// so the source shows the glyphs a user sees.
namespace literals {
template <detail::Utf8Literal S>
constexpr std::string_view operator""_cp437() {
  return std::string_view(detail::kLiteralBytes<S>.data(), detail::kLiteralBytes<S>.size() - 1);
}
}  // namespace literals

}  // namespace bulleteer::cp437
