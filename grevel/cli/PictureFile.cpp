/*
 * Turns SVG text into the bytes of an SVG, PNG or PDF file, with librsvg reading and drawing the
 * picture and cairo making the output. pictureFormatOf picks the format from a path; pictureBytes
 * returns SVG as it came or renders it on an image or PDF surface. The output reaches the result
 * string through appendBytes, for PDF from the surface itself and for PNG in a separate step after
 * drawing.
 */
#include "PictureFile.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace grv::cli {

namespace {

struct GObjectUnref {
  void operator()(void *object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
  void operator()(cairo_t *context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using Context = std::unique_ptr<cairo_t, ContextDestroy>;

// closure must point to a std::string that outlives the surface writing to it.
cairo_status_t appendBytes(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Takes over the error: the message is copied before the error is freed, so the caller must not
// use the pointer again.
std::string glibMessage(GError *error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown";
  if (error != nullptr) g_error_free(error);
  return text;
}

void check(cairo_status_t status, const char *what) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string(what) + ": " + cairo_status_to_string(status));
}

} // namespace

// The case of the extension is ignored, so "A.PNG" is a PNG. Only the last extension counts, and a
// file named just ".svg" has none and gives no format.
std::optional<PictureFormat> pictureFormatOf(const std::string &path) {
  if (path == "-") return PictureFormat::Svg;
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".svg") return PictureFormat::Svg;
  if (extension == ".png") return PictureFormat::Png;
  if (extension == ".pdf") return PictureFormat::Pdf;
  return std::nullopt;
}

std::string pictureBytes(const std::string &svg, PictureFormat format) {
  if (format == PictureFormat::Svg) return svg;
  GError *error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(svg.data()), svg.size(), &error));
  if (!handle) throw std::runtime_error("cannot read the picture: " + glibMessage(error));
  double width = 0, height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) || width <= 0 ||
      height <= 0)
    throw std::runtime_error("the picture has no size");

  // Declared before surface so that it is destroyed after it; a PDF surface may still write here
  // while it is being destroyed, also when an exception leaves the function.
  std::string bytes;
  Surface surface;
  double scale = 1;
  if (format == PictureFormat::Png) {
    // Large pictures shrink and small ones are never enlarged. If maximumPngSide were 1000, a 4000
    // by 1 picture would get scale 0.25 and 1000 by 1 pixels, the height being kept from rounding
    // to 0.
    scale = std::min(1.0, maximumPngSide / std::max(width, height));
    const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
    surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    // Recomputed from the rounded pixel counts so that the viewport covers the surface exactly; in
    // the example above the height becomes 1 / 0.25 = 4.
    width = w / scale;
    height = h / scale;
  } else {
    // Pixels at 96 per inch, PDF points at 72.
    scale = 72.0 / 96.0;
    surface.reset(
        cairo_pdf_surface_create_for_stream(appendBytes, &bytes, width * scale, height * scale));
  }
  // cairo reports a failed creation through the status of the object it returns, not by a null
  // pointer.
  check(cairo_surface_status(surface.get()), "cannot make the picture");
  {
    Context context(cairo_create(surface.get()));
    check(cairo_status(context.get()), "cannot draw the picture");
    // Lets the viewport below stay in SVG pixels; a 960 by 480 picture fills a PDF page of 720 by
    // 360 points.
    cairo_scale(context.get(), scale, scale);
    const RsvgRectangle viewport{0, 0, width, height};
    if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, &error))
      throw std::runtime_error("cannot draw the picture: " + glibMessage(error));
    check(cairo_status(context.get()), "cannot draw the picture");
  }
  if (format == PictureFormat::Png)
    check(cairo_surface_write_to_png_stream(surface.get(), appendBytes, &bytes),
          "cannot write the PNG");
  // Must follow the PNG step, since a finished surface can no longer be read, and precede the
  // return, since finishing writes out the rest of a PDF.
  cairo_surface_finish(surface.get());
  check(cairo_surface_status(surface.get()), "cannot finish the picture");
  return bytes;
}

} // namespace grv::cli
