// Writes the drawings whose layouts are kept as golden outputs, one GraphML file each, into
// the folder given, and prints one line per drawing: its file name, then the arguments of
// `grevel layout` for it. scripts/goldens.sh lays them out and compares the results with
// the checksums it keeps, so that a change meant to keep the output can be checked byte
// for byte.
//
// The drawings are small, so that all of them run in seconds, and varied: triangulations,
// trees, a grid, drawings with crossings, fixed bends, bendable and crossable edges, node
// sizes and strengths, nested components, a long path and a long chain of bends.
#include "Drawings.h"

#include <grevel/io/GraphFile.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Case {
  std::string name;
  std::function<std::unique_ptr<grv::Graph>()> make;
  std::string arguments;
};

std::vector<Case> cases() {
  using namespace drawings;
  const std::string crossable = " -p 'crossable edges=crossable'";
  const std::string bendable = " -p 'bendable edges=bendable'";
  const std::string strength = " -p strength=strength";
  return {
      {"triangulation", [] { return triangulation(300, 1, 170); }, "-p 'nb iterations=40'"},
      {"triangulation-gamma", [] { return triangulation(200, 7, 140); },
       "-p 'nb iterations=30' -p delta=14 -p gamma=4"},
      {"spring-tree", [] { return springTree(200, 2); }, "-p 'nb iterations=40'"},
      {"grid", [] { return grid(12, 10, 9); }, "-p 'nb iterations=30' -p delta=12"},
      {"crossings", [] { return randomGraph(70, 110, 3, 110); }, "-p 'nb iterations=40'"},
      {"crossing-tree", [] { return randomTree(120, 4, 100); }, "-p 'nb iterations=30'"},
      {"fixed-bends",
       [] {
         auto g = triangulation(150, 5, 120);
         addBends(*g, 0.3, 3, 6);
         return g;
       },
       "-p 'nb iterations=40'"},
      {"bendable",
       [] {
         auto g = triangulation(150, 8, 120);
         addBends(*g, 0.2, 2, 9);
         selectEdges(*g, "bendable", 0.3, 10);
         return g;
       },
       "-p 'nb iterations=50'" + bendable},
      {"crossable",
       [] {
         auto g = randomGraph(80, 120, 11, 110);
         selectEdges(*g, "crossable", 0.25, 12);
         return g;
       },
       "-p 'nb iterations=40'" + crossable},
      {"sizes-strengths",
       [] {
         auto g = triangulation(150, 13, 150);
         randomSizes(*g, 0.5, 6, 14);
         randomStrengths(*g, 0.4, 2.5, 15);
         return g;
       },
       "-p 'nb iterations=40'" + strength},
      {"everything",
       [] {
         auto g = randomGraph(90, 150, 16, 120);
         addBends(*g, 0.25, 3, 17);
         selectEdges(*g, "bendable", 0.3, 18);
         selectEdges(*g, "crossable", 0.2, 19);
         randomSizes(*g, 0.5, 4, 20);
         randomStrengths(*g, 0.5, 2, 21);
         return g;
       },
       "-p 'nb iterations=50' -p delta=8 -p gamma=6" + crossable + bendable + strength},
      {"nested", [] { return nestedComponents(5); }, "-p 'nb iterations=40'"},
      {"nearest-neighbours", [] { return nearestNeighbours(250, 5, 22, 160); },
       "-p 'nb iterations=30'"},
      {"zigzag-path", [] { return zigzagPath(301, 6, 8); }, "-p 'nb iterations=30'"},
      {"bent-edge",
       [] {
         auto g = bentEdge(300, 4, 6);
         selectEdges(*g, "bendable", 1, 23);
         return g;
       },
       "-p 'nb iterations=30'" + bendable},
  };
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const Case &c : cases()) {
    const std::unique_ptr<grv::Graph> graph = c.make();
    grv::io::writeGraphFile(folder / (c.name + ".graphml"), *graph);
    std::cout << c.name << ".graphml " << c.arguments << '\n';
  }
  return 0;
}
