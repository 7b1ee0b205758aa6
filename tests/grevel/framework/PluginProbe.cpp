// grevel_plugin_probe NAME: loads the plug-in path, then runs the layout algorithm NAME on
// a path of three nodes and prints the positions. Exit 1 when NAME is not offered or
// fails, listing the load errors.
#include <grevel/Grevel.h>

#include <iostream>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: grevel_plugin_probe NAME\n";
    return 2;
  }
  grv::PluginLister &lister = grv::PluginLister::instance();
  lister.loadPlugins();
  for (const grv::PluginLoadError &e : lister.loadErrors())
    std::cerr << e.library << ": " << e.plugin << ": " << e.reason << '\n';
  if (!lister.pluginExists(argv[1])) {
    std::cerr << "no plug-in named " << argv[1] << '\n';
    return 1;
  }
  auto graph = grv::newGraph();
  auto *layout = graph->getProperty<grv::LayoutProperty>("viewLayout");
  grv::node previous;
  for (int i = 0; i < 3; ++i) {
    grv::node n = graph->addNode();
    layout->setNodeValue(n, grv::Coord(static_cast<float>(i), 0, 0));
    if (previous.isValid()) graph->addEdge(previous, n);
    previous = n;
  }
  grv::LayoutProperty result(graph.get());
  std::string error;
  if (!graph->applyPropertyAlgorithm(argv[1], &result, error)) {
    std::cerr << argv[1] << " failed: " << error << '\n';
    return 1;
  }
  for (grv::node n : graph->nodes())
    std::cout << n.id << ' ' << result.getNodeValue(n) << '\n';
  return 0;
}
