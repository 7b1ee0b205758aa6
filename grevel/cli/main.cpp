// The grevel command: lists the algorithms, describes one, lays out a drawing with one,
// and draws graph files as SVG.
#include "Commands.h"
#include "Parameters.h"

#include <grevel/PluginLister.h>
#include <grevel/Release.h>
#include <grevel/io/GraphFile.h>

#include <CLI/CLI.hpp>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GREVEL_LEAK_CHECKED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(GREVEL_LEAK_CHECKED)
// The font caches that librsvg's text layout fills live until the process ends; in a build
// with the leak checker they are not this program's leaks.
extern "C" const char *__lsan_default_suppressions() {
  // The leak checker calls this function by its fixed name and reads one suppression per line,
  // each a pattern matched against the frames of a leak's stack. The adjacent literals join into
  // one string, so each entry needs its own line end.
  return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz.so\nleak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\nleak:librsvg-2.so\n";
}
#endif

namespace {

using grv::cli::ProgressMode;

// A progress bar only makes sense on a terminal that understands cursor movement.
bool stderrIsTerminal() {
  // The check is on standard error, not standard output, so redirecting the result to a file does
  // not turn the bar off.
  if (isatty(STDERR_FILENO) == 0) return false;
  const char *term = std::getenv("TERM");
  // An unset TERM counts as capable; only the value "dumb" rules the bar out.
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

int terminalWidth() {
  // Zeroed first, and a width of 0 is treated like a failed call: some terminals answer without
  // knowing their size. Both cases fall back to 80 columns.
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Called by the plugins, help and layout branches of main before they use the lister. Rendering a
// file does not call it.
void loadPlugins() { grv::PluginLister::instance().loadPlugins(); }

// The number of single-character edits that turn `a` into `b`.
std::size_t editDistance(const std::string &a, const std::string &b) {
  // One row of the usual edit distance table is kept instead of the whole table. Before the outer
  // loop, row[j] is the cost of building the first j characters of `b` from nothing, which is j
  // insertions.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the value up and to the left of the current cell, which the single row would otherwise
    // have overwritten.
    std::size_t diagonal = row[0];
    // Turning the first i characters of `a` into an empty text takes i deletions.
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before the cell is overwritten, since the next column needs it as its diagonal.
      const std::size_t above = row[j];
      // The three choices are a deletion, an insertion, and a replacement that is free when the
      // characters match. For "a" and "ab" the row goes from 0 1 2 to 1 0 1, so the distance is 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The message for a first argument that names no command, with the nearest command when
// one is close.
std::string unknownCommand(const std::string &given, const std::vector<std::string> &commands) {
  std::string message = "grevel: unknown command '" + given + "'";
  std::string nearest;
  std::size_t best = 3; // more edits than this suggest nothing
  // The comparison is strict and starts from 3, so a command two edits away is suggested and one
  // three away is not. Swapping two neighbouring letters counts as two edits: "layuot" still leads
  // to "layout". On a tie the command listed first stays.
  for (const std::string &c : commands)
    if (std::size_t d = editDistance(given, c); d < best) best = d, nearest = c;
  if (!nearest.empty()) message += "; did you mean '" + nearest + "'?";
  std::string list;
  for (const std::string &c : commands)
    list += (list.empty() ? "" : ", ") + c;
  return message + "\nThe commands are " + list + "; `grevel --help` tells more.";
}

// Reads "--crossable COND" and "--crossable-all" (and the same for bendable) into one
// condition; giving both is a usage error.
std::optional<grv::cli::EdgeCondition> edgeCondition(CLI::Option *condition, CLI::Option *all,
                                                     const std::string &text) {
  // The parser has already refused a command line with both options, so the order of these tests
  // decides nothing there.
  if (all->count() > 0) {
    grv::cli::EdgeCondition everything;
    everything.all = true;
    return everything;
  }
  // The text is parsed only when the option was given; main wraps its calls in a handler for
  // ParameterError.
  if (condition->count() > 0) return grv::cli::parseEdgeCondition(text);
  // No value means that neither option was given, which is different from a condition that matches
  // no edge.
  return std::nullopt;
}

} // namespace

int main(int argc, char **argv) {
  // The options below are bound to local variables by reference and filled during parse, so those
  // variables must stay alive until then and hold no user input before it.
  CLI::App app{"Lays out graph drawings with the host's layout algorithms and draws them as SVG, "
               "PNG or PDF.",
               "grevel"};
  app.set_version_flag("--version", std::string("grevel ") + grv::GREVEL_RELEASE);
  // Zero commands are allowed so that a bare `grevel` reaches the branch below that prints the
  // help, instead of ending as a usage error.
  app.require_subcommand(0, 1);
  const std::string exitCodes =
      "Exit codes: 0 done (or stopped with Ctrl-C), 1 the algorithm failed or a result could not "
      "be written, 2 bad input (file or command line), 130 cancelled.";
  app.footer(exitCodes);

  // Shared by the plugins and help commands; at most one of them can be given in a run.
  bool json = false;
  auto *plugins = app.add_subcommand("plugins", "List the loaded algorithms, and the plug-ins "
                                                "that could not be loaded with the reason.");
  plugins->add_flag("--json", json, "Write the list as JSON");

  std::string algorithm;
  auto *help = app.add_subcommand("help", "List the algorithms, or describe one: its parameters "
                                          "in their declared order and its dependencies.");
  // Not required: an empty name is how the help branch below knows to list the algorithms.
  help->add_option("ALGORITHM", algorithm, "The algorithm's name; none lists the algorithms");
  help->add_flag("--json", json, "Write every piece of metadata, with raw HTML help, as JSON");

  grv::cli::LayoutOptions layout;
  bool quiet = false, verbose = false;
  // These go through plain strings first and are copied into the options only when given, so that
  // an absent option stays distinct from an empty one.
  std::string from, to, svg, compare;
  auto *layoutCommand = app.add_subcommand(
      "layout", "Run a layout algorithm on the drawing in INPUT and write the result to OUTPUT.");
  // A command prints its own footer in its help, so the exit codes are repeated here.
  layoutCommand->footer("Ctrl-C once stops the run and writes the drawing reached so far; a second "
                        "Ctrl-C cancels it and writes nothing.\n" +
                        exitCodes);
  layoutCommand->add_option("ALGORITHM", layout.algorithm, "The layout algorithm")->required();
  layoutCommand
      ->add_option("INPUT", layout.input, "The drawing to lay out ('-' for standard input)")
      ->required();
  // Set before parsing, which overwrites it only when -o is given.
  layout.output = "-";
  layoutCommand->add_option("-o,--output", layout.output,
                            "Where the result goes; standard output ('-') by default, in the "
                            "input's format unless --to says otherwise");
  // Each -p takes exactly one value. If extra arguments were allowed, `-p a=1 NAME
  // drawing.graphml` could swallow the two positional arguments as further parameters.
  layoutCommand
      ->add_option("-p,--parameter", layout.parameters,
                   "A parameter of the algorithm, by its declared name: -p \"nb iterations=500\"; "
                   "a property parameter names a graph attribute: -p \"crossable edges=crossable\"")
      ->allow_extra_args(false)
      ->type_name("NAME=VALUE");
  auto *fromOption =
      layoutCommand->add_option("--from", from, "Format of INPUT: graphml, dot, json, gml or gexf");
  auto *toOption =
      layoutCommand->add_option("--to", to, "Format of OUTPUT: graphml, dot, json, gml or gexf");
  auto *svgOption =
      layoutCommand
          ->add_option("--picture,--svg", svg,
                       "Also draw the result into FILE: SVG, PNG or PDF by its extension")
          ->type_name("FILE");
  auto *compareOption =
      layoutCommand
          ->add_option("--compare", compare,
                       "Also draw the input and the result side by side into FILE (SVG, PNG "
                       "or PDF)")
          ->type_name("FILE");
  std::string layoutCrossable, layoutBendable;
  auto *layoutCrossableOption =
      layoutCommand
          ->add_option("--crossable", layoutCrossable,
                       "The algorithm's crossable edges: those whose boolean attribute NAME is "
                       "true, or whose attribute NAME has the value VALUE")
          ->type_name("NAME[=VALUE]");
  bool allCrossableInLayout = false;
  // The exclusion makes the parser reject both forms together, which ends in the bad input exit
  // code.
  auto *layoutCrossableAll =
      layoutCommand->add_flag("--crossable-all", allCrossableInLayout, "Every edge is crossable")
          ->excludes(layoutCrossableOption);
  auto *layoutBendableOption =
      layoutCommand
          ->add_option("--bendable", layoutBendable,
                       "The algorithm's bendable edges: those whose boolean attribute NAME is "
                       "true, or whose attribute NAME has the value VALUE")
          ->type_name("NAME[=VALUE]");
  bool allBendableInLayout = false;
  auto *layoutBendableAll =
      layoutCommand->add_flag("--bendable-all", allBendableInLayout, "Every edge is bendable")
          ->excludes(layoutBendableOption);
  layoutCommand->add_flag("--keep-bends", layout.keepBends,
                          "Keep every bend of the bendable edges as the algorithm left it, instead "
                          "of removing the bends that are not needed (\"Bend Reduction\")");
  // The range check runs during parsing, so 0 and 257 are refused before any file is read.
  layoutCommand
      ->add_option("--threads", layout.threads,
                   "How many threads the algorithm may run on (default: one per core)")
      ->check(CLI::Range(1u, 256u))
      ->type_name("N");
  // The pointer is kept only so that --verbose can exclude this flag.
  auto *quietFlag = layoutCommand->add_flag("-q,--quiet", quiet, "Print errors only");
  layoutCommand->add_flag("-v,--verbose", verbose, "Print every comment of the algorithm as a line")
      ->excludes(quietFlag);

  grv::cli::RenderOptions render;
  std::string renderFrom;
  auto *renderCommand = app.add_subcommand(
      "render", "Draw a graph file as a picture: SVG, PNG or PDF by the extension of OUTPUT.");
  // Unlike layout, where the result defaults to standard output, render asks for its output
  // explicitly, because the extension chooses the picture format.
  renderCommand->add_option("INPUT", render.input, "The drawing ('-' for standard input)")
      ->required();
  renderCommand
      ->add_option("-o,--output", render.output, "The picture ('-' for SVG on standard output)")
      ->required();
  auto *renderFromOption = renderCommand->add_option(
      "--from", renderFrom, "Format of INPUT: graphml, dot, json, gml or gexf");
  std::string renderCrossable, renderBendable;
  auto *crossableOption =
      renderCommand
          ->add_option("--crossable", renderCrossable,
                       "The edges drawn dashed: those whose boolean attribute NAME is true, or "
                       "whose attribute NAME has the value VALUE (default: the attribute "
                       "crossable, where the file has it)")
          ->type_name("NAME[=VALUE]");
  bool allCrossableInRender = false;
  auto *crossableAll =
      renderCommand->add_flag("--crossable-all", allCrossableInRender, "Draw every edge dashed")
          ->excludes(crossableOption);
  auto *bendableOption =
      renderCommand
          ->add_option("--bendable", renderBendable,
                       "The edges drawn in colour: those whose boolean attribute NAME is true, "
                       "or whose attribute NAME has the value VALUE (default: the attribute "
                       "bendable, where the file has it)")
          ->type_name("NAME[=VALUE]");
  bool allBendableInRender = false;
  auto *bendableAll =
      renderCommand->add_flag("--bendable-all", allBendableInRender, "Draw every edge in colour")
          ->excludes(bendableOption);

  // A first argument that is no option must be a command.
  if (argc > 1 && argv[1][0] != '-') {
    // This runs before the parser so that a mistyped command gets the message with a suggestion.
    // The commands must all be registered by now, or a valid one would be refused here.
    std::vector<std::string> commands;
    // With a filter, get_subcommands returns the registered commands that pass it; without one it
    // returns those found on the command line, which is what the later check uses.
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; }))
      commands.push_back(sub->get_name());
    if (std::find(commands.begin(), commands.end(), argv[1]) == commands.end()) {
      std::cerr << unknownCommand(argv[1], commands) << '\n';
      return grv::cli::exitBadInput;
    }
  }

  try {
    // Help and version requests arrive as exceptions too. They derive from ParseError, so their
    // handlers must come before the general one, or asking for help would return the bad input
    // code.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion &e) {
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    // Called to print the message; its return value is the library's own error code and is dropped
    // in favour of the documented 2.
    app.exit(e);
    return grv::cli::exitBadInput;
  }

  // A run ended by `kill` or by closing its terminal leaves no temporary file behind.
  grv::io::removeTemporaryFilesOnTermination();
  grv::cli::Console console{std::cout, std::cerr};
  if (app.get_subcommands().empty()) {
    std::cout << app.help();
    return grv::cli::exitSuccess;
  }
  if (plugins->parsed()) {
    loadPlugins();
    return grv::cli::listPlugins(json, console);
  }
  if (help->parsed()) {
    loadPlugins();
    if (algorithm.empty()) return grv::cli::listAlgorithms(console);
    return grv::cli::describeAlgorithm(algorithm, json, console);
  }
  if (layoutCommand->parsed()) {
    // Counting occurrences rather than testing for an empty string leaves the field untouched when
    // the option is absent.
    if (fromOption->count() > 0) layout.from = from;
    if (toOption->count() > 0) layout.to = to;
    if (svgOption->count() > 0) layout.svg = svg;
    if (compareOption->count() > 0) layout.compare = compare;
    // The first match wins: an explicit flag beats the terminal check, and without a capable
    // terminal the bar gives way to the summary.
    layout.mode = quiet                ? ProgressMode::Quiet
                  : verbose            ? ProgressMode::Verbose
                  : stderrIsTerminal() ? ProgressMode::Bar
                                       : ProgressMode::Summary;
    layout.terminalWidth = terminalWidth();
    // The conditions are parsed before the plug-ins are loaded, so a malformed one is reported
    // without that work.
    try {
      layout.crossable = edgeCondition(layoutCrossableOption, layoutCrossableAll, layoutCrossable);
      layout.bendable = edgeCondition(layoutBendableOption, layoutBendableAll, layoutBendable);
    } catch (const grv::cli::ParameterError &e) {
      std::cerr << "grevel: " << e.what() << '\n';
      return grv::cli::exitBadInput;
    }
    loadPlugins();
    // The command's result becomes the exit code of the process, as in the other branches.
    return grv::cli::runLayout(layout, console);
  }
  if (renderCommand->parsed()) {
    if (renderFromOption->count() > 0) render.from = renderFrom;
    try {
      // Left without a value when neither option is given, so the rendering command can apply the
      // default attribute its help text describes.
      render.crossable = edgeCondition(crossableOption, crossableAll, renderCrossable);
      render.bendable = edgeCondition(bendableOption, bendableAll, renderBendable);
    } catch (const grv::cli::ParameterError &e) {
      std::cerr << "grevel: " << e.what() << '\n';
      return grv::cli::exitBadInput;
    }
    return grv::cli::renderDrawing(render, console);
  }
  // Each registered command returns in its own branch above, so this is reached only if a command
  // is added without one.
  return grv::cli::exitBadInput;
}
