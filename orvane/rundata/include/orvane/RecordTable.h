#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

/// Records of one kind of element, by element id: a slot per id in a vector, so that a
/// lookup is an index and the table is walked in increasing id, like an ordered map from
/// element to record pointer, whose interface it keeps.
///
/// Ids of one run are dense (numbered in order of creation and never reused), so the
/// vector is at most as long as the largest id seen. A slot holds its key and the record
/// pointer; a slot in the table is one whose key is valid, whatever pointer it holds (as
/// `operator[]` of a map makes an entry before the pointer is stored). The table does not
/// own the records: whoever erases an entry deletes its record.
template <typename Key, typename Record> class RecordTable {
public:
  using key_type = Key;
  using mapped_type = Record *;
  using Entry = std::pair<Key, Record *>;
  using value_type = Entry;
  using size_type = std::size_t;

  template <bool Const> class Iterator {
    using Slots = std::conditional_t<Const, const std::vector<Entry>, std::vector<Entry>>;

  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const Entry &, Entry &>;
    using pointer = std::conditional_t<Const, const Entry *, Entry *>;

    Iterator() = default;
    Iterator(Slots *slots, std::size_t at) : slots_(slots), at_(at) { skipEmpty(); }
    /// A mutable iterator converts to a constant one.
    operator Iterator<true>() const { return Iterator<true>(slots_, at_); }

    reference operator*() const { return (*slots_)[at_]; }
    pointer operator->() const { return &(*slots_)[at_]; }
    Iterator &operator++() {
      ++at_;
      skipEmpty();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator &a, const Iterator &b) { return a.at_ == b.at_; }

  private:
    friend class RecordTable;
    void skipEmpty() {
      while (at_ < slots_->size() && !(*slots_)[at_].first.isValid())
        ++at_;
    }
    Slots *slots_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  iterator begin() { return iterator(&slots_, 0); }
  iterator end() { return iterator(&slots_, slots_.size()); }
  const_iterator begin() const { return const_iterator(&slots_, 0); }
  const_iterator end() const { return const_iterator(&slots_, slots_.size()); }

  size_type size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() {
    slots_.clear();
    count_ = 0;
  }

  /// The slot of `key`, made (with a null record) when it is not in the table.
  Record *&operator[](Key key) {
    if (key.id >= slots_.size()) slots_.resize(std::size_t(key.id) + 1, Entry{});
    Entry &slot = slots_[key.id];
    if (!slot.first.isValid()) {
      slot.first = key;
      ++count_;
    }
    return slot.second;
  }
  /// The record of `key`; throws `std::out_of_range` when `key` is not in the table.
  Record *at(Key key) const {
    if (!contains(key)) throw std::out_of_range("RecordTable::at: no record for this id");
    return slots_[key.id].second;
  }
  /// The record of `key`, or null when `key` is not in the table; for loops that have
  /// already made sure it is.
  Record *get(Key key) const { return contains(key) ? slots_[key.id].second : nullptr; }
  bool contains(Key key) const { return key.id < slots_.size() && slots_[key.id].first.isValid(); }
  size_type count(Key key) const { return contains(key) ? 1 : 0; }

  iterator find(Key key) { return contains(key) ? iterator(&slots_, key.id) : end(); }
  const_iterator find(Key key) const {
    return contains(key) ? const_iterator(&slots_, key.id) : end();
  }
  /// Removes the entry at `it` (not its record); returns the next entry.
  iterator erase(const_iterator it) {
    const std::size_t at = it.at_;
    slots_[at] = Entry{};
    --count_;
    return iterator(&slots_, at + 1);
  }
  /// Removes the entry of `key` (not its record); returns the number removed.
  size_type erase(Key key) {
    if (!contains(key)) return 0;
    slots_[key.id] = Entry{};
    --count_;
    return 1;
  }

  /// One past the largest id the table has room for: every id in the table is below it.
  std::size_t idBound() const { return slots_.size(); }

private:
  std::vector<Entry> slots_;
  std::size_t count_ = 0;
};
