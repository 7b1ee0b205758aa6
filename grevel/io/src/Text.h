#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Number and boolean text as the supported formats write it. Parsing is strict: the whole
// text (less surrounding blanks) must be the value.
namespace grv::io::detail {

std::string_view trim(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

/// "true"/"false" and "yes"/"no" (as Graphviz writes booleans) in any case, "1"/"0".
std::optional<bool> parseBoolean(std::string_view text);
/// A decimal integer that fits in 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text);
/// A decimal number, "inf" and "nan" included (callers that need a finite value check).
std::optional<double> parseDouble(std::string_view text);

/// The shortest text that reads back as exactly `value` (float precision).
std::string formatFloat(float value);
/// The shortest text that reads back as exactly `value`; with `pointZero`, an integral value
/// keeps a ".0" so that readers which type numbers by their text still see a real number.
std::string formatDouble(double value, bool pointZero = false);
/// The shortest text that reads back within `tolerance` of `value`: for numbers made by
/// arithmetic (a float moved by an origin, a control point at a third), whose last digits
/// would be noise.
std::string formatNear(double value, double tolerance);
/// The double whose shortest text is the shortest text of `value`: 0.1f becomes 0.1, not
/// 0.10000000149011612, so that writers of doubles print what the float means.
double floatAsDouble(float value);

/// `text` read as Latin-1 (ISO 8859-1), in UTF-8.
std::string latin1ToUtf8(std::string_view text);
/// UTF-8 `text` in Latin-1; a character beyond Latin-1 becomes the character reference
/// "&#N;", which Graphviz reads back as that character. Invalid bytes are kept.
std::string utf8ToLatin1(std::string_view text);
/// The offset of the first byte of `text` that does not begin a well-formed UTF-8 sequence
/// (overlong forms, surrogates and values beyond U+10FFFF included); none when all is well.
std::optional<std::size_t> invalidUtf8Offset(std::string_view text);
/// The offset of the first character of `text` that XML 1.0 cannot hold even as a character
/// reference: a control character other than tab, newline and carriage return, U+FFFE or
/// U+FFFF. `text` must be valid UTF-8.
std::optional<std::size_t> nonXmlCharacterOffset(std::string_view text);
/// `text` as a message shows it: at most 40 bytes, control characters and bytes that are not
/// UTF-8 as \xNN, in double quotes.
std::string shownText(std::string_view text);

/// The line (from 1) of the byte at `offset` in `text`.
int lineOfOffset(std::string_view text, std::size_t offset);

} // namespace grv::io::detail
