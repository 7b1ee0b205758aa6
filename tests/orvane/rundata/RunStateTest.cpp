// The run state: records, the segmented graph with its chains, the cooling values, the
// release on a failed planarisation, and that the caller's graph stays as it was.
#include "RunDataFixtures.h"

#include <grevel/PluginLister.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using grv::Coord;
using grv::edge;
using grv::node;
using rundata_test::Drawing;

namespace {

// Copying the lists into vectors lets EXPECT_EQ compare them with brace-written expectations and
// print both sides.
std::vector<node> listOf(const std::list<node> &l) { return {l.begin(), l.end()}; }
std::vector<edge> listOf(const std::list<edge> &l) { return {l.begin(), l.end()}; }

// Checks invariants 1 to 3 of the run state: one record per element of each graph, and
// every chain joining its ends through its dummy nodes, segment by segment.
void expectConsistent(const OrvaneData &data) {
  // The graph is dereferenced at once, so this check is for runs whose planarisation succeeded;
  // after a failure segmentedGraph is null.
  const grv::Graph &sg = *data.segmentedGraph;
  EXPECT_EQ(data.sNodeData.size(), sg.nodeCount());
  EXPECT_EQ(data.sEdgeData.size(), sg.edgeCount());
  EXPECT_EQ(data.oEdgeData.size(), data.graph->edgeCount());
  for (node n : sg.nodes()) {
    // An ASSERT keeps the at() calls below from throwing on a missing record. It returns from this
    // helper alone, so the calling test still goes on.
    ASSERT_EQ(data.sNodeData.count(n), 1u);
    EXPECT_EQ(data.sNodeData.at(n)->node, n);
    EXPECT_EQ(data.sNodeData.at(n)->original, data.graph->contains(n));
  }
  for (edge e : sg.edges())
    ASSERT_EQ(data.sEdgeData.count(e), 1u);
  for (const auto &[e, o] : data.oEdgeData) {
    // Must hold before the walk below: with d dummy nodes the chain has d + 2 entries and the
    // segments number d + 1, so chain[k + 1] stays in range up to the last segment.
    ASSERT_EQ(o->segments.size(), o->dummyNodes.size() + 1);
    std::vector<node> chain{o->source};
    chain.insert(chain.end(), o->dummyNodes.begin(), o->dummyNodes.end());
    chain.push_back(o->target);
    std::size_t k = 0;
    for (edge s : o->segments) {
      ASSERT_TRUE(sg.contains(s));
      // Segments are directed along the original edge, from its source to its target, so both ends
      // are compared in order and not as an unordered pair.
      EXPECT_EQ(sg.source(s), chain[k]);
      EXPECT_EQ(sg.target(s), chain[k + 1]);
      EXPECT_EQ(data.sEdgeData.at(s)->oEdge, o);
      ++k;
    }
    // An undivided edge is its own single segment and keeps its id in the segmented graph; a
    // divided one is replaced there by its segments.
    EXPECT_EQ(sg.contains(e), o->dummyNodes.empty());
  }
  // Both names refer to one layout, which is why the positions of dummy nodes turn up in the
  // result layout that the caller handed in.
  EXPECT_EQ(data.segmentedLayout, data.layout);
}

TEST(RunStateRecords, GraphWithoutEdgesHasOnlyItsNodes) {
  Drawing d;
  d.add(0, 0);
  d.add(5, 0);
  d.add(0, 5);
  auto data = d.run();
  EXPECT_TRUE(data->oEdgeData.empty());
  EXPECT_TRUE(data->sEdgeData.empty());
  EXPECT_EQ(data->segmentedGraph->nodeCount(), 3u);
  expectConsistent(*data);
  // The constructor leaves both trees unbuilt; they exist after setTemperature, as the cooling
  // tests check.
  EXPECT_EQ(data->nodeQuadTree, nullptr);
  EXPECT_EQ(data->edgeQuadTree, nullptr);
  // This is the limit before any call to setTemperature, the same 50 that the schedule gives at
  // iteration 0.
  EXPECT_EQ(data->maxMovement, 50);
  EXPECT_EQ(data->gravCentre, grv::Vector(0, 0, 0));
}

TEST(RunStateRecords, StrengthsAndFlagsWithoutSelections) {
  Drawing d;
  const node a = d.add(0, 0), b = d.add(10, 0), c = d.add(0, 10), z = d.add(10, 10);
  d.sizes->setNodeValue(a, grv::Size(2, 9, 1)); // the larger of width and height counts
  d.sizes->setNodeValue(b, grv::Size(3, 1, 1));
  d.sizes->setNodeValue(z, grv::Size(0, 0, 1));
  const edge ab = d.link(a, b), ac = d.link(a, c), bz = d.link(b, z);
  auto data = d.run();
  // The roots are taken in float and then widened, and the comparisons below are exact: sqrt(3.f)
  // differs from sqrt(3.0), so the record has to round in the same way. Node c keeps the fixture's
  // 1 × 1 size, hence 1.
  const double ka = std::sqrt(9.f), kb = std::sqrt(3.f), kc = 1;
  EXPECT_EQ(data->sNodeData.at(a)->strength, ka);
  EXPECT_EQ(data->sNodeData.at(b)->strength, kb);
  EXPECT_EQ(data->sNodeData.at(c)->strength, kc);
  EXPECT_EQ(data->sNodeData.at(z)->strength, 0);
  // An edge's strength is the geometric mean of its ends' strengths, here the root of 3 × 1.732,
  // about 2.28. An end of strength 0, like z, therefore brings the whole edge to 0.
  EXPECT_EQ(data->oEdgeData.at(ab)->strength, std::sqrt(ka * kb));
  EXPECT_EQ(data->oEdgeData.at(ac)->strength, std::sqrt(ka * kc));
  EXPECT_EQ(data->oEdgeData.at(bz)->strength, 0);
  for (const auto &[e, o] : data->oEdgeData) {
    EXPECT_FALSE(o->crossable);
    EXPECT_FALSE(o->bendable);
    // Looking up a segment by the original edge's id works here because none of these edges has a
    // bend.
    EXPECT_EQ(data->sEdgeData.at(e)->strength, o->strength);
  }
  for (const auto &[n, record] : data->sNodeData) {
    EXPECT_EQ(record->force, grv::Vector(0, 0, 0));
    for (double limit : record->maxMovements)
      EXPECT_EQ(limit, 50);
  }
}

TEST(RunStateRecords, SelectionsAndStrengthProperty) {
  Drawing d;
  const node a = d.add(0, 0), b = d.add(10, 0), c = d.add(0, 10);
  d.sizes->setNodeValue(a, grv::Size(4, 4, 1));
  const edge ab = d.link(a, b), bc = d.link(b, c, {Coord(6, 6, 0)});
  grv::BooleanProperty crossable(d.graph.get()), bendable(d.graph.get());
  crossable.setEdgeValue(bc, true);
  bendable.setEdgeValue(ab, true);
  grv::DoubleProperty strength(d.graph.get());
  strength.setNodeValue(a, 3);
  strength.setNodeValue(b, 0.5);
  strength.setNodeValue(c, 2);
  strength.setEdgeValue(ab, 4);
  strength.setEdgeValue(bc, 0.25);
  auto data = d.run(&crossable, &bendable, &strength);
  // The property's value multiplies the root of the node's size: 3 × √4 = 6. Nodes b and c are 1 ×
  // 1, so their strengths are the property values themselves.
  EXPECT_EQ(data->sNodeData.at(a)->strength, 3 * 2.0);
  EXPECT_EQ(data->sNodeData.at(b)->strength, 0.5);
  // The edge's own property value scales the geometric mean of the finished node strengths: 4 ×
  // √(6 × 0.5), about 6.93. For bc it is 0.25 × √(0.5 × 2) = 0.25.
  EXPECT_EQ(data->oEdgeData.at(ab)->strength, 4 * std::sqrt(6.0 * 0.5));
  EXPECT_EQ(data->oEdgeData.at(bc)->strength, 0.25 * std::sqrt(0.5 * 2.0));
  EXPECT_TRUE(data->oEdgeData.at(ab)->bendable);
  EXPECT_FALSE(data->oEdgeData.at(ab)->crossable);
  // The bent crossable edge is divided like any other, and its segments say crossable.
  const OEdgeData *o = data->oEdgeData.at(bc);
  EXPECT_TRUE(o->crossable);
  ASSERT_EQ(o->segments.size(), 2u);
  for (edge s : o->segments)
    EXPECT_TRUE(data->sEdgeData.at(s)->crossable);
  // A dummy node takes the arithmetic mean of the strengths at the original edge's ends, (0.5 + 2)
  // / 2 = 1.25, unlike the edge, which uses the geometric mean.
  EXPECT_EQ(data->sNodeData.at(o->dummyNodes.front())->strength, (0.5 + 2.0) * 0.5);
  expectConsistent(*data);
}

TEST(RunStateRecords, SegmentRecordsKeepTheirCopies) {
  OEdgeData o(edge(3), node(1), node(2), true, false, 2.5);
  // The segment copies strength and crossable when it is constructed, so later changes to the
  // original's record do not reach it. The link back to that record is a plain pointer.
  SEdgeData s(edge(7), &o);
  o.strength = 9;
  o.crossable = false;
  EXPECT_EQ(s.strength, 2.5);
  EXPECT_TRUE(s.crossable);
  EXPECT_EQ(s.oEdge, &o);

  SNodeData n(node(4), false, 1.5, 20);
  n.force = grv::Vector(1, 2, 3);
  n.maxMovements[5] = 0;
  n.boundaryEdges.insert(&o);
  // Clearing resets what one iteration accumulates, the force and the movement limits, with all
  // limits set to the value passed in. The boundary set and the strength belong to the whole run
  // and must survive.
  n.clear(7);
  EXPECT_EQ(n.force, grv::Vector(0, 0, 0));
  for (double limit : n.maxMovements)
    EXPECT_EQ(limit, 7);
  EXPECT_EQ(n.boundaryEdges.size(), 1u);
  EXPECT_EQ(n.strength, 1.5);
}

// The boundary sets iterate in increasing edge id whatever the order of insertion or the
// addresses of the records, and hold each record once.
TEST(BoundarySet, KeepsRecordsOnceInEdgeOrder) {
  // The vector owns the records and the sets below hold bare pointers to them, so it has to
  // outlive the sets. Indices 0 to 4 stand for edge ids 5, 1, 9, 3 and 7.
  std::vector<std::unique_ptr<OEdgeData>> records;
  for (std::uint32_t id : {5u, 1u, 9u, 3u, 7u})
    records.push_back(std::make_unique<OEdgeData>(edge(id), node(0), node(1), false, false, 1));
  auto ids = [](const OEdgeSet &set) {
    std::vector<std::uint32_t> out;
    for (const OEdgeData *o : set)
      out.push_back(o->edge.id);
    return out;
  };
  OEdgeSet set;
  // As with std::set, the second member of the result tells whether the record was new; inserting
  // it again gives false and changes nothing.
  EXPECT_TRUE(set.insert(records[0].get()).second);
  EXPECT_TRUE(set.insert(records[1].get()).second);
  EXPECT_FALSE(set.insert(records[0].get()).second);
  set.insert(records[2].get());
  EXPECT_EQ(ids(set), (std::vector<std::uint32_t>{1, 5, 9}));
  EXPECT_TRUE(set.contains(records[2].get()));
  EXPECT_EQ(set.count(records[3].get()), 0u);
  EXPECT_EQ(set.find(records[3].get()), set.end());

  // Building from a list has to sort and drop repeats: ids 3, 5, 7, 3 become 3, 5, 7.
  const OEdgeSet other({records[3].get(), records[0].get(), records[4].get(), records[3].get()});
  EXPECT_EQ(ids(other), (std::vector<std::uint32_t>{3, 5, 7}));
  // The two sets overlap in id 5, which must appear once: {1, 5, 9} with {3, 5, 7} gives {1, 3, 5,
  // 7, 9}.
  set.unite(other);
  EXPECT_EQ(ids(set), (std::vector<std::uint32_t>{1, 3, 5, 7, 9}));
  EXPECT_EQ(set.erase(records[0].get()), 1u);
  EXPECT_EQ(set.erase(records[0].get()), 0u);
  EXPECT_EQ(ids(set), (std::vector<std::uint32_t>{1, 3, 7, 9}));
  OEdgeSet copy = set;
  EXPECT_EQ(copy, set);
  copy.clear();
  EXPECT_TRUE(copy.empty());
  copy.unite(set);
  EXPECT_EQ(copy, set);
}

TEST(SegmentedGraph, ChainsThroughDummyNodesAtTheBends) {
  Drawing d;
  const node a = d.add(0, 0), b = d.add(100, 0), c = d.add(50, 80);
  const edge straight = d.link(a, b);
  const edge oneBend = d.link(b, c, {Coord(90, 50, 7)});
  // Both ends of the loop are a, so its two bends give the chain a, d2, d3, a with three segments.
  const edge loop = d.link(a, a, {Coord(-10, -10, 0), Coord(-10, 10, 0)});
  // The twins join the same two nodes, so chains looked up by their ends would be mixed up; each
  // twin must get a dummy node of its own.
  const edge twin1 = d.link(a, c, {Coord(20, 40, 0)});
  const edge twin2 = d.link(a, c, {Coord(30, 30, 0)});
  auto data = d.run();
  expectConsistent(*data);

  const OEdgeData *s = data->oEdgeData.at(straight);
  EXPECT_EQ(listOf(s->segments), std::vector<edge>{straight});
  EXPECT_TRUE(s->dummyNodes.empty());

  // New ids follow the original edges' order, bend by bend: node then edge.
  const node d1(3), d2(4), d3(5), d4(6), d5(7);
  // Nodes a, b and c hold ids 0 to 2 and the original edges ids 0 to 4. The first bend therefore
  // makes node 3 with edges 5 and 6.
  const OEdgeData *one = data->oEdgeData.at(oneBend);
  EXPECT_EQ(listOf(one->dummyNodes), std::vector<node>{d1});
  EXPECT_EQ(listOf(one->segments), (std::vector<edge>{edge(5), edge(6)}));
  EXPECT_FALSE(data->segmentedGraph->contains(oneBend));
  const Coord at = data->segmentedLayout->getNodeValue(d1);
  EXPECT_EQ(at.x, 90);
  EXPECT_EQ(at.y, 50);
  EXPECT_EQ(at.z, 7);
  EXPECT_FALSE(data->sNodeData.at(d1)->original);

  const OEdgeData *l = data->oEdgeData.at(loop);
  EXPECT_EQ(listOf(l->dummyNodes), (std::vector<node>{d2, d3}));
  EXPECT_EQ(data->segmentedGraph->target(l->segments.back()), a);

  const OEdgeData *t1 = data->oEdgeData.at(twin1);
  const OEdgeData *t2 = data->oEdgeData.at(twin2);
  EXPECT_EQ(listOf(t1->dummyNodes), std::vector<node>{d4});
  EXPECT_EQ(listOf(t2->dummyNodes), std::vector<node>{d5});
  // Three originals and five bends make 8 nodes. The edge total below adds up the chains in
  // linking order, one segment more than bends for each: 10.
  EXPECT_EQ(data->segmentedGraph->nodeCount(), 8u);
  EXPECT_EQ(data->segmentedGraph->edgeCount(), 1u + 2 + 3 + 2 + 2);
}

TEST(SegmentedGraph, BendableEdgesWithoutBendsMakeNoDummyNodes) {
  Drawing d;
  const node a = d.add(0, 0), b = d.add(30, 0);
  const edge e = d.link(a, b);
  grv::BooleanProperty bendable(d.graph.get());
  // Being bendable does not divide an edge; bends in the drawing do.
  bendable.setAllEdgeValue(true);
  auto data = d.run(nullptr, &bendable);
  EXPECT_EQ(listOf(data->oEdgeData.at(e)->segments), std::vector<edge>{e});
  EXPECT_EQ(data->segmentedGraph->nodeCount(), 2u);
}

// Everything a caller can see of a graph: elements, sub-graphs and every property value
// of every element id up to `ids`.
struct GraphPicture {
  std::vector<node> nodes;
  std::vector<std::pair<node, node>> edges;
  unsigned subGraphs = 0;
  std::vector<std::string> properties;
  std::vector<std::string> values;

  // Passing a bound well above the ids in use also catches values left behind at ids that were
  // added and removed again.
  GraphPicture(grv::Graph &g, std::uint32_t ids) {
    nodes = g.nodes().toVector();
    for (edge e : g.edges())
      edges.push_back(g.ends(e));
    subGraphs = g.numberOfSubGraphs();
    properties = g.propertyNames();
    // Layout and size values are written out; a property of another type adds its name and an
    // empty string. Comparing text also lets a NaN position equal itself, which a float comparison
    // would not.
    for (const std::string &name : properties) {
      std::ostringstream out;
      if (auto *layout = dynamic_cast<grv::LayoutProperty *>(g.propertyByName(name))) {
        for (std::uint32_t i = 0; i < ids; ++i) {
          out << layout->getNodeValue(node(i)) << ';';
          for (const Coord &c : layout->getEdgeValue(edge(i)))
            out << c;
        }
      } else if (auto *size = dynamic_cast<grv::SizeProperty *>(g.propertyByName(name))) {
        for (std::uint32_t i = 0; i < ids; ++i)
          out << size->getNodeValue(node(i)) << ';';
      }
      values.push_back(out.str());
    }
  }
  bool operator==(const GraphPicture &) const = default;
};

// Two crossing edges (a crossing node is added and removed again), a bent edge and a
// crossable one: construction and destruction leave the caller's graph as it was, and
// the result layout gains only the dummy nodes' positions.
TEST(SegmentedGraph, CallersGraphUntouchedButForDummyPositions) {
  Drawing d;
  // The bent edge c–e runs from (10, 0) to (3, 4) and meets the diagonal a–b near (3.64, 3.64), so
  // the planarisation has a crossing to handle.
  const node a = d.add(0, 0), b = d.add(10, 10), c = d.add(10, 0), e = d.add(0, 10);
  d.link(a, b);
  d.link(c, e, {Coord(3, 4, 1)});
  const edge crossing = d.link(a, c);
  d.link(e, b);
  d.graph->addSubGraph("kept")->addNode(a);
  grv::BooleanProperty crossable(d.graph.get());
  crossable.setEdgeValue(crossing, true);
  const GraphPicture before(*d.graph, 64);
  {
    // The inner block ends the run state's life before the last comparison, so that destruction is
    // checked as well as construction.
    auto data = d.run(&crossable);
    expectConsistent(*data);
    // The clone's copy of "kept" only: the planarised sub-graph is gone again.
    EXPECT_EQ(data->segmentedGraph->numberOfSubGraphs(), 1u);
    // Four originals and the dummy node of the one bend; a crossing node left behind would make it
    // 6.
    EXPECT_EQ(data->segmentedGraph->nodeCount(), 5u);
    EXPECT_EQ(GraphPicture(*d.graph, 64), before);
    const node dummy = data->oEdgeData.at(edge(1))->dummyNodes.front();
    for (std::uint32_t i = 0; i < 64; ++i) {
      const node n(i);
      // For ids that no node has, both layouts should give their default, so a stray position at
      // any of the 64 ids shows up.
      const Coord expected = n == dummy ? Coord(3, 4, 1) : d.view->getNodeValue(n);
      EXPECT_EQ(d.result.getNodeValue(n), expected) << "node " << i;
      EXPECT_EQ(d.result.getEdgeValue(edge(i)), d.view->getEdgeValue(edge(i))) << "edge " << i;
    }
  }
  EXPECT_EQ(GraphPicture(*d.graph, 64), before);
}

// A host algorithm that adds a node, as a planarisation would, and then fails.
class HalfPlanarisation final : public grv::Algorithm {
public:
  explicit HalfPlanarisation(const grv::PluginContext *context) : grv::Algorithm(context) {}
  std::string name() const override { return "Half Planarisation"; }
  std::string author() const override { return "tests"; }
  std::string date() const override { return "today"; }
  std::string info() const override { return "adds a node, then fails"; }
  std::string release() const override { return "1.0"; }
  std::string grevelRelease() const override { return grv::GREVEL_RELEASE; }
  bool run() override {
    grv::LayoutProperty *coordinates = nullptr;
    dataSet->get("coordinates", coordinates);
    // The node and its position are put in place before the failure, so the release has something
    // half finished to clear away.
    coordinates->setNodeValue(graph->addNode(), Coord(5, 5, 0));
    pluginProgress->setError("gave up half way");
    return false;
  }
};

class HalfPlanarisationFactory final : public grv::FactoryInterface {
public:
  grv::Plugin *createPluginObject(grv::PluginContext *context) override {
    return new HalfPlanarisation(context);
  }
};

struct FailureCase {
  const char *what;
  const char *algorithm;
  bool unplaceable; // a node at a non-finite position, which the planarisation refuses
  const char *message;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name instead
// of the struct's raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.what; }

class FailedPlanarisation : public testing::TestWithParam<FailureCase> {};

TEST_P(FailedPlanarisation, ReleasesEverythingAndSaysWhy) {
  // The factory is static because it is registered once and serves the later cases too; the check
  // below keeps a second case from registering it again.
  static HalfPlanarisationFactory factory;
  if (!grv::PluginLister::instance().pluginExists("Half Planarisation"))
    grv::PluginLister::registerPlugin(&factory);
  const FailureCase &c = GetParam();
  Drawing d;
  const node a = d.add(0, 0), b = d.add(10, 10), e = d.add(10, 0), f = d.add(0, 10);
  d.link(a, b, {Coord(2, 8, 0)});
  d.link(e, f);
  if (c.unplaceable) d.add(std::nanf(""), 0);
  const GraphPicture before(*d.graph, 32);
  // Node ids run from 0 without gaps, so the count is the id the dummy node will get: 4, or 5 with
  // the unplaceable node. A position at a higher id could only come from the planarisation.
  const std::uint32_t dummy = d.graph->nodeCount();
  auto data = d.run(nullptr, nullptr, nullptr, 10, c.algorithm);
  // The constructor reports the failure through this flag and the message instead of throwing, so
  // a caller has to look at the flag before using the graph or the records, which are gone.
  EXPECT_TRUE(data->planarAugmentationFailed);
  EXPECT_NE(data->planarAugmentationError.find(c.message), std::string::npos)
      << data->planarAugmentationError;
  EXPECT_EQ(data->segmentedGraph, nullptr);
  EXPECT_TRUE(data->sNodeData.empty());
  EXPECT_TRUE(data->sEdgeData.empty());
  EXPECT_TRUE(data->oEdgeData.empty());
  EXPECT_EQ(GraphPicture(*d.graph, 32), before);
  // Only the dummy node may have left a position in the result.
  for (std::uint32_t i = dummy + 1; i < 32; ++i)
    EXPECT_EQ(d.result.getNodeValue(node(i)), d.result.getNodeDefaultValue()) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, FailedPlanarisation,
    testing::Values(FailureCase{"missing", "No Such Planarisation", false,
                                "No Such Planarisation failed: no algorithm named"},
                    FailureCase{"refusing", planarAugmentationName, true,
                                "Planar Augmentation failed: "},
                    FailureCase{"half done", "Half Planarisation", false,
                                "Half Planarisation failed: gave up half way"}),
    [](const testing::TestParamInfo<FailureCase> &p) {
      // GoogleTest allows only letters, digits and underscores in a parameter name, so "half done"
      // becomes "half_done".
      std::string name = p.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

struct CoolingCase {
  int i;
  double temperature, maxMovement, attraction, repulsion;
};

TEST(Cooling, ScheduleOfThreeHundredIterations) {
  Drawing d;
  const node a = d.add(0, 0), b = d.add(10, 0);
  d.link(a, b);
  auto data = d.run();
  EXPECT_EQ(data->maxMovement, 50);
  // With t = 1 − i / 300, the expected values follow 50t for the movement, 0.4 + 0.6t for the
  // attraction and 5 − 3t for the repulsion. At i = 150, t is 0.5, which gives 25, 0.7 and 3.5.
  for (const CoolingCase &c : {CoolingCase{0, 1, 50, 1.0, 2.0}, CoolingCase{150, 0.5, 25, 0.7, 3.5},
                               CoolingCase{270, 0.1, 5, 0.46, 4.7}}) {
    for (auto &[n, record] : data->sNodeData) {
      // Forces and limits are spoiled before each call, so the checks below prove that
      // setTemperature resets them and does not merely find them untouched.
      record->force = grv::Vector(4, 4, 4);
      record->maxMovements.fill(-1);
    }
    data->setTemperature(c.i, 300);
    EXPECT_DOUBLE_EQ(data->temperature, c.temperature) << c.i;
    EXPECT_DOUBLE_EQ(data->maxMovement, c.maxMovement) << c.i;
    EXPECT_DOUBLE_EQ(data->attractionExponent, c.attraction) << c.i;
    EXPECT_DOUBLE_EQ(data->repulsionExponent, c.repulsion) << c.i;
    for (const auto &[n, record] : data->sNodeData) {
      EXPECT_EQ(record->force, grv::Vector(0, 0, 0));
      for (double limit : record->maxMovements)
        EXPECT_EQ(limit, data->maxMovement);
      EXPECT_FALSE(record->boundaryEdges.empty());
    }
    ASSERT_NE(data->nodeQuadTree, nullptr);
    ASSERT_NE(data->edgeQuadTree, nullptr);
  }
  // This comparison is exact, unlike those in the loop: 30 / 300 gives the double 0.1, while 1 −
  // 0.9 gives 0.09999999999999998, so the order of the arithmetic matters.
  EXPECT_EQ(data->temperature, 0.1);
}

TEST(Cooling, ResetKeepsTheScheduleAndRebuildsTheIndex) {
  Drawing d;
  const node a = d.add(0, 0), b = d.add(10, 0);
  d.link(a, b);
  auto data = d.run();
  data->setTemperature(100, 200);
  data->sNodeData.at(a)->force = grv::Vector(1, 1, 0);
  data->sNodeData.at(b)->maxMovements[3] = 0;
  // The trees were built with b at x = 10, so they are out of date until reset rebuilds them. With
  // b 1 wide, its right side is then at 500 + 0.5 = 500.5.
  data->segmentedLayout->setNodeValue(b, Coord(500, 500, 0));
  data->reset();
  EXPECT_EQ(data->temperature, 0.5);
  EXPECT_EQ(data->maxMovement, 25);
  EXPECT_DOUBLE_EQ(data->attractionExponent, 0.7);
  EXPECT_EQ(data->sNodeData.at(a)->force, grv::Vector(0, 0, 0));
  // The limit is refilled with the current, cooled value and not with the starting 50.
  EXPECT_EQ(data->sNodeData.at(b)->maxMovements[3], 25);
  // The new index sees b where it is now.
  EXPECT_EQ(data->nodeQuadTree->box(0).max.x, 500.5f);
}

} // namespace
