// The extension `grevel._grevel`: the host library as the Python package uses it. The
// package's Python half turns networkx and igraph graphs into the columns taken here.
#include "HostGraph.h"
#include "LayoutRun.h"
#include "PythonProgress.h"

#include <ConsoleProgress.h>
#include <PictureFile.h>
#include <SvgWriter.h>

#include <grevel/PluginLister.h>
#include <grevel/io/GraphFile.h>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>

namespace py = pybind11;

namespace grv::python {

namespace {

// A file that cannot be written; raised as OSError.
struct WriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::optional<io::FileFormat> formatNamed(const std::optional<std::string> &name) {
  if (!name) return std::nullopt;
  if (auto format = io::formatFromName(*name)) return format;
  throw RequestError("unknown format \"" + *name + "\"");
}

// What the package strips from the names of attributes it reads: see `readAsNodeLink`.
constexpr const char *renamedPrefix = "grevel.python:";

// Renames the attributes of `graph` that have the names of the node-link form's own fields,
// so that the form can hold them; the package gives them their names back. The form then
// has a value of each for every element: the positions (in the graph's order) of the nodes
// and edges that the file gives none are returned by the renamed name, for the package to
// leave out.
std::map<std::string, std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>>
renameFieldAttributes(Graph &graph) {
  static const char *const fields[] = {"id",     "x",      "y",      "z",    "width",
                                       "height", "source", "target", "bends"};
  std::map<std::string, std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>>
      missing;
  const std::vector<std::string> attributes = io::attributePropertyNames(graph);
  for (const char *field : fields) {
    if (std::find(attributes.begin(), attributes.end(), field) == attributes.end()) continue;
    const PropertyInterface *property = graph.propertyByName(field);
    const std::string renamed = renamedPrefix + std::string(field);
    const io::MissingValues lacking = io::missingAttributeValues(graph, field);
    auto &[nodes, edges] = missing[renamed];
    std::uint32_t place = 0;
    std::size_t next = 0;
    for (node n : graph.nodes()) {
      if (next < lacking.nodes.size() && lacking.nodes[next] == n) nodes.push_back(place), ++next;
      ++place;
    }
    place = 0;
    next = 0;
    for (edge e : graph.edges()) {
      if (next < lacking.edges.size() && lacking.edges[next] == e) edges.push_back(place), ++next;
      ++place;
    }
    std::unique_ptr<PropertyInterface> copy = property->createEmpty(&graph, renamed);
    copy->copyFrom(*property);
    graph.addLocalProperty(renamed, std::move(copy));
    graph.delLocalProperty(field);
  }
  return missing;
}

// Gives the attributes that the package renamed for the node-link form their own names.
void nameFieldAttributesBack(Graph &graph) {
  const std::string prefix = renamedPrefix;
  for (const std::string &name : io::attributePropertyNames(graph)) {
    if (!name.starts_with(prefix)) continue;
    const std::string original = name.substr(prefix.size());
    if (graph.existLocalProperty(original)) continue;
    const PropertyInterface *property = graph.propertyByName(name);
    std::unique_ptr<PropertyInterface> copy = property->createEmpty(&graph, original);
    copy->copyFrom(*property);
    graph.addLocalProperty(original, std::move(copy));
    graph.delLocalProperty(name);
  }
}

// The file at `path` as the JSON node-link text of its graph: the one form every format is
// turned into for Python, which reads it with its own JSON parser. With it, the renamed
// attributes and the elements without a value of each (see `renameFieldAttributes`).
py::tuple readAsNodeLink(const std::string &path, const std::optional<std::string> &format) {
  std::unique_ptr<Graph> graph;
  {
    py::gil_scoped_release nogil;
    graph = io::readGraphFile(path, formatNamed(format));
  }
  auto renamed = renameFieldAttributes(*graph);
  std::ostringstream text;
  try {
    io::writeGraph(text, *graph, io::FileFormat::Json);
  } catch (const std::exception &e) {
    throw RequestError(path + ": cannot be read into networkx: " + e.what());
  }
  return py::make_tuple(std::move(text).str(), renamed);
}

// Writes the graph of the JSON node-link text `nodeLink` to `path`, as the command would
// convert a node-link file to the format of `path`.
void writeFromNodeLink(const std::string &nodeLink, const std::string &path,
                       const std::optional<std::string> &format) {
  std::istringstream in(nodeLink);
  std::unique_ptr<Graph> graph = io::readGraph(in, io::FileFormat::Json, "the graph");
  nameFieldAttributesBack(*graph);
  try {
    io::writeGraphFile(path, *graph, formatNamed(format));
  } catch (const std::invalid_argument &e) {
    throw RequestError(e.what());
  } catch (const std::exception &e) {
    throw WriteError(e.what());
  }
}

cli::Drawing pictureDrawing(const HostGraph &host, const std::string &crossable,
                       const std::string &bendable) {
  const Graph &graph = host.graph();
  auto property = [&](const std::string &name) {
    return name.empty() ? nullptr
                        : dynamic_cast<const BooleanProperty *>(graph.propertyByName(name));
  };
  cli::Drawing drawing;
  drawing.graph = &graph;
  drawing.layout = &host.layout();
  drawing.sizes = dynamic_cast<const SizeProperty *>(graph.propertyByName(io::sizePropertyName));
  drawing.labels =
      dynamic_cast<const StringProperty *>(graph.propertyByName(io::labelPropertyName));
  drawing.crossable = property(crossable);
  drawing.bendable = property(bendable);
  return drawing;
}

std::string pictureOf(const HostGraph &host, const std::string &crossable,
                      const std::string &bendable) {
  std::ostringstream text;
  cli::writeSvg(text, pictureDrawing(host, crossable, bendable));
  return std::move(text).str();
}

std::string pictureSideBySide(const HostGraph &left, const HostGraph &right,
                              const std::string &leftTitle, const std::string &rightTitle,
                              const std::string &crossable, const std::string &bendable) {
  cli::Drawing a = pictureDrawing(left, crossable, bendable);
  cli::Drawing b = pictureDrawing(right, crossable, bendable);
  a.title = leftTitle;
  b.title = rightTitle;
  std::ostringstream text;
  cli::writeSvgSideBySide(text, a, b);
  return std::move(text).str();
}

// Writes the picture `svg` to `path` in the format its extension names (SVG, PNG, PDF), as
// the command writes its pictures.
void savePicture(const std::string &svg, const std::string &path) {
  const std::optional<cli::PictureFormat> format =
      path == "-" ? std::nullopt : cli::pictureFormatOf(path);
  if (!format)
    throw RequestError("pictures are SVG, PNG or PDF, told by the extension: name \"" + path +
                       "\" with the extension .svg, .png or .pdf");
  std::string bytes;
  {
    py::gil_scoped_release nogil;
    bytes = cli::pictureBytes(svg, *format);
  }
  try {
    io::writeFileAtomically(path, [&](std::ostream &out) { out << bytes; });
  } catch (const std::exception &e) {
    throw WriteError(e.what());
  }
}

py::object optionalNumber(const std::optional<double> &value) {
  return value ? py::object(py::float_(*value)) : py::object(py::none());
}

// Runs the algorithm without the GIL and returns what the run reports. A cancelled run
// raises KeyboardInterrupt (or what the progress callback raised), a failed one
// RuntimeError.
py::dict layout(HostGraph &graph, const std::string &algorithm,
                const std::vector<std::pair<std::string, std::string>> &assignments,
                py::object callback, bool keepBends, unsigned threads) {
  const PluginInfo &info = findLayoutAlgorithm(algorithm);
  std::vector<cli::ParameterAssignment> given;
  for (const auto &[name, value] : assignments)
    given.push_back({name, value});
  // The trial runs that choose delta report as the run does, under a comment that names
  // them, and Ctrl-C ends them at their next iteration; the run then stops at once.
  PythonProgress progress(std::move(callback));
  const setup::TrialReports trials{
      [&progress](int trial, int most) { progress.showComment(setup::trialTitle(trial, most)); },
      [&progress](unsigned step, unsigned maxStep) {
        return progress.reportProgress(step, maxStep) == ProgressState::Continue;
      }};
  cli::RunParameters parameters;
  const auto settling = std::chrono::steady_clock::now();
  {
    py::gil_scoped_release nogil;
    parameters = checkParameters(info, given, graph, threads, trials);
  }
  const double setupTime =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - settling).count();
  LayoutOutcome outcome;
  // A run cancelled during the trials is not started.
  if (progress.progressState() == ProgressState::Cancel) {
    outcome.state = ProgressState::Cancel;
  } else {
    py::gil_scoped_release nogil;
    outcome = runLayout(info, graph, parameters, progress, keepBends, threads);
  }
  // A Ctrl-C that came after the last report counts too: Python would otherwise raise it
  // as soon as control returns, and the result would be lost.
  progress.followSignals();
  progress.rethrow();
  if (progress.interrupts() >= 2 || (!outcome.ok && outcome.state == ProgressState::Cancel)) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
  if (!outcome.ok)
    throw std::runtime_error(info.name + " failed: " +
                             (outcome.error.empty() ? "no reason given" : outcome.error));
  py::dict report;
  report["algorithm"] = info.name;
  report["stopped"] = outcome.state == ProgressState::Stop;
  report["iterations"] = outcome.iterations;
  report["delta"] = optionalNumber(outcome.delta);
  report["gamma"] = optionalNumber(outcome.gamma);
  report["scale"] = optionalNumber(outcome.scale);
  report["preproc_time"] = optionalNumber(outcome.preprocTime);
  report["main_cycle_time"] = optionalNumber(outcome.mainCycleTime);
  report["total_time"] = optionalNumber(outcome.totalTime);
  report["wall_time"] = outcome.wallTime;
  report["setup_time"] = setupTime;
  return report;
}

// The drawing in the caller's numbers: the node centres as two lists, x and y, and the
// edges that have bends as (edge index, [(x, y), ...]) pairs.
py::tuple drawingOf(const HostGraph &host) {
  const io::FileDrawing drawing = host.drawing();
  py::list xs(drawing.positions.size()), ys(drawing.positions.size());
  for (std::size_t i = 0; i < drawing.positions.size(); ++i) {
    xs[i] = py::float_(drawing.positions[i].x);
    ys[i] = py::float_(drawing.positions[i].y);
  }
  py::list bends;
  for (std::size_t e = 0; e < drawing.bends.size(); ++e) {
    const std::vector<io::Point> &points = drawing.bends[e];
    if (points.empty()) continue;
    py::list line(points.size());
    for (std::size_t k = 0; k < points.size(); ++k)
      line[k] = py::make_tuple(points[k].x, points[k].y);
    bends.append(py::make_tuple(e, line));
  }
  return py::make_tuple(xs, ys, bends);
}

py::dict describe(const PluginInfo &info) {
  py::list parameters;
  for (const ParameterDescription &p : info.parameters) {
    py::dict d;
    d["name"] = p.name;
    d["type"] = p.typeName;
    d["default"] = p.defaultValue;
    d["mandatory"] = p.mandatory;
    d["direction"] = parameterDirectionName(p.direction);
    d["help"] = p.help;
    parameters.append(d);
  }
  py::dict d;
  d["name"] = info.name;
  d["category"] = info.category;
  d["group"] = info.group;
  d["release"] = info.release;
  d["info"] = info.info;
  d["library"] = info.library;
  d["parameters"] = parameters;
  return d;
}

py::list algorithms() {
  py::list out;
  for (const PluginInfo *info : PluginLister::instance().availablePlugins())
    out.append(describe(*info));
  return out;
}

py::list loadErrors() {
  py::list out;
  for (const PluginLoadError &e : PluginLister::instance().loadErrors()) {
    py::dict d;
    d["library"] = e.library;
    d["plugin"] = e.plugin;
    d["reason"] = e.reason;
    out.append(d);
  }
  return out;
}

} // namespace

} // namespace grv::python

PYBIND11_MODULE(_grevel, m) {
  using namespace grv::python;
  m.doc() = "The host library of grevel, as the grevel package uses it.";

  static py::exception<InvalidElement> invalidElement(m, "InvalidElement", PyExc_ValueError);
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const InvalidElement &e) {
      const char *kind = e.kind == InvalidElement::Kind::Node ? "node" : "edge";
      PyErr_SetObject(invalidElement.ptr(), py::make_tuple(kind, e.index, e.what()).ptr());
    } catch (const RequestError &e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const grv::io::FormatError &e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const WriteError &e) {
      PyErr_SetString(PyExc_OSError, e.what());
    }
  });

  py::class_<HostGraph>(m, "HostGraph")
      .def(py::init<std::uint32_t, const std::vector<std::uint32_t> &,
                    const std::vector<std::uint32_t> &>(),
           py::arg("node_count"), py::arg("sources"), py::arg("targets"))
      .def("set_drawing", &HostGraph::setDrawing)
      .def("set_labels", &HostGraph::setLabels)
      .def("add_boolean_attribute", &HostGraph::addBooleanAttribute)
      .def("add_integer_attribute", &HostGraph::addIntegerAttribute)
      .def("add_double_attribute", &HostGraph::addDoubleAttribute)
      .def("add_string_attribute", &HostGraph::addStringAttribute)
      .def("drawing", &drawingOf)
      .def("layout", &layout, py::arg("algorithm"), py::arg("parameters"), py::arg("progress"),
           py::arg("keep_bends") = false, py::arg("threads") = 0u)
      .def("svg", &pictureOf, py::arg("crossable") = "", py::arg("bendable") = "");

  m.def("svg_side_by_side", &pictureSideBySide);
  m.def("read_as_node_link", &readAsNodeLink, py::arg("path"), py::arg("format") = py::none());
  m.def("write_from_node_link", &writeFromNodeLink, py::arg("node_link"), py::arg("path"),
        py::arg("format") = py::none());
  m.def("save_picture", &savePicture);
  m.attr("renamed_prefix") = renamedPrefix;
  m.def("format_from_extension", [](const std::string &path) -> std::optional<std::string> {
    if (auto format = grv::io::formatFromExtension(path)) return grv::io::formatName(*format);
    return std::nullopt;
  });
  m.def("load_plugins", [] { grv::PluginLister::instance().loadPlugins(); });
  m.def("algorithms", &algorithms);
  m.def("load_errors", &loadErrors);
  m.attr("trial_title_start") = grv::setup::trialTitleStart;
  m.def("progress_line", &grv::cli::progressLine, py::arg("step"), py::arg("total"),
        py::arg("elapsed"), py::arg("comment"), py::arg("width"), py::arg("title") = "",
        py::arg("made") = 0u);
}
