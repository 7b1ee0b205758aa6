#pragma once

#include "Orvane.h"

#include <orvane/OrvaneData.h>

#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace forces_test {

/// A small drawing built element by element: positions and bends in "viewLayout", sizes in
/// "viewSize", and, on demand, "crossable edges" and "bendable edges" selections and a "strength"
/// property (1 everywhere unless set).
struct Drawing {
  std::unique_ptr<grv::Graph> graph = grv::newGraph();
  grv::LayoutProperty *layout = graph->getProperty<grv::LayoutProperty>("viewLayout");
  grv::SizeProperty *sizes = graph->getProperty<grv::SizeProperty>("viewSize");
  grv::BooleanProperty *crossable = nullptr;
  grv::BooleanProperty *bendable = nullptr;
  grv::DoubleProperty *strength = nullptr;

  Drawing() { sizes->setAllNodeValue({1.f, 1.f, 1.f}); }

  grv::node addNode(float x, float y, float side = 1.f) {
    const grv::node n = graph->addNode();
    layout->setNodeValue(n, {x, y, 0.f});
    sizes->setNodeValue(n, {side, side, 1.f});
    return n;
  }
  grv::edge addEdge(grv::node a, grv::node b, std::vector<grv::Coord> bends = {}) {
    const grv::edge e = graph->addEdge(a, b);
    layout->setEdgeValue(e, bends);
    return e;
  }
  void makeCrossable(grv::edge e) {
    if (crossable == nullptr) crossable = graph->getProperty<grv::BooleanProperty>("crossable");
    crossable->setEdgeValue(e, true);
  }
  void makeBendable(grv::edge e) {
    if (bendable == nullptr) bendable = graph->getProperty<grv::BooleanProperty>("bendable");
    bendable->setEdgeValue(e, true);
  }
  void setStrength(grv::edge e, double value) {
    if (strength == nullptr) {
      strength = graph->getProperty<grv::DoubleProperty>("strength");
      strength->setAllNodeValue(1);
      strength->setAllEdgeValue(1);
    }
    strength->setEdgeValue(e, value);
  }
};

/// The run state of a drawing as the main cycle holds it: the `OrvaneData`, the growing
/// sizes (all at `initialSize`) and an `Orvane` whose member operations act on them.
struct RunState {
  std::unique_ptr<OrvaneData> data;
  std::unique_ptr<grv::SizeProperty> currentSizes;
  Orvane orvane{nullptr};

  explicit RunState(Drawing &d, double delta = 10, double gamma = 10)
      : RunState(d.graph.get(), d.layout, d.sizes, delta, gamma, d.crossable, d.bendable,
                 d.strength) {}

  /// The run state of `graph` drawn by `layout`, which the run then changes.
  RunState(grv::Graph *graph, grv::LayoutProperty *layout, grv::SizeProperty *sizes,
           double delta = 10, double gamma = 10, grv::BooleanProperty *crossable = nullptr,
           grv::BooleanProperty *bendable = nullptr, grv::DoubleProperty *strength = nullptr)
      : data(std::make_unique<OrvaneData>(graph, layout, sizes, delta, gamma, crossable, bendable,
                                          strength)),
        currentSizes(std::make_unique<grv::SizeProperty>(data->segmentedGraph)) {
    if (data->planarAugmentationFailed) throw std::runtime_error(data->planarAugmentationError);
    currentSizes->setAllNodeValue(initialSize);
  }

  SNodeData &record(grv::node n) const { return *data->sNodeData.at(n); }
  OEdgeData &record(grv::edge original) const { return *data->oEdgeData.at(original); }
  grv::Vector position(grv::node n) const { return data->segmentedLayout->getNodeValue(n); }

  /// Gives every node of the working graph its full size, so that no growth allowance
  /// enters the rest lengths.
  void growAll() {
    for (grv::node n : data->segmentedGraph->nodes())
      currentSizes->setNodeValue(n,
                                 record(n).original ? data->sizes->getNodeValue(n) : finalBendSize);
  }
};

/// Runs `iterations` iterations of the main cycle on `run`, with the tenth-iteration block
/// but without roll-backs; `check` runs after every iteration.
template <typename Check> void runCycle(RunState &run, unsigned iterations, Check check) {
  OrvaneData &data = *run.data;
  for (unsigned i = 0; i < iterations; ++i) {
    data.setTemperature(static_cast<int>(i), static_cast<int>(iterations));
    run.orvane.calculateForces(data, run.currentSizes.get());
    run.orvane.calculateMaxMovements(data, run.currentSizes.get());
    check(i);
    run.orvane.moveNodes(data);
    if (i % 10 == 0 && i != 0) {
      run.orvane.returnCurrentLayout(data);
      run.orvane.refreshFlexibleEdges(data);
      run.orvane.refreshGravCentre(data);
      run.orvane.expandNodes(data, run.currentSizes.get());
    }
  }
}

/// Source, dummy nodes and target of an original edge's chain, in chain order.
inline std::vector<grv::node> chainNodes(const OEdgeData &o) {
  std::vector<grv::node> chain{o.source};
  chain.insert(chain.end(), o.dummyNodes.begin(), o.dummyNodes.end());
  chain.push_back(o.target);
  return chain;
}

/// Checks that the chain of `o` and the records of the run state agree with the working
/// graph: one more segment than dummy nodes, each segment joining consecutive chain nodes
/// towards the target, one record per element and none for removed ones.
inline void expectConsistentChain(const OrvaneData &data, const OEdgeData &o) {
  const grv::Graph *g = data.segmentedGraph;
  const std::vector<grv::node> chain = chainNodes(o);
  ASSERT_EQ(o.segments.size(), o.dummyNodes.size() + 1);
  std::size_t j = 0;
  for (grv::edge segment : o.segments) {
    ASSERT_TRUE(g->contains(segment));
    EXPECT_EQ(g->source(segment), chain[j]);
    EXPECT_EQ(g->target(segment), chain[j + 1]);
    ASSERT_EQ(data.sEdgeData.count(segment), 1u);
    EXPECT_EQ(data.sEdgeData.at(segment)->oEdge, &o);
    ++j;
  }
  // A chain may pass an original node where it touches one.
  for (grv::node d : o.dummyNodes) {
    ASSERT_TRUE(g->contains(d));
    ASSERT_EQ(data.sNodeData.count(d), 1u);
  }
  if (!o.dummyNodes.empty()) {
    EXPECT_FALSE(g->contains(o.edge));
  }
  EXPECT_EQ(data.sNodeData.size(), g->nodeCount());
  EXPECT_EQ(data.sEdgeData.size(), g->edgeCount());
}

} // namespace forces_test
