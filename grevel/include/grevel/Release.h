#pragma once

namespace grv {

/// The host's release, against which plug-ins are built.
inline constexpr const char *GREVEL_RELEASE = "5.3.0";
inline constexpr int GREVEL_MAJOR = 5;
inline constexpr int GREVEL_MINOR = 3;

} // namespace grv
