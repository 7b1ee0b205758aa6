#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace grv {

/// A value of any copyable type, stored in a `DataSet`.
class DataType {
public:
  virtual ~DataType() = default;
  virtual std::unique_ptr<DataType> clone() const = 0;
  /// The C++ type of the value held.
  virtual std::type_index type() const = 0;
};

/// A `DataType` holding a T.
template <typename T> class TypedData final : public DataType {
public:
  explicit TypedData(T v) : value(std::move(v)) {}
  std::unique_ptr<DataType> clone() const override { return std::make_unique<TypedData>(value); }
  std::type_index type() const override { return typeid(T); }

  T value;
};

/// Named values of any type, for algorithm parameters, results and graph attributes.
/// Names are kept in increasing order.
class DataSet {
public:
  DataSet() = default;
  DataSet(const DataSet &other) { *this = other; }
  DataSet(DataSet &&) noexcept = default;
  DataSet &operator=(const DataSet &other) {
    if (this != &other) {
      values_.clear();
      for (const auto &[k, v] : other.values_) values_.emplace(k, v->clone());
    }
    return *this;
  }
  DataSet &operator=(DataSet &&) noexcept = default;

  /// Sets `value` when `name` holds a T; leaves it unchanged and returns false otherwise.
  template <typename T> bool get(const std::string &name, T &value) const {
    auto it = values_.find(name);
    if (it == values_.end()) return false;
    auto *typed = dynamic_cast<const TypedData<T> *>(it->second.get());
    if (typed == nullptr) return false;
    value = typed->value;
    return true;
  }

  /// Stores a copy of `value` under `name`, replacing any earlier value.
  template <typename T> void set(const std::string &name, const T &value) {
    values_[name] = std::make_unique<TypedData<T>>(value);
  }

  /// Stores a copy of an already typed value under `name`.
  void setData(const std::string &name, const DataType &value) { values_[name] = value.clone(); }

  /// The value stored under `name`, or null.
  const DataType *getData(const std::string &name) const {
    auto it = values_.find(name);
    return it == values_.end() ? nullptr : it->second.get();
  }

  /// True when a value is stored under `name`, whatever its type.
  bool exists(const std::string &name) const { return values_.count(name) != 0; }
  /// True when the value under `name` is a T.
  template <typename T> bool existsAs(const std::string &name) const {
    auto it = values_.find(name);
    return it != values_.end() && it->second->type() == typeid(T);
  }
  void remove(const std::string &name) { values_.erase(name); }
  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }

  /// The names held, in increasing order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    out.reserve(values_.size());
    for (const auto &kv : values_) out.push_back(kv.first);
    return out;
  }

  /// Iteration over (name, value) pairs in increasing name order.
  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }

private:
  std::map<std::string, std::unique_ptr<DataType>> values_;
};

} // namespace grv
