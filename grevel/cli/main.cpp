// The grevel command: lists the algorithms, describes one, lays out a drawing with one,
// and draws graph files as SVG.
#include "Commands.h"

#include <grevel/PluginLister.h>
#include <grevel/Release.h>
#include <grevel/io/GraphFile.h>

#include <CLI/CLI.hpp>

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

using grv::cli::ProgressMode;

// A progress bar only makes sense on a terminal that understands cursor movement.
bool stderrIsTerminal() {
  if (isatty(STDERR_FILENO) == 0) return false;
  const char *term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

int terminalWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void loadPlugins() { grv::PluginLister::instance().loadPlugins(); }

} // namespace

int main(int argc, char **argv) {
  CLI::App app{"Lays out graph drawings with the host's layout algorithms and draws them as SVG.",
               "grevel"};
  app.set_version_flag("--version", std::string("grevel ") + grv::GREVEL_RELEASE);
  app.require_subcommand(1);
  const std::string exitCodes =
      "Exit codes: 0 done (or stopped with Ctrl-C), 1 the algorithm failed or a result could not "
      "be written, 2 bad input (file or command line), 130 cancelled.";
  app.footer(exitCodes);

  bool json = false;
  auto *plugins = app.add_subcommand("plugins", "List the loaded algorithms, and the plug-ins "
                                                "that could not be loaded with the reason.");
  plugins->add_flag("--json", json, "Write the list as JSON");

  std::string algorithm;
  auto *help = app.add_subcommand("help", "Describe an algorithm: its parameters in their "
                                          "declared order and its dependencies.");
  help->add_option("ALGORITHM", algorithm, "The algorithm's name")->required();
  help->add_flag("--json", json, "Write every piece of metadata, with raw HTML help, as JSON");

  grv::cli::LayoutOptions layout;
  bool quiet = false, verbose = false;
  std::string from, to, svg, compare;
  auto *layoutCommand = app.add_subcommand(
      "layout", "Run a layout algorithm on the drawing in INPUT and write the result to OUTPUT.");
  layoutCommand->footer("Ctrl-C once stops the run and writes the drawing reached so far; a second "
                        "Ctrl-C cancels it and writes nothing.\n" +
                        exitCodes);
  layoutCommand->add_option("ALGORITHM", layout.algorithm, "The layout algorithm")->required();
  layoutCommand
      ->add_option("INPUT", layout.input, "The drawing to lay out ('-' for standard input)")
      ->required();
  layoutCommand
      ->add_option("-o,--output", layout.output, "Where the result goes ('-' for standard output)")
      ->required();
  layoutCommand
      ->add_option("-p,--parameter", layout.parameters,
                   "A parameter of the algorithm, by its declared name: -p \"nb iterations=500\"; "
                   "a property parameter names a graph attribute: -p \"crossable edges=crossable\"")
      ->allow_extra_args(false)
      ->type_name("NAME=VALUE");
  auto *fromOption =
      layoutCommand->add_option("--from", from, "Format of INPUT: graphml, dot or json");
  auto *toOption = layoutCommand->add_option("--to", to, "Format of OUTPUT: graphml, dot or json");
  auto *svgOption = layoutCommand->add_option("--svg", svg, "Also draw the result as SVG into FILE")
                        ->type_name("FILE");
  auto *compareOption =
      layoutCommand
          ->add_option("--compare", compare,
                       "Also draw the input and the result side by side into FILE")
          ->type_name("FILE");
  auto *quietFlag = layoutCommand->add_flag("-q,--quiet", quiet, "Print errors only");
  layoutCommand->add_flag("-v,--verbose", verbose, "Print every comment of the algorithm as a line")
      ->excludes(quietFlag);

  grv::cli::RenderOptions render;
  std::string renderFrom;
  auto *renderCommand = app.add_subcommand("render", "Draw a graph file as SVG.");
  renderCommand->add_option("INPUT", render.input, "The drawing ('-' for standard input)")
      ->required();
  renderCommand->add_option("-o,--output", render.output, "The SVG file ('-' for standard output)")
      ->required();
  auto *renderFromOption =
      renderCommand->add_option("--from", renderFrom, "Format of INPUT: graphml, dot or json");
  auto *crossableOption = renderCommand
                              ->add_option("--crossable", render.crossable,
                                           "Boolean edge attribute of the edges drawn dashed")
                              ->capture_default_str();
  auto *bendableOption = renderCommand
                             ->add_option("--bendable", render.bendable,
                                          "Boolean edge attribute of the edges drawn in colour")
                             ->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion &e) {
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    app.exit(e);
    return grv::cli::exitBadInput;
  }

  // A run ended by `kill` or by closing its terminal leaves no temporary file behind.
  grv::io::removeTemporaryFilesOnTermination();
  grv::cli::Console console{std::cout, std::cerr};
  if (plugins->parsed()) {
    loadPlugins();
    return grv::cli::listPlugins(json, console);
  }
  if (help->parsed()) {
    loadPlugins();
    return grv::cli::describeAlgorithm(algorithm, json, console);
  }
  if (layoutCommand->parsed()) {
    if (fromOption->count() > 0) layout.from = from;
    if (toOption->count() > 0) layout.to = to;
    if (svgOption->count() > 0) layout.svg = svg;
    if (compareOption->count() > 0) layout.compare = compare;
    layout.mode = quiet                ? ProgressMode::Quiet
                  : verbose            ? ProgressMode::Verbose
                  : stderrIsTerminal() ? ProgressMode::Bar
                                       : ProgressMode::Summary;
    layout.terminalWidth = terminalWidth();
    loadPlugins();
    return grv::cli::runLayout(layout, console);
  }
  if (renderCommand->parsed()) {
    if (renderFromOption->count() > 0) render.from = renderFrom;
    render.crossableNamed = crossableOption->count() > 0;
    render.bendableNamed = bendableOption->count() > 0;
    return grv::cli::renderDrawing(render, console);
  }
  return grv::cli::exitBadInput;
}
