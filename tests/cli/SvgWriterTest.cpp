#include "SvgWriter.h"

#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace grv::cli {
namespace {

// A drawing built in code: nodes with centres and sizes, edges with bends.
struct Fixture {
  std::unique_ptr<Graph> graph = newGraph();
  LayoutProperty *layout = graph->getProperty<LayoutProperty>("viewLayout");
  SizeProperty *sizes = graph->getProperty<SizeProperty>("viewSize");
  StringProperty *labels = graph->getProperty<StringProperty>("viewLabel");
  BooleanProperty *crossable = graph->getProperty<BooleanProperty>("crossable");
  BooleanProperty *bendable = graph->getProperty<BooleanProperty>("bendable");

  node add(float x, float y, float w = 1, float h = 1) {
    node n = graph->addNode();
    layout->setNodeValue(n, {x, y, 0});
    sizes->setNodeValue(n, {w, h, 1});
    return n;
  }
  Drawing drawing() const {
    Drawing d;
    d.graph = graph.get();
    d.layout = layout;
    d.sizes = sizes;
    d.labels = labels;
    d.crossable = crossable;
    d.bendable = bendable;
    return d;
  }
  std::string svg() const {
    std::ostringstream out;
    writeSvg(out, drawing());
    return out.str();
  }
};

// The numbers of attribute `name` of every element `tag`, in document order.
std::vector<double> attributeValues(const std::string &svg, const std::string &tag,
                                    const std::string &name) {
  std::vector<double> out;
  const std::regex element("<" + tag + "\\b[^>]*>");
  const std::regex attribute("\\b" + name + "=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element);
       it != std::sregex_iterator(); ++it) {
    const std::string text = it->str();
    std::smatch match;
    if (std::regex_search(text, match, attribute)) out.push_back(std::stod(match[1].str()));
  }
  return out;
}

std::vector<double> viewBox(const std::string &svg) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(svg, match, std::regex("viewBox=\"([^\"]*)\"")));
  std::istringstream in(match[1].str());
  std::vector<double> box(4);
  for (double &v : box)
    in >> v;
  return box;
}

TEST(SvgWriter, DrawsBoxesAroundCentresWithTheYAxisUp) {
  Fixture f;
  f.add(0, 0, 4, 2);
  f.add(20, 10, 2, 2);
  const std::string svg = f.svg();
  const auto x = attributeValues(svg, "rect", "x"), y = attributeValues(svg, "rect", "y");
  const auto w = attributeValues(svg, "rect", "width"), h = attributeValues(svg, "rect", "height");
  // The first rect is the white background; then one per node.
  ASSERT_EQ(x.size(), 3u);
  EXPECT_DOUBLE_EQ(w[1], 4);
  EXPECT_DOUBLE_EQ(h[1], 2);
  EXPECT_DOUBLE_EQ(x[2] - x[1], 20 - 1 - (0 - 2));
  // The higher node is nearer the top of the picture: its top side is 10 above the other's.
  EXPECT_DOUBLE_EQ(y[1] - y[2], 10);
  EXPECT_LT(y[2], y[1]);
  // The view box holds both boxes, with a margin.
  const auto box = viewBox(svg);
  for (std::size_t i = 1; i < x.size(); ++i) {
    EXPECT_GT(x[i], box[0]);
    EXPECT_GT(y[i], box[1]);
    EXPECT_LT(x[i] + w[i], box[0] + box[2]);
    EXPECT_LT(y[i] + h[i], box[1] + box[3]);
  }
}

TEST(SvgWriter, EdgesRunThroughTheirBendsAndShowTheirKind) {
  Fixture f;
  node a = f.add(0, 0), b = f.add(10, 0), c = f.add(10, 10);
  edge plain = f.graph->addEdge(a, b);
  edge bent = f.graph->addEdge(a, c);
  edge cross = f.graph->addEdge(b, c);
  f.layout->setEdgeValue(bent, {{0, 10, 0}, {5, 12, 0}});
  f.crossable->setEdgeValue(cross, true);
  f.bendable->setEdgeValue(bent, true);
  (void)plain;
  const std::string svg = f.svg();
  std::vector<std::string> lines;
  const std::regex polyline("<polyline[^>]*/>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), polyline);
       it != std::sregex_iterator(); ++it)
    lines.push_back(it->str());
  ASSERT_EQ(lines.size(), 3u);
  auto pointCount = [](const std::string &line) {
    std::smatch m;
    std::regex_search(line, m, std::regex("points=\"([^\"]*)\""));
    std::istringstream in(m[1].str());
    std::string point;
    int count = 0;
    while (in >> point)
      ++count;
    return count;
  };
  EXPECT_EQ(pointCount(lines[0]), 2);
  EXPECT_EQ(pointCount(lines[1]), 4);
  EXPECT_EQ(lines[0].find("stroke-dasharray"), std::string::npos);
  EXPECT_EQ(lines[0].find("stroke="), std::string::npos);
  EXPECT_NE(lines[1].find("stroke="), std::string::npos);
  EXPECT_EQ(lines[1].find("stroke-dasharray"), std::string::npos);
  EXPECT_NE(lines[2].find("stroke-dasharray"), std::string::npos);
}

TEST(SvgWriter, LabelsAreEscapedAndOnlyDrawnWhenPresent) {
  Fixture f;
  node a = f.add(0, 0);
  f.add(5, 0);
  f.labels->setNodeValue(a, "<a & \"b\">");
  const std::string svg = f.svg();
  EXPECT_NE(svg.find(">&lt;a &amp; &quot;b&quot;&gt;</text>"), std::string::npos);
  EXPECT_EQ(attributeValues(svg, "text", "x").size(), 1u);
}

// Text that is not UTF-8 (from a file in another charset) must not make a picture that
// viewers refuse: each bad byte shows as the replacement character.
TEST(SvgWriter, TextIsValidUtf8WhateverTheLabels) {
  const struct {
    const char *label;
    const char *shown;
  } cases[] = {
      {"Caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80", "Caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80"},
      {"Caf\xE9", "Caf\xEF\xBF\xBD"}, // Latin-1
      {"\xC0\xAF|\xED\xA0\x80|\xE2\x82",
       "\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto &c : cases) {
    Fixture f;
    f.labels->setNodeValue(f.add(0, 0), c.label);
    EXPECT_NE(f.svg().find(std::string(">") + c.shown + "</text>"), std::string::npos) << c.label;
  }
}

TEST(SvgWriter, LineWidthsFollowTheDrawingsScale) {
  // The same drawing at two scales gives the same picture up to the scale.
  auto strokeShare = [](float scale) {
    Fixture f;
    node prev = f.add(0, 0, scale, scale);
    for (int i = 1; i < 12; ++i) {
      node n = f.add(scale * 10 * i, scale * 3 * (i % 2), scale, scale);
      f.graph->addEdge(prev, n);
      prev = n;
    }
    const std::string svg = f.svg();
    const auto widths = attributeValues(svg, "g", "stroke-width");
    EXPECT_FALSE(widths.empty());
    return widths.front() / viewBox(svg)[2];
  };
  EXPECT_NEAR(strokeShare(1) / strokeShare(1000), 1.0, 1e-4);
}

TEST(SvgWriter, DegenerateDrawingsStillGiveAPicture) {
  Fixture empty;
  const std::string none = empty.svg();
  EXPECT_NE(none.find("</svg>"), std::string::npos);
  EXPECT_GT(viewBox(none)[2], 0);

  Fixture one;
  node n = one.add(3, 3, 0, 0);
  one.graph->addEdge(n, n);
  const std::string loop = one.svg();
  EXPECT_NE(loop.find("<circle"), std::string::npos);
  EXPECT_GT(viewBox(loop)[2], 0);
  EXPECT_EQ(loop.find("nan"), std::string::npos);
  EXPECT_EQ(loop.find("inf"), std::string::npos);
}

TEST(SvgWriter, SideBySideFitsEachDrawingIntoFramesOfOneSize) {
  // The result is the input grown three times: both must be shown alike.
  Fixture f;
  node a = f.add(0, 0), b = f.add(10, 0), c = f.add(10, 10);
  f.graph->addEdge(a, b);
  f.graph->addEdge(b, c);
  LayoutProperty grown(f.graph.get());
  for (node n : f.graph->nodes())
    grown.setNodeValue(n, f.layout->getNodeValue(n) * 3.f);
  SizeProperty grownSizes(f.graph.get());
  grownSizes.setAllNodeValue({3, 3, 1});
  Drawing left = f.drawing(), right = f.drawing();
  right.layout = &grown;
  right.sizes = &grownSizes;
  left.title = "input";
  right.title = "result";
  std::ostringstream out;
  writeSvgSideBySide(out, left, right);
  const std::string svg = out.str();
  EXPECT_NE(svg.find(">input</text>"), std::string::npos);
  EXPECT_NE(svg.find(">result</text>"), std::string::npos);
  // Titles of one size.
  const auto titleSizes = attributeValues(svg, "text", "font-size");
  ASSERT_EQ(titleSizes.size(), 2u);
  EXPECT_EQ(titleSizes[0], titleSizes[1]);
  // Each panel is placed and scaled on its own: the grown one by a third as much, and
  // with lines three times as wide in its own units, so both look the same.
  std::vector<double> moves, scales;
  const std::regex transform("translate\\(([-0-9.e]+),[-0-9.e]+\\) scale\\(([-0-9.e]+)\\)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), transform);
       it != std::sregex_iterator(); ++it) {
    moves.push_back(std::stod((*it)[1].str()));
    scales.push_back(std::stod((*it)[2].str()));
  }
  ASSERT_EQ(scales.size(), 2u);
  EXPECT_NEAR(scales[0] / scales[1], 3.0, 1e-4);
  EXPECT_GT(moves[1], moves[0] + viewBox(svg)[2] / 2 - 100);
  const auto widths = attributeValues(svg, "g", "stroke-width");
  ASSERT_EQ(widths.size(), 4u);
  EXPECT_NEAR(widths[2] / widths[0], 3.0, 1e-4);
}

} // namespace
} // namespace grv::cli
