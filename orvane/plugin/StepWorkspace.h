#pragma once

#include "ForceLedger.h"
#include "RunArrays.h"
#include "StepThreads.h"

#include <grevel/Elements.h>
#include <grevel/Vector.h>

#include <vector>

/// What the force and limit steps of one run keep from step to step: the threads they
/// run on and the buffers they would otherwise allocate at every step.
struct StepWorkspace {
  /// Scratch lists of one thread.
  struct Scratch {
    std::vector<grv::node> nodes;
    std::vector<grv::edge> edges, candidates;
  };

  /// A workspace of `threads` threads (1: the caller's alone).
  explicit StepWorkspace(unsigned count) : threads(count), scratch(threads.count()) {}

  StepThreads threads;
  RunArrays run;
  /// The few boundary segments of every node, and whether they must be gathered again
  /// before the next step reads them.
  BoundarySegmentTable boundarySegments;
  bool boundarySegmentsStale = true;
  /// One for each pass, so that each sizes its blocks by its own pairs.
  ForceLedger nodeLedger, segmentLedger;
  /// The pulls of the segments, in the order of `run.edges`.
  std::vector<grv::Vector> pulls;
  /// By node id: which nodes search for their boundary segments, and how far each may
  /// move; the moves sorted.
  std::vector<unsigned char> searches;
  std::vector<double> moves, sortedMoves;
  /// Gathers `run` for the present step, and the boundary segments when stale.
  void gather(const OrvaneData &data, const grv::SizeProperty *currentSizes) {
    run.gather(data, currentSizes, threads);
    if (boundarySegmentsStale) boundarySegments.gather(run, threads);
    boundarySegmentsStale = false;
  }

  /// By thread.
  std::vector<Scratch> scratch;
};
