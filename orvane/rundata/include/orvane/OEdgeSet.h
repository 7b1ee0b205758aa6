#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

struct OEdgeData;

/// A set of original-edge records, kept as a vector sorted by the records' edge ids.
///
/// Boundary sets are read far more often than they change, and on a large face every node
/// holds one entry per edge of the face, so the entries are stored flat rather than as
/// tree nodes: a pointer and, beside it, the record's edge id, so that a lookup searches
/// contiguous ids instead of visiting records. Iteration is in increasing edge id, which
/// keeps every result that walks a set independent of where the records were allocated.
/// Lookups are logarithmic; inserting one record is linear in the set's size, `unite` is
/// linear in both.
class OEdgeSet {
public:
  using value_type = OEdgeData *;
  using size_type = std::size_t;
  using const_iterator = std::vector<OEdgeData *>::const_iterator;
  using iterator = const_iterator;

  /// An empty set.
  OEdgeSet() = default;
  /// The set of the given records, duplicates removed.
  explicit OEdgeSet(std::vector<OEdgeData *> records);
  OEdgeSet(std::initializer_list<OEdgeData *> records);

  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  size_type size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() {
    items_.clear();
    ids_.clear();
  }

  /// Adds `record` unless present; returns its position and whether it was added.
  std::pair<const_iterator, bool> insert(OEdgeData *record);
  /// Adds every record of the range.
  template <typename It> void insert(It first, It last) {
    for (; first != last; ++first)
      insert(*first);
  }
  /// Adds every record of `other`.
  void unite(const OEdgeSet &other);
  /// Removes `record`; returns the number removed (0 or 1).
  size_type erase(OEdgeData *record);

  /// The position of `record`, or `end()`.
  const_iterator find(const OEdgeData *record) const;
  size_type count(const OEdgeData *record) const { return contains(record) ? 1 : 0; }
  bool contains(const OEdgeData *record) const { return find(record) != end(); }
  /// True when the set holds the record of the original edge `id`. Records of one run have
  /// distinct edge ids, so this needs no record at hand.
  bool containsEdge(std::uint32_t id) const;

  friend bool operator==(const OEdgeSet &a, const OEdgeSet &b) { return a.items_ == b.items_; }

private:
  /// The position of the first entry whose edge id is not below `id`.
  std::size_t lowerBound(std::uint32_t id) const;

  std::vector<OEdgeData *> items_;
  /// `ids_[i]` is the edge id of `items_[i]`.
  std::vector<std::uint32_t> ids_;
};
