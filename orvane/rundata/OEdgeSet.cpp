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
}

OEdgeSet::OEdgeSet(std::initializer_list<OEdgeData *> records)
    : OEdgeSet(std::vector<OEdgeData *>(records)) {}

std::pair<OEdgeSet::const_iterator, bool> OEdgeSet::insert(OEdgeData *record) {
  auto at = std::lower_bound(items_.begin(), items_.end(), record, byEdgeId);
  if (at != items_.end() && *at == record) return {at, false};
  return {items_.insert(at, record), true};
}

void OEdgeSet::unite(const OEdgeSet &other) {
  if (other.items_.empty()) return;
  if (items_.empty()) {
    items_ = other.items_;
    return;
  }
  std::vector<OEdgeData *> merged;
  merged.reserve(items_.size() + other.items_.size());
  std::set_union(items_.begin(), items_.end(), other.items_.begin(), other.items_.end(),
                 std::back_inserter(merged), byEdgeId);
  items_ = std::move(merged);
}

OEdgeSet::size_type OEdgeSet::erase(OEdgeData *record) {
  auto at = std::lower_bound(items_.begin(), items_.end(), record, byEdgeId);
  if (at == items_.end() || *at != record) return 0;
  items_.erase(at);
  return 1;
}

OEdgeSet::const_iterator OEdgeSet::find(const OEdgeData *record) const {
  auto at = std::lower_bound(items_.begin(), items_.end(), record, byEdgeId);
  return at != items_.end() && *at == record ? at : items_.end();
}
