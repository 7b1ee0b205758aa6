// `grevel layout` and `grevel render`.
#include "Commands.h"
#include "Interrupt.h"
#include "LayoutSetup.h"
#include "Parameters.h"
#include "PictureFile.h"
#include "SvgWriter.h"

#include <grevel/PluginLister.h>
#include <grevel/io/GraphFile.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string_view>

namespace grv::cli {

namespace {

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

// A command-line mistake found before any work is done; reported with exit code 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

io::FileFormat formatByName(const std::string &name) {
  if (auto format = io::formatFromName(name)) return *format;
  throw UsageError("unknown format " + quoted(name) +
                   "; the formats are graphml, dot, json, gml and gexf");
}

// The format of `path`: the one named, else the one of its extension, else `fallback`.
io::FileFormat resolveFormat(const std::string &path, const std::optional<std::string> &named,
                             std::optional<io::FileFormat> fallback, const char *option) {
  if (named) return formatByName(*named);
  if (path != "-")
    if (auto format = io::formatFromExtension(path)) return *format;
  if (fallback) return *fallback;
  if (path == "-")
    throw UsageError(std::string("give the format of standard ") +
                     (std::string_view(option) == "--from" ? "input" : "output") + " with " +
                     option);
  throw UsageError(
      "cannot tell the format of " + quoted(path) +
      " from its extension (.graphml, .xml, .dot, .gv, .json, .gml or .gexf); give it with " +
      option);
}

// The format of a picture file, told by its extension; standard output takes SVG.
PictureFormat pictureFormatFor(const std::string &target) {
  if (auto format = pictureFormatOf(target)) return *format;
  throw UsageError("pictures are SVG, PNG or PDF, told by the extension: name " + quoted(target) +
                   " with .svg, .png or .pdf, or give - for SVG on standard output");
}

// Refuses, before any work, outputs that could not all be written as asked: two of them
// on standard output or in one file, or one in a folder that does not exist.
void checkTargets(const std::vector<std::string> &targets) {
  namespace fs = std::filesystem;
  std::vector<fs::path> seen;
  bool standardOutput = false;
  for (const std::string &target : targets) {
    if (target == "-") {
      if (standardOutput) throw UsageError("only one result can go to standard output");
      standardOutput = true;
      continue;
    }
    std::error_code ec;
    const fs::path path = fs::weakly_canonical(fs::absolute(target, ec), ec);
    if (std::find(seen.begin(), seen.end(), path) != seen.end())
      throw UsageError(quoted(target) + " is named for two results");
    seen.push_back(path);
    const fs::path folder = path.parent_path();
    if (!fs::is_directory(folder, ec))
      throw UsageError("cannot write " + quoted(target) + ": the folder " +
                       quoted(folder.string()) + " does not exist");
    if (fs::is_directory(path, ec))
      throw UsageError("cannot write " + quoted(target) + ": it is a folder");
  }
}

std::string svgOf(const Drawing &drawing) {
  std::ostringstream text;
  writeSvg(text, drawing);
  return text.str();
}

std::string seconds(const DataSet &data, const std::string &key) {
  double value = 0;
  if (!data.get<double>(key, value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", value);
  return text;
}

// The drawing of `graph` as its file gave it, with the selections of the run.
Drawing drawingOf(Graph &graph, const LayoutProperty &layout) {
  Drawing d;
  d.graph = &graph;
  d.layout = &layout;
  d.sizes = dynamic_cast<const SizeProperty *>(graph.propertyByName(io::sizePropertyName));
  d.labels = dynamic_cast<const StringProperty *>(graph.propertyByName(io::labelPropertyName));
  return d;
}

struct Output {
  std::string path;
  std::string content;
};

// The files a command writes, each made beside its target before any work is done (so that
// a folder that cannot take a file is found at once) and put in place only when every
// result has been written; a failure, a cancel or a signal leaves every target as it was.
class Results {
public:
  /// Reserves a file for each target but "-"; throws `std::runtime_error` naming the target
  /// whose folder cannot take a file.
  explicit Results(const std::vector<std::string> &targets) {
    for (const std::string &target : targets)
      if (target != "-") files_.push_back(std::make_unique<io::PendingFile>(target));
  }

  /// Writes the outputs, of the targets given in the same order: the files first, then
  /// standard output, then every file into place. Throws with a message that names the target.
  void write(const std::vector<Output> &outputs, std::ostream &out) {
    auto file = files_.begin();
    const std::string *standardOutput = nullptr;
    for (const Output &output : outputs) {
      if (output.path == "-") {
        standardOutput = &output.content;
        continue;
      }
      (*file++)->write([&](std::ostream &stream) { stream << output.content; });
    }
    if (standardOutput != nullptr) {
      out << *standardOutput << std::flush;
      if (!out) throw std::runtime_error("cannot write to standard output");
    }
    for (auto &pending : files_)
      pending->commit();
  }

private:
  std::vector<std::unique_ptr<io::PendingFile>> files_;
};

// The first node or edge (as messages name it) whose position or bends in `layout` are not
// finite; none when all are.
std::optional<std::string> nonFiniteElement(const Graph &graph, const LayoutProperty &layout) {
  const auto *ids = dynamic_cast<const StringProperty *>(graph.propertyByName(io::idPropertyName));
  const auto finite = [](const Coord &c) {
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z);
  };
  for (node n : graph.nodes())
    if (!finite(layout.getNodeValue(n)))
      return "node " + quoted(ids != nullptr ? ids->getNodeValue(n) : std::to_string(n.id));
  for (edge e : graph.edges())
    for (const Coord &bend : layout.getEdgeValue(e))
      if (!finite(bend)) {
        const auto end = [&](node n) {
          return quoted(ids != nullptr ? ids->getNodeValue(n) : std::to_string(n.id));
        };
        return "a bend of the edge from " + end(graph.source(e)) + " to " + end(graph.target(e));
      }
  return std::nullopt;
}

// Reserves the files of `targets` in `results`, or tells why not on `err`.
bool reserve(std::optional<Results> &results, const std::vector<std::string> &targets,
             std::ostream &err) {
  try {
    results.emplace(targets);
    return true;
  } catch (const std::exception &e) {
    err << "grevel: " << e.what() << '\n';
    return false;
  }
}

std::vector<std::string> targetsOf(const LayoutOptions &options) {
  std::vector<std::string> targets{options.output};
  if (options.svg) targets.push_back(*options.svg);
  if (options.compare) targets.push_back(*options.compare);
  return targets;
}

// Whether `format` can hold `graph` as it was read; tells why not on `err`.
bool canBeWritten(const Graph &graph, io::FileFormat format, const std::string &input,
                  std::ostream &err) {
  try {
    std::ostringstream discarded;
    io::writeGraph(discarded, graph, format);
    return true;
  } catch (const io::WriteError &e) {
    err << "grevel: " << input << " cannot be written as " << io::formatName(format) << ": "
        << e.what() << '\n';
    return false;
  }
}

// The registered layout algorithm `name`; throws `UsageError` naming the ones there are.
const PluginInfo &findLayoutAlgorithm(const std::string &name) {
  const PluginLister &lister = PluginLister::instance();
  const PluginInfo *info = lister.pluginInfo(name);
  if (info == nullptr) {
    std::string names;
    for (const PluginInfo *p : lister.availablePlugins())
      if (p->category == LAYOUT_ALGORITHM_CATEGORY)
        names += (names.empty() ? "" : ", ") + quoted(p->name);
    const std::size_t failed = lister.loadErrors().size();
    throw UsageError(
        "no layout algorithm named " + quoted(name) + "; the layout algorithms are " +
        (names.empty() ? "none" : names) +
        (failed == 0 ? "" : " (`grevel plugins` tells why some plug-ins were not loaded)"));
  }
  if (info->category != LAYOUT_ALGORITHM_CATEGORY)
    throw UsageError(quoted(name) + " is not a layout algorithm (its category is " +
                     info->category + ")");
  return *info;
}

// The graph in `path`, or null after telling why on `err`. Its float layout lies around
// the drawing's centre, so that a drawing far from (0, 0) keeps the precision of its own
// extent through the run; the writers put it back where it was.
std::unique_ptr<Graph> readDrawing(const std::string &path, io::FileFormat format,
                                   std::ostream &err) {
  try {
    std::unique_ptr<Graph> graph = io::readGraphFile(path, format);
    io::setLayoutOrigin(*graph, io::drawingCentre(*graph));
    return graph;
  } catch (const io::FormatError &e) {
    err << "grevel: " << e.what() << '\n';
  } catch (const std::exception &e) {
    err << "grevel: cannot read " << path << ": " << e.what() << '\n';
  }
  return nullptr;
}

// Everything the run writes, made in memory first, so that nothing is written when any
// of it fails.
std::vector<Output> prepareOutputs(const LayoutOptions &options, io::FileFormat outputFormat,
                                   Graph &graph, const LayoutProperty &layout,
                                   const LayoutProperty &before, const DataSet &parameters,
                                   const std::string &caption) {
  std::vector<Output> outputs;
  std::ostringstream text;
  io::writeGraph(text, graph, outputFormat);
  outputs.push_back({options.output, text.str()});
  Drawing after = drawingOf(graph, layout);
  BooleanProperty *crossable = nullptr, *bendable = nullptr;
  parameters.get<BooleanProperty *>("crossable edges", crossable);
  parameters.get<BooleanProperty *>("bendable edges", bendable);
  after.crossable = crossable;
  after.bendable = bendable;
  if (options.svg)
    outputs.push_back({*options.svg, pictureBytes(svgOf(after), pictureFormatFor(*options.svg))});
  if (options.compare) {
    Drawing input = after;
    input.layout = &before;
    input.title = "input";
    after.title = caption;
    std::ostringstream picture;
    writeSvgSideBySide(picture, input, after);
    outputs.push_back(
        {*options.compare, pictureBytes(picture.str(), pictureFormatFor(*options.compare))});
  }
  return outputs;
}

// Gives the algorithm's selection parameter `parameter` the edges that `condition` picks.
void selectEdgesFor(const PluginInfo &info, const std::vector<ParameterAssignment> &given,
                    const std::string &parameter, const std::string &option,
                    const std::optional<EdgeCondition> &condition, Graph &graph,
                    RunParameters &parameters) {
  if (!condition) return;
  const bool declared = std::any_of(info.parameters.begin(), info.parameters.end(),
                                    [&](const ParameterDescription &p) {
                                      return p.name == parameter && p.typeName == "BooleanProperty";
                                    });
  if (!declared)
    throw ParameterError(option + ": " + quoted(info.name) + " has no parameter " +
                         quoted(parameter) + " of edges to select");
  for (const ParameterAssignment &a : given)
    if (a.name == parameter)
      throw ParameterError(option + " and -p " + quoted(parameter + "=...") + " both give the " +
                           parameter + "; give one of them");
  PropertyInterface *selection = parameters.own(selectEdges(graph, *condition, option));
  parameters.dataSet().set<BooleanProperty *>(parameter, static_cast<BooleanProperty *>(selection));
}

// The trials that choose delta, shown as the run is: a bar of their own that tells which
// trial is running, and Ctrl-C ends them at their next iteration.
setup::TrialReports trialReportsTo(ConsoleProgress &progress) {
  return {[&progress](int trial, int most) { progress.beginPhase(setup::trialTitle(trial, most)); },
          [&progress](unsigned step, unsigned maxStep) {
            return progress.reportProgress(step, maxStep) == ProgressState::Continue;
          }};
}

// `choosingDelta` is the wall-clock time the trial runs took, when there were some.
void printSummary(std::ostream &err, const std::string &algorithm, const Graph &graph,
                  const ConsoleProgress &progress, const DataSet &data, bool stopped,
                  std::optional<double> choosingDelta, const std::string &notes) {
  if (stopped)
    err << "grevel: stopped early at step " << progress.step() << " of " << progress.maxStep()
        << "; the drawing reached so far was written\n";
  char wall[96];
  const int length = std::snprintf(wall, sizeof wall, "%.3f s", progress.elapsedSeconds());
  if (choosingDelta)
    std::snprintf(wall + length, sizeof wall - length, ", %.3f s of it choosing delta",
                  *choosingDelta);
  err << algorithm << (stopped ? " stopped" : " done") << ": " << graph.nodeCount() << " nodes, "
      << graph.edgeCount() << " edges; ";
  // A layout that repeats iterations tells how many it ran in all.
  if (unsigned int made = 0; data.get<unsigned int>("iterations made", made))
    err << made << " iterations; ";
  // The algorithm's timings are processor seconds, of all its threads together: on several
  // threads more than the wall clock, which is what the user waited.
  err << "processor time: PreprocTime " << seconds(data, "PreprocTime") << ", MainCycleTime "
      << seconds(data, "MainCycleTime") << ", TotalTime " << seconds(data, "TotalTime")
      << " (wall clock " << wall << ")" << notes << '\n';
}

} // namespace

int runLayout(const LayoutOptions &options, Console console) {
  // The summary's wall clock counts the whole command, reading and trials included.
  const auto started = std::chrono::steady_clock::now();
  std::ostream &err = console.err;
  const bool quiet = options.mode == ProgressMode::Quiet;
  const PluginInfo *info = nullptr;
  io::FileFormat inputFormat{}, outputFormat{};
  try {
    info = &findLayoutAlgorithm(options.algorithm);
    inputFormat = resolveFormat(options.input, options.from, std::nullopt, "--from");
    outputFormat =
        resolveFormat(options.output, options.to,
                      options.output == "-" ? std::optional(inputFormat) : std::nullopt, "--to");
    checkTargets(targetsOf(options));
    if (options.svg) pictureFormatFor(*options.svg);
    if (options.compare) pictureFormatFor(*options.compare);
  } catch (const UsageError &e) {
    err << "grevel: " << e.what() << '\n';
    return exitBadInput;
  }
  std::optional<Results> results;
  if (!reserve(results, targetsOf(options), err)) return exitFailure;

  std::unique_ptr<Graph> graph = readDrawing(options.input, inputFormat, err);
  if (!graph) return exitBadInput;
  // What the output format cannot hold is told now rather than after the run.
  if (!canBeWritten(*graph, outputFormat, options.input, err)) return exitBadInput;

  // Watched from here on: Ctrl-C during the trial runs that choose delta ends them at
  // once, and the run then stops or cancels at its first report, as during the run itself.
  InterruptWatch interrupts;
  ConsoleProgress progress(err, options.mode, &interrupts, options.terminalWidth, started);
  RunParameters parameters;
  std::optional<setup::OrvaneRunSetup> runSetup;
  std::optional<double> choosingDelta;
  try {
    std::vector<ParameterAssignment> given;
    for (const std::string &text : options.parameters)
      given.push_back(splitAssignment(text));
    parameters = buildParameters(info->name, info->parameters, given, *graph);
    selectEdgesFor(*info, given, "crossable edges", "--crossable", options.crossable, *graph,
                   parameters);
    selectEdgesFor(*info, given, "bendable edges", "--bendable", options.bendable, *graph,
                   parameters);
    const auto settling = std::chrono::steady_clock::now();
    runSetup = setUpRun(info->name, *graph, parameters.dataSet(), given, std::nullopt,
                        options.threads, trialReportsTo(progress));
    if (runSetup && runSetup->trials > 0)
      choosingDelta =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - settling).count();
  } catch (const ParameterError &e) {
    progress.finish();
    err << "grevel: " << e.what() << '\n';
    return exitBadInput;
  } catch (const setup::SetupError &e) {
    progress.finish();
    err << "grevel: " << e.what() << '\n';
    return exitBadInput;
  }
  // Cancelled while delta was being chosen: the run would stop at once, so it is not made.
  if (interrupts.cancelRequested()) {
    progress.finish();
    if (!quiet) err << "grevel: cancelled; nothing was written\n";
    return exitCancelled;
  }

  auto *viewLayout = graph->getProperty<LayoutProperty>(io::layoutPropertyName);
  if (viewLayout == nullptr) {
    progress.finish();
    err << "grevel: the graph's " << quoted(io::layoutPropertyName) << " is not a layout\n";
    return exitBadInput;
  }
  // The algorithm writes into a copy, so that the input's drawing stays for the
  // comparison and nothing of a failed run reaches the graph.
  LayoutProperty before(graph.get());
  before = *viewLayout;
  LayoutProperty result(graph.get());
  result = *viewLayout;

  progress.beginPhase({});
  PluginContext context{graph.get(), &parameters.dataSet(), &progress, &result, options.threads};
  const RunOutcome outcome = runAlgorithm(info->name, context, progress);
  progress.finish();
  if (interrupts.cancelRequested() ||
      (!outcome.ok && progress.progressState() == ProgressState::Cancel)) {
    if (!quiet) err << "grevel: cancelled; nothing was written\n";
    return exitCancelled;
  }
  if (!outcome.ok) {
    err << "grevel: " << info->name
        << " failed: " << (outcome.error.empty() ? "no reason given" : outcome.error) << '\n';
    return exitFailure;
  }
  const bool stopped = progress.progressState() == ProgressState::Stop;
  // A coordinate that is no finite number would make a file that no reader takes back.
  if (const std::optional<std::string> where = nonFiniteElement(*graph, result)) {
    err << "grevel: " << info->name << " gave " << *where
        << " a position that is not a finite number; nothing was written\n";
    return exitFailure;
  }

  std::optional<BendCounts> bends =
      bendReductionCounts(info->name, *graph, before, result, parameters.dataSet());
  if (!options.keepBends && !bends) {
    try {
      bends = reduceBends(*graph, result, parameters.dataSet());
    } catch (const std::exception &e) {
      err << "grevel: " << e.what() << '\n';
      return exitFailure;
    }
  }
  *viewLayout = result;
  const std::optional<double> scale = setup::scaleFactor(*graph, before, *viewLayout);
  std::vector<Output> outputs;
  try {
    outputs = prepareOutputs(options, outputFormat, *graph, *viewLayout, before,
                             parameters.dataSet(), resultCaption(info->name, runSetup, scale));
  } catch (const std::exception &e) {
    err << "grevel: cannot write the result: " << e.what() << '\n';
    return exitFailure;
  }
  // A second Ctrl-C while the result was being prepared still cancels.
  if (interrupts.cancelRequested()) {
    if (!quiet) err << "grevel: cancelled; nothing was written\n";
    return exitCancelled;
  }
  try {
    results->write(outputs, console.out);
  } catch (const std::exception &e) {
    err << "grevel: " << e.what() << '\n';
    return exitFailure;
  }
  if (!quiet)
    printSummary(err, info->name, *graph, progress, parameters.dataSet(), stopped, choosingDelta,
                 summaryNotes(runSetup, scale, bends));
  return exitSuccess;
}

int renderDrawing(const RenderOptions &options, Console console) {
  std::ostream &err = console.err;
  io::FileFormat inputFormat{};
  try {
    inputFormat = resolveFormat(options.input, options.from, std::nullopt, "--from");
    checkTargets({options.output});
    pictureFormatFor(options.output);
  } catch (const UsageError &e) {
    err << "grevel: " << e.what() << '\n';
    return exitBadInput;
  }
  std::optional<Results> results;
  if (!reserve(results, {options.output}, err)) return exitFailure;
  std::unique_ptr<Graph> graph = readDrawing(options.input, inputFormat, err);
  if (!graph) return exitBadInput;
  auto *layout = dynamic_cast<LayoutProperty *>(graph->propertyByName(io::layoutPropertyName));
  if (layout == nullptr) {
    err << "grevel: " << options.input << " holds no drawing\n";
    return exitBadInput;
  }
  Drawing drawing = drawingOf(*graph, *layout);
  // Without a condition the attributes "crossable" and "bendable" are used where the file
  // has them; a condition given must fit the file.
  std::unique_ptr<BooleanProperty> crossable, bendable;
  try {
    if (options.crossable) crossable = selectEdges(*graph, *options.crossable, "--crossable");
    if (options.bendable) bendable = selectEdges(*graph, *options.bendable, "--bendable");
  } catch (const ParameterError &e) {
    err << "grevel: " << options.input << ": " << e.what() << '\n';
    return exitBadInput;
  }
  drawing.crossable =
      crossable ? crossable.get()
                : dynamic_cast<const BooleanProperty *>(graph->propertyByName("crossable"));
  drawing.bendable = bendable
                         ? bendable.get()
                         : dynamic_cast<const BooleanProperty *>(graph->propertyByName("bendable"));
  try {
    results->write(
        {{options.output, pictureBytes(svgOf(drawing), pictureFormatFor(options.output))}},
        console.out);
  } catch (const std::exception &e) {
    err << "grevel: " << e.what() << '\n';
    return exitFailure;
  }
  return exitSuccess;
}

} // namespace grv::cli
