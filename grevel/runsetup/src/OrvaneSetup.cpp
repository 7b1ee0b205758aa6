#include <grevel/runsetup/OrvaneSetup.h>

#include <grevel/PluginLister.h>
#include <grevel/PluginProgress.h>
#include <grevel/io/GraphFile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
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
  throw SetupError(std::string("no node can move: every node has strength 0 (") +
                   (strength != nullptr ? "its " + quoted(strength->getName()) + " value"
                                        : "its value") +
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

// The layout's node repulsion looks for neighbours in a square of half-side 3 delta, and
// its rest distance grows with the square root of the node sizes, so for nodes of any
// size but the smallest the repulsion first meets a neighbour, and stops it, at about
// this many deltas between their centres (fitted on the corpus of bench/scale).
constexpr double repulsionReach = 3.3;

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

// The smallest delta in node sides per node strength: node repulsion keeps a gap of its
// rest length, the strengths times delta, between nodes; below half a side that gap is too
// thin to hold nodes apart that start on top of each other (networkx drawings, whose unit
// coordinates put nodes of size 1 three times closer than their size, kept overlaps).
constexpr double smallestGapPerSide = 0.5;

// The smallest and the largest delta in target edge lengths: a delta beyond those bounds
// asks for edges 50 times shorter or several times longer than the target.
constexpr double smallestDeltaShare = 0.02;
constexpr double largestDeltaShare = 1.0;

// The clearance between a node and an edge that a chosen gamma aims at, in target edge
// lengths.
constexpr double clearanceShare = 0.15;

// A trial within this factor of the target is taken as it is.
constexpr double closeEnough = 1.08;

// One edge as the delta choice sees it.
struct EdgeModel {
  double halfSides;  // half the larger side of each end, summed
  double restFactor; // the rest gap between its ends, per unit of delta
};

// Where the layout settles an edge's ends for `delta`: their half sides plus their rest
// gap, or the reach of the neighbour search when that is shorter.
double settledLength(const EdgeModel &e, double delta) {
  return std::min(e.halfSides + e.restFactor * delta, repulsionReach * delta);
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

std::optional<double> targetEdgeLength(const Graph &graph, const LayoutProperty &layout,
                                       const SizeProperty &sizes) {
  const std::optional<double> length = medianEdgeLength(graph, layout);
  if (!length) return std::nullopt;
  std::vector<double> growth;
  for (const EdgeEnds &e : edgesOfPositiveLength(graph, layout)) {
    const double apart = apartMargin *
                         (largerSide(sizes.getNodeValue(e.source)) +
                          largerSide(sizes.getNodeValue(e.target))) /
                         2;
    growth.push_back(apart / planarDistance(layout.getNodeValue(e.source),
                                            layout.getNodeValue(e.target)));
  }
  const auto at = growth.begin() + static_cast<std::ptrdiff_t>(apartQuantile * double(growth.size() - 1));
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
  if (!gamma) {
    // The node-edge zone is gamma times the strengths of the node and the edge, about the
    // square of a node strength.
    const double typical = median(strengths);
    choice.gamma = clearanceShare * *target / std::max(typical, 1e-3);
  }

  std::vector<double> sides;
  for (node n : graph.nodes())
    sides.push_back(largerSide(sizes.getNodeValue(n)));
  // The larger sides of nine nodes in ten, so that a few large ones do not set the bound.
  const auto tall = sides.begin() + static_cast<std::ptrdiff_t>(0.9 * double(sides.size() - 1));
  std::nth_element(sides.begin(), tall, sides.end());
  const double medianSide = median(sides);
  const double smallest =
      std::max({smallestDeltaPerSide * *tall, smallestDeltaShare * *target,
                smallestGapPerSide * medianSide / std::max(median(strengths), 1e-3)});
  const double largest = std::max(smallest, largestDeltaShare * *target);
  const auto bounded = [&](double d) { return std::clamp(d, smallest, largest); };
  double delta = bounded(modelDelta(edges, *target));
  // The trials: each runs at `delta` and aims the next delta at the target, assuming the
  // settled length goes as a power of delta, the power taken from the last two trials.
  double previousDelta = 0, previousRatio = 0;
  for (int i = 0; i < maxTrials && trial; ++i) {
    const std::optional<double> reached = trial(delta, choice.gamma);
    ++choice.trials;
    if (!reached || !(*reached > 0) || !std::isfinite(*reached)) break;
    const double ratio = *reached / *target;
    if (ratio < closeEnough && ratio > 1 / closeEnough) break;
    double power = 1;
    if (previousDelta > 0 && previousDelta != delta && previousRatio != ratio)
      power = std::clamp(std::log(ratio / previousRatio) / std::log(delta / previousDelta), 0.3,
                         2.0);
    previousDelta = delta;
    previousRatio = ratio;
    delta = bounded(delta * std::pow(ratio, -1 / power));
    if (delta == previousDelta) break;
  }
  choice.delta = delta;
  return choice;
}

namespace {

// A short run of the registered "Orvane" on a copy of the layout, with the run's other
// parameters.
std::optional<double> trialRun(Graph &graph, const DataSet &parameters,
                               const LayoutProperty &layout, double delta, double gamma) {
  DataSet trialParameters = parameters;
  trialParameters.set<double>("delta", delta);
  trialParameters.set<double>("gamma", gamma);
  unsigned int iterations = trialIterations;
  parameters.get<unsigned int>("nb iterations", iterations);
  trialParameters.set<unsigned int>("nb iterations", std::min(iterations, trialIterations));
  LayoutProperty result(&graph);
  result = layout;
  SimplePluginProgress progress;
  PluginContext context{&graph, &trialParameters, &progress, &result};
  try {
    std::unique_ptr<Plugin> plugin = PluginLister::instance().createPlugin("Orvane", &context);
    auto *algorithm = dynamic_cast<LayoutAlgorithm *>(plugin.get());
    if (algorithm == nullptr || !algorithm->run()) return std::nullopt;
  } catch (const std::exception &) {
    return std::nullopt;
  }
  return medianEdgeLength(graph, result);
}

} // namespace

double restLengthSpread(const Graph &graph, const SizeProperty &sizes,
                        const DoubleProperty *strength) {
  if (strength == nullptr) return 1;
  std::vector<double> rests;
  for (edge e : graph.edges()) {
    const auto [s, t] = graph.ends(e);
    const double rest = strength->getEdgeValue(e) *
                        std::sqrt(nodeStrength(s, sizes, strength) * nodeStrength(t, sizes, strength));
    if (rest > 0 && std::isfinite(rest)) rests.push_back(rest);
  }
  if (rests.size() < 2) return 1;
  std::sort(rests.begin(), rests.end());
  const auto decile = [&](double share) {
    return rests[static_cast<std::size_t>(share * double(rests.size() - 1))];
  };
  return decile(0.9) / decile(0.1);
}

OrvaneRunSetup prepareOrvaneRun(Graph &graph, DataSet &parameters, bool deltaGiven,
                                bool gammaGiven, const std::optional<std::vector<node>> &missingNodes,
                                const std::optional<std::vector<edge>> &missingEdges) {
  checkOrvaneParameters(parameters);
  OrvaneRunSetup setup;
  parameters.get<double>("delta", setup.delta);
  parameters.get<double>("gamma", setup.gamma);

  DoubleProperty *given = nullptr;
  parameters.get<DoubleProperty *>("strength", given);
  if (given != nullptr) {
    io::MissingValues fromFile;
    if (!missingNodes || !missingEdges) fromFile = io::missingAttributeValues(graph, given->getName());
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
  if (layout == nullptr) layout = dynamic_cast<LayoutProperty *>(graph.propertyByName("viewLayout"));
  if (sizes == nullptr) sizes = dynamic_cast<SizeProperty *>(graph.propertyByName("viewSize"));
  if (sizes != nullptr) {
    checkSomeNodeCanMove(graph, *sizes, setup.strength.get());
    setup.restLengthSpread = restLengthSpread(graph, *sizes, setup.strength.get());
  }

  if (!deltaGiven && layout != nullptr && sizes != nullptr) {
    const TrialRun trial = [&](double delta, double gamma) {
      return trialRun(graph, parameters, *layout, delta, gamma);
    };
    const DeltaChoice choice =
        chooseDelta(graph, *layout, *sizes, setup.strength.get(),
                    gammaGiven ? std::optional<double>(setup.gamma) : std::nullopt, trial);
    setup.delta = choice.delta;
    setup.deltaChosen = true;
    setup.trials = choice.trials;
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
