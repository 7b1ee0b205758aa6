#pragma once

#include <grevel/Graph.h>
#include <grevel/Property.h>

namespace grv::fuzz {

/// Whether the drawing has contacts that are no proper crossing: pieces of two edges that
/// overlap or meet at an end or a bend of one of them (other than a node both edges share), or
/// a node on an edge it is not an end of. A layout may undo such a contact, which the
/// crossing pairs would count as a change. Exact on the float coordinates.
bool hasImproperContacts(const Graph &graph, const LayoutProperty &layout);

} // namespace grv::fuzz
