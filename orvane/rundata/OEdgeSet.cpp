/*
 * Keeps a set of edge records as a list of shared, read-only parts, each sorted by edge id with
 * its ids in a parallel array. Uniting sets only shares parts, so parts may overlap, and iterators
 * merge them on the fly in id order. Inserting or erasing flattens everything into one new part,
 * leaving parts held by other sets untouched.
 */
#include <orvane/OEdgeSet.h>
#include <orvane/OrvaneData.h>

#include <algorithm>
#include <iterator>

namespace {

bool byEdgeId(const OEdgeData *a, const OEdgeData *b) { return a->edge.id < b->edge.id; }

// A part of the given records, sorted and without duplicates; null when there are none.
std::shared_ptr<const OEdgeSet::Part> makePart(std::vector<OEdgeData *> records) {
  std::sort(records.begin(), records.end(), byEdgeId);
  records.erase(std::unique(records.begin(), records.end()), records.end());
  if (records.empty()) return nullptr;
  auto part = std::make_shared<OEdgeSet::Part>();
  part->ids.reserve(records.size());
  for (const OEdgeData *o : records)
    part->ids.push_back(o->edge.id);
  part->items = std::move(records);
  return part;
}

} // namespace

std::size_t OEdgeSet::Part::lowerBound(std::uint32_t id) const {
  // Without branches on the comparisons: the probes of a lookup in a large set are as
  // unpredictable as the ids, and a mispredicted branch per probe would dominate.
  if (ids.empty()) return 0;
  const std::uint32_t *base = ids.data();
  std::size_t length = ids.size();
  while (length > 1) {
    const std::size_t half = length / 2;
    // The answer stays between base and base + length. For ids {2, 5, 7, 9} and id 7, 7 < 7 fails,
    // then 5 < 7 moves base to index 1, and the final test adds 1, giving 2.
    base += base[half] < id ? half : 0;
    length -= half;
  }
  return static_cast<std::size_t>(base - ids.data()) + (*base < id ? 1 : 0);
}

OEdgeSet::const_iterator::const_iterator(const OEdgeSet *set, bool atEnd) : set_(set) {
  if (atEnd) return;
  at_.assign(set->parts_.size(), 0);
  settle();
}

// Picks the smallest id among the parts' present positions; current_ stays null once all parts are
// exhausted.
void OEdgeSet::const_iterator::settle() {
  current_ = nullptr;
  std::uint32_t least = 0;
  for (std::size_t p = 0; p < at_.size(); ++p) {
    const Part &part = *set_->parts_[p];
    if (at_[p] < part.ids.size() && (current_ == nullptr || part.ids[at_[p]] < least)) {
      least = part.ids[at_[p]];
      current_ = part.items[at_[p]];
    }
  }
}

OEdgeSet::const_iterator &OEdgeSet::const_iterator::operator++() {
  // Every part at the present record moves past it, so that a record in several parts is
  // met once.
  const std::uint32_t id = current_->edge.id;
  for (std::size_t p = 0; p < at_.size(); ++p) {
    const Part &part = *set_->parts_[p];
    if (at_[p] < part.ids.size() && part.ids[at_[p]] == id) ++at_[p];
  }
  settle();
  return *this;
}

OEdgeSet::OEdgeSet(std::vector<OEdgeData *> records) {
  // An empty list adds no part, so parts_ holds no null pointer for the iterator to dereference.
  if (auto part = makePart(std::move(records))) parts_.push_back(std::move(part));
}

OEdgeSet::OEdgeSet(std::initializer_list<OEdgeData *> records)
    : OEdgeSet(std::vector<OEdgeData *>(records)) {}

OEdgeSet::size_type OEdgeSet::size() const {
  // Only a single part can be counted directly: {1, 3} and {3, 5} hold three records, not four.
  if (parts_.size() == 1) return parts_.front()->items.size();
  size_type count = 0;
  for (auto it = begin(); it != end(); ++it)
    ++count;
  return count;
}

std::pair<OEdgeSet::const_iterator, bool> OEdgeSet::insert(OEdgeData *record) {
  if (contains(record)) return {find(record), false};
  std::vector<OEdgeData *> records(begin(), end());
  records.push_back(record);
  parts_.clear();
  parts_.push_back(makePart(std::move(records)));
  return {find(record), true};
}

void OEdgeSet::unite(const OEdgeSet &other) {
  // Parts are compared by pointer, not content. Uniting a set with itself therefore appends
  // nothing to the list being walked.
  for (const auto &part : other.parts_)
    if (std::find(parts_.begin(), parts_.end(), part) == parts_.end()) parts_.push_back(part);
}

OEdgeSet::size_type OEdgeSet::erase(OEdgeData *record) {
  if (!contains(record)) return 0;
  std::vector<OEdgeData *> records;
  for (OEdgeData *o : *this)
    if (o != record) records.push_back(o);
  // The survivors were copied out first, because the iteration reads parts_. Iterators taken
  // earlier don't survive this.
  parts_.clear();
  if (auto part = makePart(std::move(records))) parts_.push_back(std::move(part));
  return 1;
}

bool OEdgeSet::contains(const OEdgeData *record) const {
  for (const auto &part : parts_) {
    const std::size_t at = part->lowerBound(record->edge.id);
    // lowerBound returns the part's size when every id is smaller, so the bound is tested before
    // the access.
    if (at < part->items.size() && part->items[at] == record) return true;
  }
  return false;
}

OEdgeSet::const_iterator OEdgeSet::find(const OEdgeData *record) const {
  if (!contains(record)) return end();
  auto it = begin();
  while (*it != record)
    ++it;
  return it;
}

// Compares the merged sequences, so how each set is split into parts does not matter.
bool operator==(const OEdgeSet &a, const OEdgeSet &b) {
  auto i = a.begin(), j = b.begin();
  for (; i != a.end() && j != b.end(); ++i, ++j)
    if (*i != *j) return false;
  return i == a.end() && j == b.end();
}
