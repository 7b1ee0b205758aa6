#pragma once

namespace grv {

#if defined(__x86_64__)
// What the processor offers beyond the build's baseline, asked once: the packed loops built
// for these extensions run only where these say so, and otherwise their plain forms.

/// The three-operand (VEX) forms of the packed float and double operations.
inline bool hasAvx() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}
/// Packed integer operations on 256 bits, lane permutes and gathers.
inline bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
/// AVX2 together with the fused multiply-add.
inline bool hasAvx2AndFma() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}
#endif

} // namespace grv
