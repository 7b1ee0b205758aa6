#pragma once

#include <cstdint>
#include <vector>

namespace grv {

/// A value per element id with a default for every id never written; the host's
/// plain per-element container for working data of algorithms.
template <typename T> class MutableContainer {
public:
  explicit MutableContainer(T defaultValue = T{}) : default_(defaultValue) {}

  const T &get(std::uint32_t id) const { return id < values_.size() ? values_[id] : default_; }
  void set(std::uint32_t id, const T &value) {
    if (id >= values_.size()) values_.resize(static_cast<std::size_t>(id) + 1, default_);
    values_[id] = value;
  }
  /// Gives every id the value `value`, which becomes the default.
  void setAll(const T &value) {
    default_ = value;
    values_.clear();
  }

private:
  T default_;
  std::vector<T> values_;
};

} // namespace grv
