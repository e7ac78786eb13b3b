// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/Printable.h"

#include <cstdint>
#include <cstdio>

namespace tavrino {
namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0 when there is none.
size_t SequenceAt(const std::string& text, size_t at, uint32_t& code) {
  // The caller makes sure at is inside text.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  uint32_t min = 0;
  // Lead bytes 0xC0, 0xC1 and 0xF5..0xFF can only begin overlong or out-of-range forms, and
  // continuation bytes cannot lead, so all of these give 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as none.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    code = code << 6 | (byte(at + i) & 0x3Fu);
  }
  // Checking the minimum refuses overlong forms; surrogates are also refused. For "\xE2\x82\xAC"
  // the code is 2, then 0x82, then 0x20AC, which is at least 0x800, so the length is 3.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void Escape(std::string& out, uint8_t byte) {
  char hex[8];
  // "\x" plus two hex digits and the terminator fit in the 8 bytes.
  std::snprintf(hex, sizeof hex, "\\x%02x", byte);
  out += hex;
}

}  // namespace

namespace {

std::string Escaped(const std::string& text, bool backslashAsIs) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte == '\\') {
      out += backslashAsIs ? "\\" : "\\\\";
      ++at;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++at;
    } else if (byte < 0x80) {
      Escape(out, byte);
      ++at;
    } else {
      uint32_t code = 0;
      const size_t length = SequenceAt(text, at, code);
      // "\xC2\x9B" decodes to 0x9B, so both bytes are escaped. After a stray lead, only that one
      // byte is escaped, and its continuation bytes are handled one by one on the next passes.
      if (length == 0 || code <= 0x9F) {
        // A stray byte, or a C1 control (U+009B starts an escape sequence on some terminals).
        const size_t bad = length == 0 ? 1 : length;
        for (size_t i = 0; i < bad; ++i) Escape(out, static_cast<uint8_t>(text[at + i]));
        at += bad;
      } else {
        out.append(text, at, length);
        at += length;
      }
    }
  }
  return out;
}

}  // namespace

std::string Printable(const std::string& text) {
  return Escaped(text, false);
}

std::string PrintablePath(const std::string& path) {
  return Escaped(path, true);
}

// Bytes 0x80 and up pass unchanged, because in this code page they are characters.
std::string PrintableCp1250(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F)
      Escape(out, byte);
    else
      out += c;
  }
  return out;
}

}  // namespace tavrino
