/*
 * Supplies the default answers of plug-ins and copies the host's context into algorithms. The
 * major and minor numbers are cut from the release texts on each call. A null context is allowed
 * and leaves the context members as they were initialised, so an object can be built just to be
 * asked about itself.
 */
#include <grevel/Plugin.h>

#include <string>

namespace grv {

namespace {

// The n-th dot-separated number of a release text ("" when it has fewer).
std::string releasePart(const std::string &release, int n) {
  std::size_t begin = 0;
  for (int i = 0; i < n; ++i) {
    begin = release.find('.', begin);
    if (begin == std::string::npos) return "";
    ++begin;
  }
  // For "4.10.2" and n = 1, begin is 2 and the next dot is at 4, giving "10". After the last dot
  // the length is oversized and substr() stops at the end.
  return release.substr(begin, release.find('.', begin) - begin);
}

} // namespace

const char *parameterDirectionName(ParameterDirection direction) {
  switch (direction) {
  case ParameterDirection::In:
    return "in";
  case ParameterDirection::Out:
    return "out";
  case ParameterDirection::InOut:
    return "inout";
  }
  return "in";
}

std::string Plugin::icon() const { return ":/grevel/gui/icons/32/plugin.png"; }
std::string Plugin::major() const { return releasePart(release(), 0); }
std::string Plugin::minor() const { return releasePart(release(), 1); }
std::string Plugin::grevelMajor() const { return releasePart(grevelRelease(), 0); }
std::string Plugin::grevelMinor() const { return releasePart(grevelRelease(), 1); }

Algorithm::Algorithm(const PluginContext *context) {
  if (context != nullptr) {
    graph = context->graph;
    pluginProgress = context->pluginProgress;
    dataSet = context->dataSet;
  }
}

std::string Algorithm::icon() const { return ":/grevel/gui/icons/32/plugin_algorithm.png"; }

bool Algorithm::check(std::string & /*errorMessage*/) { return true; }

LayoutAlgorithm::LayoutAlgorithm(const PluginContext *context) : Algorithm(context) {
  // The cast gives null when the context's result is another kind of property.
  if (context != nullptr) result = dynamic_cast<LayoutProperty *>(context->result);
}

DoubleAlgorithm::DoubleAlgorithm(const PluginContext *context) : Algorithm(context) {
  if (context != nullptr) result = dynamic_cast<DoubleProperty *>(context->result);
}

} // namespace grv
