/*
 * Moves graphs between memory and text so that tests can compare them as strings, and runs shell
 * commands on temporary files. The read and write helpers wrap the library's streams in string
 * streams. The description is built from the typed properties and attributes, with numbers printed
 * so that different values give different text. A command run takes its input from one scratch
 * file and leaves its output in another, both gone once the result is returned.
 */
#include "TestGraphs.h"

#include <grevel/Property.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace grv::io::test {

namespace {

std::string number(float v) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  (void)ec;
  return std::string(buffer, end);
}

std::string point(const Coord &c) {
  return std::string("(")
      .append(number(c.x))
      .append(",")
      .append(number(c.y))
      .append(",")
      .append(number(c.z))
      .append(")");
}

template <typename T> std::string show(const T &v) {
  std::ostringstream out;
  if constexpr (std::is_same_v<T, bool>)
    out << (v ? "true" : "false");
  else if constexpr (std::is_same_v<T, std::string>)
    out << '"' << v << '"';
  else {
    // Seventeen significant digits tell any two doubles apart, so 0.1 shows as
    // 0.10000000000000001. Integers are unaffected.
    out.precision(17);
    out << v;
  }
  return out.str();
}

// Templated on the concrete property class because the value getters are typed, and the value's
// type selects the formatting in show.
template <typename P>
void describeProperty(std::ostringstream &out, const Graph &graph, const P &p, bool withDefaults) {
  out << "property " << p.getName() << " : " << p.typeName();
  if (withDefaults)
    out << " defaults " << show(p.getNodeDefaultValue()) << " " << show(p.getEdgeDefaultValue());
  out << "\n";
  for (node n : graph.nodes())
    out << "  node " << n.id << " = " << show(p.getNodeValue(n)) << "\n";
  for (edge e : graph.edges())
    out << "  edge " << e.id << " = " << show(p.getEdgeValue(e)) << "\n";
}

} // namespace

std::unique_ptr<Graph> readText(const std::string &text, FileFormat format,
                                const std::string &fileName) {
  std::istringstream in(text);
  return readGraph(in, format, fileName);
}

std::string writeText(const Graph &graph, FileFormat format) {
  std::ostringstream out;
  writeGraph(out, graph, format);
  return out.str();
}

std::string describe(const Graph &graph, bool withDefaults) {
  std::ostringstream out;
  // The cast gives null for a property of another class, so ids then show as ? and positions,
  // bends or sizes are left out.
  auto *layout = dynamic_cast<const LayoutProperty *>(graph.propertyByName(layoutPropertyName));
  auto *sizes = dynamic_cast<const SizeProperty *>(graph.propertyByName(sizePropertyName));
  auto *ids = dynamic_cast<const StringProperty *>(graph.propertyByName(idPropertyName));
  for (node n : graph.nodes()) {
    out << "node " << n.id << " id " << (ids ? ids->getNodeValue(n) : "?");
    if (layout) out << " at " << point(layout->getNodeValue(n));
    if (sizes) out << " size " << point(sizes->getNodeValue(n));
    out << "\n";
  }
  for (edge e : graph.edges()) {
    out << "edge " << e.id << " id " << (ids ? ids->getEdgeValue(e) : "?") << " "
        << graph.source(e).id << "->" << graph.target(e).id;
    if (layout)
      for (const Coord &b : layout->getEdgeValue(e))
        out << " " << point(b);
    out << "\n";
  }
  std::vector<std::string> names = attributePropertyNames(graph);
  if (graph.existLocalProperty(labelPropertyName)) names.push_back(labelPropertyName);
  for (const std::string &name : names) {
    // At most one of these casts is expected to match; a property of none of the four types adds
    // no lines.
    const PropertyInterface *p = graph.propertyByName(name);
    if (auto *b = dynamic_cast<const BooleanProperty *>(p))
      describeProperty(out, graph, *b, withDefaults);
    if (auto *i = dynamic_cast<const IntegerProperty *>(p))
      describeProperty(out, graph, *i, withDefaults);
    if (auto *d = dynamic_cast<const DoubleProperty *>(p))
      describeProperty(out, graph, *d, withDefaults);
    if (auto *s = dynamic_cast<const StringProperty *>(p))
      describeProperty(out, graph, *s, withDefaults);
  }
  const DataSet &attributes = graph.getAttributes();
  for (const std::string &name : attributes.names()) {
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    if (name.rfind("grevel.io.", 0) == 0) continue; // the records kept for the writers
    out << "graph " << name << " = ";
    // The stored type is checked before reading and written before the value, so an int 3 and a
    // double 3 describe differently. A value of none of these types leaves only its name.
    if (bool b; attributes.existsAs<bool>(name) && attributes.get(name, b))
      out << "bool " << show(b);
    if (int i; attributes.existsAs<int>(name) && attributes.get(name, i)) out << "int " << i;
    if (std::int64_t l; attributes.existsAs<std::int64_t>(name) && attributes.get(name, l))
      out << "int64 " << l;
    if (double d; attributes.existsAs<double>(name) && attributes.get(name, d))
      out << "double " << show(d);
    if (std::string s; attributes.existsAs<std::string>(name) && attributes.get(name, s))
      out << "string " << show(s);
    out << "\n";
  }
  return out.str();
}

std::string dataFile(const std::string &name) {
  return readFile(std::filesystem::path(GREVEL_TEST_DATA_DIR) / "io" / name);
}

CommandResult runCommand(const std::string &command, const std::string &input) {
  ScratchFolder scratch("command");
  writeFile(scratch / "input", input);
  // The parentheses apply both redirections to the whole command; in a pipeline without them, the
  // input would go to the last stage. The quotes keep a path with spaces in one piece.
  std::string full = "(" + command + ") < '" + (scratch / "input").string() + "' > '" +
                     (scratch / "output").string() + "'";
  CommandResult result;
  int status = std::system(full.c_str());
  // The status from system is encoded, so the exit code must be extracted; -1 stands for a shell
  // that did not exit normally.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.output = readFile(scratch / "output");
  return result;
}

ScratchFolder::ScratchFolder(const std::string &name) {
  std::filesystem::path base = std::filesystem::path(GREVEL_TEST_BINARY_DIR) / "io-scratch";
  std::filesystem::create_directories(base);
  // mkdtemp needs the six trailing X characters and replaces them in place, so the string must be
  // modifiable and holds the real folder name afterwards.
  std::string pattern = (base / (name + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // With an error code, a failed removal is ignored instead of throwing out of the destructor,
  // which would end the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces existing contents. The stream closes on return, so a command started afterwards can
// read the text.
void writeFile(const std::filesystem::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

} // namespace grv::io::test
