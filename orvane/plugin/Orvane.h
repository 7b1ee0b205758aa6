#pragma once

#include <grevel/Graph.h>
#include <grevel/Plugin.h>
#include <grevel/Property.h>
#include <grevel/Vector.h>

#include <memory>
#include <string>
#include <vector>

class OrvaneData;
struct OEdgeData;
struct StepWorkspace;

/// The size every node of the working graph starts the main cycle with; nodes then grow
/// towards their full size as squares.
inline constexpr grv::Size initialSize{0.001f, 0.001f, 1.f};

/// A force-directed layout that never lets a node cross an edge: every move of a node is
/// cut to what the edges bounding its faces allow, so the crossings and the faces of the
/// initial drawing stay as they were.
///
/// The object holds no state of its own: everything a run needs lives in an `OrvaneData`
/// that `mainProcedure` creates and destroys, with the threads and buffers of its steps,
/// so one object may run any number of times.
/// The member operations below take that run state explicitly; they are public so that
/// each step can be exercised on its own.
class Orvane : public grv::LayoutAlgorithm {
public:
  /// Declares the eight parameters and the dependency on "Planar Augmentation" "1.1".
  /// A null context makes an object that only answers metadata queries.
  explicit Orvane(const grv::PluginContext *context);
  ~Orvane() override;

  std::string name() const override;
  std::string group() const override;
  std::string author() const override;
  std::string date() const override;
  std::string info() const override;
  std::string release() const override;
  std::string grevelRelease() const override;

  /// Reads the parameters (with their fallbacks), copies the initial layout into the
  /// result property and lays the graph out there. False when the user cancelled, when
  /// the host gave no result property or when the preprocessing could not be done (the
  /// reason is then the progress reporter's error); true when completed or stopped.
  bool run() override;

  // --- Run driver ------------------------------------------------------------------

  /// Builds the run state, runs the main cycle on `layout` and stores the timing values.
  /// The three selections may be null. Same result as `run`.
  bool mainProcedure(grv::Graph *graph, grv::LayoutProperty *layout, grv::SizeProperty *sizes,
                     double delta, double gamma, unsigned int nbIterations,
                     grv::BooleanProperty *crossableEdges, grv::BooleanProperty *bendableEdges,
                     grv::DoubleProperty *strength);

  // --- Cooling, movement and growth ------------------------------------------------

  /// Sets `gravCentre` to the mean position of all nodes of the working graph, dummy
  /// nodes included.
  void refreshGravCentre(OrvaneData &data);
  /// Moves every node by its force, cut to the limit of the sector the force points into.
  void moveNodes(OrvaneData &data);
  /// Writes the positions of every edge's dummy nodes, as bends with z = 0, into the
  /// result property.
  void returnCurrentLayout(OrvaneData &data);
  /// Grows every node in `currentSizes` as far as its schedule and the room around it
  /// allow. True when every node has reached its scheduled size.
  bool expandNodes(OrvaneData &data, grv::SizeProperty *currentSizes);

  // --- Flexible edges --------------------------------------------------------------

  /// Re-segments every bendable edge: contraction, then expansion, in edge order.
  void refreshFlexibleEdges(OrvaneData &data);
  /// Removes the dummy nodes of `oEdge` whose neighbours along the chain have come close,
  /// unless straightening the bend would pass over another node.
  void contractFlexibleEdge(OrvaneData &data, OEdgeData *oEdge);
  /// Splits every long segment of `oEdge` at its midpoint by a new dummy node.
  void expandFlexibleEdge(OrvaneData &data, OEdgeData *oEdge);
  /// True when a node other than u, v and w lies inside the triangle u, v, w or on its
  /// border, exactly.
  bool areNodesCutOut(OrvaneData &data, grv::node u, grv::node v, grv::node w);

  // --- Forces ----------------------------------------------------------------------

  /// Adds gravity, edge attraction, node repulsion and node-segment repulsion to every
  /// node's force.
  void calculateForces(OrvaneData &data, grv::SizeProperty *currentSizes);
  /// The pull of constant strength on `n` towards the centre of gravity.
  grv::Vector getGravityActraction(OrvaneData &data, grv::node n);
  /// The pull on the source of `e` towards its target.
  grv::Vector getAdjacentNodeActraction(OrvaneData &data, grv::edge e,
                                        grv::SizeProperty *currentSizes);
  /// The push on `a` away from `b`.
  grv::Vector getNodeRepulsion(OrvaneData &data, grv::node a, grv::node b,
                               grv::SizeProperty *currentSizes);
  /// Appends to `out` the push on `n` away from segment `e` and the reactions borne by
  /// the source and the target of `e`, in that order; appends nothing when `e` does not
  /// push `n`.
  void computeEdgeRepulsion(OrvaneData &data, grv::node n, grv::edge e,
                            grv::SizeProperty *currentSizes, std::vector<grv::Vector> &out);
  /// How much `n` still has to grow: its full larger side less its present smaller side,
  /// never negative.
  double sizeDifference(OrvaneData &data, grv::node n, grv::SizeProperty *currentSizes);

  // --- Movement limits -------------------------------------------------------------

  /// Lowers every node's eight sector limits so that no node crosses a segment of an edge
  /// it may not cross in this iteration.
  void calculateMaxMovements(OrvaneData &data, grv::SizeProperty *currentSizes);
  /// Lowers the limits of `n` towards segment `e` and those of both ends of `e` towards `n`.
  void updateInstanceMaxMovements(OrvaneData &data, grv::node n, grv::edge e,
                                  grv::SizeProperty *currentSizes);
  /// The factor by which a distance measured in direction `angle` is stretched to bound
  /// sector `sector`, `offset` sectors away from the sector of `angle`; the largest double
  /// when that sector is not bounded.
  static double getMinSecant(double angle, int offset, int sector);

  /// Gives the steps called on their own the threads and buffers of a run on `threads`
  /// threads, kept from call to call as the main cycle keeps them (0: none again; each
  /// step then makes its own, on the calling thread). The boundary segments are gathered
  /// by the first step and kept: call it anew after the segments or boundary sets change.
  void keepStepWorkspace(unsigned threads);

  /// Working graphs of fewer nodes are laid out on one thread: their steps are too short
  /// for the others to pay for waking.
  static constexpr unsigned leastNodesForThreads = 1000;

  // --- Helpers of the force and limit operations (owned by their author) -----------

private:
  // The threads the host allows (`grv::PluginContext::threads`; 0: one per core).
  unsigned threads_ = 0;
  // The threads and buffers of the steps, while `mainProcedure` runs; without them (a
  // step called on its own) a step runs on the calling thread with buffers of its own.
  std::unique_ptr<StepWorkspace> workspace_;
};
