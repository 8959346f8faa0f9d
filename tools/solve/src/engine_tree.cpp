// Compiles the betting tree of a game shape once: the same street rules as
// the history replay, walked forward instead of replayed from the root.
#include <algorithm>
#include <stdexcept>

#include "engine.h"

namespace solve::engine {
namespace {

// Turns a game's stack, bet sizes and raise limit into one flat array of nodes linked by index,
// plus per-deal tables. compile_game fixes the counts of streets, forms and buckets first, since
// infoset numbers are derived from them, then starts the recursion at node 0. street_start, facing
// and close call one another depth first, handing down what a player has put in so far.
// form_player, key_text and slot_label read the same numbering backwards to name an infoset and
// its moves.
struct Builder {
  const WorkbenchGame& game;
  CompiledGame& g;
  std::uint32_t m;

  // Returns the index of the first of n neighbouring new nodes. The resize can move the array, so
  // callers keep indices and look up g.nodes[at] again afterwards; a Node reference held across
  // this call would dangle.
  std::uint32_t alloc(std::size_t n) {
    const std::size_t first = g.nodes.size();
    if (first + n > 0xFFFFFFF0u) throw std::length_error("betting tree too large");
    g.nodes.resize(first + n);
    return static_cast<std::uint32_t>(first);
  }

  void decision(std::uint32_t at, int player, int street, std::uint32_t form, std::size_t actions) {
    Node& n = g.nodes[at];
    n.kind = NodeKind::Decision;
    n.player = static_cast<std::uint8_t>(player);
    n.street = static_cast<std::uint8_t>(street);
    n.form = form;
    n.actions = static_cast<std::uint8_t>(actions);
    // Reserves g.buckets consecutive infosets per street and form: with 134 forms and 10 buckets,
    // street 1, form 3 starts at (134 + 3) * 10 = 1370.
    n.iset_base = static_cast<std::uint32_t>((static_cast<std::uint64_t>(street) * g.forms + form) * g.buckets);
  }

  // A closed street: the showdown on the last street, else the move to the next.
  void close(std::uint32_t at, int street, double c) {
    if (street == g.streets - 1) {
      g.nodes[at].kind = NodeKind::Showdown;
      g.nodes[at].value = c;
      return;
    }
    const std::uint32_t child = alloc(1);
    g.nodes[at].kind = NodeKind::Next;
    g.nodes[at].child = child;
    ++g.next_nodes;
    street_start(child, street + 1, c);
  }

  void street_start(std::uint32_t at, int street, double c) {
    // With the whole stack in, no betting is left, so close runs the remaining streets as a chain
    // of Next nodes down to the showdown.
    if (c >= game.stack) {
      close(at, street, c);
      return;
    }
    const std::vector<double> levels = bet_levels(c, game.bet1, game.bet2, game.max_raises);
    // Player 0: Check, Bet(0), Bet(1).
    decision(at, 0, street, 0, 3);
    const std::uint32_t kids = alloc(3);
    g.nodes[at].child = kids;
    // Player 1 after the check: Check, Bet(0), Bet(1).
    decision(kids, 1, street, 1, 3);
    const std::uint32_t after_check = alloc(3);
    g.nodes[kids].child = after_check;
    close(after_check, street, c);
    for (std::uint64_t k = 0; k < 2; ++k) {
      facing(after_check + 1 + static_cast<std::uint32_t>(k), street, c, levels, 1, k, 0);
      facing(kids + 1 + static_cast<std::uint32_t>(k), street, c, levels, 0, k, 0);
    }
  }

  void facing(std::uint32_t at, int street, double c, const std::vector<double>& levels, int bettor, std::uint64_t k,
              std::uint64_t n) {
    const int actor = (n % 2 == 0) ? 1 - bettor : bettor;
    // Bettor and bet size select a block of m + 1 forms, and the raise count n the place in it.
    // With m = 2, bettor 1, k = 0 and n = 1 the form is 2 + 2 * 3 + 1 = 9. An n above m would run
    // into the next block.
    const std::uint32_t form = 2 + static_cast<std::uint32_t>((static_cast<std::uint64_t>(bettor) * 2 + k) * (m + 1) + n);
    const auto actions = list_actions_facing_bet(levels, game.stack, n + 1);
    decision(at, actor, street, form, actions.size());
    const std::uint32_t kids = alloc(actions.size());
    g.nodes[at].child = kids;
    // Fold: the folder loses its own contribution.
    const double lost = n == 0 ? c : n == 1 ? std::min(levels.at(k), game.stack) : std::min(levels.at(n), game.stack);
    // Raise n goes to levels[n + 1], so a player facing it last stood at levels[n], or at the
    // opening bet levels[k] when n is 1.
    g.nodes[kids].kind = NodeKind::Fold;
    // Fold values are seen from player 0: positive when player 1 folds.
    g.nodes[kids].value = actor == 1 ? lost : -lost;
    // Call closes the street.
    const double called = n == 0 ? std::min(levels.at(k), game.stack) : std::min(levels.at(n + 1), game.stack);
    close(kids + 1, street, called);
    if (actions.size() == 3) facing(kids + 2, street, c, levels, bettor, k, n + 1);
  }
};

}  // namespace

// Undoes the form arithmetic of facing, so the two must change together. Form 9 with max_n = 2
// gives f = 7, n = 1 and bettor 1; an odd n puts the bettor back on turn, hence player 1.
int CompiledGame::form_player(std::uint32_t form) const {
  if (form < 2) return static_cast<int>(form);
  const std::uint32_t f = form - 2;
  const std::uint32_t n = f % (max_n + 1);
  const int bettor = static_cast<int>(f / (max_n + 1) / 2);
  return (n % 2 == 0) ? 1 - bettor : bettor;
}

std::string CompiledGame::key_text(std::uint32_t iset) const {
  const std::uint32_t street = iset_street(iset), form = iset_form(iset);
  const std::uint64_t bucket = iset % buckets;
  std::string key = "P" + std::to_string(form_player(form)) + ":" + letters[street] + "b" + std::to_string(bucket);
  if (form >= 2) {
    const std::uint32_t f = form - 2;
    const std::uint32_t n = f % (max_n + 1);
    const std::uint32_t bk = f / (max_n + 1);
    key += (bk / 2 == 0 ? ":B" : ":CB") + std::to_string(bk % 2 + 1);
    if (n > 0) key += "R" + std::to_string(n);
  }
  return key;
}

std::string CompiledGame::slot_label(std::uint32_t iset, int slot) const {
  const std::uint32_t form = iset_form(iset);
  if (form < 2) return slot == 0 ? "Check" : slot == 1 ? "Bet1" : "Bet2";
  if (slot == 0) return "Fold";
  if (slot == 1) return "Call";
  const std::uint32_t n = (form - 2) % (max_n + 1);
  return "Raise" + std::to_string(n + 1);
}

CompiledGame compile_game(const WorkbenchGame& game) {
  CompiledGame g;
  g.streets = game.street_count();
  g.max_n = static_cast<std::uint32_t>(std::min<std::uint64_t>(game.max_raises, 32));
  g.forms = 2 + 4 * (g.max_n + 1);
  g.buckets = std::max<std::uint64_t>(game.buckets, 1);
  for (int s = 0; s < g.streets; ++s) g.letters[s] = game.street_letter(s);
  const std::uint64_t isets = static_cast<std::uint64_t>(g.streets) * g.forms * g.buckets;
  // Checked before the tree is built, so that iset_base fits its 32 bits.
  if (isets > 0x7FFFFFFFu) throw std::length_error("too many infosets");
  g.isets = static_cast<std::uint32_t>(isets);

  Builder b{game, g, g.max_n};
  b.alloc(1);
  b.street_start(0, 0, 1.0);

  const std::size_t d = game.deals.size();
  g.deal_buckets.resize(d * 6);
  g.showdown.resize(d);
  for (std::size_t i = 0; i < d; ++i) {
    const DealRecord& r = game.deals[i];
    for (int s = 0; s < 3; ++s) {
      // Buckets beyond the game's bucket count would name infosets of another
      // bucket; deals come from the sampler, which never makes them.
      if (s < g.streets && (r.buckets0[s] >= g.buckets || r.buckets1[s] >= g.buckets))
        throw InternalError("deal bucket out of range");
      g.deal_buckets[i * 6 + s] = r.buckets0[s];
      g.deal_buckets[i * 6 + 3 + s] = r.buckets1[s];
    }
    g.showdown[i] = r.showdown;
  }
  // The root chance exactly as the rules add it up.
  const double p = 1.0 / static_cast<double>(d);
  // Repeated addition can miss 1.0 by rounding (ten times 0.1 gives 0.9999999999999999), so the
  // weights are divided by the sum actually reached.
  double total = 0.0;
  for (std::size_t i = 0; i < d; ++i) total += p;
  g.root_cumulative.resize(d);
  double running = 0.0;
  for (std::size_t i = 0; i < d; ++i) {
    running += p / total;
    g.root_cumulative[i] = running;
  }
  g.root_weight = p / total;
  return g;
}

}  // namespace solve::engine
