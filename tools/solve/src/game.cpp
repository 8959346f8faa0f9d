// The abstract betting game: labels, levels, history replay, infoset keys
// and the value of a history under a fixed strategy.
#include <algorithm>
#include <string>

#include "solve/game.h"

namespace solve {
namespace {

// Replays an action history from the root to find what comes next: a chance node, a decision with
// its key and legal actions, or a payoff to player 0. No tree is stored: evaluate_history_value
// appends one action, has replay_history rebuild the state from the list, and removes the action
// again. Keys and action labels are the only link to a strategy table, so their text must be
// identical wherever it is built.
constexpr double kZeroSum = 0x1p-52;
const char* const kUnreachable = "internal error: entered unreachable code: ";

[[noreturn]] void unreachable(const std::string& what) { throw InternalError(kUnreachable + what); }

// Player 1 with bucket 7 on street F gives P1:Fb7. list_infoset_keys spells out the same text
// itself, so the two must change together.
std::string key_text(int player, char letter, unsigned bucket) {
  return "P" + std::to_string(player) + ":" + letter + "b" + std::to_string(bucket);
}

// Replay counts raises without comparing them to the limit, so an overlong history is caught here:
// max_raises 1 gives three levels, and calling a second raise asks for index 3.
double level_at(const std::vector<double>& levels, std::uint64_t i) {
  if (i >= levels.size()) throw InternalError("bet level index " + std::to_string(i) + " out of range");
  return levels[i];
}

GameNode decision(std::string key, std::vector<TreeAction> actions, int player) {
  GameNode n;
  n.kind = GameNode::Kind::Decision;
  n.key = std::move(key);
  n.actions = std::move(actions);
  n.player = player;
  return n;
}

GameNode terminal(double payoff) {
  GameNode n;
  n.kind = GameNode::Kind::Terminal;
  n.payoff = payoff;
  return n;
}

std::vector<TreeAction> open_actions() { return {TreeAction::check(), TreeAction::bet(0), TreeAction::bet(1)}; }

}  // namespace

// Streets are named from the end, so two streets are T then R. The table has three rows, so
// street_count() must not exceed 3.
char WorkbenchGame::street_letter(int s) const {
  static const char kLetters[3][3] = {{'R'}, {'T', 'R'}, {'F', 'T', 'R'}};
  const int n = street_count();
  return (s >= 0 && s < n) ? kLetters[n - 1][s] : '?';
}

// Strategy tables are looked up by these labels, and a label that is not found counts as zero.
// Bets print one-based, bet(0) as Bet1; raises are already numbered from 1 and print as they are.
std::string format_tree_action(const TreeAction& a) {
  switch (a.kind) {
    case ActionKind::Deal: return "D" + std::to_string(a.payload);
    case ActionKind::Next: return "\xE2\x86\x92" + std::to_string(a.payload);
    case ActionKind::Check: return "Check";
    case ActionKind::Bet: return "Bet" + std::to_string(a.payload + 1);
    case ActionKind::Fold: return "Fold";
    case ActionKind::Call: return "Call";
    case ActionKind::Raise: return "Raise" + std::to_string(a.payload);
  }
  return "?";
}

std::string debug_tree_action(const TreeAction& a) {
  switch (a.kind) {
    case ActionKind::Deal: return "Deal(" + std::to_string(a.payload) + ")";
    case ActionKind::Next: return "Next(" + std::to_string(a.payload) + ")";
    case ActionKind::Check: return "Check";
    case ActionKind::Bet: return "Bet(" + std::to_string(a.payload) + ")";
    case ActionKind::Fold: return "Fold";
    case ActionKind::Call: return "Call";
    case ActionKind::Raise: return "Raise(" + std::to_string(a.payload) + ")";
  }
  return "?";
}

std::string debug_tree_actions(const std::vector<TreeAction>& actions) {
  std::string s = "[";
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (i) s += ", ";
    s += debug_tree_action(actions[i]);
  }
  return s + "]";
}

// Each level is the total a player has in, not the increment, on a street that starts with c from
// each. Entries 0 and 1 are the two bets and later ones the successive raises, whichever bet came
// first. With c = 1, bet1 = 0.5, bet2 = 1 and two raises they are 2, 3, 5, 9.
std::vector<double> bet_levels(double c, double bet1, double bet2, std::uint64_t max_raises) {
  const std::uint64_t m = std::min<std::uint64_t>(max_raises, 32);
  std::vector<double> levels;
  levels.reserve(m + 2);
  levels.push_back(c + 2.0 * c * bet1);
  levels.push_back(c + 2.0 * c * bet2);
  double scale = 4.0;  // 2^j for j = 2
  for (std::uint64_t j = 2; j <= m + 1; ++j, scale *= 2.0) levels.push_back(c + scale * c * bet2);
  return levels;
}

// r numbers the raise on offer from 1, and its size is levels[r + 1]. It must lie strictly below
// the stack: with levels 2, 3, 5, 9 and a stack of 9, raise 1 is offered but raise 2 is not.
std::vector<TreeAction> list_actions_facing_bet(const std::vector<double>& levels, double stack, std::uint64_t r) {
  std::vector<TreeAction> a = {TreeAction::fold(), TreeAction::call()};
  if (r + 1 < levels.size() && stack > levels[r + 1]) a.push_back(TreeAction::raise(r));
  return a;
}

// Carries c, the amount each player has in, from street to street and returns at the first point
// where the history stops. Raise payloads are not read, only counted.
GameNode replay_history(const WorkbenchGame& game, const std::vector<TreeAction>& history) {
  if (history.empty()) {
    GameNode root;
    root.kind = GameNode::Kind::Chance;
    const double p = 1.0 / static_cast<double>(game.deals.size());
    root.outcomes.reserve(game.deals.size());
    for (std::size_t i = 0; i < game.deals.size(); ++i) root.outcomes.push_back({p, TreeAction::deal(i)});
    return root;
  }
  if (history[0].kind != ActionKind::Deal) unreachable("首动作必为 Deal");
  const std::uint64_t d = history[0].payload;
  if (d >= game.deals.size())
    throw InternalError("deal index " + std::to_string(d) + " out of range (" + std::to_string(game.deals.size()) +
                        " deals)");
  const DealRecord& deal = game.deals[d];
  const int streets = game.street_count();
  std::size_t p = 0;
  double c = 1.0;
  for (int s = 0; s < streets; ++s) {
    // p is the Deal or Next that opens the street, and a gets the actions before the following
    // Next. For Deal 0, Check, Check, Next 1, Bet 0 the first pass has p = 0 and end = 3; the
    // second starts at p = 3 and sees just the bet.
    std::size_t end = p + 1;
    while (end < history.size() && history[end].kind != ActionKind::Next) ++end;
    const std::vector<TreeAction> a(history.begin() + static_cast<std::ptrdiff_t>(p + 1),
                                    history.begin() + static_cast<std::ptrdiff_t>(end));
    const unsigned b[2] = {deal.buckets0[s], deal.buckets1[s]};
    const char letter = game.street_letter(s);
    const std::vector<double> levels = bet_levels(c, game.bet1, game.bet2, game.max_raises);

    // With the whole stack in there is nothing left to decide, so the street counts as closed
    // without any actions.
    if (!(c >= game.stack)) {
      if (a.empty()) return decision(key_text(0, letter, b[0]), open_actions(), 0);
      if (a.size() == 1 && a[0].kind == ActionKind::Check) return decision(key_text(1, letter, b[1]), open_actions(), 1);
      if (a.size() == 2 && a[0].kind == ActionKind::Check && a[1].kind == ActionKind::Check) {
        // closed, c unchanged
      } else {
        int bettor = -1;
        std::size_t rest = 0;
        std::uint64_t k = 0;
        if (a[0].kind == ActionKind::Bet) {
          bettor = 0, rest = 1, k = a[0].payload;
        } else if (a.size() >= 2 && a[0].kind == ActionKind::Check && a[1].kind == ActionKind::Bet) {
          bettor = 1, rest = 2, k = a[1].payload;
        }
        if (bettor < 0 || k > 1) unreachable(std::string("非法 ") + letter + " 街历史 " + debug_tree_actions(a));
        std::uint64_t n = 0;
        std::size_t i = rest;
        while (i < a.size() && a[i].kind == ActionKind::Raise) ++i, ++n;
        // Turns alternate starting with the bettor's opponent, so after an odd number of raises
        // the bettor is to act.
        const int actor = (n % 2 == 0) ? 1 - bettor : bettor;
        if (i == a.size()) {
          // CB marks a bet made after a check. Check, bet(0) and one raise give player 1 a key
          // ending in :CB1R1.
          const std::string tag = (bettor == 0 ? "B" : "CB") + std::to_string(k + 1);
          std::string key = key_text(actor, letter, b[actor]) + ":" + tag;
          if (n > 0) key += "R" + std::to_string(n);
          return decision(std::move(key), list_actions_facing_bet(levels, game.stack, n + 1), actor);
        }
        if (i + 1 == a.size() && a[i].kind == ActionKind::Fold) {
          // The folder loses what they had in before the last bet or raise: c with no raise, the
          // opening bet after one, and their own latest raise after more. With levels 2, 3, 5, 9,
          // folding to the second raise costs 5.
          const double lost = n == 0   ? c
                              : n == 1 ? std::min(level_at(levels, k), game.stack)
                                       : std::min(level_at(levels, n), game.stack);
          return terminal(actor == 1 ? lost : -lost);
        }
        if (i + 1 == a.size() && a[i].kind == ActionKind::Call) {
          c = n == 0 ? std::min(level_at(levels, k), game.stack) : std::min(level_at(levels, n + 1), game.stack);
        } else {
          unreachable(std::string("非法 ") + letter + " 街历史 " + debug_tree_actions(a));
        }
      }
    }
    // The street is closed.
    if (s == streets - 1) return terminal(deal.showdown == 1 ? c : deal.showdown == 0 ? -c : 0.0);
    if (end == history.size()) {
      GameNode n;
      n.kind = GameNode::Kind::Chance;
      n.outcomes.push_back({1.0, TreeAction::next(static_cast<std::uint64_t>(s + 1))});
      return n;
    }
    if (history[end].kind != ActionKind::Next) unreachable("街收尾后只能是转移或历史结束");
    p = end;
  }
  unreachable("街循环未返回（结构错误）");
}

// Yields 1 + 4 * (1 + max_raises) keys per street and bucket, 13 for two raises. Both B and CB
// lines are listed for either player, so some never come up in replay: player 0 cannot face an
// unraised :B1.
std::vector<std::pair<std::string, std::vector<TreeAction>>> list_infoset_keys(const WorkbenchGame& game, int player) {
  std::vector<std::pair<std::string, std::vector<TreeAction>>> out;
  const std::vector<double> levels = bet_levels(1.0, game.bet1, game.bet2, game.max_raises);
  for (int s = 0; s < game.street_count(); ++s) {
    const char letter = game.street_letter(s);
    for (std::uint64_t b = 0; b < game.buckets; ++b) {
      const std::string base = "P" + std::to_string(player) + ":" + letter + "b" + std::to_string(b);
      out.emplace_back(base, open_actions());
      for (int k = 1; k <= 2; ++k) {
        const auto facing = list_actions_facing_bet(levels, game.stack, 1);
        out.emplace_back(base + ":B" + std::to_string(k), facing);
        out.emplace_back(base + ":CB" + std::to_string(k), facing);
        for (std::uint64_t n = 1; n <= game.max_raises; ++n) {
          const auto raised = list_actions_facing_bet(levels, game.stack, n + 1);
          out.emplace_back(base + ":B" + std::to_string(k) + "R" + std::to_string(n), raised);
          out.emplace_back(base + ":CB" + std::to_string(k) + "R" + std::to_string(n), raised);
        }
      }
    }
  }
  return out;
}

// All levels of the recursion share one history buffer; each push is matched by a pop, so the
// caller gets it back unchanged on return.
double evaluate_history_value(const WorkbenchGame& game, std::vector<TreeAction>& history, const StrategyMap& strategy) {
  const GameNode node = replay_history(game, history);
  switch (node.kind) {
    case GameNode::Kind::Terminal: return node.payoff;
    case GameNode::Kind::Chance: {
      double total = 0.0;
      for (const auto& o : node.outcomes) total += o.probability;
      double v = 0.0;
      for (const auto& o : node.outcomes) {
        history.push_back(o.action);
        const double child = evaluate_history_value(game, history, strategy);
        history.pop_back();
        v += o.probability / total * child;
      }
      return v;
    }
    case GameNode::Kind::Decision: {
      static const std::map<std::string, double> kEmpty;
      const auto it = strategy.find(node.key);
      const auto& table = it == strategy.end() ? kEmpty : it->second;
      double total = 0.0;
      for (const auto& [label, value] : table) total += value;
      const double n = static_cast<double>(node.actions.size());
      double v = 0.0;
      for (const auto& a : node.actions) {
        double q;
        // A missing or all-zero table means uniform play. Otherwise the stored values are used as
        // they stand, not divided by total, so they must already be probabilities.
        if (total <= kZeroSum) {
          q = 1.0 / n;
        } else {
          const auto f = table.find(format_tree_action(a));
          q = f == table.end() ? 0.0 : f->second;
        }
        if (!(q > 0.0)) continue;
        history.push_back(a);
        const double child = evaluate_history_value(game, history, strategy);
        history.pop_back();
        v += q * child;
      }
      return v;
    }
  }
  return 0.0;
}

}  // namespace solve
