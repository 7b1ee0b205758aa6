#pragma once

#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <memory>
#include <optional>
#include <string>

namespace grv::cli {

/// Edges picked on the command line (`--crossable`, `--bendable`): every edge, the edges
/// whose boolean attribute is true ("NAME"), or the edges whose attribute has a value
/// ("NAME=VALUE", compared as the attribute's type: `weight=2` picks 2.0 too).
struct EdgeCondition {
  bool all = false;
  std::string attribute;
  std::optional<std::string> value;
};

/// "NAME" or "NAME=VALUE", split at the first '='. Throws `ParameterError` for an empty
/// name.
EdgeCondition parseEdgeCondition(const std::string &text);

/// The edges of `graph` that meet `condition`, as a property of its own that no writer
/// sees. Throws `ParameterError`, naming `option` and the attributes there are, when the
/// attribute is missing, is not boolean for a bare name, or cannot hold the value.
std::unique_ptr<BooleanProperty> selectEdges(Graph &graph, const EdgeCondition &condition,
                                             const std::string &option);

} // namespace grv::cli
