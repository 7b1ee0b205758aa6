// The ledger that adds the pair passes' vectors made on many threads: every node gets
// them in the order of the one-thread loop, however the visits fall into blocks and waves.
#include "ForceLedger.h"
#include "RunState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using forces_test::Drawing;
using forces_test::RunState;
using grv::node;
using grv::Vector;

namespace {

void add(Vector &force, const Vector &v) { force += v; }
void subtract(Vector &force, const Vector &v) { force -= v; }

// What the visit of the node of rank `i` gives: a few nodes give hundreds of vectors, most
// a handful or none, some to themselves' neighbours in the order, some far away; the
// vectors' magnitudes differ widely, so that adding them in another order changes bits.
template <typename Visit> void visitOf(const RunArrays &run, std::size_t i, Visit &visit) {
  std::mt19937 random(static_cast<std::uint32_t>(i) * 7919u + 1);
  const std::size_t count = i % 37 == 0 ? 600 : i % 5;
  std::uniform_int_distribution<std::size_t> anyone(0, run.nodes.size() - 1);
  std::uniform_real_distribution<float> exponent(-20, 20), unit(-1, 1);
  const auto vector = [&] {
    const float scale = std::exp2(exponent(random));
    return Vector(scale * unit(random), scale * unit(random), 0);
  };
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t j =
        k % 3 == 0 ? std::min(run.nodes.size() - 1, i + 1 + k % 4) : anyone(random);
    if (k % 2 == 0) visit.add(vector());
    if (j != i) visit.subtract(run.nodes[j], vector());
  }
}

struct Direct {
  std::vector<Vector> &forces;
  Vector &own;
  void add(const Vector &v) const { ::add(own, v); }
  void subtract(node target, const Vector &v) const { ::subtract(forces[target.id], v); }
};

std::vector<std::uint32_t> bitsOf(const RunArrays &run) {
  std::vector<std::uint32_t> bits;
  for (node n : run.nodes)
    for (float v : {run.of(n).force.x, run.of(n).force.y})
      bits.push_back(std::bit_cast<std::uint32_t>(v));
  return bits;
}

TEST(ForceLedger, GivesEveryNodeItsVectorsInTheOrderOfOneThread) {
  Drawing d;
  for (int k = 0; k < 400; ++k)
    d.addEdge(d.addNode(float(k % 20) * 30, float(k / 20) * 30),
              d.addNode(float(k % 20) * 30 + 10, float(k / 20) * 30 + 5));
  RunState state(d);
  const RunArrays run(*state.data, state.currentSizes.get());
  const auto start = [&] {
    for (node n : run.nodes)
      run.of(n).force = Vector(1, -1, 0);
  };

  start();
  std::vector<Vector> forces(run.record.size());
  for (node n : run.nodes)
    forces[n.id] = run.of(n).force;
  for (std::size_t i = 0; i < run.nodes.size(); ++i) {
    const Direct direct{forces, forces[run.nodes[i].id]};
    visitOf(run, i, direct);
  }
  for (node n : run.nodes)
    run.of(n).force = forces[n.id];
  const std::vector<std::uint32_t> one = bitsOf(run);

  // A budget of one wave for everything, of a few blocks, below a single visit's vectors,
  // and none at all (a block a wave); the second pass cuts its blocks by what the first
  // found.
  for (const std::size_t budget :
       {ForceLedger::defaultWaveBudget, std::size_t(2000), std::size_t(50), std::size_t(0)})
    for (const unsigned threads : {2u, 5u}) {
      SCOPED_TRACE(testing::Message() << "budget " << budget << ", " << threads << " threads");
      ForceLedger ledger(budget);
      ForceLedger::History history;
      StepThreads pool(threads);
      for (int pass = 0; pass < 2; ++pass) {
        start();
        ledger.pass<add, subtract>(history, run, pool,
                                   [&](node n, ForceLedger::Visit &visit, unsigned) {
                                     visitOf(run, run.rank[n.id], visit);
                                   });
        EXPECT_TRUE(bitsOf(run) == one) << "pass " << pass;
      }
    }
}

} // namespace
