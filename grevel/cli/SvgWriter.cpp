#include "SvgWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace grv::cli {

namespace {

constexpr const char *nodeFill = "#dbe9f6";
constexpr const char *nodeStroke = "#1f4e79";
constexpr const char *edgeStroke = "#3c3c3c";
constexpr const char *bendableStroke = "#d3661b";
constexpr const char *labelFill = "#111111";
// The size a viewer gives the picture: a median edge gets this many pixels, within
// bounds on the longer side, so that a large drawing opens large enough to read.
constexpr double pixelsPerUnit = 40.0;
constexpr double minimumSide = 800.0;
constexpr double maximumSide = 10000.0;

// A coordinate written in the shortest form that reads back as the same float: the
// drawing's own precision, and the same text for the same drawing on every machine.
std::string number(double value) {
  const float f = static_cast<float>(value);
  if (f == 0.0f || !std::isfinite(f)) return "0";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, f);
  return std::string(text, result.ptr);
}

// The length of the UTF-8 sequence at `at`, or 0 when the bytes there are not one.
std::size_t utf8Length(const std::string &text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  // No overlong forms, surrogates or code points beyond U+10FFFF.
  const auto second = static_cast<unsigned char>(text[at + 1 < text.size() ? at + 1 : at]);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

// Text for the picture's XML: markup characters escaped, control characters left out, and
// bytes that are not UTF-8 (a file in another charset) shown as the replacement character,
// so that every viewer opens the picture.
std::string escaped(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const std::size_t length = utf8Length(text, i);
      if (length == 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(text, i, length);
        i += length - 1;
      }
      continue;
    }
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      // Control characters other than tab and line ends are not allowed in XML.
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
    }
  }
  return out;
}

struct Box {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();

  bool empty() const { return minX > maxX; }
  void add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  double width() const { return maxX - minX; }
  double height() const { return maxY - minY; }
};

Size nodeSize(const Drawing &d, node n) {
  return d.sizes != nullptr ? d.sizes->getNodeValue(n) : Size(1, 1, 1);
}

// The points of an edge's polyline: source centre, bends, target centre.
std::vector<Coord> edgePoints(const Drawing &d, edge e) {
  const auto [s, t] = d.graph->ends(e);
  std::vector<Coord> points;
  points.push_back(d.layout->getNodeValue(s));
  for (const Coord &b : d.layout->getEdgeValue(e))
    points.push_back(b);
  points.push_back(d.layout->getNodeValue(t));
  return points;
}

double polylineLength(const std::vector<Coord> &points) {
  double length = 0;
  for (std::size_t i = 1; i < points.size(); ++i)
    length += std::hypot(static_cast<double>(points[i].x) - points[i - 1].x,
                         static_cast<double>(points[i].y) - points[i - 1].y);
  return length;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

Box drawingBox(const Drawing &d) {
  Box box;
  for (node n : d.graph->nodes()) {
    const Coord c = d.layout->getNodeValue(n);
    const Size s = nodeSize(d, n);
    box.add(c.x - std::fabs(s.x) / 2.0, c.y - std::fabs(s.y) / 2.0);
    box.add(c.x + std::fabs(s.x) / 2.0, c.y + std::fabs(s.y) / 2.0);
  }
  for (edge e : d.graph->edges())
    for (const Coord &b : d.layout->getEdgeValue(e))
      box.add(b.x, b.y);
  if (box.empty()) {
    box.add(0, 0);
    box.add(1, 1);
  }
  return box;
}

double medianNodeSide(const Drawing &d) {
  std::vector<double> sides;
  for (node n : d.graph->nodes()) {
    const Size s = nodeSize(d, n);
    const double side = std::min(std::fabs(s.x), std::fabs(s.y));
    if (side > 0 && std::isfinite(side)) sides.push_back(side);
  }
  return median(sides);
}

// The length that line widths and text sizes are measured in: the median edge length,
// else the median node side, else a tenth of the drawing, else 1.
double drawingUnit(const Drawing &d, const Box &box) {
  std::vector<double> lengths;
  for (edge e : d.graph->edges()) {
    const double length = polylineLength(edgePoints(d, e));
    if (length > 0 && std::isfinite(length)) lengths.push_back(length);
  }
  if (double m = median(lengths); m > 0) return m;
  if (double m = medianNodeSide(d); m > 0) return m;
  if (double extent = std::max(box.width(), box.height()); extent > 0) return extent / 10;
  return 1;
}

// One text size for all labels: the size at which the median label fits its box, kept
// between what stays legible at the drawing's scale (a label may then overflow a box
// that is small beside the edges; its halo keeps it readable) and what leaves the edges
// in view.
double labelFontSize(const Drawing &d, double unit) {
  std::vector<double> fits;
  if (d.labels != nullptr)
    for (node n : d.graph->nodes()) {
      const std::string &label = d.labels->getNodeValue(n);
      if (label.empty()) continue;
      const Size s = nodeSize(d, n);
      // A character of a sans-serif face is about 0.6 of the text size wide.
      const double fit = std::min(std::fabs(s.y) * 0.6,
                                  std::fabs(s.x) / (0.6 * static_cast<double>(label.size())));
      if (std::isfinite(fit)) fits.push_back(fit);
    }
  const double wanted = fits.empty() ? unit * 0.3 : median(fits);
  return std::clamp(wanted, unit * 0.12, unit * 0.3);
}

// One drawing as it will be placed: its box with margins and its measures.
struct Panel {
  const Drawing *drawing;
  Box box;
  double unit;
  double margin;
  double nodeSide;

  double width() const { return box.width() + 2 * margin; }
  double height() const { return box.height() + 2 * margin; }
};

Panel makePanel(const Drawing &d) {
  const Box box = drawingBox(d);
  Panel p{&d, box, drawingUnit(d, box), 0, medianNodeSide(d)};
  p.margin = std::max(p.unit * 0.5, 0.02 * std::max(p.box.width(), p.box.height()));
  return p;
}

bool selected(const BooleanProperty *selection, edge e) {
  return selection != nullptr && selection->getEdgeValue(e);
}

// The panel's elements, placed with its top-left corner at (left, top) of the picture.
void writePanel(std::ostream &out, const Panel &p, double left, double top) {
  const Drawing &d = *p.drawing;
  const double stroke = p.unit * 0.03;
  // Small boxes far apart keep thin outlines.
  const double nodeStrokeWidth = p.nodeSide > 0 ? std::min(stroke, p.nodeSide * 0.08) : stroke;
  const double fontSize = labelFontSize(d, p.unit);
  // Drawing coordinates to picture coordinates: y is flipped so that it points up.
  const double dx = left + p.margin - p.box.minX;
  const double dy = top + p.margin + p.box.maxY;
  auto px = [&](double x) { return number(x + dx); };
  auto py = [&](double y) { return number(dy - y); };

  out << "<g fill=\"none\" stroke=\"" << edgeStroke << "\" stroke-width=\"" << number(stroke)
      << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
  for (edge e : d.graph->edges()) {
    std::string style;
    if (selected(d.bendable, e)) style += " stroke=\"" + std::string(bendableStroke) + "\"";
    if (selected(d.crossable, e))
      style += " stroke-dasharray=\"" + number(stroke * 6) + " " + number(stroke * 4) + "\"";
    const auto [s, t] = d.graph->ends(e);
    const std::vector<Coord> points = edgePoints(d, e);
    if (s == t && points.size() == 2) {
      // A loop without bends: a ring at the node's upper right corner.
      const Size size = nodeSize(d, s);
      const double r = std::max(std::fabs(size.x), std::fabs(size.y)) / 2 + p.unit * 0.1;
      out << "<circle cx=\"" << px(points[0].x + size.x / 2) << "\" cy=\""
          << py(points[0].y + size.y / 2) << "\" r=\"" << number(r) << "\"" << style << "/>\n";
      continue;
    }
    out << "<polyline points=\"";
    for (std::size_t i = 0; i < points.size(); ++i)
      out << (i == 0 ? "" : " ") << px(points[i].x) << ',' << py(points[i].y);
    out << "\"" << style << "/>\n";
  }
  out << "</g>\n";

  out << "<g fill=\"" << nodeFill << "\" stroke=\"" << nodeStroke << "\" stroke-width=\""
      << number(nodeStrokeWidth) << "\">\n";
  for (node n : d.graph->nodes()) {
    const Coord c = d.layout->getNodeValue(n);
    const Size s = nodeSize(d, n);
    const double w = std::fabs(s.x), h = std::fabs(s.y);
    out << "<rect x=\"" << px(c.x - w / 2) << "\" y=\"" << py(c.y + h / 2) << "\" width=\""
        << number(w) << "\" height=\"" << number(h) << "\"/>\n";
  }
  out << "</g>\n";

  if (d.labels == nullptr) return;
  bool opened = false;
  for (node n : d.graph->nodes()) {
    const std::string &label = d.labels->getNodeValue(n);
    if (label.empty()) continue;
    if (!opened) {
      // A white halo under each label keeps it readable where edges run through it.
      out << "<g font-family=\"sans-serif\" font-size=\"" << number(fontSize)
          << "\" text-anchor=\"middle\" fill=\"" << labelFill
          << "\" stroke=\"#ffffff\" stroke-width=\"" << number(fontSize * 0.25)
          << "\" stroke-linejoin=\"round\" paint-order=\"stroke\">\n";
      opened = true;
    }
    const Coord c = d.layout->getNodeValue(n);
    // The baseline a third of an em below the centre centres the text; not every
    // renderer follows dominant-baseline, every one follows dy.
    out << "<text x=\"" << px(c.x) << "\" y=\"" << py(c.y) << "\" dy=\"0.35em\">" << escaped(label)
        << "</text>\n";
  }
  if (opened) out << "</g>\n";
}

void writeHeader(std::ostream &out, double width, double height, double pixelsPerPictureUnit) {
  const double longer = std::max(width, height);
  const double side = std::clamp(longer * pixelsPerPictureUnit, minimumSide, maximumSide);
  const double scale = side / longer;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"0 0 " << number(width)
      << ' ' << number(height) << "\" width=\"" << number(width * scale) << "\" height=\""
      << number(height * scale) << "\">\n"
      << "<rect x=\"0\" y=\"0\" width=\"" << number(width) << "\" height=\"" << number(height)
      << "\" fill=\"#ffffff\"/>\n";
}

void requireDrawing(const Drawing &d) {
  if (d.graph == nullptr || d.layout == nullptr)
    throw std::invalid_argument("a drawing needs a graph and a layout");
}

} // namespace

void writeSvg(std::ostream &out, const Drawing &drawing) {
  requireDrawing(drawing);
  const Panel panel = makePanel(drawing);
  writeHeader(out, panel.width(), panel.height(), pixelsPerUnit / panel.unit);
  writePanel(out, panel, 0, 0);
  out << "</svg>\n";
}

void writeSvgSideBySide(std::ostream &out, const Drawing &left, const Drawing &right) {
  requireDrawing(left);
  requireDrawing(right);
  // Each drawing is fitted on its own into one of two frames of equal size, with lines and
  // text from its own measures: a layout that grew or shrank the drawing is still shown
  // as large as its input.
  const std::vector<Panel> panels{makePanel(left), makePanel(right)};
  const double frameWidth = 1000;
  double aspect = 0;
  for (const Panel &p : panels)
    aspect = std::max(aspect, p.height() / p.width());
  const double frameHeight = frameWidth * std::clamp(aspect, 0.25, 4.0);
  const double titleSize = frameWidth * 0.045;
  const double titleHeight = titleSize * 1.6;
  const double gap = frameWidth * 0.06;
  const double width = 2 * frameWidth + gap, height = titleHeight + frameHeight;

  std::vector<double> scales;
  double pixelsPerPictureUnit = 0;
  for (const Panel &p : panels) {
    scales.push_back(std::min(frameWidth / p.width(), frameHeight / p.height()));
    pixelsPerPictureUnit = std::max(pixelsPerPictureUnit, pixelsPerUnit / (p.unit * scales.back()));
  }
  writeHeader(out, width, height, pixelsPerPictureUnit);
  for (std::size_t i = 0; i < panels.size(); ++i) {
    const Panel &p = panels[i];
    const double frameLeft = static_cast<double>(i) * (frameWidth + gap);
    if (!p.drawing->title.empty())
      out << "<text x=\"" << number(frameLeft + frameWidth / 2) << "\" y=\""
          << number(titleSize * 1.15) << "\" font-family=\"sans-serif\" font-size=\""
          << number(titleSize) << "\" text-anchor=\"middle\" fill=\"" << labelFill << "\">"
          << escaped(p.drawing->title) << "</text>\n";
    const double k = scales[i];
    const double x = frameLeft + (frameWidth - p.width() * k) / 2;
    const double y = titleHeight + (frameHeight - p.height() * k) / 2;
    out << "<g transform=\"translate(" << number(x) << ',' << number(y) << ") scale(" << number(k)
        << ")\">\n";
    writePanel(out, p, 0, 0);
    out << "</g>\n";
  }
  out << "</svg>\n";
}

} // namespace grv::cli
