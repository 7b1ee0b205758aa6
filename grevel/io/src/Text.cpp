/*
 * Converts text to and from numbers, booleans and Latin-1, and locates characters that an output
 * format cannot hold. The functions share no state. Parsing ignores surrounding blanks, must use
 * up the whole text and reports failure as an empty optional. Formatting goes the other way with
 * the shortest text that reads back as the same value, or one within a tolerance. The UTF-8 checks
 * and the quoting for messages rest on one strict decoder of a single sequence.
 */
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace grv::io::detail {

// The result is a view into the caller's text and is valid only as long as that is.
std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast is needed because tolower is undefined for negative values, which a char
           // above 0x7F may be.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<bool> parseBoolean(std::string_view text) {
  text = trim(text);
  if (equalsIgnoringCase(text, "true") || equalsIgnoringCase(text, "yes") || text == "1")
    return true;
  if (equalsIgnoringCase(text, "false") || equalsIgnoringCase(text, "no") || text == "0")
    return false;
  return std::nullopt;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  text = trim(text);
  // from_chars accepts a minus sign but no plus, so that is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring the end to be reached turns down "12px" and "1.5"; a number beyond int64 fails
  // through the error code.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<double> parseDouble(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // from_chars accepts "inf", "infinity" and "nan" in any case, as Python's float() does.
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as an infinity, which finite checks then reject by name.
    bool negative = text.front() == '-';
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string formatFloat(float value) {
  char buffer[64];
  // Without a precision to_chars gives the shortest text that reads back as the same float, far
  // below 64 characters, so the error code can be ignored.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::string(buffer, end);
}

std::string formatDouble(double value, bool pointZero) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  std::string text(buffer, end);
  // Marks a whole number as floating: 3 becomes 3.0, while 1e+20 already shows it by its exponent
  // and infinities are left alone.
  if (pointZero && std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
    text += ".0";
  return text;
}

std::string formatNear(double value, double tolerance) {
  if (!std::isfinite(value)) return formatDouble(value);
  if (value == 0) return "0"; // no "-0" from a difference that came out as zero
  char buffer[64];
  // Takes the fewest digits that come within the tolerance: 0.30000000000000004 with a tolerance
  // of 1e-9 is done after one digit, as 0.3.
  for (int digits = 1; digits < 17; ++digits) {
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    (void)ec;
    std::string text(buffer, end);
    auto back = parseDouble(text);
    // Formatted anew because a limited precision may force an exponent: 100 with one digit is
    // 1e+02, which comes out as 100 here.
    if (back && std::fabs(*back - value) <= tolerance) return formatDouble(*back);
  }
  return formatDouble(value);
}

double floatAsDouble(float value) {
  if (!std::isfinite(value)) return value;
  // Going through the text gives the double one would write by hand: 0.1f becomes 0.1, where a
  // cast would give 0.10000000149011612.
  return parseDouble(formatFloat(value)).value_or(value);
}

std::string latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // Latin-1 bytes equal their code points, so two bytes suffice: 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::string utf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC0 ? 2
                                              : 0;
    bool valid = length > 0 && i + length <= text.size();
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid) {
      // A byte that starts no complete sequence is copied as it is, and the scan resumes at the
      // next one.
      out += text[i++];
      continue;
    }
    // Latin-1 ends at 0xFF; anything above becomes a numeric character reference, so the euro sign
    // U+20AC is written as &#8364;.
    if (code <= 0xFF)
      out += static_cast<char>(code);
    else
      out += "&#" + std::to_string(code) + ";";
    i += length;
  }
  return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none,
// and its code point.
std::size_t utf8Sequence(std::string_view text, char32_t &code) {
  // The text must not be empty, since its first byte is read at once; the callers pass the rest of
  // a text that still has bytes.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (first < 0x80) {
    code = first;
    return 1;
  }
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2, code = first & 0x1Fu, minimum = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3, code = first & 0x0Fu, minimum = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4, code = first & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // The minimum rejects overlong forms: 0xE0 0x80 0x80 decodes to 0, below 0x800. Surrogates and
  // values past 0x10FFFF, such as 0xF4 0x90 0x80 0x80, are not characters either.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

} // namespace

std::optional<std::size_t> invalidUtf8Offset(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const std::size_t length = utf8Sequence(text.substr(i), code);
    if (length == 0) return i;
    i += length;
  }
  return std::nullopt;
}

std::optional<std::size_t> nonXmlCharacterOffset(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    // At least one byte is taken, so the loop advances even where no sequence is well formed.
    const std::size_t length = std::max<std::size_t>(utf8Sequence(text.substr(i), code), 1);
    // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0 permits.
    if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xFFFE ||
        code == 0xFFFF)
      return i;
    i += length;
  }
  return std::nullopt;
}

std::string shownText(std::string_view text) {
  constexpr std::size_t limit = 40;
  std::string out = "\"";
  // The limit counts bytes of the input and is tested between sequences, so a character that
  // begins at byte 39 is still shown whole.
  for (std::size_t i = 0; i < text.size() && i < limit;) {
    char32_t code = 0;
    const std::size_t length = utf8Sequence(text.substr(i), code);
    // Control characters and malformed bytes are shown one at a time in hexadecimal, a line feed
    // as \x0a, which keeps a message on one line.
    if (length == 0 || code < 0x20 || code == 0x7F) {
      static const char digits[] = "0123456789abcdef";
      const auto byte = static_cast<unsigned char>(text[i]);
      out.append("\\x").push_back(digits[byte >> 4]);
      out.push_back(digits[byte & 0xFu]);
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  if (text.size() > limit) out += "...";
  return out + "\"";
}

int lineOfOffset(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 +
         static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

} // namespace grv::io::detail
