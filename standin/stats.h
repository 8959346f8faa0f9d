#pragma once
// A player's practice record and the REST replies built from it: overview,
// heatmap, rating, diagnosis, preflop statistics, leak trend, prescription,
// rating history, weekly report, leak map. Everything changes as the player
// plays: each graded decision moves the rating and feeds the leak counts.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace standin {

struct DecisionRecord {
  int64_t unix_ms = 0;
  int street = 0;              // 0 preflop .. 3 river
  std::string pos;             // position label, e.g. "BTN"
  std::string hand_class;      // e.g. "AKs"; empty when unknown
  std::string act;             // "fold", "check", "call", "bet", "raise"
  bool facing = false;         // the player faced a bet
  char verdict = 'g';          // 'g', 'y', 'r'
  double ev_loss_bb = 0;
  double confidence = 1;       // below 0.3: not graded
  std::string leak;            // leak-kind key of a non-green decision
  bool drill = false;
  bool auto_act = false;
};

struct RatingEventRec {
  int64_t ts = 0;              // Unix seconds
  std::string period;          // "match" or "drill"
  double before = 0, after = 0;
  uint64_t effective = 0;
  std::string summary;
};

struct Stats {
  std::vector<DecisionRecord> decisions;
  std::vector<int64_t> match_starts;   // Unix ms
  std::vector<int64_t> drill_starts;   // Unix ms
  struct HandRec {
    int64_t unix_ms;
    int64_t net_chips;
  };
  std::vector<HandRec> hands;
  double rating = 1500;
  double rd = 350;
  uint64_t effective = 0;
  std::vector<RatingEventRec> events;
};

// Rating snapshot taken when a session starts, closed into a rating event.
struct SessionMark {
  double rating = 1500;
  size_t first_decision = 0;
};

const char* street_key(int street);      // "preflop" .. "river"
const char* street_label(int street);    // "翻前" .. "河牌"
const char* leak_label(const std::string& key);
std::string tier_of(double rating);
bool graded(const DecisionRecord& d);

void record_decision(Stats& s, DecisionRecord d);
SessionMark open_session(const Stats& s);
// Appends a rating event when the session graded at least one decision.
void close_session(Stats& s, const SessionMark& m, const std::string& period, int64_t now_ms);

nlohmann::json overview_json(const Stats& s, int64_t now_ms);
nlohmann::json heatmap_json(const Stats& s);
nlohmann::json rating_json(const Stats& s);
nlohmann::json diagnosis_json(const Stats& s);
nlohmann::json preflop_stats_json(const Stats& s);
nlohmann::json leak_trend_json(const Stats& s, int days, int64_t now_ms);
nlohmann::json today_json(const Stats& s);
nlohmann::json rating_history_json(const Stats& s);
nlohmann::json benchmark_json();
nlohmann::json weekly_json(const Stats& s, int64_t now_ms);
nlohmann::json leak_map_json(const Stats& s);

}  // namespace standin
