#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace grv {

/// A forward walk over a sequence of graph elements or sub-graphs, with the classic
/// `hasNext`/`next` protocol and range-for support.
///
/// An Iterator reads the graph's own storage: it stays valid while elements are only
/// read, and may skip or repeat elements when the graph is changed during the walk.
/// Wrap it in a `StableIterator` to change the graph while walking.
template <typename T> class Iterator {
public:
  using Accept = std::function<bool(const T &)>;

  Iterator() = default;
  /// Walks `items` (not owned), skipping entries rejected by `accept` (when set) and
  /// entries equal to `skip`.
  Iterator(const std::vector<T> *items, T skip, Accept accept = {})
      : items_(items), skip_(std::move(skip)), accept_(std::move(accept)) {}
  /// Walks a sequence that the iterator owns.
  explicit Iterator(std::vector<T> owned)
      : owned_(std::make_shared<const std::vector<T>>(std::move(owned))), items_(owned_.get()),
        skipEnabled_(false) {}

  bool hasNext() {
    settle();
    return items_ != nullptr && pos_ < items_->size();
  }
  T next() {
    settle();
    settled_ = false;
    return (*items_)[pos_++];
  }

  /// Copies the remaining elements into a vector, consuming the iterator.
  std::vector<T> toVector() {
    std::vector<T> out;
    while (hasNext()) out.push_back(next());
    return out;
  }

  class RangeIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T *;
    using reference = T;

    RangeIterator() = default;
    explicit RangeIterator(Iterator *it) : it_(it) { advance(); }
    T operator*() const { return current_; }
    RangeIterator &operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    friend bool operator==(const RangeIterator &a, const RangeIterator &b) {
      return a.it_ == b.it_;
    }

  private:
    void advance() {
      if (it_ != nullptr && it_->hasNext())
        current_ = it_->next();
      else
        it_ = nullptr;
    }
    Iterator *it_ = nullptr;
    T current_{};
  };

  RangeIterator begin() { return RangeIterator(this); }
  RangeIterator end() { return RangeIterator(); }

private:
  void settle() {
    if (settled_ || items_ == nullptr) return;
    while (pos_ < items_->size() &&
           ((skipEnabled_ && (*items_)[pos_] == skip_) || (accept_ && !accept_((*items_)[pos_]))))
      ++pos_;
    settled_ = true;
  }

  std::shared_ptr<const std::vector<T>> owned_;
  const std::vector<T> *items_ = nullptr;
  std::size_t pos_ = 0;
  T skip_{};
  bool skipEnabled_ = true;
  Accept accept_;
  bool settled_ = false;
};

/// An iterator over a snapshot taken at construction: the graph may change freely
/// during the walk, which still visits exactly the elements of the snapshot.
template <typename T> class StableIterator : public Iterator<T> {
public:
  explicit StableIterator(Iterator<T> source) : Iterator<T>(source.toVector()) {}
};

} // namespace grv
