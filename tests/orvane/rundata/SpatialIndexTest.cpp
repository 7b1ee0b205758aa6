// The quadtrees of the run state: the insertion rule, the candidate queries, and the
// proximity queries of the run state built on them.
#include "RunDataFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

using grv::Coord;
using grv::edge;
using grv::FlatQuadTree;
using grv::node;
using grv::QuadTreeNode;
using Box = grv::Rectangle<float>;
using rundata_test::Drawing;

namespace {

// The child indexes from `cell` down to the cell that stores `element`, if any does.
template <typename T>
std::optional<std::vector<int>> pathTo(const QuadTreeNode<T> &cell, T element) {
  if (std::find(cell.elements.begin(), cell.elements.end(), element) != cell.elements.end())
    return std::vector<int>{};
  for (int i = 0; i < 4; ++i) {
    if (cell.children[static_cast<std::size_t>(i)] == nullptr) continue;
    if (auto below = pathTo(*cell.children[static_cast<std::size_t>(i)], element)) {
      below->insert(below->begin(), i);
      return below;
    }
  }
  return std::nullopt;
}

template <typename T>
std::optional<std::vector<int>> pathTo(const FlatQuadTree<T> &tree, std::uint32_t cell, T element) {
  const std::vector<T> here = tree.elementsOf(cell);
  if (std::find(here.begin(), here.end(), element) != here.end()) return std::vector<int>{};
  for (int i = 0; i < 4; ++i) {
    if (tree.child(cell, i) == FlatQuadTree<T>::noCell) continue;
    if (auto below = pathTo(tree, tree.child(cell, i), element)) {
      below->insert(below->begin(), i);
      return below;
    }
  }
  return std::nullopt;
}

struct InsertionCase {
  const char *what;
  Box box;
  std::optional<std::vector<int>> path; // none: not stored
};

void PrintTo(const InsertionCase &c, std::ostream *os) { *os << c.what; }

class QuadTreeInsertion : public testing::TestWithParam<InsertionCase> {};

TEST_P(QuadTreeInsertion, LandsInTheDeepestCellThatHoldsIt) {
  QuadTreeNode<node> root(Box(0, 0, 16, 16));
  const QuadTreeNode<node> *cell = root.insert(GetParam().box, node(1));
  EXPECT_EQ(pathTo(root, node(1)), GetParam().path);
  // The cell returned is the one that took the element; none for a point.
  if (GetParam().path) {
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->elements, std::vector<node>{node(1)});
  } else {
    EXPECT_EQ(cell, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, QuadTreeInsertion,
    testing::Values(
        InsertionCase{"straddling", Box(7, 7, 9, 9), std::vector<int>{}},
        InsertionCase{"tinyStraddling", Box(7.999f, 7.999f, 8.001f, 8.001f), std::vector<int>{}},
        InsertionCase{"straddlingOneLine", Box(1, 7, 2, 9), std::vector<int>{}},
        // (1,1)-(2,2) fits child 0 twice, then is child 2 of (0,0)-(2,2).
        InsertionCase{"deep", Box(1, 1, 2, 2), std::vector<int>{0, 0, 0, 2}},
        InsertionCase{"equalToAChild", Box(8, 0, 16, 8), std::vector<int>{1}},
        InsertionCase{"equalWithinTolerance", Box(8.0001f, 0, 16, 8.0002f), std::vector<int>{1}},
        InsertionCase{"onTheBorderOfChild3", Box(0, 8, 4, 12), std::vector<int>{3, 0}},
        InsertionCase{"wholeRoot", Box(0, 0, 16, 16), std::vector<int>{}},
        InsertionCase{"point", Box(3, 3, 3, 3), std::nullopt},
        InsertionCase{"pointWithinTolerance", Box(3, 3, 3.0003f, 3.0003f), std::nullopt},
        // A segment on the centre line x = 3 of (2,2)-(4,4) goes to the first child that
        // holds it, borders included: child 2, then child 0 of (3,3)-(4,4).
        InsertionCase{"lineOnACentreLine", Box(3, 3, 3, 3.5f), std::vector<int>{0, 0, 2, 2, 0}}),
    [](const testing::TestParamInfo<InsertionCase> &p) { return std::string(p.param.what); });

TEST(QuadTree, EqualBoxesShareTheirCell) {
  QuadTreeNode<edge> root(Box(0, 0, 16, 16));
  for (std::uint32_t i = 0; i < 5; ++i)
    root.insert(Box(1, 1, 2, 2), edge(i));
  const QuadTreeNode<edge> *cell = root.children[0]->children[0]->children[0]->children[2].get();
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->elements, (std::vector<edge>{edge(0), edge(1), edge(2), edge(3), edge(4)}));
}

TEST(QuadTree, CellsTooSmallToDivide) {
  // The centre is within the tolerance of the minimum corner: the cell keeps everything.
  QuadTreeNode<node> tiny(Box(0, 0, 0.0005f, 0.0005f));
  tiny.insert(Box(0, 0, 0.0004f, 0.0004f), node(0));
  EXPECT_EQ(tiny.elements, std::vector<node>{node(0)});
  // A child whose box equals the cell's own is never made.
  QuadTreeNode<node> flat(Box(0, 0, 0.0004f, 0.0004f));
  EXPECT_EQ(flat.getChild(0), nullptr);
  EXPECT_EQ(flat.children[0], nullptr);
  QuadTreeNode<node> normal(Box(0, 0, 4, 4));
  QuadTreeNode<node> *child = normal.getChild(2);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->box, Box(2, 2, 4, 4));
  EXPECT_EQ(normal.getChild(2), child);
}

TEST(QuadTreeDeathTest, ChildIndexOutsideTheFourIsFatal) {
  QuadTreeNode<node> nodes(Box(0, 0, 1, 1));
  QuadTreeNode<edge> edges(Box(0, 0, 1, 1));
  const char *nodeText = "ERRORRectangle<float> grv::QuadTreeNode<grv::node>::getChildBox\\(int\\) "
                         "\\[TYPE = grv::node\\]";
  const char *edgeText = "ERRORRectangle<float> grv::QuadTreeNode<grv::edge>::getChildBox\\(int\\) "
                         "\\[TYPE = grv::edge\\]";
  EXPECT_EXIT(nodes.getChildBox(4), testing::ExitedWithCode(1), nodeText);
  EXPECT_EXIT(nodes.getChildBox(-1), testing::ExitedWithCode(1), nodeText);
  EXPECT_EXIT(edges.getChild(7), testing::ExitedWithCode(1), edgeText);
}

bool isPoint(const Box &b) { return grv::areCornersEqual(b.min, b.max); }

// Every stored element whose box meets the query is returned, once; dropped point boxes
// never are.
template <typename T> void checkAgainstBruteForce(std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(0.f, 1000.f);
  std::uniform_real_distribution<float> extent(0.f, 1.f);
  auto randomBox = [&] {
    const float x = coordinate(random), y = coordinate(random);
    // Mostly small boxes, some large ones, some points.
    const float scale = std::array<float, 4>{0.f, 5.f, 40.f, 400.f}[random() % 4];
    return Box(x, y, x + scale * extent(random), y + scale * extent(random));
  };
  QuadTreeNode<T> root(Box(0, 0, 1400, 1400));
  std::vector<Box> boxes;
  for (std::uint32_t i = 0; i < 600; ++i) {
    boxes.push_back(randomBox());
    root.insert(boxes.back(), T(i));
  }
  for (int q = 0; q < 300; ++q) {
    const Box query = randomBox();
    std::vector<T> out{T(9999)};
    root.getElements(query, out);
    ASSERT_EQ(out.front(), T(9999)) << "the output was cleared";
    const std::set<T> found(out.begin() + 1, out.end());
    ASSERT_EQ(found.size(), out.size() - 1) << "duplicates";
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
      if (isPoint(boxes[i])) {
        EXPECT_EQ(found.count(T(i)), 0u);
      } else if (boxes[i].intersects(query)) {
        EXPECT_EQ(found.count(T(i)), 1u) << "element " << i << " query " << q;
      }
    }
  }
}

TEST(QuadTree, QueriesReturnEveryMeetingElementOnce) {
  checkAgainstBruteForce<node>(11);
  checkAgainstBruteForce<edge>(12);
}

// Checks that both trees have the same cells, boxes, children and elements, cell for cell,
// and returns the flat tree's index of each cell of `tree`. The flat tree may number the
// cells `insert` made after the others, so cells are matched through their children.
template <typename T>
std::map<const QuadTreeNode<T> *, std::uint32_t> expectSameTree(const QuadTreeNode<T> &tree,
                                                                const FlatQuadTree<T> &flat) {
  std::map<const QuadTreeNode<T> *, std::uint32_t> index;
  std::vector<std::pair<const QuadTreeNode<T> *, std::uint32_t>> open{{&tree, 0}};
  while (!open.empty()) {
    const auto [cell, at] = open.back();
    open.pop_back();
    index[cell] = at;
    EXPECT_EQ(flat.box(at), cell->box);
    EXPECT_EQ(flat.elementsOf(at), cell->elements);
    for (int i = 0; i < 4; ++i) {
      const auto &child = cell->children[static_cast<std::size_t>(i)];
      EXPECT_EQ(flat.child(at, i) == FlatQuadTree<T>::noCell, child == nullptr);
      if (child != nullptr && flat.child(at, i) != FlatQuadTree<T>::noCell)
        open.emplace_back(child.get(), flat.child(at, i));
    }
  }
  EXPECT_EQ(flat.cellCount(), index.size());
  return index;
}

// Boxes meant to find every rule of the descent: boxes on the lines between cells at
// every depth, boxes equal to a cell's box exactly or within the tolerance (on both sides
// of it), points and near points, lines of no width, large boxes that stay in the upper
// cells, and tiny ones that sink far below them.
std::vector<Box> trickyBoxes(const Box &root, std::uint32_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0, 1);
  const auto cellBox = [&](int depth) {
    QuadTreeNode<node> cell(root);
    Box box = root;
    for (int d = 0; d < depth; ++d) {
      box = cell.getChildBox(static_cast<int>(random() % 4));
      cell.box = box;
    }
    return box;
  };
  const float w = root.max.x - root.min.x, h = root.max.y - root.min.y;
  std::vector<Box> boxes;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Box cell = cellBox(static_cast<int>(random() % 14));
    const float cw = cell.max.x - cell.min.x, ch = cell.max.y - cell.min.y;
    const float nudge =
        std::array<float, 5>{0.f, 0.0002f, -0.0002f, 0.0004f, -0.0004f}[random() % 5];
    switch (random() % 8) {
    case 0: // a cell's box, or nudged by about the tolerance
      boxes.emplace_back(cell.min.x + nudge, cell.min.y, cell.max.x, cell.max.y - nudge);
      break;
    case 1: // straddling the cell's centre lines
      boxes.emplace_back(cell.min.x + cw * 0.25f, cell.min.y + ch * 0.5f,
                         cell.max.x - cw * 0.25f + nudge, cell.max.y);
      break;
    case 2: // on a border, two cells wide
      boxes.emplace_back(cell.min.x, cell.min.y, cell.max.x + cw, cell.min.y + nudge);
      break;
    case 3: { // a point, or a box within the tolerance of one
      const float x = root.min.x + w * unit(random), y = root.min.y + h * unit(random);
      boxes.emplace_back(x, y, x + std::abs(nudge) * 0.5f, y);
      break;
    }
    case 4: { // a line of no width
      const float x = cell.min.x + cw * 0.5f;
      boxes.emplace_back(x, cell.min.y, x, cell.min.y + ch * unit(random));
      break;
    }
    default: { // anywhere, of any size, some reaching beyond the root
      const float x = root.min.x + w * unit(random), y = root.min.y + h * unit(random);
      const float scale = std::array<float, 5>{0.001f, 0.05f, 3.f, 90.f, 900.f}[random() % 5];
      boxes.emplace_back(x, y, x + scale * unit(random), y + scale * unit(random));
      break;
    }
    }
  }
  return boxes;
}

// The flat tree built at once is the tree of one by one insertion, with the sub-trees
// laid out in any order, its buffers reused; so are its queries, and its later inserts.
TEST(QuadTree, FlatBuildGivesTheTreeOfOneByOneInsertion) {
  const grv::ParallelFor backwards = [](std::size_t count,
                                        const std::function<void(std::size_t)> &task) {
    for (std::size_t i = count; i-- > 0;)
      task(i);
  };
  FlatQuadTree<node> flat; // reused by every case
  std::uint32_t seed = 40;
  std::size_t comparedAmong = 0;
  for (const Box root :
       {Box(0, 0, 1024, 1024), Box(-3.7f, 11.1f, 913.3f, 517.9f), Box(0, 0, 100000, 10),
        Box(0, 0, 0.004f, 0.002f), Box(0, 0, 0.0004f, 0.0004f), Box(5, 5, 5, 5)}) {
    for (const bool parallel : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "root " << root.min.x << "," << root.min.y << " " << root.max.x << ","
                   << root.max.y << " parallel " << parallel);
      const std::vector<Box> boxes = trickyBoxes(root, 4000, ++seed);
      std::vector<node> items;
      for (std::uint32_t i = 0; i < boxes.size(); ++i)
        items.emplace_back(i * 3 + 1);
      QuadTreeNode<node> tree(root);
      std::vector<const QuadTreeNode<node> *> cells;
      for (std::size_t i = 0; i < boxes.size(); ++i)
        cells.push_back(tree.insert(boxes[i], items[i]));
      flat.build(root, boxes, items, parallel ? backwards : grv::ParallelFor());
      const auto index = expectSameTree(tree, flat);
      for (std::size_t i = 0; i < boxes.size(); ++i)
        ASSERT_EQ(flat.cellOfItem(i),
                  cells[i] == nullptr ? FlatQuadTree<node>::noCell : index.at(cells[i]))
            << i;

      // Near the whole root lies every element stored; asked for fewer, nothing is appended.
      const auto stored = static_cast<std::size_t>(
          std::count_if(cells.begin(), cells.end(), [](const auto *c) { return c != nullptr; }));
      ASSERT_GT(stored, 0u);
      std::vector<FlatQuadTree<node>::NearBlock> nearRoot(1);
      EXPECT_FALSE(flat.getElementsNear(root, stored - 1, nearRoot));
      EXPECT_EQ(nearRoot.size(), 1u);
      EXPECT_TRUE(flat.getElementsNear(root, stored, nearRoot));
      EXPECT_EQ(nearRoot.size(), 1 + (stored + 7) / 8);

      const std::vector<Box> queries = trickyBoxes(root, 300, ++seed);
      // What lies near a box holding the query (grown by nothing, by about the tolerance, or
      // by up to a tenth of the root), tested element by element, is what the query lists.
      std::mt19937 grow(seed);
      const float rootSide = std::max(root.max.x - root.min.x, root.max.y - root.min.y);
      const auto around = [&](const Box &query) {
        const auto by = [&] {
          return std::array<float, 4>{0.f, 0.0003f, rootSide * 0.01f, rootSide * 0.1f}[grow() % 4];
        };
        return Box(query.min.x - by(), query.min.y - by(), query.max.x + by(), query.max.y + by());
      };
      const auto expectSameQueries = [&] {
        for (const Box &query : queries) {
          std::vector<node> expected{node(0)}, found{node(0)}, visited{node(0)};
          tree.getElements(query, expected);
          flat.getElements(query, found);
          ASSERT_EQ(found, expected);
          flat.forEachElement(query, [&](node n) { visited.push_back(n); });
          ASSERT_EQ(visited, expected);
          std::vector<FlatQuadTree<node>::NearBlock> near;
          if (!flat.getElementsNear(around(query), flat.cellCount() * 4000, near)) continue;
          std::vector<node> among(8 * near.size() + 1, node(0));
          among.resize(1 + flat.elementsAmong(near, query, among.data() + 1));
          ASSERT_EQ(among, expected);
          // From an id on: one listed (kept), the next id (dropped with it), and one with
          // the top bit set, above every id (an unsigned comparison).
          const std::uint32_t some = expected.size() > 1 ? expected[expected.size() / 2].id : 7;
          for (const std::uint32_t from : {some, some + 1, 0x80000001u}) {
            std::vector<node> kept{node(0)};
            std::copy_if(expected.begin() + 1, expected.end(), std::back_inserter(kept),
                         [&](node n) { return n.id >= from; });
            among.assign(8 * near.size() + 1, node(0));
            among.resize(1 + flat.elementsAmong(near, query, among.data() + 1, from));
            ASSERT_EQ(among, kept) << "from id " << from;
          }
          ++comparedAmong;
        }
      };
      expectSameQueries();
      // Inserting afterwards, as the flexible edges do between two builds.
      const std::vector<Box> more = trickyBoxes(root, 300, ++seed);
      std::vector<const QuadTreeNode<node> *> moreCells;
      std::vector<std::uint32_t> moreAt;
      for (std::uint32_t i = 0; i < more.size(); ++i) {
        moreCells.push_back(tree.insert(more[i], node(2 * i)));
        moreAt.push_back(flat.insert(more[i], node(2 * i)));
      }
      const auto after = expectSameTree(tree, flat);
      std::vector<FlatQuadTree<node>::NearBlock> near;
      EXPECT_FALSE(flat.getElementsNear(root, 100000, near));
      EXPECT_TRUE(near.empty());
      for (std::size_t i = 0; i < more.size(); ++i)
        ASSERT_EQ(moreAt[i],
                  moreCells[i] == nullptr ? FlatQuadTree<node>::noCell : after.at(moreCells[i]));
      expectSameQueries();
    }
  }
  EXPECT_GT(comparedAmong, 0u);
}

TEST(QuadTree, FlatTreeWithoutCellsFindsNothing) {
  FlatQuadTree<edge> flat;
  std::vector<edge> out;
  flat.getElements(Box(-1, -1, 1, 1), out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(flat.insert(Box(0, 0, 1, 1), edge(3)), FlatQuadTree<edge>::noCell);
  EXPECT_EQ(flat.cellCount(), 0u);
}

TEST(SpatialIndex, BoxesUseFullSizes) {
  Drawing d;
  const node a = d.add(10, 20), b = d.add(30, 20);
  d.sizes->setNodeValue(a, grv::Size(4, 2, 9));
  const edge e = d.link(a, b, {Coord(20, 40, 0)});
  auto data = d.run();
  EXPECT_EQ(data->getSNodeBox(a), Box(8, 19, 12, 21));
  const node dummy = data->oEdgeData.at(e)->dummyNodes.front();
  EXPECT_EQ(data->getSNodeBox(dummy), Box(19.5f, 39.5f, 20.5f, 40.5f));
  const edge first = data->oEdgeData.at(e)->segments.front();
  EXPECT_EQ(data->getSEdgeBox(first), Box(8, 19, 20.5f, 40.5f));
  EXPECT_EQ(OrvaneData::combineBoxes(Box(0, 5, 1, 6), Box(-1, 7, 0.5f, 8)), Box(-1, 5, 1, 8));
  data->buildQuadTrees();
  EXPECT_EQ(data->nodeQuadTree->box(0), Box(8, 19, 30.5f, 40.5f));
  EXPECT_EQ(data->edgeQuadTree->box(0), data->nodeQuadTree->box(0));
}

TEST(SpatialIndex, GraphWithoutNodesGetsEmptyRoots) {
  Drawing d;
  auto data = d.run();
  data->setTemperature(0, 10);
  ASSERT_NE(data->nodeQuadTree, nullptr);
  ASSERT_NE(data->edgeQuadTree, nullptr);
  EXPECT_EQ(data->nodeQuadTree->cellCount(), 1u);
  EXPECT_EQ(data->edgeQuadTree->cellCount(), 1u);
  EXPECT_EQ(data->nodeQuadTree->box(0), Box());
  EXPECT_TRUE(data->nodeQuadTree->elementsOf(0).empty());
  EXPECT_TRUE(data->edgeQuadTree->elementsOf(0).empty());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(data->nodeQuadTree->child(0, i), FlatQuadTree<node>::noCell);
    EXPECT_EQ(data->edgeQuadTree->child(0, i), FlatQuadTree<edge>::noCell);
  }
}

TEST(SpatialIndex, NearbyNodes) {
  Drawing d;
  const node a = d.add(0, 0), b = d.add(5, 0), c = d.add(0, 5), far = d.add(500, 500);
  const node point = d.add(1, 1);
  d.sizes->setNodeValue(point, grv::Size(0, 0, 1));
  auto data = d.run();
  data->setTemperature(0, 10);

  std::vector<node> out{far};
  data->getNearbySNodes(a, 10, out, false);
  const std::set<node> all(out.begin() + 1, out.end());
  EXPECT_EQ(out.front(), far);
  EXPECT_EQ(all.count(point), 0u) << "a point box is never indexed";
  EXPECT_EQ(all.count(a) + all.count(b) + all.count(c), 3u);

  std::vector<node> greater;
  data->getNearbySNodes(b, 10, greater, true);
  for (node m : greater)
    EXPECT_GT(m.id, b.id);
  std::vector<node> none;
  data->getNearbySNodes(point, 1000, none, true);
  EXPECT_TRUE(none.empty()) << "the largest id receives no neighbours";
}

TEST(SpatialIndex, EdgeBetweenPointBoxesAtOnePlaceIsNotIndexed) {
  Drawing d;
  const node a = d.add(3, 3), b = d.add(3, 3), c = d.add(9, 3);
  for (node n : {a, b})
    d.sizes->setNodeValue(n, grv::Size(0, 0, 1));
  const edge degenerate = d.link(a, b), normal = d.link(a, c);
  auto data = d.run();
  data->setTemperature(0, 10);
  std::vector<edge> out;
  data->getNearbySEdges(c, 100, out, false);
  EXPECT_EQ(out, std::vector<edge>{normal});
  EXPECT_EQ(pathTo(*data->edgeQuadTree, 0, degenerate), std::nullopt);
  EXPECT_EQ(pathTo(*data->edgeQuadTree, 0, normal), std::vector<int>{});
  EXPECT_FALSE(data->isNearbySEdge(c, 100, degenerate));
  EXPECT_TRUE(data->isNearbySEdge(c, 100, normal));
}

// The boundary query as the plain form states it: the concatenated segments of the
// node's boundary edges, sorted, merged with the sorted candidates.
std::vector<edge> boundaryQueryByMerge(const OrvaneData &data, node n, double r) {
  std::vector<edge> candidates;
  data.getNearbySEdges(n, r, candidates, false);
  std::vector<edge> allowed;
  for (const OEdgeData *o : data.sNodeData.at(n)->boundaryEdges)
    allowed.insert(allowed.end(), o->segments.begin(), o->segments.end());
  std::sort(candidates.begin(), candidates.end(), OrvaneData::edgeComp);
  std::sort(allowed.begin(), allowed.end(), OrvaneData::edgeComp);
  std::vector<edge> out;
  std::set_intersection(candidates.begin(), candidates.end(), allowed.begin(), allowed.end(),
                        std::back_inserter(out), OrvaneData::edgeComp);
  return out;
}

// Splits the first segment of every tenth chain as the flexible edges do between two
// rebuilds of the index: the old segment leaves the graph but stays in the edge tree.
void splitSomeSegments(OrvaneData &data) {
  for (auto &[e, o] : data.oEdgeData) {
    if (e.id % 10 != 0) continue;
    const edge old = o->segments.front();
    const auto [s, t] = data.segmentedGraph->ends(old);
    data.segmentedGraph->delEdge(old, false);
    delete data.sEdgeData.at(old);
    data.sEdgeData.erase(old);
    const node middle = data.segmentedGraph->addNode();
    data.segmentedLayout->setNodeValue(
        middle,
        (data.segmentedLayout->getNodeValue(s) + data.segmentedLayout->getNodeValue(t)) * 0.5f);
    const edge x = data.segmentedGraph->addEdge(s, middle),
               y = data.segmentedGraph->addEdge(middle, t);
    o->segments.pop_front();
    o->segments.push_front(y);
    o->segments.push_front(x);
    o->dummyNodes.push_front(middle);
    data.sEdgeData[x] = new SEdgeData(x, o);
    data.sEdgeData[y] = new SEdgeData(y, o);
    data.sNodeData[middle] = new SNodeData(middle, false, 1, data.maxMovement);
    data.sNodeData[middle]->boundaryEdges = o->boundaryEdges;
  }
}

// The one-segment answer agrees with the query on every segment the edge tree may hold,
// those removed from the graph since the last rebuild included.
void expectSingleAnswersMatchQuery(const OrvaneData &data, node n, double r) {
  std::vector<edge> listed;
  data.getNearbySEdges(n, r, listed, false);
  const std::set<edge> inQuery(listed.begin(), listed.end());
  std::uint32_t largestId = 0;
  for (edge e : data.segmentedGraph->edges())
    largestId = std::max(largestId, e.id);
  for (std::uint32_t id = 0; id <= largestId; ++id)
    ASSERT_EQ(data.isNearbySEdge(n, r, edge(id)), inQuery.count(edge(id)) == 1)
        << "node " << n.id << " radius " << r << " segment " << id;
}

void expectBoundaryQueryMatchesMerge(OrvaneData &data) {
  for (const auto &[n, record] : data.sNodeData) {
    for (double r : {0.0, 15.0, 60.0, 400.0}) {
      expectSingleAnswersMatchQuery(data, n, r);
      std::vector<edge> out{edge(123456)};
      data.getNearbySEdges(n, r, out, true);
      ASSERT_EQ(out.front(), edge(123456));
      out.erase(out.begin());
      ASSERT_EQ(out, boundaryQueryByMerge(data, n, r)) << "node " << n.id << " radius " << r;
    }
  }
}

TEST(SpatialIndex, BoundaryQueryMatchesTheMergeForm) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    Drawing d;
    rundata_test::addTriangulation(d, 120, seed);
    rundata_test::addTree(d, 60, seed);
    std::mt19937 random(seed);
    grv::BooleanProperty crossable(d.graph.get()), bendable(d.graph.get());
    for (edge e : d.graph->edges()) {
      const auto [s, t] = d.graph->ends(e);
      const Coord mid = (d.view->getNodeValue(s) + d.view->getNodeValue(t)) * 0.5f;
      if (random() % 4 == 0) d.view->setEdgeValue(e, {mid + Coord(1, 2, 0)});
      crossable.setEdgeValue(e, random() % 7 == 0);
      bendable.setEdgeValue(e, random() % 3 == 0);
    }
    auto data = d.run(&crossable, &bendable);
    data->setTemperature(0, 100);
    expectBoundaryQueryMatchesMerge(*data);
    splitSomeSegments(*data);
    expectBoundaryQueryMatchesMerge(*data);
  }
}

TEST(SpatialIndex, BoundaryQueryOfANodeWithoutBoundaryAddsNothing) {
  Drawing d;
  const node a = d.add(0, 0), b = d.add(10, 0), c = d.add(5, 8);
  d.link(a, b);
  d.link(b, c);
  d.link(c, a);
  auto data = d.run();
  data->setTemperature(0, 10);
  data->sNodeData.at(a)->boundaryEdges.clear();
  std::vector<edge> out{edge(42)};
  data->getNearbySEdges(a, 100, out, true);
  EXPECT_EQ(out, std::vector<edge>{edge(42)});
  data->getNearbySEdges(b, 100, out, true);
  EXPECT_EQ(out, (std::vector<edge>{edge(42), edge(0), edge(1), edge(2)}));
}

} // namespace
