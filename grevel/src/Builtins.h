#pragma once

#include <grevel/Plugin.h>

#include <memory>
#include <vector>

namespace grv::detail {

/// The factories of the host's own algorithms, registered by the first use of the
/// plug-in registry.
std::vector<std::unique_ptr<FactoryInterface>> makeBuiltinFactories();

} // namespace grv::detail
