/*
 * Checks the text that nodes, edges, vectors and containers of them write to a stream, character
 * by character. A table pairs a small writing function with the text expected, and each value is
 * printed into a fresh string stream. Two further tests keep a stream of their own, to see that
 * the caller's number formatting reaches the coordinates and that lines are flushed. An element in
 * a container is followed by a comma and a space, the last one too, and each inner container of a
 * vector ends in a newline.
 */
#include <orvane/Debug.h>

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using grv::edge;
using grv::node;
using grv::Vector;

namespace {

template <typename T> std::string print(const T &value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

// Counts the flushes that reach the stream's buffer.
class FlushCounter : public std::stringbuf {
public:
  int flushes = 0;

protected:
  // A flush of the stream ends up here through the buffer's pubsync. The base result is passed on,
  // because -1 would set the stream's badbit.
  int sync() override {
    ++flushes;
    return std::stringbuf::sync();
  }
};

} // namespace

TEST(DebugPrinterTest, WritesTheExactForms) {
  using NodeLines = std::vector<std::vector<node>>;
  struct Case {
    std::string name;
    // Wrapping the call lets values of unrelated types share one table.
    std::function<std::string()> write;
    std::string expected;
  };
  // An invalid node or edge prints as a plain number too, 4294967295, the largest 32-bit unsigned
  // value.
  const Case cases[] = {
      {"node", [] { return print(node(3)); }, "3"},
      {"edge", [] { return print(edge(12)); }, "12"},
      {"invalid node", [] { return print(node()); }, "4294967295"},
      {"invalid edge", [] { return print(edge()); }, "4294967295"},
      {"vector of nodes",
       [] {
         return print(std::vector<node>{node(3), node(7)});
       },
       "3, 7, "},
      {"vector of edges", [] { return print(std::vector<edge>{edge(0)}); }, "0, "},
      {"vector of vectors",
       [] {
         return print(std::vector<Vector>{{1, 2.5f, 0}});
       },
       "(1,2.5,0), "},
      {"list of nodes",
       [] {
         return print(std::list<node>{node(5), node(1)});
       },
       "5, 1, "},
      {"list of edges",
       [] {
         return print(std::list<edge>{edge(2), edge(2)});
       },
       "2, 2, "},
      {"list of vectors",
       [] {
         return print(std::list<Vector>{{-1, 0, 3}, {0.25f, 1e6f, 0}});
       },
       "(-1,0,3), (0.25,1e+06,0), "},
      {"set of nodes",
       [] {
         return print(std::set<node>{node(4), node(0)});
       },
       "0, 4, "},
      {"set of edges",
       [] {
         // A set writes in its own order, so 9, 2, 5 comes out as 2, 5, 9, while a list keeps
         // insertion order and duplicates.
         return print(std::set<edge>{edge(9), edge(2), edge(5)});
       },
       "2, 5, 9, "},
      {"empty vector", [] { return print(std::vector<node>{}); }, ""},
      {"empty list", [] { return print(std::list<Vector>{}); }, ""},
      {"empty set", [] { return print(std::set<edge>{}); }, ""},
      {"one empty line", [] { return print(NodeLines{{}}); }, "\n"},
      {"no lines", [] { return print(NodeLines{}); }, ""},
      {"lines of nodes",
       [] {
         return print(NodeLines{{node(1)}, {}, {node(2), node(3)}});
       },
       "1, \n\n2, 3, \n"},
      {"lines of edges",
       [] {
         return print(std::vector<std::vector<edge>>{{edge(4)}, {edge(6)}});
       },
       "4, \n6, \n"},
      {"lines of vectors",
       [] {
         return print(std::vector<std::vector<Vector>>{{{1, 2, 3}}, {}});
       },
       "(1,2,3), \n\n"},
      {"lines of node lists",
       [] {
         return print(std::vector<std::list<node>>{{node(8), node(7)}});
       },
       "8, 7, \n"},
      {"lines of edge lists",
       [] {
         return print(std::vector<std::list<edge>>{{}, {edge(1)}});
       },
       "\n1, \n"},
      {"lines of vector lists",
       [] {
         return print(std::vector<std::list<Vector>>{{{0, 0, 0}, {1, 1, 1}}});
       },
       "(0,0,0), (1,1,1), \n"},
      {"lines of node sets",
       [] {
         return print(std::vector<std::set<node>>{{node(3), node(1)}, {node(2)}});
       },
       "1, 3, \n2, \n"},
      {"lines of edge sets",
       [] {
         return print(std::vector<std::set<edge>>{{edge(7), edge(0)}});
       },
       "0, 7, \n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.write(), c.expected) << c.name;
}

TEST(DebugPrinterTest, CoordinatesFollowTheStreamFormatting) {
  std::ostringstream os;
  // Both manipulators stay set on the stream, so they apply to each coordinate: 1/3 becomes 0.33
  // and 2 becomes 2.00.
  os << std::fixed << std::setprecision(2) << std::vector<Vector>{{1.f / 3, 2, -0.5f}};
  EXPECT_EQ(os.str(), "(0.33,2.00,-0.50), ");
}

TEST(DebugPrinterTest, ChainsAndFlushesEachLine) {
  FlushCounter buffer;
  std::ostream os(&buffer);
  os << node(1) << '|' << std::vector<std::set<edge>>{{edge(2)}, {}} << edge(3);
  EXPECT_EQ(buffer.str(), "1|2, \n\n3");
  // Two inner sets make two lines and two flushes, the empty one included; the single node, the
  // character and the edge add none.
  EXPECT_EQ(buffer.flushes, 2);
}
