#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

struct OEdgeData;

/// A set of original-edge records, iterated in increasing edge id.
///
/// A node's boundary edges are the edges of every face it lies on, and on a drawing with a
/// large face (every edge of a tree lies on its one face) copies of those edges per node
/// would take memory quadratic in the drawing. So a set is held as the union of shared,
/// immutable parts: the faces' own edge sets, made once, to which each node refers. Parts
/// are sorted vectors of records beside their edge ids, so that a lookup searches contiguous
/// ids. Changing a set that shares parts (`insert`, `erase`) gives it a part of its own
/// first; `unite` only adds the other set's parts.
///
/// Lookups are logarithmic in each part; iteration merges the parts, and so does `size`.
class OEdgeSet {
public:
  /// One part: records sorted by edge id, without duplicates, and their ids beside them.
  struct Part {
    std::vector<OEdgeData *> items;
    std::vector<std::uint32_t> ids;
    /// The position of the first entry whose id is not below `id`.
    std::size_t lowerBound(std::uint32_t id) const;
    bool containsEdge(std::uint32_t id) const {
      const std::size_t at = lowerBound(id);
      return at < ids.size() && ids[at] == id;
    }
  };

  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = OEdgeData *;
    using difference_type = std::ptrdiff_t;
    using reference = OEdgeData *const &;
    using pointer = OEdgeData *const *;

    const_iterator() = default;
    reference operator*() const { return current_; }
    const_iterator &operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    /// Records of one run have distinct edge ids, so the record tells the position.
    friend bool operator==(const const_iterator &a, const const_iterator &b) {
      return a.current_ == b.current_;
    }

  private:
    friend class OEdgeSet;
    // The position reached in each part, and the record with the least id at them.
    const_iterator(const OEdgeSet *set, bool atEnd);
    void settle();
    const OEdgeSet *set_ = nullptr;
    std::vector<std::size_t> at_;
    OEdgeData *current_ = nullptr;
  };
  using value_type = OEdgeData *;
  using size_type = std::size_t;
  using iterator = const_iterator;

  /// An empty set.
  OEdgeSet() = default;
  /// The set of the given records, duplicates removed.
  explicit OEdgeSet(std::vector<OEdgeData *> records);
  OEdgeSet(std::initializer_list<OEdgeData *> records);

  const_iterator begin() const { return const_iterator(this, false); }
  const_iterator end() const { return const_iterator(this, true); }
  /// The number of records in the union of the parts.
  size_type size() const;
  bool empty() const { return parts_.empty(); }
  void clear() { parts_.clear(); }

  /// Adds `record` unless present; returns its position and whether it was added.
  std::pair<const_iterator, bool> insert(OEdgeData *record);
  /// Adds every record of the range.
  template <typename It> void insert(It first, It last) {
    for (; first != last; ++first)
      insert(*first);
  }
  /// Adds every record of `other`, sharing its parts.
  void unite(const OEdgeSet &other);
  /// Removes `record`; returns the number removed (0 or 1).
  size_type erase(OEdgeData *record);

  /// The position of `record`, or `end()`.
  const_iterator find(const OEdgeData *record) const;
  size_type count(const OEdgeData *record) const { return contains(record) ? 1 : 0; }
  bool contains(const OEdgeData *record) const;
  /// True when the set holds the record of the original edge `id`. Records of one run have
  /// distinct edge ids, so this needs no record at hand.
  bool containsEdge(std::uint32_t id) const {
    for (const auto &part : parts_)
      if (part->containsEdge(id)) return true;
    return false;
  }

  /// The parts whose union the set is: each record may lie in several. For loops that do
  /// not care about order or repeats.
  const std::vector<std::shared_ptr<const Part>> &parts() const { return parts_; }

  friend bool operator==(const OEdgeSet &a, const OEdgeSet &b);

private:

  /// Never an empty part; no part twice.
  std::vector<std::shared_ptr<const Part>> parts_;
};
