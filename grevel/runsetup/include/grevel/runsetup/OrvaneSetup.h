#pragma once

#include <grevel/DataSet.h>
#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

/// What a caller of the Orvane layout settles before the run, so that the first run gives
/// what a user wants: values that cannot work are refused, elements the strength attribute
/// does not cover count as 1, and "delta" is chosen from the drawing so that the result
/// keeps its scale. The `grevel` command and the Python module both call these, so that
/// the same drawing and parameters give the same run.
namespace grv::setup {

/// A parameter value, or a drawing with such values, under which the layout would do
/// nothing or break. The message names the parameter (or the element) and what would work.
struct SetupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Refuses the values of Orvane's number parameters in `parameters` under which the run
/// does nothing or breaks: "delta" must be greater than 0, "gamma" 0 or more, and
/// "nb iterations" 1 or more. Values not in the set are not checked. Throws `SetupError`.
void checkOrvaneParameters(const DataSet &parameters);

/// A run's strengths with every element the attribute does not cover at 1.
struct CompletedStrengths {
  /// Values for every node and edge of the graph; 1 is also the default of both kinds.
  std::unique_ptr<DoubleProperty> property;
  /// How many nodes and edges got 1 because the attribute had no value for them.
  std::size_t defaultedNodes = 0;
  std::size_t defaultedEdges = 0;
};

/// The strengths of `given` on `graph`, with 1 for the elements listed in `missingNodes`
/// and `missingEdges` (those the attribute has no value for: see
/// `io::missingAttributeValues`). The new property has `given`'s name and is not added
/// to the graph. Throws `SetupError`, naming the element, for a value that is negative or
/// not finite.
CompletedStrengths completeStrengths(Graph &graph, const DoubleProperty &given,
                                     const std::vector<node> &missingNodes,
                                     const std::vector<edge> &missingEdges);

/// A node's strength in the layout: its "strength" value (1 without one) times the square
/// root of its larger side. A node of strength 0 feels no force at all.
double nodeStrength(node n, const SizeProperty &sizes, const DoubleProperty *strength);

/// Refuses a run in which no node can move: every node has strength 0 (a "strength" of 0,
/// or a size of 0 × 0). Throws `SetupError`. A graph without nodes passes.
void checkSomeNodeCanMove(const Graph &graph, const SizeProperty &sizes,
                          const DoubleProperty *strength);

/// The median over the edges of the distance between the centres of their ends; none
/// for a graph without an edge of positive length.
std::optional<double> medianEdgeLength(const Graph &graph, const LayoutProperty &layout);

/// Median edge length after / before: how much larger the drawing has become. None when
/// either median is missing.
std::optional<double> scaleFactor(const Graph &graph, const LayoutProperty &before,
                                  const LayoutProperty &after);

/// The median edge length the result should have: the input's, unless the nodes are too
/// large for it; then grown by the factor at which the ends of three edges in four stand
/// apart (the layout grows each node as a square of its larger side; a tenth more). None
/// for a graph without an edge of positive length.
std::optional<double> targetEdgeLength(const Graph &graph, const LayoutProperty &layout,
                                       const SizeProperty &sizes);

/// The most overlapping neighbours a node counts in `crowding`.
inline constexpr std::size_t countedPartners = 8;

/// How much the nodes of the drawing start on top of each other: the mean over the nodes
/// of the number of other nodes whose box overlaps theirs, each node counting at most
/// `countedPartners`. 0 for a graph of fewer than two nodes.
double crowding(const Graph &graph, const LayoutProperty &layout, const SizeProperty &sizes);

/// What a short trial of the layout gave.
struct TrialOutcome {
  /// The median edge length of its result.
  double medianLength = 0;
  /// The iterations it made, the blocks it repeated while the nodes lagged behind their
  /// growth included.
  unsigned long long iterations = 0;
};

/// A short trial of the layout at `delta` and `gamma`, or none when it could not run.
using TrialRun = std::function<std::optional<TrialOutcome>(double delta, double gamma)>;

/// The most trial runs `chooseDelta` makes when `prepareOrvaneRun` calls it.
inline constexpr int mostTrials = 3;

/// What the trial runs that choose delta tell their caller while they run, so that it can
/// show the wait and end it. Either may be empty.
struct TrialReports {
  /// Called as trial `trial` (1 for the first) of at most `most` begins.
  std::function<void(int trial, int most)> begins;
  /// Called at every progress report of the running trial, with the iteration it reached
  /// and its number of iterations. An answer of false ends that trial, and no other one runs.
  std::function<bool(unsigned step, unsigned maxStep)> goOn;
};

/// What a progress bar shows for trial `trial` of at most `most`:
/// "choosing delta: trial 1 of at most 3". It starts with `trialTitleStart`, by which a
/// reporter that is handed it as a comment can tell it apart.
std::string trialTitle(int trial, int most);
inline constexpr const char *trialTitleStart = "choosing delta: ";

/// A delta (and gamma) under which the result keeps the drawing's scale.
struct DeltaChoice {
  double delta = 10;
  double gamma = 10;
  /// The median edge length aimed at (`targetEdgeLength`).
  double target = 0;
  /// The trial runs made, and the iterations they made together.
  int trials = 0;
  unsigned long long trialIterationsMade = 0;
};

/// Chooses delta so that the result's median edge length is `targetEdgeLength`: first
/// from the force model (an edge settles at its ends' half larger sides plus their rest
/// gap, the root of the product of their strengths times delta), then corrected by up to
/// `maxTrials` short runs of the layout (`trial`), each read as `trialOvershoot` long and
/// aiming delta at the target by the trend of the runs before; none when the model asks
/// for less than the smallest delta, since the sizes then set the scale. Delta
/// stays between 0.02 and 1 target lengths, at or above a fortieth of the larger side of
/// nine nodes in ten, below which the nodes cannot grow to full size within the run, and,
/// in a drawing whose nodes start on top of several others (`crowding` from 1.5 up to 4),
/// at or above up to half the median larger side per median node strength, below which
/// the gap node repulsion keeps is too thin for them to escape. `gamma` is the given one,
/// or, when none is given, 0.3 delta (also in the trials), which keeps a node about a
/// third as far from an edge as from the next node. The declared defaults, 10 and 10,
/// for a graph without an edge of positive length.
DeltaChoice chooseDelta(const Graph &graph, const LayoutProperty &layout, const SizeProperty &sizes,
                        const DoubleProperty *strength, std::optional<double> gamma,
                        const TrialRun &trial, int maxTrials = mostTrials);

/// The number of iterations of a trial run of `chooseDelta` as `prepareOrvaneRun` makes it.
inline constexpr unsigned int trialIterations = 30;

/// How much longer `chooseDelta` expects a trial's edges to come out than those of the
/// full run at the same delta: in a trial the nodes grow to full size in three blocks of
/// ten iterations instead of thirty, and the edges have a tenth of the iterations to
/// settle (the median over the drawings of bench/scale, which range from 0.93 to 1.26).
inline constexpr double trialOvershoot = 1.1;

/// How far the strengths spread the edges' rest lengths (an edge's strength times the
/// square root of the product of its ends' strengths): the ninth decile over the first.
/// 1 without strengths or edges. Beyond some thirty no drawing can give every edge
/// its length, and strong edges push the drawing out into spikes.
double restLengthSpread(const Graph &graph, const SizeProperty &sizes,
                        const DoubleProperty *strength);

/// A rest-length spread beyond which the command warns of spikes.
inline constexpr double largeRestLengthSpread = 30;

/// What `prepareOrvaneRun` settled.
struct OrvaneRunSetup {
  double delta = 10;
  /// Whether "delta" was chosen from the drawing (it was not given).
  bool deltaChosen = false;
  double gamma = 10;
  /// Whether "gamma" was chosen with delta (neither was given).
  bool gammaChosen = false;
  /// The trial runs made to choose delta, and the iterations they made together.
  int trials = 0;
  unsigned long long trialIterationsMade = 0;
  /// The completed strengths the run uses, when the run has a "strength" attribute.
  std::unique_ptr<DoubleProperty> strength;
  std::size_t defaultedNodes = 0;
  std::size_t defaultedEdges = 0;
  /// `restLengthSpread` of the run's strengths.
  double restLengthSpread = 1;
};

/// Everything above in the order a run needs it, on the data set of an Orvane run on
/// `graph`: checks the numbers; completes the "strength" attribute (the elements of
/// `graph` that its file gives no value count as 1, unless `missingNodes` /
/// `missingEdges` are given, which then list them) and puts the completed property in
/// the set; refuses a drawing in which no node can move; and, unless "delta" is given,
/// chooses it (and "gamma", unless given) with `chooseDelta`, whose trials run the
/// registered "Orvane" for `trialIterations` iterations on a copy of the layout.
/// `deltaGiven` and `gammaGiven` tell whether the user gave them; the trials run on
/// `threads` threads (0: one per core), as the run itself. The trials tell `reports` as
/// they begin and at every progress report, so that a caller can show the wait; once its
/// `goOn` answers false, that trial stops and no other one runs, so that a user who stops
/// the run does not wait for the trials (delta is then the one the trials had reached).
/// The returned setup owns the strength property the set refers to, so it must outlive
/// the run. Throws `SetupError`.
OrvaneRunSetup prepareOrvaneRun(Graph &graph, DataSet &parameters, bool deltaGiven, bool gammaGiven,
                                const std::optional<std::vector<node>> &missingNodes = {},
                                const std::optional<std::vector<edge>> &missingEdges = {},
                                unsigned threads = 0, const TrialReports &reports = {});

} // namespace grv::setup
