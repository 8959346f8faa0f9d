#pragma once
// The current page of the window.
#include <cstdint>
#include <string_view>

namespace app::shell {

enum class PageKind : uint8_t { Home, Table, Summary, Review, Decision, Drills, Insights, Account, Charts, Solver, Progress };

struct Page {
  PageKind kind = PageKind::Home;
  uint64_t decision_index = 0;  // Decision only: index into the hand records it reads (shell::page_hands)

  static constexpr Page home() { return {PageKind::Home, 0}; }
  static constexpr Page of(PageKind k) { return {k, 0}; }
  static constexpr Page decision(uint64_t index) { return {PageKind::Decision, index}; }

  // Two Decision pages are equal only with equal indexes; the index means nothing elsewhere.
  constexpr bool operator==(const Page& o) const {
    return kind == o.kind && (kind != PageKind::Decision || decision_index == o.decision_index);
  }
  constexpr bool is(PageKind k) const { return kind == k; }
  // One number per page as `==` tells pages apart: what the window keeps for
  // a page (its scroll position) is kept under it.
  constexpr uint64_t key() const {
    return kind == PageKind::Decision ? (decision_index + 1) * 16 + static_cast<uint64_t>(kind) : static_cast<uint64_t>(kind);
  }
};

}  // namespace app::shell
