#pragma once

#include <cstdint>
#include <functional>
#include <limits>

namespace grv {

/// Handle of a node: a 32-bit id. A default-constructed handle is invalid.
struct node {
  static constexpr std::uint32_t invalidId = std::numeric_limits<std::uint32_t>::max();

  std::uint32_t id = invalidId;

  constexpr node() = default;
  constexpr explicit node(std::uint32_t i) : id(i) {}

  constexpr bool isValid() const { return id != invalidId; }
  constexpr explicit operator std::uint32_t() const { return id; }
  friend constexpr bool operator==(node a, node b) = default;
  friend constexpr auto operator<=>(node a, node b) = default;
};

/// Handle of an edge: a 32-bit id. A default-constructed handle is invalid.
struct edge {
  static constexpr std::uint32_t invalidId = std::numeric_limits<std::uint32_t>::max();

  std::uint32_t id = invalidId;

  constexpr edge() = default;
  constexpr explicit edge(std::uint32_t i) : id(i) {}

  constexpr bool isValid() const { return id != invalidId; }
  constexpr explicit operator std::uint32_t() const { return id; }
  friend constexpr bool operator==(edge a, edge b) = default;
  friend constexpr auto operator<=>(edge a, edge b) = default;
};

} // namespace grv

template <> struct std::hash<grv::node> {
  std::size_t operator()(grv::node n) const noexcept { return n.id; }
};
template <> struct std::hash<grv::edge> {
  std::size_t operator()(grv::edge e) const noexcept { return e.id; }
};
