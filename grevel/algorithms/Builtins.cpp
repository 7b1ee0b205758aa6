#include "Builtins.h"

namespace grv::detail {

std::vector<std::unique_ptr<FactoryInterface>> makeBuiltinFactories() { return {}; }

} // namespace grv::detail
