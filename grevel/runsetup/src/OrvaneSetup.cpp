#include <grevel/runsetup/OrvaneSetup.h>

#include <grevel/PluginLister.h>
#include <grevel/PluginProgress.h>
#include <grevel/io/GraphFile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace grv::setup {

namespace {

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// How the file names an element, for messages; the graph's own id when it has no file id.
std::string nodeName(const Graph &graph, node n) {
  if (auto *ids = dynamic_cast<const StringProperty *>(graph.propertyByName(io::idPropertyName)))
    if (!ids->getNodeValue(n).empty()) return "node " + quoted(ids->getNodeValue(n));
  return "node " + std::to_string(n.id);
}

std::string edgeName(const Graph &graph, edge e) {
  if (auto *ids = dynamic_cast<const StringProperty *>(graph.propertyByName(io::idPropertyName)))
    if (!ids->getEdgeValue(e).empty()) return "edge " + quoted(ids->getEdgeValue(e));
  const auto [s, t] = graph.ends(e);
  return "edge from " + nodeName(graph, s) + " to " + nodeName(graph, t);
}

double planarDistance(const Coord &a, const Coord &b) {
  return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

double largerSide(const Size &s) { return std::max(double(s.x), double(s.y)); }

// The median of `values` (which it reorders); the mean of the middle two for an even count.
double median(std::vector<double> &values) {
  const std::size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + half, values.end());
  const double upper = values[half];
  if (values.size() % 2 == 1) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + half);
  return (lower + upper) / 2;
}

void checkStrengthValue(double value, const std::string &element, const std::string &property) {
  if (std::isfinite(value) && value >= 0) return;
  throw SetupError("the strength of " + element + " (attribute " + quoted(property) + ") is " +
                   number(value) + "; strengths must be finite numbers of 0 or more");
}

} // namespace

void checkOrvaneParameters(const DataSet &parameters) {
  double delta = 0;
  if (parameters.get<double>("delta", delta) && !(delta > 0))
    throw SetupError("parameter \"delta\", the ideal edge length, must be greater than 0, and " +
                     number(delta) + " is not: with it no node would move");
  double gamma = 0;
  if (parameters.get<double>("gamma", gamma) && !(gamma >= 0))
    throw SetupError("parameter \"gamma\", the node-edge distance, must be 0 or more, and " +
                     number(gamma) + " is not");
  unsigned int iterations = 0;
  if (parameters.get<unsigned int>("nb iterations", iterations) && iterations == 0)
    throw SetupError("parameter \"nb iterations\" must be from 1 to " +
                     std::to_string(std::numeric_limits<unsigned int>::max()) +
                     ", and 0 would leave the drawing as it is");
}

CompletedStrengths completeStrengths(Graph &graph, const DoubleProperty &given,
                                     const std::vector<node> &missingNodes,
                                     const std::vector<edge> &missingEdges) {
  CompletedStrengths out;
  out.property = std::make_unique<DoubleProperty>(&graph, given.getName());
  out.property->setAllNodeValue(1.0);
  out.property->setAllEdgeValue(1.0);
  std::unordered_set<std::uint32_t> nodesWithout, edgesWithout;
  for (node n : missingNodes)
    nodesWithout.insert(n.id);
  for (edge e : missingEdges)
    edgesWithout.insert(e.id);
  for (node n : graph.nodes()) {
    if (nodesWithout.count(n.id)) {
      ++out.defaultedNodes;
      continue;
    }
    const double value = given.getNodeValue(n);
    checkStrengthValue(value, nodeName(graph, n), given.getName());
    out.property->setNodeValue(n, value);
  }
  for (edge e : graph.edges()) {
    if (edgesWithout.count(e.id)) {
      ++out.defaultedEdges;
      continue;
    }
    const double value = given.getEdgeValue(e);
    checkStrengthValue(value, edgeName(graph, e), given.getName());
    out.property->setEdgeValue(e, value);
  }
  return out;
}

double nodeStrength(node n, const SizeProperty &sizes, const DoubleProperty *strength) {
  const double own = strength != nullptr ? strength->getNodeValue(n) : 1.0;
  // The layout takes the root in single precision on the float side.
  const Size &s = sizes.getNodeValue(n);
  return own * std::sqrt(std::max(s.x, s.y));
}

void checkSomeNodeCanMove(const Graph &graph, const SizeProperty &sizes,
                          const DoubleProperty *strength) {
  if (graph.nodeCount() == 0) return;
  for (node n : graph.nodes())
    if (nodeStrength(n, sizes, strength) > 0) return;
  throw SetupError(
      std::string("no node can move: every node has strength 0 (") +
      (strength != nullptr ? "its " + quoted(strength->getName()) + " value" : "its value") +
      " times the square root of its larger side), so no force acts on any");
}

std::optional<double> medianEdgeLength(const Graph &graph, const LayoutProperty &layout) {
  std::vector<double> lengths;
  for (edge e : graph.edges()) {
    const auto [s, t] = graph.ends(e);
    const double length = planarDistance(layout.getNodeValue(s), layout.getNodeValue(t));
    if (length > 0 && std::isfinite(length)) lengths.push_back(length);
  }
  if (lengths.empty()) return std::nullopt;
  return median(lengths);
}

std::optional<double> scaleFactor(const Graph &graph, const LayoutProperty &before,
                                  const LayoutProperty &after) {
  const std::optional<double> was = medianEdgeLength(graph, before);
  const std::optional<double> is = medianEdgeLength(graph, after);
  if (!was || !is) return std::nullopt;
  return *is / *was;
}

namespace {

// How far the ends of an edge stand apart when the nodes are too large for the drawing:
// their half larger sides (the layout grows every node as a square of its larger side)
// and this share more.
constexpr double apartMargin = 1.1;

// The share of the edges whose ends must stand apart at the target scale: the layout
// evens the edges out, so the target follows the tighter ones, not the median.
constexpr double apartQuantile = 0.75;

// The smallest delta, in larger node sides: a node grows by at most 1.9 times the room
// around it in a block of ten iterations, and the room is at most the largest movement of
// an iteration, 5 delta at the start, cooling towards 0. Below this the nodes cannot grow
// to full size within the run, and every block is repeated while they lag behind.
constexpr double smallestDeltaPerSide = 1.0 / 40;

// The smallest delta in node sides per node strength for a drawing whose nodes start on
// top of each other: node repulsion keeps a gap of its rest length, the strengths times
// delta, between nodes, and nodes that start buried among several others escape only
// when that gap is about half a side (networkx drawings, whose unit coordinates put nodes
// of size 1 three times closer than their size, kept 5 to 50 overlapping pairs below it).
// Nodes that overlap a neighbour or two hold apart with far less, and a larger gap only
// spreads the drawing: the floor rises from none at `lightCrowding` overlapping neighbours
// per node to the full share at `heavyCrowding`.
constexpr double crowdedGapPerSide = 0.5;
constexpr double lightCrowding = 1.5;
constexpr double heavyCrowding = 4;

// The smallest and the largest delta in target edge lengths: a delta beyond those bounds
// asks for edges 50 times shorter or several times longer than the target.
constexpr double smallestDeltaShare = 0.02;
constexpr double largestDeltaShare = 1.0;

// A chosen gamma in deltas. The node-edge zone is gamma times the root of the node's and
// the edge's strengths, and node repulsion keeps delta times the strengths between nodes,
// so this keeps a node's clearance from an edge at about a third of its gap to the next
// node; with gamma = delta, a drawing with many crossings (small faces) grows 2 to 4 times
// over to give every node that clearance on all sides.
constexpr double gammaPerDelta = 0.3;

// A trial within this factor of the target is taken as it is.
constexpr double closeEnough = 1.08;

// One edge as the delta choice sees it.
struct EdgeModel {
  double halfSides;  // half the larger side of each end, summed
  double restFactor; // the rest gap between its ends, per unit of delta
};

// Where the layout settles an edge's ends for `delta`: their half sides apart, and their
// rest gap more, where attraction along the edge and repulsion between its ends, both with
// that rest length, balance. Node repulsion reaches a neighbour's box from 3 delta beyond
// the node's own, so the gap holds however large the nodes are. On the drawings of
// bench/scale this is within 10% of the median edge length the layout reaches, except on
// drawings whose edges are pushed by the nodes they pass (many crossings, long edges),
// which the trials correct.
double settledLength(const EdgeModel &e, double delta) {
  return e.halfSides + e.restFactor * delta;
}

double medianSettledLength(const std::vector<EdgeModel> &edges, double delta) {
  std::vector<double> lengths;
  lengths.reserve(edges.size());
  for (const EdgeModel &e : edges)
    lengths.push_back(settledLength(e, delta));
  return median(lengths);
}

// The delta at which the model's median settled length is `target`, by bisection (the
// settled lengths grow with delta).
double modelDelta(const std::vector<EdgeModel> &edges, double target) {
  double low = target * 1e-9, high = target;
  while (medianSettledLength(edges, high) < target)
    high *= 2;
  for (int step = 0; step < 100; ++step) {
    const double middle = (low + high) / 2;
    (medianSettledLength(edges, middle) < target ? low : high) = middle;
  }
  return high;
}

struct EdgeEnds {
  node source, target;
};

std::vector<EdgeEnds> edgesOfPositiveLength(const Graph &graph, const LayoutProperty &layout) {
  std::vector<EdgeEnds> out;
  for (edge e : graph.edges()) {
    const auto [s, t] = graph.ends(e);
    const double length = planarDistance(layout.getNodeValue(s), layout.getNodeValue(t));
    if (length > 0 && std::isfinite(length)) out.push_back({s, t});
  }
  return out;
}

} // namespace

double crowding(const Graph &graph, const LayoutProperty &layout, const SizeProperty &sizes) {
  struct Box {
    double x, y, halfWidth, halfHeight;
    bool overlaps(const Box &o) const {
      return std::abs(o.x - x) < halfWidth + o.halfWidth &&
             std::abs(o.y - y) < halfHeight + o.halfHeight;
    }
  };
  std::vector<Box> boxes;
  std::vector<double> sides;
  for (node n : graph.nodes()) {
    const Coord &p = layout.getNodeValue(n);
    const Size &s = sizes.getNodeValue(n);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    boxes.push_back({p.x, p.y, std::abs(double(s.x)) / 2, std::abs(double(s.y)) / 2});
    sides.push_back(largerSide(s));
  }
  if (boxes.size() < 2) return 0;
  // Buckets of a square grid as wide as the median larger side, each listing the boxes
  // that meet it. Boxes wider than `widestSpan` buckets are few and kept apart: every box
  // is compared with them.
  const double cell = median(sides);
  if (!(cell > 0) || !std::isfinite(cell)) return 0;
  constexpr double widestSpan = 8;
  // Far-off coordinates share buckets; a shared bucket only costs comparisons.
  const auto bucketOf = [&](double v) {
    return static_cast<std::int64_t>(std::clamp(std::floor(v / cell), -1e15, 1e15));
  };
  const auto key = [](std::int64_t i, std::int64_t j) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) << 32) |
           static_cast<std::uint32_t>(j);
  };
  const auto isLarge = [&](const Box &b) {
    return std::max(b.halfWidth, b.halfHeight) * 2 > widestSpan * cell;
  };
  const auto eachBucket = [&](const Box &b, const auto &visit) {
    for (std::int64_t i = bucketOf(b.x - b.halfWidth); i <= bucketOf(b.x + b.halfWidth); ++i)
      for (std::int64_t j = bucketOf(b.y - b.halfHeight); j <= bucketOf(b.y + b.halfHeight); ++j)
        if (!visit(key(i, j))) return;
  };
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> buckets;
  std::vector<std::uint32_t> large;
  for (std::uint32_t k = 0; k < boxes.size(); ++k) {
    if (isLarge(boxes[k])) {
      large.push_back(k);
      continue;
    }
    eachBucket(boxes[k], [&](std::uint64_t at) {
      buckets[at].push_back(k);
      return true;
    });
  }
  std::vector<std::uint32_t> seen(boxes.size(), 0);
  std::size_t total = 0;
  for (std::uint32_t k = 0; k < boxes.size(); ++k) {
    const Box &b = boxes[k];
    std::size_t partners = 0;
    seen[k] = k + 1;
    // Counts `other` once; false when the node has all the partners it counts.
    const auto meet = [&](std::uint32_t other) {
      if (seen[other] == k + 1) return true;
      seen[other] = k + 1;
      if (b.overlaps(boxes[other])) ++partners;
      return partners < countedPartners;
    };
    const auto meetAll = [&](const std::vector<std::uint32_t> &others) {
      for (std::uint32_t other : others)
        if (!meet(other)) return false;
      return true;
    };
    const bool more = meetAll(large);
    if (more && isLarge(b)) {
      for (std::uint32_t other = 0; other < boxes.size(); ++other)
        if (!meet(other)) break;
    } else if (more) {
      eachBucket(b, [&](std::uint64_t at) {
        const auto found = buckets.find(at);
        return found == buckets.end() || meetAll(found->second);
      });
    }
    total += partners;
  }
  return double(total) / double(boxes.size());
}

std::optional<double> targetEdgeLength(const Graph &graph, const LayoutProperty &layout,
                                       const SizeProperty &sizes) {
  const std::optional<double> length = medianEdgeLength(graph, layout);
  if (!length) return std::nullopt;
  std::vector<double> growth;
  for (const EdgeEnds &e : edgesOfPositiveLength(graph, layout)) {
    const double apart =
        apartMargin *
        (largerSide(sizes.getNodeValue(e.source)) + largerSide(sizes.getNodeValue(e.target))) / 2;
    growth.push_back(apart /
                     planarDistance(layout.getNodeValue(e.source), layout.getNodeValue(e.target)));
  }
  const auto at =
      growth.begin() + static_cast<std::ptrdiff_t>(apartQuantile * double(growth.size() - 1));
  std::nth_element(growth.begin(), at, growth.end());
  return *length * std::max(1.0, *at);
}

DeltaChoice chooseDelta(const Graph &graph, const LayoutProperty &layout, const SizeProperty &sizes,
                        const DoubleProperty *strength, std::optional<double> gamma,
                        const TrialRun &trial, int maxTrials) {
  DeltaChoice choice;
  if (gamma) choice.gamma = *gamma;
  const std::optional<double> target = targetEdgeLength(graph, layout, sizes);
  if (!target) return choice;
  choice.target = *target;

  std::vector<EdgeModel> edges;
  std::vector<double> strengths;
  for (const EdgeEnds &e : edgesOfPositiveLength(graph, layout)) {
    const double ss = nodeStrength(e.source, sizes, strength);
    const double st = nodeStrength(e.target, sizes, strength);
    const double half =
        (largerSide(sizes.getNodeValue(e.source)) + largerSide(sizes.getNodeValue(e.target))) / 2;
    // Attraction and repulsion balance where the gap is about the repulsion's rest length.
    edges.push_back({half, std::sqrt(ss * st)});
  }
  for (node n : graph.nodes())
    strengths.push_back(nodeStrength(n, sizes, strength));
  const auto gammaFor = [&](double d) { return gamma ? *gamma : gammaPerDelta * d; };

  std::vector<double> sides;
  for (node n : graph.nodes())
    sides.push_back(largerSide(sizes.getNodeValue(n)));
  // The larger sides of nine nodes in ten, so that a few large ones do not set the bound.
  const auto tall = sides.begin() + static_cast<std::ptrdiff_t>(0.9 * double(sides.size() - 1));
  std::nth_element(sides.begin(), tall, sides.end());
  const double medianSide = median(sides);
  const double crowded = std::clamp(
      (crowding(graph, layout, sizes) - lightCrowding) / (heavyCrowding - lightCrowding), 0.0, 1.0);
  const double smallest =
      std::max({smallestDeltaPerSide * *tall, smallestDeltaShare * *target,
                crowded * crowdedGapPerSide * medianSide / std::max(median(strengths), 1e-3)});
  const double largest = std::max(smallest, largestDeltaShare * *target);
  const auto bounded = [&](double d) { return std::clamp(d, smallest, largest); };
  const double modelled = modelDelta(edges, *target);
  double delta = bounded(modelled);
  // The trials: each runs at `delta` and aims the next delta at the target, assuming the
  // settled length goes as a power of delta, the power taken from the last two trials.
  // None when the model asks for less than the smallest delta: the nodes' sizes, not
  // delta, then set the scale, and a trial, in which the nodes lag behind their growth,
  // would cost up to eight times its iterations in repeated blocks to confirm it.
  double previousDelta = 0, previousRatio = 0;
  const int trials = modelled <= smallest ? 0 : maxTrials;
  for (int i = 0; i < trials && trial; ++i) {
    const std::optional<TrialOutcome> reached = trial(delta, gammaFor(delta));
    ++choice.trials;
    if (!reached) break;
    choice.trialIterationsMade += reached->iterations;
    if (!(reached->medianLength > 0) || !std::isfinite(reached->medianLength)) break;
    const double ratio = reached->medianLength / (trialOvershoot * *target);
    if (ratio < closeEnough && ratio > 1 / closeEnough) break;
    double power = 1;
    if (previousDelta > 0 && previousDelta != delta && previousRatio != ratio)
      power =
          std::clamp(std::log(ratio / previousRatio) / std::log(delta / previousDelta), 0.3, 2.0);
    previousDelta = delta;
    previousRatio = ratio;
    const double aim = delta * std::pow(ratio, -1 / power);
    delta = bounded(aim);
    // A trial at the smallest delta when the trend asks for less would only confirm that
    // the sizes set the scale, as above.
    if (delta == previousDelta || aim <= smallest) break;
  }
  choice.delta = delta;
  choice.gamma = gammaFor(delta);
  return choice;
}

std::string trialTitle(int trial, int most) {
  return std::string(trialTitleStart) + "trial " + std::to_string(trial) + " of at most " +
         std::to_string(most);
}

namespace {

// A trial's progress: passes each report on to the caller's `reports`, and stops the
// trial once they say so.
class TrialProgress : public SimplePluginProgress {
public:
  explicit TrialProgress(const TrialReports &reports) : reports_(reports) {}

protected:
  void progressChanged(unsigned step, unsigned maxStep) override {
    if (reports_.goOn && !reports_.goOn(step, maxStep)) stop();
  }

private:
  const TrialReports &reports_;
};

// A short run of the registered "Orvane" on a copy of the layout, with the run's other
// parameters; none when it fails or is stopped.
std::optional<TrialOutcome> trialRun(Graph &graph, const DataSet &parameters,
                                     const LayoutProperty &layout, double delta, double gamma,
                                     unsigned threads, const TrialReports &reports) {
  DataSet trialParameters = parameters;
  trialParameters.set<double>("delta", delta);
  trialParameters.set<double>("gamma", gamma);
  unsigned int iterations = trialIterations;
  parameters.get<unsigned int>("nb iterations", iterations);
  trialParameters.set<unsigned int>("nb iterations", std::min(iterations, trialIterations));
  LayoutProperty result(&graph);
  result = layout;
  TrialProgress progress(reports);
  PluginContext context{&graph, &trialParameters, &progress, &result, threads};
  try {
    std::unique_ptr<Plugin> plugin = PluginLister::instance().createPlugin("Orvane", &context);
    auto *algorithm = dynamic_cast<LayoutAlgorithm *>(plugin.get());
    if (algorithm == nullptr || !algorithm->run()) return std::nullopt;
  } catch (const std::exception &) {
    return std::nullopt;
  }
  if (progress.progressState() != ProgressState::Continue) return std::nullopt;
  const std::optional<double> length = medianEdgeLength(graph, result);
  if (!length) return std::nullopt;
  // The iterations asked for, unless the run tells how many it made.
  unsigned int made = 0;
  trialParameters.get<unsigned int>("nb iterations", made);
  trialParameters.get<unsigned int>("iterations made", made);
  return TrialOutcome{*length, made};
}

} // namespace

double restLengthSpread(const Graph &graph, const SizeProperty &sizes,
                        const DoubleProperty *strength) {
  if (strength == nullptr) return 1;
  std::vector<double> rests;
  for (edge e : graph.edges()) {
    const auto [s, t] = graph.ends(e);
    const double rest = strength->getEdgeValue(e) * std::sqrt(nodeStrength(s, sizes, strength) *
                                                              nodeStrength(t, sizes, strength));
    if (rest > 0 && std::isfinite(rest)) rests.push_back(rest);
  }
  if (rests.size() < 2) return 1;
  std::sort(rests.begin(), rests.end());
  const auto decile = [&](double share) {
    return rests[static_cast<std::size_t>(share * double(rests.size() - 1))];
  };
  return decile(0.9) / decile(0.1);
}

OrvaneRunSetup prepareOrvaneRun(Graph &graph, DataSet &parameters, bool deltaGiven, bool gammaGiven,
                                const std::optional<std::vector<node>> &missingNodes,
                                const std::optional<std::vector<edge>> &missingEdges,
                                unsigned threads, const TrialReports &reports) {
  checkOrvaneParameters(parameters);
  OrvaneRunSetup setup;
  parameters.get<double>("delta", setup.delta);
  parameters.get<double>("gamma", setup.gamma);

  DoubleProperty *given = nullptr;
  parameters.get<DoubleProperty *>("strength", given);
  if (given != nullptr) {
    io::MissingValues fromFile;
    if (!missingNodes || !missingEdges)
      fromFile = io::missingAttributeValues(graph, given->getName());
    CompletedStrengths completed =
        completeStrengths(graph, *given, missingNodes ? *missingNodes : fromFile.nodes,
                          missingEdges ? *missingEdges : fromFile.edges);
    setup.strength = std::move(completed.property);
    setup.defaultedNodes = completed.defaultedNodes;
    setup.defaultedEdges = completed.defaultedEdges;
    parameters.set<DoubleProperty *>("strength", setup.strength.get());
  }

  LayoutProperty *layout = nullptr;
  SizeProperty *sizes = nullptr;
  parameters.get<LayoutProperty *>("initial layout", layout);
  parameters.get<SizeProperty *>("size", sizes);
  if (layout == nullptr)
    layout = dynamic_cast<LayoutProperty *>(graph.propertyByName("viewLayout"));
  if (sizes == nullptr) sizes = dynamic_cast<SizeProperty *>(graph.propertyByName("viewSize"));
  if (sizes != nullptr) {
    checkSomeNodeCanMove(graph, *sizes, setup.strength.get());
    setup.restLengthSpread = restLengthSpread(graph, *sizes, setup.strength.get());
  }

  if (!deltaGiven && layout != nullptr && sizes != nullptr) {
    int begun = 0;
    const TrialRun trial = [&](double delta, double gamma) {
      if (reports.begins) reports.begins(++begun, mostTrials);
      return trialRun(graph, parameters, *layout, delta, gamma, threads, reports);
    };
    const DeltaChoice choice =
        chooseDelta(graph, *layout, *sizes, setup.strength.get(),
                    gammaGiven ? std::optional<double>(setup.gamma) : std::nullopt, trial);
    setup.delta = choice.delta;
    setup.deltaChosen = true;
    setup.trials = choice.trials;
    setup.trialIterationsMade = choice.trialIterationsMade;
    parameters.set<double>("delta", setup.delta);
    if (!gammaGiven) {
      setup.gamma = choice.gamma;
      setup.gammaChosen = true;
      parameters.set<double>("gamma", setup.gamma);
    }
  }
  return setup;
}

} // namespace grv::setup
