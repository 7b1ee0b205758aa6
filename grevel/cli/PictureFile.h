#pragma once

#include <optional>
#include <string>

namespace grv::cli {

/// The kinds of picture the command writes.
enum class PictureFormat { Svg, Png, Pdf };

/// The picture format named by a file's extension (.svg, .png, .pdf, any case); SVG for "-",
/// standard output; none for other extensions.
std::optional<PictureFormat> pictureFormatOf(const std::string &path);

/// The longest side, in pixels, of a PNG picture: a larger SVG is scaled down to it, so
/// that a picture of a large drawing stays an image that viewers open and memory holds.
inline constexpr int maximumPngSide = 4096;

/// The picture `svg` in `format`: the SVG itself, or rendered by librsvg with cairo as a
/// PNG of the SVG's size in pixels (within `maximumPngSide`) or a one-page PDF of that
/// size at 96 pixels per inch. Throws `std::runtime_error` when the SVG cannot be rendered.
std::string pictureBytes(const std::string &svg, PictureFormat format);

} // namespace grv::cli
