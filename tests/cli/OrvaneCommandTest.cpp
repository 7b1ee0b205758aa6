// `grevel layout Orvane` as a new user runs it: values that cannot work are refused, a
// strength attribute that leaves elements out counts them as 1, and the default delta
// keeps the drawing's scale.
#include "CommandRunner.h"
#include "LayoutSetup.h"

#include <grevel/PluginLister.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <random>
#include <regex>
#include <sstream>

namespace grv::cli::test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// A `side` × `side` grid of nodes 8 wide, 50 apart, jittered by up to 12, with a "weight"
// on its edges only, as networkx writes an edge weight.
std::string jitteredGrid(int side) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> jitter(-12, 12);
  std::ostringstream out;
  out << "<?xml version=\"1.0\"?><graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">"
         "<key id=\"x\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>"
         "<key id=\"y\" for=\"node\" attr.name=\"y\" attr.type=\"double\"/>"
         "<key id=\"w\" for=\"node\" attr.name=\"width\" attr.type=\"double\"/>"
         "<key id=\"h\" for=\"node\" attr.name=\"height\" attr.type=\"double\"/>"
         "<key id=\"wt\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>"
         "<key id=\"z\" for=\"node\" attr.name=\"zero\" attr.type=\"double\"/>"
         "<graph edgedefault=\"undirected\">";
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c)
      out << "<node id=\"n" << r << "_" << c << "\"><data key=\"x\">" << c * 50 + jitter(random)
          << "</data><data key=\"y\">" << r * 50 + jitter(random)
          << "</data><data key=\"w\">8</data><data key=\"h\">8</data><data key=\"z\">0</data>"
             "</node>";
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      if (c + 1 < side)
        out << "<edge source=\"n" << r << "_" << c << "\" target=\"n" << r << "_" << c + 1
            << "\"><data key=\"wt\">1.5</data></edge>";
      if (r + 1 < side)
        out << "<edge source=\"n" << r << "_" << c << "\" target=\"n" << r + 1 << "_" << c
            << "\"><data key=\"wt\">1.5</data></edge>";
    }
  out << "</graph></graphml>";
  return out.str();
}

// The scale factor the summary line reports.
double reportedScale(const std::string &err) {
  std::smatch match;
  if (!std::regex_search(err, match, std::regex("scale ×([0-9.e+-]+)"))) return -1;
  return std::stod(match[1]);
}

class OrvaneCommand : public ::testing::Test {
protected:
  void SetUp() override { writeFile(grid_, jitteredGrid(5)); }

  CommandResult layout(std::vector<std::string> extra) {
    std::vector<std::string> arguments{"layout", "Orvane", grid_, "-o",
                                       folder_.file("out.graphml")};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return runCommand(arguments);
  }

  TemporaryFolder folder_;
  std::string grid_ = folder_.file("grid.graphml");
};

TEST_F(OrvaneCommand, RefusesValuesThatCannotWork) {
  const std::pair<std::string, std::string> refused[] = {
      {"delta=0", "greater than 0"},
      {"delta=-5", "greater than 0"},
      {"gamma=-5", "0 or more"},
      {"nb iterations=0", "from 1 to"},
      {"strength=zero", "no node can move"},
  };
  for (const auto &[parameter, range] : refused) {
    const CommandResult r = layout({"-p", parameter});
    EXPECT_EQ(r.exitCode, 2) << parameter;
    EXPECT_THAT(r.err, HasSubstr(range)) << parameter;
    EXPECT_FALSE(std::filesystem::exists(folder_.file("out.graphml"))) << parameter;
  }
  const CommandResult reduction = runCommand({"layout", "Bend Reduction", grid_, "-o",
                                              folder_.file("out.graphml"), "-p", "gamma=-1"});
  EXPECT_EQ(reduction.exitCode, 2);
  EXPECT_THAT(reduction.err, HasSubstr("0 or more"));
}

TEST_F(OrvaneCommand, KeepsTheScaleByDefaultAndTheGivenDeltaExactly) {
  const CommandResult chosen = layout({"-p", "nb iterations=100"});
  ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
  EXPECT_THAT(chosen.err, HasSubstr("(chosen from the drawing in "));
  const double scale = reportedScale(chosen.err);
  EXPECT_GT(scale, 0.8) << chosen.err;
  EXPECT_LT(scale, 1.25) << chosen.err;

  // The plug-in's own default, given by hand, grows the drawing as it always did.
  const CommandResult given = layout({"-p", "delta=10", "-p", "nb iterations=100"});
  ASSERT_EQ(given.exitCode, 0) << given.err;
  EXPECT_THAT(given.err, HasSubstr("delta 10, gamma 10, scale"));
  EXPECT_THAT(given.err, Not(HasSubstr("chosen")));
}

// The trials that choose delta tell their caller as each begins and at each report (the
// command shows them as a bar), and a stop asked for at a report (the command asks on
// Ctrl-C) ends the trial under way, and no further trial runs.
TEST_F(OrvaneCommand, TrialsReportAndAStopEndsThemAtOnce) {
  const std::unique_ptr<Graph> graph = io::readGraphFile(grid_);
  PluginLister &lister = PluginLister::instance();
  if (!lister.pluginExists("Orvane")) lister.loadPlugins();
  const PluginInfo *orvane = lister.pluginInfo("Orvane");
  ASSERT_NE(orvane, nullptr);
  std::vector<std::pair<int, int>> begun;
  unsigned long long reports = 0;
  std::pair<unsigned, unsigned> last;
  const auto settle = [&](bool goOn) {
    begun.clear();
    reports = 0;
    RunParameters parameters = buildParameters("Orvane", orvane->parameters, {}, *graph);
    const setup::TrialReports watch{[&](int trial, int most) { begun.emplace_back(trial, most); },
                                    [&, goOn](unsigned step, unsigned maxStep) {
                                      ++reports;
                                      last = {step, maxStep};
                                      return goOn;
                                    }};
    return setUpRun("Orvane", *graph, parameters.dataSet(), {}, std::nullopt, 1, watch);
  };
  const std::optional<setup::OrvaneRunSetup> whole = settle(true);
  ASSERT_TRUE(whole);
  ASSERT_GT(whole->trials, 0);
  ASSERT_EQ(begun.size(), static_cast<std::size_t>(whole->trials));
  for (int i = 0; i < whole->trials; ++i)
    EXPECT_EQ(begun[i], std::make_pair(i + 1, setup::mostTrials));
  // Every iteration of every trial, and each trial's end.
  EXPECT_EQ(reports, whole->trialIterationsMade + whole->trials);
  EXPECT_EQ(last, std::make_pair(setup::trialIterations, setup::trialIterations));

  const std::optional<setup::OrvaneRunSetup> stopped = settle(false);
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->deltaChosen);
  EXPECT_EQ(stopped->trials, 1);
  EXPECT_EQ(stopped->trialIterationsMade, 0u);
  EXPECT_EQ(begun.size(), 1u);
  EXPECT_EQ(reports, 1u);
}

// What the user sees while delta is chosen: on a terminal a bar that names the trial, with
// --verbose a line per trial, elsewhere nothing until the summary, which counts the trials'
// time in the wall clock, says how much of it they took, and gives the values that repeat
// the run without them.
TEST_F(OrvaneCommand, TheTrialsShowAsTheRunDoes) {
  RunningCommand::Options terminal;
  terminal.errorOnTerminal = true;
  const CommandResult onTerminal =
      runCommand({"layout", "Orvane", grid_, "-o", folder_.file("t.graphml")}, terminal);
  ASSERT_EQ(onTerminal.exitCode, 0) << onTerminal.err;
  EXPECT_THAT(onTerminal.err, HasSubstr("\rchoosing delta: trial 1 of at most 3  "));
  EXPECT_THAT(onTerminal.err, ContainsRegex("trial 1 of at most 3  \\[[#.]+\\] +[0-9]+% "
                                            "iteration [0-9]+ of 30"));

  const CommandResult verbose = layout({"--verbose"});
  ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
  EXPECT_TRUE(verbose.err.starts_with("choosing delta: trial 1 of at most 3\n")) << verbose.err;

  const CommandResult piped = layout({});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_THAT(piped.err, Not(HasSubstr("trial 1")));
  std::smatch wall;
  ASSERT_TRUE(std::regex_search(
      piped.err, wall, std::regex("wall clock ([0-9.]+) s, ([0-9.]+) s of it choosing delta\\)")))
      << piped.err;
  EXPECT_GT(std::stod(wall[2]), 0);
  EXPECT_LT(std::stod(wall[2]), std::stod(wall[1]));

  const std::string chosen = readFile(folder_.file("out.graphml"));
  std::smatch values;
  ASSERT_TRUE(std::regex_search(
      piped.err, values,
      std::regex("\\(-p (delta=[^ ]+) -p (gamma=[^ ]+) repeats this run without the trials\\)")))
      << piped.err;
  const CommandResult given = layout({"-p", values[1], "-p", values[2]});
  ASSERT_EQ(given.exitCode, 0) << given.err;
  EXPECT_EQ(readFile(folder_.file("out.graphml")), chosen);
  EXPECT_THAT(given.err, Not(HasSubstr("choosing delta")));
  EXPECT_THAT(given.err, Not(HasSubstr("repeats this run")));
}

// Pairs of node boxes that overlap in a JSON drawing the command wrote.
int overlappingBoxes(const std::string &json) {
  const auto nodes = nlohmann::json::parse(json).at("nodes");
  int pairs = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    for (std::size_t j = i + 1; j < nodes.size(); ++j) {
      const auto &a = nodes[i], &b = nodes[j];
      const double x = std::abs(a.at("x").get<double>() - b.at("x").get<double>());
      const double y = std::abs(a.at("y").get<double>() - b.at("y").get<double>());
      // Nodes without a size are 1 × 1.
      if (x < (a.value("width", 1.0) + b.value("width", 1.0)) / 2 &&
          y < (a.value("height", 1.0) + b.value("height", 1.0)) / 2)
        ++pairs;
    }
  return pairs;
}

// Drawings of three sources as their tools write them: each keeps its scale where its
// boxes allow, grows no more than scaling it until no two boxes overlap would, and ends
// with no box on another.
TEST(OrvaneScale, DrawingsKeepTheirScaleOrGrowOnlyAsTheirSizesNeed) {
  struct Case {
    const char *file;
    const char *what;
    double smallest, largest;
  };
  const Case cases[] = {
      {"neato-labels-apart.dot", "labels laid out apart by neato (points, wide boxes)", 0.8, 1.25},
      {"hand-crossings.graphml", "a yEd drawing with many crossings, 3 boxes on others (×1.45 "
                                 "apart them)", 0.8, 1.45},
      {"networkx-unit-coordinates.graphml", "networkx's spring layout, nodes 1 × 1 (×2.61 "
                                            "apart them)", 1, 2.61},
  };
  TemporaryFolder folder;
  for (const Case &c : cases) {
    const CommandResult r =
        runCommand({"layout", "Orvane", std::string(CLI_TEST_DATA_DIR) + "/" + c.file, "-o",
                    folder.file("out.json")});
    ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
    const double scale = reportedScale(r.err);
    EXPECT_GE(scale, c.smallest) << c.what << ": " << r.err;
    EXPECT_LE(scale, c.largest) << c.what << ": " << r.err;
    EXPECT_EQ(overlappingBoxes(readFile(folder.file("out.json"))), 0) << c.what;
  }
}

TEST_F(OrvaneCommand, StrengthsOnEdgesOnlyCountTheNodesAsOne) {
  const CommandResult r = layout({"-p", "strength=weight", "-p", "nb iterations=100"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("strength 1 for 25 nodes and 0 edges without a value"));
  // No collapse: the nodes keep their strength and the drawing its size.
  EXPECT_GT(reportedScale(r.err), 0.7) << r.err;
}

TEST(OrvaneBends, NeedlessBendsOfBendableEdgesGoUnlessKept) {
  TemporaryFolder folder;
  // A path a - b - c whose bendable edge zigzags in the open.
  writeFile(folder.file("zigzag.graphml"),
            "<?xml version=\"1.0\"?><graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">"
            "<key id=\"x\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>"
            "<key id=\"y\" for=\"node\" attr.name=\"y\" attr.type=\"double\"/>"
            "<key id=\"b\" for=\"edge\" attr.name=\"bends\" attr.type=\"string\"/>"
            "<key id=\"f\" for=\"edge\" attr.name=\"bendable\" attr.type=\"boolean\">"
            "<default>false</default></key><graph edgedefault=\"undirected\">"
            "<node id=\"a\"><data key=\"x\">0</data><data key=\"y\">0</data></node>"
            "<node id=\"b\"><data key=\"x\">100</data><data key=\"y\">0</data></node>"
            "<node id=\"c\"><data key=\"x\">100</data><data key=\"y\">100</data></node>"
            "<edge source=\"a\" target=\"b\"><data key=\"f\">true</data>"
            "<data key=\"b\">20,10 40,-10 60,10 80,-10</data></edge>"
            "<edge source=\"b\" target=\"c\"/></graph></graphml>");
  const std::vector<std::string> run{"layout", "Orvane", folder.file("zigzag.graphml"), "-o",
                                     folder.file("out.graphml"), "-p",
                                     "bendable edges=bendable", "-p", "nb iterations=30"};
  const CommandResult reduced = runCommand(run);
  ASSERT_EQ(reduced.exitCode, 0) << reduced.err;
  EXPECT_THAT(reduced.err, HasSubstr("bends of the 1 bendable edge "));
  EXPECT_THAT(reduced.err, HasSubstr(" → 0"));
  EXPECT_THAT(readFile(folder.file("out.graphml")), Not(ContainsRegex("key=\"b\">-?[0-9]")));

  std::vector<std::string> keep = run;
  keep.push_back("--keep-bends");
  const CommandResult kept = runCommand(keep);
  ASSERT_EQ(kept.exitCode, 0) << kept.err;
  EXPECT_THAT(kept.err, Not(HasSubstr("bends of the")));
  EXPECT_THAT(readFile(folder.file("out.graphml")), ContainsRegex("key=\"b\">-?[0-9]"));

  // "Bend Reduction" on its own says what it removed, over the edges it was given.
  const CommandResult alone = runCommand({"layout", "Bend Reduction",
                                          folder.file("zigzag.graphml"), "-o",
                                          folder.file("out.graphml")});
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  EXPECT_THAT(alone.err, HasSubstr("bends of the 2 edges 4 → 0"));
}

} // namespace
} // namespace grv::cli::test
