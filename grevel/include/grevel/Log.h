#pragma once

#include <ostream>

namespace grv {

/// The stream for error reports of the host and its plug-ins (standard error).
std::ostream &error();
/// The stream for warnings (standard error).
std::ostream &warning();

} // namespace grv
