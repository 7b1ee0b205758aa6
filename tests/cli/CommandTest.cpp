// The command end to end: the built `grevel` run as a user would, with the test-only
// "Step Layout" plug-in, which shifts every node by delta (times its strength) per
// iteration.
#include "CommandRunner.h"

#include <grevel/Property.h>
#include <grevel/io/GraphFile.h>

#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace grv::cli::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Expected values throughout the tests are worked out from this drawing: a starts at x 0, b at x
// 10 and c at (10, 10), with strength 2 for b and 1 for a and c. Changing the file means
// recalculating them.
const std::string triangle = std::string(CLI_TEST_DATA_DIR) + "/triangle.graphml";

// The node positions of a drawing file, by the file's node ids.
std::map<std::string, Coord> positionsIn(const std::string &path) {
  // The graph lives only as long as this call, so positions are copied into the returned map
  // rather than referred to.
  std::unique_ptr<Graph> graph = io::readGraphFile(path);
  auto *layout = graph->getProperty<LayoutProperty>(io::layoutPropertyName);
  auto *ids = graph->getProperty<StringProperty>(io::idPropertyName);
  std::map<std::string, Coord> out;
  // Keyed by the file's id, not by the node handle, so that drawings read separately can be
  // compared. Nodes sharing an id would collapse into one entry, the last one winning.
  for (node n : graph->nodes())
    out[ids->getNodeValue(n)] = layout->getNodeValue(n);
  return out;
}

// The bends of the edges of a drawing file, by the file's edge ids.
std::map<std::string, std::vector<Coord>> bendsIn(const std::string &path) {
  std::unique_ptr<Graph> graph = io::readGraphFile(path);
  auto *layout = graph->getProperty<LayoutProperty>(io::layoutPropertyName);
  auto *ids = graph->getProperty<StringProperty>(io::idPropertyName);
  std::map<std::string, std::vector<Coord>> out;
  // An edge without bends still gets an entry, an empty list. A test can therefore tell an edge
  // that is straight from one that is gone, for which at() throws.
  for (edge e : graph->edges())
    out[ids->getEdgeValue(e)] = layout->getEdgeValue(e);
  return out;
}

// Pins the exit codes the other tests build on: 0 when the command did what was asked, 2 when the
// command line itself is wrong.
TEST(Command, VersionHelpAndUsageErrors) {
  const CommandResult version = runCommand({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_THAT(version.out, HasSubstr("grevel 5.3.0"));

  const CommandResult help = runCommand({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char *command : {"plugins", "help", "layout", "render"})
    EXPECT_THAT(help.out, HasSubstr(command));

  const CommandResult layoutHelp = runCommand({"layout", "--help"});
  EXPECT_EQ(layoutHelp.exitCode, 0);
  for (const char *option :
       {"--output", "--parameter", "--svg", "--compare", "--from", "--to", "--quiet", "--verbose"})
    EXPECT_THAT(layoutHelp.out, HasSubstr(option));

  // In order: an unknown command, a layout without a drawing, two options that contradict each
  // other, an unknown option, a render without an output, and a thread count below the range. Each
  // has to be refused while arguments are checked, since an accepted layout would write x.graphml
  // into the working folder.
  const std::vector<std::vector<std::string>> mistakes = {
      {"frobnicate"},
      {"layout", "Step Layout"},
      {"layout", "Step Layout", triangle, "-o", "x.graphml", "--quiet", "--verbose"},
      {"plugins", "--colour"},
      {"render", triangle},
      {"layout", "Step Layout", triangle, "-o", "x.graphml", "--threads", "0"},
  };
  for (const auto &arguments : mistakes) {
    const CommandResult r = runCommand(arguments);
    // The arguments and the error text are printed on failure because the loop runs every case
    // through this one line.
    EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(arguments) << r.err;
  }
  // A thread count out of range is named with the range, not with the largest double.
  EXPECT_THAT(
      runCommand({"layout", "Step Layout", triangle, "-o", "x.graphml", "--threads", "0"}).err,
      HasSubstr("not in range 1 to 256"));
}

TEST(Command, PluginsListsTheAlgorithmsAndTheLibrariesThatFailed) {
  TemporaryFolder plugins;
  // The name makes the file a candidate for loading and the content makes loading fail, which
  // gives the "Not loaded" section exactly one entry.
  writeFile(plugins.file("libbroken.so"), "not a library");
  RunningCommand::Options options;
  // Setting the path replaces the default, so the test plug-in's folder has to be named again
  // beside the broken one; a colon separates the two.
  options.pluginPath = std::string(CLI_TEST_PLUGIN_DIR) + ":" + plugins.path().string();

  const CommandResult text = runCommand({"plugins"}, options);
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("Step Layout"));
  EXPECT_THAT(text.out, HasSubstr("Testing"));
  EXPECT_THAT(text.out, HasSubstr("For tests only"));
  // This algorithm is listed although neither folder was added for its sake; Step Layout depends
  // on it, as the help test shows.
  EXPECT_THAT(text.out, HasSubstr("Planar Augmentation"));
  EXPECT_THAT(text.out, HasSubstr("Not loaded"));
  EXPECT_THAT(text.out, HasSubstr("libbroken.so"));

  const CommandResult json = runCommand({"plugins", "--json"}, options);
  EXPECT_EQ(json.exitCode, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  // The checks inside the loop run only for a matching entry, so without this flag a list lacking
  // Step Layout would pass unnoticed.
  bool found = false;
  for (const auto &p : doc.at("plugins"))
    if (p.at("name") == "Step Layout") {
      found = true;
      EXPECT_EQ(p.at("category"), "Layout");
      EXPECT_EQ(p.at("group"), "Testing");
      EXPECT_EQ(p.at("release"), "1.0");
      EXPECT_EQ(p.at("info"), "For tests only");
    }
  EXPECT_TRUE(found);
  // An assertion rather than an expectation, because the next lines index the first element.
  ASSERT_EQ(doc.at("notLoaded").size(), 1u);
  EXPECT_THAT(doc.at("notLoaded")[0].at("library").get<std::string>(), HasSubstr("libbroken.so"));
  EXPECT_FALSE(doc.at("notLoaded")[0].at("reason").get<std::string>().empty());
}

TEST(Command, WhatAPersonTypesFirst) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> out, err;
  };
  // The empty argument list is the bare command, which prints its usage to standard output and
  // succeeds. For "frobnicate" the expected text has a line break straight after the quoted name:
  // nothing is close enough to suggest, so the commands are listed instead. "layot" and "hlep" are
  // near misses and do get a suggestion.
  const Case cases[] = {
      {{}, 0, {"Usage: grevel", "plugins", "help", "layout", "render"}, {}},
      {{"layot", "x.graphml"}, 2, {}, {"unknown command 'layot'; did you mean 'layout'?"}},
      {{"hlep"}, 2, {}, {"did you mean 'help'?"}},
      {{"frobnicate"}, 2, {}, {"unknown command 'frobnicate'\n", "plugins, help, layout, render"}},
      {{"help"}, 0, {"Algorithms:", "Step Layout", "grevel help ALGORITHM"}, {}},
  };
  for (const Case &c : cases) {
    const CommandResult r = runCommand(c.arguments);
    // The bare command has no first argument, so indexing it without this test would be undefined.
    SCOPED_TRACE(c.arguments.empty() ? "(nothing)" : c.arguments[0]);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    for (const std::string &text : c.out)
      EXPECT_THAT(r.out, HasSubstr(text));
    for (const std::string &text : c.err)
      EXPECT_THAT(r.err, HasSubstr(text));
  }
}

TEST(Command, HelpDescribesTheParametersInTheirOrder) {
  const CommandResult text = runCommand({"help", "Step Layout"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const std::vector<std::string> order = {"initial layout",  "size",    "delta",
                                          "nb iterations",   "pause",   "fail",
                                          "crossable edges", "strength"};
  // The position of the last name found. Each search starts from there, so a name that appears
  // only before its predecessor is not found and the order is checked along with the presence.
  std::size_t at = 0;
  for (const std::string &name : order) {
    // The line break and two spaces before the name and the line break after it match a whole
    // heading line, so "delta" or "size" inside a description does not count. The search resumes
    // at the start of the previous match, so two headings on adjacent lines, which share a line
    // break, are both found.
    const std::size_t found = text.out.find("\n  " + name + "\n", at);
    ASSERT_NE(found, std::string::npos) << name << " in\n" << text.out;
    at = found;
  }
  EXPECT_THAT(text.out, HasSubstr("type: double, default: 10, mandatory: yes"));
  EXPECT_THAT(text.out, HasSubstr("type: BooleanProperty, default: none, mandatory: no"));
  // The help is the HTML's text.
  EXPECT_THAT(text.out, HasSubstr("    Shift per iteration & node.\n"));
  EXPECT_THAT(text.out, HasSubstr("    Where the nodes start.\n"));
  EXPECT_THAT(text.out, HasSubstr("Dependencies:\n  Planar Augmentation release 1.1"));
  // Type and default once, from the declaration, not again from the HTML's table.
  EXPECT_THAT(text.out, Not(HasSubstr("type double")));
  EXPECT_THAT(text.out, Not(HasSubstr("default 10")));
  // It ends with a command line to start from.
  EXPECT_THAT(text.out, ::testing::EndsWith("Example:\n  grevel layout \"Step Layout\" "
                                            "drawing.graphml -o result.graphml -p \"delta=10\" "
                                            "-p \"nb iterations=5\"\n"));

  const CommandResult json = runCommand({"help", "Step Layout", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  for (const char *key : {"name", "category", "group", "author", "date", "info", "release",
                          "hostRelease", "dependencies", "parameters"})
    EXPECT_TRUE(doc.contains(key)) << key;
  EXPECT_EQ(doc.at("author"), "The grevel tests");
  EXPECT_EQ(doc.at("hostRelease"), "5.3.0");
  EXPECT_EQ(doc.at("dependencies")[0].at("name"), "Planar Augmentation");
  // At least as many, not exactly: the list also holds the output parameter "shift made" after the
  // eight input ones. The check comes first because the loop indexes the array.
  ASSERT_GE(doc.at("parameters").size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(doc.at("parameters")[i].at("name"), order[i]);
  // Index 2 is "delta" by the order above, and index 6, used below, is "crossable edges".
  const auto &delta = doc.at("parameters")[2];
  // JSON hands on the plug-in's HTML untouched, while the text help above drops the tags and turns
  // "&amp;" into "&".
  EXPECT_EQ(delta.at("help"), "<b>Shift</b> per iteration &amp; node.");
  EXPECT_EQ(delta.at("type"), "double");
  EXPECT_EQ(delta.at("default"), "10");
  EXPECT_EQ(delta.at("mandatory"), true);
  EXPECT_EQ(doc.at("parameters")[6].at("mandatory"), false);
  EXPECT_EQ(delta.at("direction"), "in");
  EXPECT_EQ(doc.at("parameters")[8].at("name"), "shift made");
  EXPECT_EQ(doc.at("parameters")[8].at("direction"), "out");

  // An unknown name is a usage error, and the message offers the names that exist.
  const CommandResult unknown = runCommand({"help", "Nothing"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_THAT(unknown.err, HasSubstr("\"Nothing\""));
  EXPECT_THAT(unknown.err, HasSubstr("\"Step Layout\""));
}

TEST(Command, LayoutWritesTheResultWithTheRunsSummary) {
  TemporaryFolder folder;
  const std::string out = folder.file("out.graphml");
  // "strength" and "crossable edges" take the name of an attribute in the drawing as their value,
  // while "delta" and "nb iterations" take plain numbers.
  const CommandResult r =
      runCommand({"layout", "Step Layout", triangle, "-o", out, "-p", "delta=2", "-p",
                  "nb iterations=3", "-p", "strength=strength", "-p", "crossable edges=crossable"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Each node moved 3 times by 2 × its strength (an integer attribute, 1 by default).
  const auto moved = positionsIn(out);
  // The start plus iterations × delta × strength: a goes from 0 by 3 × 2 × 1 to 6, b from 10 by 3
  // × 2 × 2 to 22, c from 10 by 6 to 16. Only x changes, so c keeps its y of 10.
  EXPECT_FLOAT_EQ(moved.at("a").x, 0 + 6);
  EXPECT_FLOAT_EQ(moved.at("b").x, 10 + 12);
  EXPECT_FLOAT_EQ(moved.at("c").x, 10 + 6);
  EXPECT_FLOAT_EQ(moved.at("c").y, 10);
  // The selected crossable edge was bent by the plug-in; the others kept their bends.
  const auto bends = bendsIn(out);
  ASSERT_EQ(bends.at("bc").size(), 1u);
  // The bend lies midway between b and c after the move, (22 + 16) / 2 = 19; from the starting
  // positions it would be 10.
  EXPECT_FLOAT_EQ(bends.at("bc")[0].x, (22 + 16) / 2.0f);
  EXPECT_TRUE(bends.at("ab").empty());
  // These two bends come from the input file, so the run must carry them through.
  EXPECT_EQ(bends.at("ca").size(), 2u);
  // Every attribute comes back.
  const std::string written = readFile(out);
  for (const char *kept : {"strength", "kind", "start", "crossable", "bendable", ">A<"})
    EXPECT_THAT(written, HasSubstr(kept));
  // One summary line with the run's timings.
  EXPECT_THAT(r.err, HasSubstr("PreprocTime 0.250 s"));
  // The iteration count is the 3 asked for, not the default of 5, and the total of 0.750 s is the
  // sum of the 0.250 s and 0.500 s phases.
  EXPECT_THAT(r.err, HasSubstr("; 3 iterations; processor time: PreprocTime"));
  EXPECT_THAT(r.err, HasSubstr("MainCycleTime 0.500 s"));
  EXPECT_THAT(r.err, HasSubstr("TotalTime 0.750 s"));
  // Standard error is a file here, not a terminal, so one line break means that no progress output
  // was mixed in with the summary.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // An exact listing also shows that no temporary file stayed behind beside the result.
  EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"out.graphml"});
}

TEST(Command, LayoutTellsAsMuchAsAsked) {
  TemporaryFolder folder;
  const CommandResult quiet =
      runCommand({"layout", "Step Layout", triangle, "-o", folder.file("q.graphml"), "--quiet"});
  EXPECT_EQ(quiet.exitCode, 0);
  // Quiet silences the summary too, not just the progress.
  EXPECT_EQ(quiet.err, "");

  const CommandResult verbose =
      runCommand({"layout", "Step Layout", triangle, "-o", folder.file("v.graphml"), "--verbose"});
  EXPECT_EQ(verbose.exitCode, 0);
  EXPECT_THAT(verbose.err, HasSubstr("Step Layout: starting.\n"));
  // No iteration count was given, so this is the default of 5, counted from 1.
  for (int i = 1; i <= 5; ++i)
    EXPECT_THAT(verbose.err, HasSubstr("Step Layout: iteration " + std::to_string(i) + " of 5\n"));
  EXPECT_THAT(verbose.err, HasSubstr("TotalTime"));
}

TEST(Command, ProgressBarOnATerminal) {
  TemporaryFolder folder;
  RunningCommand::Options options;
  // The bar appears only on a terminal, so standard error has to be one. The text caught then
  // includes the control sequences, which the checks below look for.
  options.errorOnTerminal = true;
  const CommandResult r = runCommand(
      {"layout", "Step Layout", triangle, "-o", folder.file("out.graphml"), "-p", "pause=120"},
      options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A carriage return before the bracket shows that the bar is redrawn in place over its own line.
  EXPECT_THAT(r.err, HasSubstr("\r["));
  EXPECT_THAT(r.err, HasSubstr("100% iteration 5 of 5"));
  EXPECT_THAT(r.err, HasSubstr("elapsed"));
  // The terminal is 120 columns wide: room for the comment.
  EXPECT_THAT(r.err, HasSubstr("left  Step Layout: iteration 2 of 5\033[K"));
  // No redraw may show a total of zero, not even one made before the first iteration is reported.
  EXPECT_THAT(r.err, Not(HasSubstr("of 0")));
  EXPECT_THAT(r.err, HasSubstr("TotalTime"));
}

TEST(Command, PicturesOfTheResultAndOfTheComparison) {
  TemporaryFolder folder;
  // The input is GraphML and the output JSON with no --to given, so the extension of the output
  // name decides the format.
  const CommandResult r =
      runCommand({"layout", "Step Layout", triangle, "-o", folder.file("out.json"), "--svg",
                  folder.file("after.svg"), "--compare", folder.file("both.svg"), "-p",
                  "crossable edges=crossable"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string after = readFile(folder.file("after.svg"));
  EXPECT_THAT(after, HasSubstr("<svg"));
  EXPECT_THAT(after, HasSubstr("stroke-dasharray"));
  EXPECT_THAT(after, HasSubstr(">A</text>"));
  const std::string both = readFile(folder.file("both.svg"));
  // The comparison holds both drawings, each under its own caption: the input first, then the
  // algorithm's name with the scale it is drawn at.
  EXPECT_THAT(both, HasSubstr(">input</text>"));
  EXPECT_THAT(both, HasSubstr(">Step Layout, scale ×"));
  // The JSON output is a node-link document.
  const auto doc = nlohmann::json::parse(readFile(folder.file("out.json")));
  EXPECT_EQ(doc.at("nodes").size(), 3u);

  // No attribute is named here, yet dashes are still expected below: render looks for the edge
  // marks under its default attribute names.
  const CommandResult render = runCommand({"render", triangle, "-o", folder.file("render.svg")});
  ASSERT_EQ(render.exitCode, 0) << render.err;
  const std::string picture = readFile(folder.file("render.svg"));
  EXPECT_THAT(picture, HasSubstr("stroke-dasharray"));
  EXPECT_THAT(picture, HasSubstr(">A</text>"));
}

TEST(Command, StandardInputAndOutputAndReplacingTheInput) {
  TemporaryFolder folder;
  RunningCommand::Options options;
  options.standardInput = readFile(triangle);
  // With "-" there is no file name to take a format from, so both --from and --to are given.
  const CommandResult piped = runCommand({"layout", "Step Layout", "-", "--from", "graphml", "-o",
                                          "-", "--to", "json", "-p", "nb iterations=1"},
                                         options);
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  const auto doc = nlohmann::json::parse(piped.out);
  EXPECT_EQ(doc.at("links").size(), 3u);

  // Render needs no output format for standard output: the picture is an SVG there. Its standard
  // error stays empty, so the picture can be piped on without messages.
  const CommandResult picture =
      runCommand({"render", "-", "--from", "graphml", "-o", "-"}, options);
  ASSERT_EQ(picture.exitCode, 0) << picture.err;
  EXPECT_THAT(picture.out, HasSubstr("<svg"));
  EXPECT_EQ(picture.err, "");

  // Two documents in one stream could not be told apart, so the command refuses before running.
  const CommandResult twice = runCommand(
      {"layout", "Step Layout", "-", "--from", "graphml", "-o", "-", "--svg", "-"}, options);
  EXPECT_EQ(twice.exitCode, 2);
  EXPECT_THAT(twice.err, HasSubstr("only one result can go to standard output"));

  // The same input without --from: the format is not guessed from the content, and the message
  // names the option to add.
  const CommandResult noFormat = runCommand({"layout", "Step Layout", "-", "-o", "-"}, options);
  EXPECT_EQ(noFormat.exitCode, 2);
  EXPECT_THAT(noFormat.err, HasSubstr("--from"));

  // Works on a copy because the run replaces its own input, and the shared test drawing must stay
  // as it is for the other tests.
  const std::string copy = folder.file("drawing.graphml");
  writeFile(copy, readFile(triangle));
  const CommandResult inPlace =
      runCommand({"layout", "Step Layout", copy, "-o", copy, "-p", "nb iterations=1"});
  ASSERT_EQ(inPlace.exitCode, 0) << inPlace.err;
  // One iteration of the default delta of 10 takes a from 0 to 10, which shows that the file was
  // read fully before it was replaced.
  EXPECT_FLOAT_EQ(positionsIn(copy).at("a").x, 10);
  EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"drawing.graphml"});
}

// Runs the command into a folder that already holds "out.graphml" (and is asked for a
// picture "out.svg") and checks that a failed run leaves exactly that file, unchanged.
void expectNothingWritten(const std::vector<std::string> &arguments, int exitCode,
                          const std::vector<std::string> &mentions, const std::string &input,
                          const std::string &algorithm = "Step Layout") {
  // Each call has its own folder, so cases cannot see each other's files and the listing at the
  // end can be exact.
  TemporaryFolder folder;
  const std::string out = folder.file("out.graphml");
  // The text is no drawing, so even a result equal to the input would show up as a change.
  writeFile(out, "keep me");
  // The algorithm, input and two outputs are fixed here; the caller's arguments are added after
  // them and can add a further result, such as --compare.
  std::vector<std::string> all = {
      "layout", algorithm, input, "-o", out, "--svg", folder.file("out.svg")};
  // "@name" stands for the file name in the test's folder.
  for (const std::string &a : arguments)
    all.push_back(a.starts_with('@') ? folder.file(a.substr(1)) : a);
  const CommandResult r = runCommand(all);
  EXPECT_EQ(r.exitCode, exitCode) << ::testing::PrintToString(arguments) << "\n" << r.err;
  for (const std::string &m : mentions)
    EXPECT_THAT(r.err, HasSubstr(m));
  EXPECT_EQ(readFile(out), "keep me");
  // With one name allowed, this catches a picture written before the failure as well as a leftover
  // temporary file.
  EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"out.graphml"});
}

TEST(Command, ParameterErrorsListWhatIsValid) {
  struct Case {
    std::string parameter;
    std::vector<std::string> mentions;
  };
  // The message must quote what was wrong and also offer what would be accepted: the parameter
  // names, the kind of number, or the attributes of the right type. For example, "kind" exists in
  // the drawing but is not boolean, so the two boolean attributes are listed.
  const std::vector<Case> cases = {
      {"iterations=5", {"\"iterations\"", "\"nb iterations\"", "\"delta\"", "\"strength\""}},
      {"delta=fast", {"\"delta\"", "finite number"}},
      {"delta=nan", {"finite number"}},
      {"nb iterations=-4", {"whole number"}},
      {"crossable edges=kind", {"\"kind\" is none", "\"bendable\", \"crossable\""}},
      {"strength=label", {"numeric attribute", "\"strength\""}},
      {"delta", {"NAME=VALUE"}},
  };
  for (const Case &c : cases)
    expectNothingWritten({"-p", c.parameter}, 2, c.mentions, triangle);
  // This algorithm exists but is of another category, so it gets a different message from the
  // unknown name at the end of this test.
  expectNothingWritten({}, 2, {"not a layout algorithm"}, triangle, "Connected Component");
  // Results that could not all be written as asked are refused before the run.
  expectNothingWritten({"--compare", "@out.svg"}, 2, {"named for two results"}, triangle);
  // A missing folder is a mistake in the arguments and gives 2, while the existing folder below
  // that refuses a new file gives 1.
  expectNothingWritten({"--compare", "/nonexistent-folder/x.svg"}, 2, {"does not exist"}, triangle);
  // A folder that cannot take a file, even for root.
  expectNothingWritten({"--compare", "/proc/x.svg"}, 1, {"/proc/x.svg", "cannot create a file"},
                       triangle);
  // A drawing the output format cannot hold.
  TemporaryFolder inputs;
  const std::string control = inputs.file("control.json");
  // In a raw string the backslash stays, so the JSON reader turns the escape into the character
  // U+0002. XML 1.0 cannot hold that character even as a reference, so an id valid in JSON has no
  // GraphML form.
  writeFile(control, R"({"nodes": [{"id": "a\u0002", "x": 0, "y": 0}]})");
  expectNothingWritten({}, 2, {"control.json cannot be written as graphml", "control character"},
                       control);
  expectNothingWritten({}, 2, {"\"Nothing\"", "\"Step Layout\""}, triangle, "Nothing");
}

// A picture goes to a .svg, .png or .pdf file or to standard output; an attribute named for
// render must be in the drawing (the default names may be absent).
TEST(Command, RenderRefusesWhatItCannotDrawAsAsked) {
  expectNothingWritten({"--compare", "@picture.gif"}, 2, {"picture.gif", ".svg, .png or .pdf"},
                       triangle);
  // The render cases run the command directly, because expectNothingWritten always builds a layout
  // command.
  TemporaryFolder folder;
  struct Case {
    std::vector<std::string> extra;
    std::string output;
    int exitCode;
    std::vector<std::string> mentions;
  };
  // "nosuch" is missing from the drawing and "label" is there but cannot serve as a mark; both are
  // refused because they were named explicitly. The last case succeeds and shows that the
  // extension is matched without regard to case.
  const std::vector<Case> cases = {
      {{}, "picture.gif", 2, {"picture.gif", ".svg, .png or .pdf"}},
      {{"--crossable", "nosuch"}, "picture.svg", 2, {"\"nosuch\"", "--crossable", "triangle"}},
      {{"--bendable", "label"}, "picture.svg", 2, {"\"label\"", "--bendable"}},
      {{"--crossable", "crossable"}, "picture.SVG", 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> arguments{"render", triangle, "-o", folder.file(c.output)};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const CommandResult result = runCommand(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    for (const std::string &mention : c.mentions)
      EXPECT_THAT(result.err, HasSubstr(mention));
    // Ties the file to the exit code: it exists after success and does not after a refusal.
    EXPECT_EQ(std::filesystem::exists(folder.file(c.output)), c.exitCode == 0);
  }
}

// The width and height attributes of an SVG document.
std::pair<double, double> svgSize(const std::string &svg) {
  auto attribute = [&](const std::string &name) {
    // The search starts at the svg tag, and the space before the name keeps "stroke-width" from
    // matching "width". The value begins after the space, the name, the equals sign and the quote:
    // for "width" that is 5 + 3 = 8 characters on. Reading the number stops at the closing quote
    // or at a unit. The attribute has to be present.
    const std::size_t at = svg.find(" " + name + "=\"", svg.find("<svg"));
    return std::stod(svg.substr(at + name.size() + 3));
  };
  return {attribute("width"), attribute("height")};
}

// PNG and PDF pictures are the SVG rendered: the PNG of the SVG's size in pixels, with
// the drawing on its white ground.
TEST(Command, PicturesAsSvgPngAndPdf) {
  TemporaryFolder folder;
  const CommandResult run =
      runCommand({"layout", "Step Layout", triangle, "-o", folder.file("out.graphml"), "--picture",
                  folder.file("after.png"), "--compare", folder.file("both.pdf")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The run's own result is rendered again as SVG, which gives a size to hold its PNG against.
  ASSERT_EQ(
      runCommand({"render", folder.file("out.graphml"), "-o", folder.file("after.svg")}).exitCode,
      0);
  const auto [width, height] = svgSize(readFile(folder.file("after.svg")));

  cairo_surface_t *png = cairo_image_surface_create_from_png(folder.file("after.png").c_str());
  // Cairo returns a surface in an error state rather than a null pointer, so the status is what
  // tells whether the PNG could be read.
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
  // The SVG's size may be a fraction while a PNG has whole pixels, hence the tolerance of one.
  EXPECT_NEAR(w, width, 1);
  EXPECT_NEAR(h, height, 1);
  // The stride is the length of a row in bytes and may be more than 4 × the width, so rows are
  // stepped by it.
  const int stride = cairo_image_surface_get_stride(png);
  const unsigned char *data = cairo_image_surface_get_data(png);
  std::size_t white = 0, ink = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Cairo stores these pixels as 32-bit values in the machine's byte order; reading them whole
      // makes opaque white 0xffffffff on any machine.
      const auto pixel = *reinterpret_cast<const std::uint32_t *>(data + y * stride + x * 4);
      (pixel == 0xffffffffu ? white : ink) += 1;
    }
  // The pixel data belongs to the surface and is gone after this, so the counting comes first.
  cairo_surface_destroy(png);
  // Rough bounds that do not depend on fonts or smoothing. For a picture of 400 × 300, more than
  // 60000 pixels must be white and more than 600 must not be, which rules out both a transparent
  // ground and an empty page.
  EXPECT_GT(white, std::size_t(w) * std::size_t(h) / 2) << "a white ground";
  EXPECT_GT(ink, std::size_t(w) * std::size_t(h) / 200) << "and a drawing on it";

  const std::string pdf = readFile(folder.file("both.pdf"));
  // Searching backwards from position 0 can match only at the very start, so this tests the prefix
  // without scanning the document.
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_THAT(pdf, HasSubstr("/MediaBox"));
}

TEST(Command, ARunRemovesTheTemporaryFilesThatKilledRunsLeft) {
  TemporaryFolder folder;
  const std::string out = folder.file("out.graphml");
  // The temporary name is a dot, the target's name, ".tmp-" and six characters. Only leftovers of
  // this run's own target may go; the second file belongs to another target, whose run might still
  // be going on.
  writeFile(folder.file(".out.graphml.tmp-Ab12Cd"), "left by a killed run");
  writeFile(folder.file(".other.graphml.tmp-Ab12Cd"), "another target's");
  const CommandResult r = runCommand({"layout", "Step Layout", triangle, "-o", out});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(folderEntries(folder.path()),
            (std::vector<std::string>{".other.graphml.tmp-Ab12Cd", "out.graphml"}));
}

// These failures show up only once the algorithm runs, so the exit code is 1 rather than the 2 of
// a refused argument. The delta of 1e38 is finite and passes the parameter check, but the steps
// add up to 5e38, past the largest float of about 3.4e38, so the result has to be checked as well.
TEST(Command, AFailedRunWritesNothing) {
  expectNothingWritten({"-p", "fail=true"}, 1, {"Step Layout failed: asked to fail"}, triangle);
  // Five steps of 1e38 go beyond the largest float.
  expectNothingWritten({"-p", "delta=1e38"}, 1,
                       {"Step Layout gave node", "not a finite number; nothing was written"},
                       triangle);
}

TEST(Command, BadInputsAreNamedAndWriteNothing) {
  struct Case {
    const char *name;
    const char *content;
    std::vector<std::string> mentions;
  };
  // The attribute declarations shared by the GraphML cases; a data element refers to them by key
  // id, so "w" means the width.
  const std::string keys = R"(<key id="x" for="node" attr.name="x" attr.type="double"/>)"
                           R"(<key id="y" for="node" attr.name="y" attr.type="double"/>)"
                           R"(<key id="w" for="node" attr.name="width" attr.type="double"/>)";
  auto graphml = [&](const std::string &body) {
    return "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">" +
           keys + "\n<graph edgedefault=\"undirected\">\n" + body + "\n</graph></graphml>\n";
  };
  // A valid node. The cases add one faulty element after it, so the message must single out the
  // culprit instead of blaming the first node.
  const std::string a = R"(<node id="a"><data key="x">0</data><data key="y">0</data></node>)";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"malformed.graphml", "<graphml><graph><node id=\"a\"></graph>"},
      {"unknown-node.graphml", graphml(a + "\n<edge id=\"e1\" source=\"a\" target=\"zz\"/>")},
      {"duplicate.graphml", graphml(a + "\n" + a)},
      {"no-position.graphml", graphml(a + "\n<node id=\"lost\"/>")},
      {"not-finite.graphml",
       graphml(a + "\n<node id=\"far\"><data key=\"x\">inf</data><data key=\"y\">0</data></node>")},
      {"negative.graphml",
       graphml(a + "\n<node id=\"neg\"><data key=\"x\">1</data><data key=\"y\">0</data>"
                   "<data key=\"w\">-2</data></node>")},
      {"malformed.dot", "graph G { a [pos=\"0,0\"]; a -- "},
      {"malformed.json", "{\"nodes\": [ {\"id\": \"a\", \"x\": 0, "},
      {"unknown-node.json",
       R"({"nodes": [{"id": "a", "x": 0, "y": 0}], "links": [{"source": "a", "target": "zz"}]})"},
  };
  // The id each message has to mention besides the file's name. The malformed files have no entry,
  // since they break off before there is an element to blame.
  const std::map<std::string, std::string> elements = {
      {"unknown-node.graphml", "zz"},  {"duplicate.graphml", "\"a\""},
      {"no-position.graphml", "lost"}, {"not-finite.graphml", "far"},
      {"negative.graphml", "neg"},     {"unknown-node.json", "zz"}};
  // Inputs stay in a folder of their own, apart from the one expectNothingWritten lists, which may
  // hold nothing but the kept file.
  TemporaryFolder inputs;
  for (const auto &[name, content] : files) {
    const std::string path = inputs.file(name);
    writeFile(path, content);
    std::vector<std::string> mentions = {name};
    if (auto it = elements.find(name); it != elements.end()) mentions.push_back(it->second);
    SCOPED_TRACE(name);
    expectNothingWritten({}, 2, mentions, path);
  }
  expectNothingWritten({}, 2, {"missing.graphml"}, inputs.file("missing.graphml"));
  // The file is never created, yet the message must be about its extension: the format is settled
  // before the file is opened.
  expectNothingWritten({}, 2, {"extension", "--from"}, inputs.file("drawing.txt"));
}

} // namespace
} // namespace grv::cli::test

namespace grv::cli::test {
namespace {

// A 4 x 4 grid with a bent edge, its lower left corner at (offset, offset).
nlohmann::json gridAt(double offset) {
  nlohmann::json nodes = nlohmann::json::array(), links = nlohmann::json::array();
  // Builds the id from one digit each, so i = 1, j = 2 gives "n12"; this holds for indices below
  // 10.
  auto id = [](int i, int j) {
    return std::string{'n', static_cast<char>('0' + i), static_cast<char>('0' + j)};
  };
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // The long fractions are deliberate input for a precision test: rounding on the way through
      // would change digits that the checks look at.
      nodes.push_back({{"id", id(i, j)},
                       {"x", offset + i * 31.3 + 0.123456789},
                       {"y", offset + j * 29.7 + 0.987654321},
                       {"width", 2.8497758327403964},
                       {"height", 3.1}});
      // Links each node to its next neighbour along each axis, leaving out the last column and
      // row: 12 links each way, 24 in all.
      if (i < 3) links.push_back({{"source", id(i, j)}, {"target", id(i + 1, j)}});
      if (j < 3) links.push_back({{"source", id(i, j)}, {"target", id(i, j + 1)}});
    }
  // The first link pushed is n00 to n10. Its bend lies between the two in x and a little below the
  // grid, so bends take part in the shift by the offset too.
  links[0]["bends"] = {{offset + 15.5, offset - 3.25}};
  return {{"directed", false},
          {"multigraph", false},
          {"graph", nlohmann::json::object()},
          {"nodes", nodes},
          {"links", links}};
}

// A map-like drawing millions of units from the origin is laid out as the same drawing at
// the origin is, and what the run does not change (sizes) comes back to the last digit.
TEST(Command, ADrawingFarFromTheOriginKeepsItsPrecision) {
  TemporaryFolder folder;
  // Near 5e6 neighbouring 32-bit floats are 0.5 apart, so coordinates held as floats without
  // removing the offset first would lose their fractions. A double still resolves about 1e-9
  // there, well within the tolerance below of 1e-9 × 93.9, about 9.4e-8.
  const double offset = 5e6, extent = 3 * 31.3;
  // Doubles are sound as keys here because the look-ups use the very values that were stored, with
  // no arithmetic between.
  std::map<double, nlohmann::json> results;
  for (double at : {0.0, offset}) {
    const std::string input = folder.file("grid.json"), output = folder.file("out.json");
    writeFile(input, gridAt(at).dump());
    const CommandResult run =
        runCommand({"layout", "Orvane", input, "-o", output, "-p", "nb iterations=30", "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Parsed inside the loop because the second run overwrites the same output file.
    results[at] = nlohmann::json::parse(readFile(output));
  }
  const nlohmann::json &near = results[0.0], &far = results[offset];
  ASSERT_EQ(near["nodes"].size(), far["nodes"].size());
  bool moved = false;
  for (std::size_t i = 0; i < near["nodes"].size(); ++i) {
    const nlohmann::json &a = near["nodes"][i], &b = far["nodes"][i];
    for (const char *axis : {"x", "y"}) {
      EXPECT_NEAR(b[axis].get<double>() - offset, a[axis].get<double>(), 1e-9 * extent)
          << a["id"] << " " << axis;
      // Compares with the untouched grid; without this a run that moved nothing would satisfy
      // every other check.
      moved = moved || a[axis] != gridAt(0)["nodes"][i][axis];
    }
    EXPECT_EQ(b["width"].get<double>(), 2.8497758327403964);
  }
  EXPECT_TRUE(moved) << "the run moved the nodes";
}

// Edges marked on the command line, without editing the file: Step Layout bends each
// crossable edge through its middle.
TEST(Command, EdgesMarkedOnTheCommandLine) {
  TemporaryFolder folder;
  const std::string input = folder.file("roads.json");
  // Only bc has a "ferry" value. The cases below depend on how the two edges that lack it are
  // treated.
  writeFile(input, R"({"nodes": [{"id": "a", "x": 0, "y": 0}, {"id": "b", "x": 10, "y": 0},
    {"id": "c", "x": 10, "y": 10}],
    "links": [{"source": "a", "target": "b", "id": "ab", "kind": "bridge", "lanes": 2},
              {"source": "b", "target": "c", "id": "bc", "kind": "road", "lanes": 1,
               "ferry": true},
              {"source": "c", "target": "a", "id": "ca", "kind": "bridge", "lanes": 2}]})");
  struct Case {
    std::vector<std::string> options;
    std::set<std::string> bent;
  };
  // "lanes=1.0" must match the integer 1, so numbers are compared by value and not as text.
  // "ferry" alone selects the edges where it is true, and "ferry=no" selects ab and ca, which lack
  // the attribute and so count as false.
  const Case cases[] = {
      {{"--crossable-all"}, {"ab", "bc", "ca"}},   {{"--crossable", "kind=bridge"}, {"ab", "ca"}},
      {{"--crossable", "lanes=1.0"}, {"bc"}},      {{"--crossable", "ferry"}, {"bc"}},
      {{"--crossable", "ferry=no"}, {"ab", "ca"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options.back());
    const std::string output = folder.file("out.json");
    std::vector<std::string> arguments{"layout", "Step Layout",    input, "-o", output,
                                       "-p",     "nb iterations=1"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CommandResult r = runCommand(arguments);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> bent;
    // Step Layout bends exactly the edges it was told are crossable, and the input has no bends,
    // so the bent edges reveal which ones were marked.
    for (const auto &[id, bends] : bendsIn(output))
      if (!bends.empty()) bent.insert(id);
    EXPECT_EQ(bent, c.bent);
    EXPECT_THAT(readFile(output), Not(HasSubstr("grevel"))) << "the marks are not written";
  }
  struct Refusal {
    std::vector<std::string> options;
    std::vector<std::string> err;
  };
  // In order: an attribute the drawing lacks, a text attribute given without a value to compare
  // with, a value that is no number for a numeric attribute, a missing name, marks given both by
  // option and by parameter, a mark the algorithm has no parameter for, and two options that
  // exclude each other.
  const Refusal refusals[] = {
      {{"--crossable", "nosuch"}, {"--crossable \"nosuch\"", "\"ferry\""}},
      {{"--crossable", "kind"}, {"not boolean", "NAME=VALUE", "\"ferry\""}},
      {{"--crossable", "lanes=two"}, {"\"two\" is not a number"}},
      {{"--crossable", "=x"}, {"attribute name"}},
      {{"--crossable", "ferry", "-p", "crossable edges=ferry"}, {"give one of them"}},
      {{"--bendable-all"}, {"\"Step Layout\" has no parameter \"bendable edges\""}},
      {{"--crossable-all", "--crossable", "ferry"}, {"excludes"}},
  };
  for (const Refusal &c : refusals) {
    // The first and last option together tell the cases apart, since several begin with the same
    // one.
    SCOPED_TRACE(c.options[0] + " " + c.options.back());
    std::vector<std::string> arguments{"layout", "Step Layout", input, "-o",
                                       folder.file("refused.json")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CommandResult r = runCommand(arguments);
    EXPECT_EQ(r.exitCode, 2);
    for (const std::string &text : c.err)
      EXPECT_THAT(r.err, HasSubstr(text));
    // Earlier cases left out.json in this folder, so the check is for the refused name and not for
    // an empty folder.
    EXPECT_FALSE(std::filesystem::exists(folder.file("refused.json")));
  }
}

// Without -o the result goes to standard output in the input's format, as Graphviz does.
TEST(Command, LayoutWithoutAnOutputWritesToStandardOutput) {
  const CommandResult r = runCommand({"layout", "Step Layout", triangle, "-p", "nb iterations=1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("<graphml"));
  // This is node a, moved from 0 by one step of 10. The nodes that started at 10 have moved on to
  // 20, so the text cannot be left over from the input.
  EXPECT_THAT(r.out, HasSubstr("<data key=\"x\">10</data>"));
}

TEST(Command, TheExampleDrawingsLayOutAndRender) {
  TemporaryFolder folder;
  for (const char *name : {"ring-road.graphml", "yed-order-process.graphml", "neato-mesh.dot"}) {
    SCOPED_TRACE(name);
    const std::string input = std::string(EXAMPLES_DIR) + "/" + name;
    // Keeping the name keeps the extension, so each drawing is written in the format it was read
    // from.
    const std::string output = folder.file(name);
    const CommandResult layout =
        runCommand({"layout", "Step Layout", input, "-o", output, "-p", "nb iterations=1"});
    ASSERT_EQ(layout.exitCode, 0) << layout.err;
    const auto before = positionsIn(input), after = positionsIn(output);
    // Equal counts come first: the loop looks up only the ids of the input and would not notice
    // extra nodes in the result.
    ASSERT_EQ(before.size(), after.size());
    for (const auto &[id, position] : before)
      EXPECT_FLOAT_EQ(after.at(id).x, position.x + 10);
    const CommandResult render = runCommand({"render", output, "-o", folder.file("picture.svg")});
    EXPECT_EQ(render.exitCode, 0) << render.err;
  }
  // A yEd file comes back as yEd graphics.
  const std::string yed = readFile(folder.file("yed-order-process.graphml"));
  EXPECT_THAT(yed, HasSubstr("<y:ShapeNode>"));
  EXPECT_THAT(yed, HasSubstr("<y:Point"));
}

} // namespace
} // namespace grv::cli::test
