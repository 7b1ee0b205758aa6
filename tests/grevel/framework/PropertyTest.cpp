/*
 * Pins down how properties store values and how graphs find them. A property pairs a default with
 * values for single elements, and it can be registered in a graph under a name or merely built on
 * one. Lookup by name climbs from a subgraph to its ancestors, while creation happens in the graph
 * that was asked. The last test covers the tolerant comparison of vectors, on which the coordinate
 * checks elsewhere rest.
 */
#include <grevel/Graph.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using grv::edge;
using grv::node;

TEST(Properties, TypeNames) {
  auto g = grv::newGraph();
  EXPECT_EQ(grv::LayoutProperty(g.get()).typeName(), "layout");
  EXPECT_EQ(grv::SizeProperty(g.get()).typeName(), "size");
  EXPECT_EQ(grv::BooleanProperty(g.get()).typeName(), "boolean");
  EXPECT_EQ(grv::DoubleProperty(g.get()).typeName(), "double");
  EXPECT_EQ(grv::IntegerProperty(g.get()).typeName(), "int");
  EXPECT_EQ(grv::StringProperty(g.get()).typeName(), "string");
  EXPECT_EQ(grv::ColorProperty(g.get()).typeName(), "color");
}

TEST(Properties, LookupIsInheritedAndGetPropertyCreatesLocally) {
  auto g = grv::newGraph();
  auto *rootSize = g->getProperty<grv::SizeProperty>("viewSize");
  grv::Graph *sub = g->addSubGraph();
  grv::Graph *subsub = sub->addSubGraph();
  EXPECT_EQ(subsub->getProperty<grv::SizeProperty>("viewSize"), rootSize);
  EXPECT_EQ(subsub->propertyByName("viewSize"), rootSize);
  EXPECT_TRUE(subsub->existProperty("viewSize"));
  EXPECT_FALSE(subsub->existLocalProperty("viewSize"));

  // Neither sub nor its parent has "weight", so getProperty creates it in sub. The graph below
  // sees it and the root does not, because lookup goes up and never down.
  auto *local = sub->getProperty<grv::DoubleProperty>("weight");
  EXPECT_TRUE(sub->existLocalProperty("weight"));
  EXPECT_FALSE(g->existProperty("weight"));
  EXPECT_EQ(subsub->getProperty<grv::DoubleProperty>("weight"), local);
  EXPECT_EQ(local->getGraph(), sub);

  // Unlike getProperty, this ignores the inherited "viewSize" and creates one in subsub that hides
  // the root's.
  auto *shadow = subsub->getLocalProperty<grv::SizeProperty>("viewSize");
  EXPECT_NE(shadow, rootSize);
  EXPECT_EQ(subsub->getProperty<grv::SizeProperty>("viewSize"), shadow);
  EXPECT_EQ(subsub->localPropertyNames(), (std::vector<std::string>{"viewSize"}));
  // Local and inherited names are merged, so the hidden "viewSize" is listed once and not twice.
  EXPECT_EQ(subsub->propertyNames(), (std::vector<std::string>{"viewSize", "weight"}));
  // Uncovers the root's property again; shadow must not be used from here on.
  subsub->delLocalProperty("viewSize");
  EXPECT_EQ(subsub->getProperty<grv::SizeProperty>("viewSize"), rootSize);
}

TEST(Properties, UnregisteredPropertyUnderAnyName) {
  auto g = grv::newGraph();
  grv::LayoutProperty unnamed(g.get());
  grv::LayoutProperty named(g.get(), "viewLayout");
  EXPECT_EQ(unnamed.getName(), "");
  EXPECT_EQ(named.getName(), "viewLayout");
  EXPECT_FALSE(g->existProperty("viewLayout"));
}

TEST(Properties, DefaultsHoldForElementsAddedLater) {
  auto g = grv::newGraph();
  node a = g->addNode();
  grv::SizeProperty size(g.get());
  size.setNodeValue(a, grv::Size(5, 5, 5));
  // Replaces the value set for a as well as the default, so a loses its (5, 5, 5) and b, added
  // later, starts from the same (2, 3, 1).
  size.setAllNodeValue(grv::Size(2, 3, 1));
  node b = g->addNode();
  EXPECT_EQ(size.getNodeValue(a), grv::Size(2, 3, 1));
  EXPECT_EQ(size.getNodeValue(b), grv::Size(2, 3, 1));
  grv::BooleanProperty flag(g.get());
  flag.setAllEdgeValue(true);
  edge e = g->addEdge(a, b);
  EXPECT_TRUE(flag.getEdgeValue(e));
}

TEST(Properties, ValuesForIdsOutsideTheGraph) {
  auto g = grv::newGraph();
  node a = g->addNode();
  grv::Graph *sub = g->addSubGraph();
  // Belongs to the subgraph, which is empty: a is a node of the root only, and 1000 is an id that
  // no graph here has. Both still take values, and reading an id never set gives the default.
  grv::LayoutProperty layout(sub);
  layout.setNodeValue(a, grv::Coord(1, 2, 3));
  layout.setNodeValue(node{1000}, grv::Coord(4, 5, 6));
  EXPECT_EQ(layout.getNodeValue(node{1000}), grv::Coord(4, 5, 6));
  EXPECT_EQ(layout.getNodeValue(a), grv::Coord(1, 2, 3));
  EXPECT_EQ(layout.getNodeValue(node{999}), grv::Coord());
  EXPECT_TRUE(layout.getEdgeValue(edge{77}).empty());
  // Values held for ids that are not elements of the property's graph are not listed.
  EXPECT_TRUE(layout.getNonDefaultValuatedNodes().toVector().empty());
}

TEST(Properties, NonDefaultValuatedElements) {
  auto g = grv::newGraph();
  node a = g->addNode(), b = g->addNode(), c = g->addNode();
  edge ab = g->addEdge(a, b);
  g->addEdge(b, c);
  grv::DoubleProperty p(g.get());
  p.setAllNodeValue(1.0);
  p.setNodeValue(a, 2.0);
  // Setting the default value explicitly does not make b count as non-default.
  p.setNodeValue(b, 1.0);
  p.setNodeValue(c, 3.0);
  // Takes c off the list although it held 3.0. Of the three nodes only a remains: b equals the
  // default and c is gone.
  g->delNode(c);
  p.setEdgeValue(ab, 4.0);
  EXPECT_EQ(p.getNonDefaultValuatedNodes().toVector(), (std::vector<node>{a}));
  EXPECT_EQ(p.getNonDefaultValuatedEdges().toVector(), (std::vector<edge>{ab}));
}

TEST(Properties, AssignmentCopiesDefaultsAndValues) {
  auto g = grv::newGraph();
  node a = g->addNode(), b = g->addNode();
  edge ab = g->addEdge(a, b);
  grv::LayoutProperty from(g.get()), to(g.get());
  from.setAllNodeValue(grv::Coord(9, 9, 0));
  from.setNodeValue(a, grv::Coord(1, 1, 0));
  from.setEdgeValue(ab, {grv::Coord(0.5f, 0.5f, 0)});
  from.setNodeValue(node{50}, grv::Coord(7, 7, 7));
  // Must not survive the assignment: b has no value of its own in from, so it ends up with from's
  // default (9, 9, 0).
  to.setNodeValue(b, grv::Coord(3, 3, 3));
  to = from;
  EXPECT_EQ(to.getNodeValue(a), grv::Coord(1, 1, 0));
  EXPECT_EQ(to.getNodeValue(b), grv::Coord(9, 9, 0));
  EXPECT_EQ(to.getNodeDefaultValue(), grv::Coord(9, 9, 0));
  EXPECT_EQ(to.getNodeValue(node{50}), grv::Coord(7, 7, 7));
  ASSERT_EQ(to.getEdgeValue(ab).size(), 1u);
  // Changing the source afterwards shows that the copy shares no values with it.
  from.setNodeValue(a, grv::Coord(2, 2, 2));
  EXPECT_EQ(to.getNodeValue(a), grv::Coord(1, 1, 0));
}

TEST(VectorValues, EqualityWithinTolerance) {
  // Each component is compared by itself. Differences of 0.9 times this in x and z still count as
  // equal, while 1.5 times this in y alone makes the vectors differ.
  const float tol = 0.00034526698f;
  EXPECT_EQ(grv::Vector(1, 2, 3), grv::Vector(1 + tol * 0.9f, 2, 3 - tol * 0.9f));
  EXPECT_NE(grv::Vector(1, 2, 3), grv::Vector(1, 2 + tol * 1.5f, 3));
  EXPECT_EQ(grv::Vector(1, 2, 3) + grv::Vector(1, 1, 1), grv::Vector(2, 3, 4));
  EXPECT_EQ(grv::Vector(2, 4, 6) / 2.0f, grv::Vector(1, 2, 3));
}

} // namespace
