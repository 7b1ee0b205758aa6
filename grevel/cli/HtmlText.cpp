/*
 * Reduces HTML to plain text in two stages. htmlToText walks the input once and gathers raw text,
 * in which the tags that break lines have become '\n' and table cells ' '; tidy then collapses the
 * surplus blanks and empty lines this leaves. The walk can therefore add a break for opening and
 * closing tags alike without looking at what came before. Decoded references go straight to the
 * raw text and are not scanned again, so "&lt;b&gt;" ends up as the text "<b>" and not as a tag.
 */
#include "HtmlText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

namespace grv::cli {

namespace {

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The tag's name, lower case, without the '/' of a closing tag.
std::string tagName(std::string_view tag) {
  std::size_t i = 0;
  if (i < tag.size() && tag[i] == '/') ++i;
  std::size_t end = i;
  // Stops at the first character that is no letter or digit, so "br/" and "td align=left" give
  // "br" and "td". A tag such as "!doctype html" gives an empty name, which matches none of the
  // names tested, and is dropped without a break.
  while (end < tag.size() && std::isalnum(static_cast<unsigned char>(tag[end])))
    ++end;
  return lowerCase(tag.substr(i, end - i));
}

// Writes the code point as one to four bytes: the lead byte tells the length and each further byte
// carries six bits. 0xE9 becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. Codes from 0x110000 up
// append nothing.
void appendUtf8(std::string &out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x110000) {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes the reference starting at html[i] == '&' into out; returns the index after it,
// or i + 1 (leaving the '&' as text) when it is not one we know.
std::size_t decodeReference(std::string_view html, std::size_t i, std::string &out) {
  const std::size_t semicolon = html.find(';', i);
  // A semicolon far away belongs to later text, not to this '&'. Ten still admits the longest
  // plain forms, "&#1114111;" and "&#x10FFFF;", whose semicolon is nine characters on.
  if (semicolon == std::string_view::npos || semicolon - i > 10) {
    out += '&';
    return i + 1;
  }
  const std::string_view name = html.substr(i + 1, semicolon - i - 1);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> named{
      {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}}};
  for (const auto &[key, text] : named)
    if (name == key) {
      out += text;
      return semicolon + 1;
    }
  if (name.size() >= 2 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    std::uint32_t code = 0;
    // At least one digit must follow "#" or "#x"; "&#x;" stays text.
    bool ok = name.size() > (hex ? 2u : 1u);
    for (std::size_t k = hex ? 2 : 1; ok && k < name.size(); ++k) {
      const char c = name[k];
      int digit = -1;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      // The bound is tested before the multiplication, so code is at most 0x10FFFF there and times
      // 16 still fits 32 bits. For "&#x41;" code goes 0, 4, 4 * 16 + 1 = 65, which is 'A'.
      ok = digit >= 0 && code < 0x110000;
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(std::max(digit, 0));
    }
    if (ok) {
      appendUtf8(out, code);
      return semicolon + 1;
    }
  }
  out += '&';
  return i + 1;
}

// Collapses blanks within lines, trims every line and drops empty lines.
std::string tidy(const std::string &raw) {
  std::string out, line;
  auto flush = [&] {
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    if (!line.empty()) {
      if (!out.empty()) out += '\n';
      out += line;
    }
    line.clear();
  };
  for (char c : raw) {
    if (c == '\n') {
      flush();
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      // A blank is added only after other text, so leading blanks vanish and a run leaves one;
      // flush removes the one that may remain at the end of a line.
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  // The last line usually has no '\n' after it and would be lost without this.
  flush();
  return out;
}

} // namespace

std::string htmlToText(std::string_view html) {
  std::string raw;
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '&') {
      i = decodeReference(html, i, raw);
      continue;
    }
    if (c != '<') {
      // Line ends inside HTML text are blanks; the tags decide where lines break.
      raw += (c == '\n' || c == '\r') ? ' ' : c;
      ++i;
      continue;
    }
    if (html.substr(i, 4) == "<!--") {
      const std::size_t end = html.find("-->", i + 4);
      // A comment that is never closed swallows the rest of the input.
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    // As in HTML, '<' opens a tag only before a letter, '/', '!' or '?'; otherwise
    // it is text, as in "x < y".
    const char next = i + 1 < html.size() ? html[i + 1] : ' ';
    const bool opensTag =
        std::isalpha(static_cast<unsigned char>(next)) || next == '/' || next == '!' || next == '?';
    const std::size_t close = opensTag ? html.find('>', i) : std::string_view::npos;
    if (close == std::string_view::npos) {
      // A lone '<' is text.
      raw += c;
      ++i;
      continue;
    }
    const std::string_view tag = html.substr(i + 1, close - i - 1);
    const std::string name = tagName(tag);
    i = close + 1;
    if (!tag.empty() && tag[0] != '/' && (name == "head" || name == "style" || name == "script")) {
      // Skip everything up to the matching closing tag.
      const std::string lowered = lowerCase(html.substr(i));
      const std::size_t end = lowered.find("</" + name);
      // With no closing tag the rest is dropped, but the text gathered so far is still tidied and
      // returned.
      if (end == std::string::npos) break;
      const std::size_t endClose = html.find('>', i + end);
      i = endClose == std::string_view::npos ? html.size() : endClose + 1;
      continue;
    }
    // Opening and closing tags both land here: "<p>a</p><p>b</p>" gives "\na\n\nb\n", which tidy
    // reduces to "a\nb".
    if (name == "br" || name == "p" || name == "tr" || name == "div" || name == "li" ||
        name == "table" || name == "h1" || name == "h2" || name == "h3" || name == "ul" ||
        name == "ol")
      raw += '\n';
    else if (name == "td" || name == "th")
      raw += ' ';
  }
  return tidy(raw);
}

} // namespace grv::cli
