// Writes the benchmarks' generated drawings as GraphML files, so that the whole command
// (`grevel layout Orvane FILE`) can be timed on the same drawings the benchmarks time in
// process: the reading, the delta trials, the run and the writing, as a user meets them.
//
//   orvane_write_drawings FOLDER [NAME...]
//
// writes every drawing named (all of them when none is) as FOLDER/NAME.graphml, where a
// name is a drawing of the benchmarks with its size, `/` replaced by `-`
// (`SpringTree-20000`). The spring trees take about a minute per 20k nodes to draw.
#include "Drawings.h"

#include <grevel/io/GraphFile.h>

#include <algorithm>
#include <cmath>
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
};

std::vector<Case> cases() {
  using namespace drawings;
  // As in the benchmarks: about one point per delta x delta square.
  const auto side = [](unsigned points) { return 10.f * std::sqrt(static_cast<float>(points)); };
  return {
      {"Triangulation-10000", [=] { return triangulation(10000, 1, side(10000)); }},
      {"Triangulation-20000", [=] { return triangulation(20000, 1, side(20000)); }},
      {"Triangulation-50000", [=] { return triangulation(50000, 1, side(50000)); }},
      {"NearestNeighbours-10000", [=] { return nearestNeighbours(10000, 6, 1, side(10000)); }},
      {"SpringTree-5000", [] { return springTree(5000, 2); }},
      {"SpringTree-20000", [] { return springTree(20000, 2); }},
  };
}

} // namespace

int main(int argc, char **argv) {
  const std::string usage = std::string("usage: ") + argv[0] + " FOLDER [NAME...]\n";
  // Nothing here takes an option, so a word with a leading dash is one mistyped or asked
  // for help: it must not become a folder of that name.
  const bool helpAsked =
      argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h");
  if (helpAsked) {
    std::cout << usage;
    return 0;
  }
  if (argc < 2 || std::any_of(argv + 1, argv + argc, [](const char *a) { return a[0] == '-'; })) {
    std::cerr << usage;
    return 2;
  }
  const std::vector<Case> all = cases();
  std::vector<std::string> wanted(argv + 2, argv + argc);
  for (const std::string &name : wanted)
    if (std::none_of(all.begin(), all.end(), [&](const Case &c) { return c.name == name; })) {
      std::cerr << argv[0] << ": no drawing named " << name << "; the drawings are";
      for (const Case &c : all)
        std::cerr << ' ' << c.name;
      std::cerr << '\n';
      return 2;
    }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const Case &c : all) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), c.name) == wanted.end())
      continue;
    grv::io::writeGraphFile(folder / (c.name + ".graphml"), *c.make());
    std::cout << (folder / (c.name + ".graphml")).string() << '\n';
  }
  return 0;
}
