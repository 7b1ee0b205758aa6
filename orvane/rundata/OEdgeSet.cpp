#include <orvane/OEdgeSet.h>
#include <orvane/OrvaneData.h>

#include <algorithm>
#include <iterator>

namespace {

bool byEdgeId(const OEdgeData *a, const OEdgeData *b) { return a->edge.id < b->edge.id; }

} // namespace

OEdgeSet::OEdgeSet(std::vector<OEdgeData *> records) : items_(std::move(records)) {
  std::sort(items_.begin(), items_.end(), byEdgeId);
  items_.erase(std::unique(items_.begin(), items_.end()), items_.end());
  ids_.reserve(items_.size());
  for (const OEdgeData *o : items_)
    ids_.push_back(o->edge.id);
}

OEdgeSet::OEdgeSet(std::initializer_list<OEdgeData *> records)
    : OEdgeSet(std::vector<OEdgeData *>(records)) {}

std::size_t OEdgeSet::lowerBound(std::uint32_t id) const {
  // Without branches on the comparisons: the probes of a lookup in a large set are as
  // unpredictable as the ids, and a mispredicted branch per probe would dominate.
  if (ids_.empty()) return 0;
  const std::uint32_t *base = ids_.data();
  std::size_t length = ids_.size();
  while (length > 1) {
    const std::size_t half = length / 2;
    base += base[half] < id ? half : 0;
    length -= half;
  }
  return static_cast<std::size_t>(base - ids_.data()) + (*base < id ? 1 : 0);
}

std::pair<OEdgeSet::const_iterator, bool> OEdgeSet::insert(OEdgeData *record) {
  const std::size_t at = lowerBound(record->edge.id);
  if (at < items_.size() && items_[at] == record)
    return {items_.begin() + static_cast<std::ptrdiff_t>(at), false};
  ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(at), record->edge.id);
  return {items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), record), true};
}

void OEdgeSet::unite(const OEdgeSet &other) {
  if (other.items_.empty()) return;
  if (items_.empty()) {
    *this = other;
    return;
  }
  std::vector<OEdgeData *> items;
  std::vector<std::uint32_t> ids;
  items.reserve(items_.size() + other.items_.size());
  ids.reserve(items.capacity());
  std::size_t i = 0, j = 0;
  while (i < items_.size() || j < other.items_.size()) {
    // Records of one run have distinct edge ids, so equal ids mean the same record.
    const bool takeMine =
        j == other.items_.size() || (i < items_.size() && ids_[i] <= other.ids_[j]);
    const bool takeTheirs =
        i == items_.size() || (j < other.items_.size() && other.ids_[j] <= ids_[i]);
    if (takeMine) {
      items.push_back(items_[i]);
      ids.push_back(ids_[i]);
    } else {
      items.push_back(other.items_[j]);
      ids.push_back(other.ids_[j]);
    }
    if (takeMine) ++i;
    if (takeTheirs) ++j;
  }
  items_ = std::move(items);
  ids_ = std::move(ids);
}

OEdgeSet::size_type OEdgeSet::erase(OEdgeData *record) {
  const std::size_t at = lowerBound(record->edge.id);
  if (at == items_.size() || items_[at] != record) return 0;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
  ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(at));
  return 1;
}

OEdgeSet::const_iterator OEdgeSet::find(const OEdgeData *record) const {
  const std::size_t at = lowerBound(record->edge.id);
  return at < items_.size() && items_[at] == record
             ? items_.begin() + static_cast<std::ptrdiff_t>(at)
             : items_.end();
}

bool OEdgeSet::containsEdge(std::uint32_t id) const {
  const std::size_t at = lowerBound(id);
  return at < ids_.size() && ids_[at] == id;
}
