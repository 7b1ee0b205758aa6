/*
 * Implements the stream operators for handles, vectors and their containers on top of two
 * templates. Each container operator only forwards: flat ones to writeFlat, nested ones to
 * writeLines, which calls writeFlat once per inner container. writeFlat in turn picks a
 * writeElement overload by element type, so the text form of a contained element is decided in one
 * place.
 */
#include <orvane/Debug.h>

namespace {

// These overloads must stay above writeFlat: argument-dependent lookup searches the namespace of
// the grv types, not this one, so a later overload would not be found from the template.
void writeElement(std::ostream &os, const grv::node &n) { os << n.id; }
void writeElement(std::ostream &os, const grv::edge &e) { os << e.id; }
void writeElement(std::ostream &os, const grv::Vector &v) {
  os << '(' << v.x << ',' << v.y << ',' << v.z << ')';
}

// Nodes 3 and 7 give "3, 7, ", as the separator follows each item without a test for the last.
// Returning the stream lets writeLines append the line end.
template <typename Container> std::ostream &writeFlat(std::ostream &os, const Container &items) {
  for (const auto &item : items) {
    writeElement(os, item);
    os << ", ";
  }
  return os;
}

// An empty inner container still ends its line, so {{1, 2}, {}} gives "1, 2, " and then a blank
// line. std::endl also flushes after each line.
template <typename Inner>
std::ostream &writeLines(std::ostream &os, const std::vector<Inner> &lines) {
  for (const Inner &line : lines)
    writeFlat(os, line) << std::endl;
  return os;
}

} // namespace

std::ostream &operator<<(std::ostream &os, const grv::node &n) { return os << n.id; }
std::ostream &operator<<(std::ostream &os, const grv::edge &e) { return os << e.id; }

std::ostream &operator<<(std::ostream &os, const std::vector<grv::node> &nodes) {
  return writeFlat(os, nodes);
}
std::ostream &operator<<(std::ostream &os, const std::vector<grv::edge> &edges) {
  return writeFlat(os, edges);
}
std::ostream &operator<<(std::ostream &os, const std::vector<grv::Vector> &vectors) {
  return writeFlat(os, vectors);
}
std::ostream &operator<<(std::ostream &os, const std::list<grv::node> &nodes) {
  return writeFlat(os, nodes);
}
std::ostream &operator<<(std::ostream &os, const std::list<grv::edge> &edges) {
  return writeFlat(os, edges);
}
std::ostream &operator<<(std::ostream &os, const std::list<grv::Vector> &vectors) {
  return writeFlat(os, vectors);
}
// A set is walked in its own sort order, so the output does not show the order of insertion.
std::ostream &operator<<(std::ostream &os, const std::set<grv::node> &nodes) {
  return writeFlat(os, nodes);
}
std::ostream &operator<<(std::ostream &os, const std::set<grv::edge> &edges) {
  return writeFlat(os, edges);
}

std::ostream &operator<<(std::ostream &os, const std::vector<std::vector<grv::node>> &lines) {
  return writeLines(os, lines);
}
std::ostream &operator<<(std::ostream &os, const std::vector<std::vector<grv::edge>> &lines) {
  return writeLines(os, lines);
}
std::ostream &operator<<(std::ostream &os, const std::vector<std::vector<grv::Vector>> &lines) {
  return writeLines(os, lines);
}
std::ostream &operator<<(std::ostream &os, const std::vector<std::list<grv::node>> &lines) {
  return writeLines(os, lines);
}
std::ostream &operator<<(std::ostream &os, const std::vector<std::list<grv::edge>> &lines) {
  return writeLines(os, lines);
}
std::ostream &operator<<(std::ostream &os, const std::vector<std::list<grv::Vector>> &lines) {
  return writeLines(os, lines);
}
std::ostream &operator<<(std::ostream &os, const std::vector<std::set<grv::node>> &lines) {
  return writeLines(os, lines);
}
std::ostream &operator<<(std::ostream &os, const std::vector<std::set<grv::edge>> &lines) {
  return writeLines(os, lines);
}
