/*
 * Checks the rules behind the practice table's action bar: button texts, bet limits, the turn
 * clock, item widths, and the step that takes a decision. The plain cases pass values to a
 * function and compare what comes back. The DecisionStep cases build an AppState whose table waits
 * on seat 0 and follow one decision from the table, through its record, to the command channel.
 * Amounts are chips, and the texts count 20 chips as one bb.
 */
#include "app/practice/action_bar.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/app_state.h"

namespace app::practice {
namespace {

// The call is capped by the stack, so facing 40 with 25 left the label says 25. Zero to call turns
// the same button into a check, and label and kind must switch at that same value.
TEST(ActionBar, CallButton) {
  EXPECT_EQ(call_button_label(40, 25), "跟注 25");  // short stack: calls what is left
  EXPECT_EQ(call_button_label(40, 2000), "跟注 40");
  EXPECT_EQ(call_button_label(0, 2000), "过牌");
  EXPECT_EQ(call_button_kind(40), game::DecisionKind::Call);
  EXPECT_EQ(call_button_kind(0), game::DecisionKind::Check);
}

TEST(ActionBar, RaiseLabelsAndSliderText) {
  const struct {
    uint64_t amount, facing, hi;
    const char* label;
    const char* slider;
  } cases[] = {
      {120, 40, 1980, "加注至 120", "加注至 120 (6bb)"},
      {45, 0, 1980, "下注 45", "下注 45 (2.3bb)"},
      {30, 0, 1980, "下注 30", "下注 30 (1.5bb)"},
      {40, 0, 1980, "下注 40", "下注 40 (2bb)"},
      {1980, 40, 1980, "全下", "全下 (99bb)"},
      {2500, 0, 1980, "全下", "全下 (125bb)"},
  };
  // All-in is decided first: an amount at or above hi reads 全下 whether or not a bet is faced.
  // Below that, facing above 0 means a raise and 0 a bet. The bb figure keeps at most one decimal:
  // 45 / 20 = 2.25 shows as 2.3.
  for (const auto& c : cases) {
    EXPECT_EQ(raise_button_label(c.amount, c.facing, c.hi), c.label);
    EXPECT_EQ(raise_slider_text(c.amount, c.facing, c.hi), c.slider);
  }
  EXPECT_EQ(clamp_bet_amount(10, 20, 300), 20u);
  EXPECT_EQ(clamp_bet_amount(500, 20, 300), 300u);
  // With reversed limits the lower one wins. std::clamp leaves that case undefined.
  EXPECT_EQ(clamp_bet_amount(500, 200, 100), 200u);
}

TEST(ActionBar, InputsFromTheTable) {
  game::TableModel t;
  t.seats = game::make_default_seats(2);
  t.seats[0].stack = 900;
  t.seats[1].bet = 40;
  t.pot_total = 30;
  proto::LegalSet legal;
  legal.call_amt = 40;
  legal.facing = 40;
  legal.range = proto::BetRange{200, 100};  // max below min
  // The pot is the collected 30 plus the 40 still in front of seat 1. The reversed range collapses
  // onto its minimum, so hi is lifted to 200 and never lies below lo.
  const ActionBarInputs in = action_bar_inputs(t, legal);
  EXPECT_EQ(in.to_call, 40u);
  EXPECT_EQ(in.player_stack, 900u);
  EXPECT_TRUE(in.can_raise);
  EXPECT_EQ(in.pot, 70u);
  EXPECT_EQ(in.lo, 200u);
  EXPECT_EQ(in.hi, 200u);

  t.seats[0].stack = 0;  // all in: no raise column
  EXPECT_FALSE(action_bar_inputs(t, legal).can_raise);
  // Without seats there is no seat 0 to read, so the stack has to come out as 0.
  t.seats.clear();
  const ActionBarInputs none = action_bar_inputs(t, proto::LegalSet{});
  EXPECT_EQ(none.player_stack, 0u);
  EXPECT_FALSE(none.can_raise);
  EXPECT_EQ(none.to_call, 0u);
}

TEST(ActionBar, DecisionActions) {
  proto::LegalSet legal;
  EXPECT_EQ(decision_action(game::DecisionKind::Fold, legal, 80), proto::TableAction::fold());
  EXPECT_EQ(decision_action(game::DecisionKind::Check, legal, 80), proto::TableAction::check());
  EXPECT_EQ(decision_action(game::DecisionKind::Call, legal, 80), proto::TableAction::call());
  // facing is still unset here and counts as nothing to raise, just like the 0 below. The amount
  // has no effect on fold, check or call.
  EXPECT_EQ(decision_action(game::DecisionKind::BetOrRaise, legal, 80), proto::TableAction::bet_to(80));
  legal.facing = 0;
  EXPECT_EQ(decision_action(game::DecisionKind::BetOrRaise, legal, 80), proto::TableAction::bet_to(80));
  legal.facing = 40;
  EXPECT_EQ(decision_action(game::DecisionKind::BetOrRaise, legal, 120), proto::TableAction::raise_to(120));
}

TEST(TurnClock, TableOfMoments) {
  using namespace palette;
  const struct {
    double elapsed;
    uint64_t limit;
    const char* text;
    Rgba text_colour, border, bar;
    float fraction;
  } cases[] = {
      {0, 30000, "剩余 30 秒", kMuted, kBorder, kGreen, 1.0f},
      {15000, 30000, "剩余 15 秒", kMuted, kBorder, kGreen, 0.5f},
      {20000, 30000, "剩余 10 秒", kMuted, kBorder, kRed, 1.0f / 3.0f},
      {21000, 30000, "剩余 9 秒", kRed, kRed, kRed, 0.3f},
      {30000, 30000, "剩余 0 秒", kRed, kRed, kRed, 0.02f},
      {45000, 30000, "剩余 0 秒", kRed, kRed, kRed, 0.02f},
      {0, 0, "剩余 0 秒", kRed, kRed, kRed, 0.02f},  // no time at all, not NaN
      {5000, 0, "剩余 0 秒", kRed, kRed, kRed, 0.02f},
  };
  // The bar shows time left over the limit, with a floor of 0.02: 10 of 30 seconds gives 1/3, and
  // no time gives 0.02. At 10 seconds only the bar is red; at 9 the text and border have joined
  // it.
  for (const auto& c : cases) {
    const TurnClockView v = turn_clock_view(c.elapsed, c.limit);
    EXPECT_EQ(v.text, c.text) << c.elapsed << "/" << c.limit;
    EXPECT_EQ(v.text_colour, c.text_colour) << c.elapsed << "/" << c.limit;
    EXPECT_EQ(v.border_colour, c.border) << c.elapsed << "/" << c.limit;
    EXPECT_EQ(v.bar_colour, c.bar) << c.elapsed << "/" << c.limit;
    EXPECT_NEAR(v.bar_fraction, c.fraction, 1e-5f) << c.elapsed << "/" << c.limit;
  }
  const Instant t0{};
  EXPECT_DOUBLE_EQ(elapsed_ms(t0, t0 + std::chrono::milliseconds(1500)), 1500.0);
  EXPECT_DOUBLE_EQ(elapsed_ms(t0 + std::chrono::seconds(1), t0), 0.0);
}

// The app reads the time from now_ through a lambda that holds this fixture. now_ is declared
// before app_ and so outlives it, as members are destroyed in reverse order.
class DecisionStep : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<AppState>(make_app_state(config::Config{}, false, nullptr, [this] { return now_; }));
    game::reset_table(app_->table, 6);
    legal_.can_fold = true;
    legal_.call_amt = 40;
    legal_.facing = 40;
    legal_.range = proto::BetRange{80, 1980};
    app_->table.legal = legal_;
    app_->table.to_act = 0;
    app_->turn_started = now_;
    app_->bet_amount = 120;
  }
  Instant now_{};
  proto::LegalSet legal_;
  std::unique_ptr<AppState> app_;
};

TEST_F(DecisionStep, RecordsStopsTheClockAndSends) {
  // The app gets the command sender and the event receiver. The test keeps the opposite ends and
  // reads rx as the session would.
  auto [tx, rx] = util::make_channel<SessionCommand>();
  auto [etx, erx] = util::make_channel<SessionEvent>();
  app_->session = SessionHandle{std::move(tx), std::move(erx)};

  // legal_ is separate from app_->table.legal, so clearing the table's copy cannot change the
  // argument during the call.
  take_table_decision(*app_, legal_, game::DecisionKind::BetOrRaise);
  EXPECT_FALSE(app_->table.legal);
  EXPECT_EQ(app_->table.to_act, -1);
  EXPECT_FALSE(app_->turn_started);
  ASSERT_EQ(app_->table.decisions.size(), 1u);
  EXPECT_FALSE(app_->table.decisions.back().verdict);
  EXPECT_EQ(app_->table.decisions.back().to_call, 40u);
  const auto sent = rx.try_recv();
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, SessionCommand::action(proto::TableAction::raise_to(120)));
  EXPECT_FALSE(rx.try_recv());
}

// A missing session skips only the sending; the turn still ends and the decision is still
// recorded.
TEST_F(DecisionStep, WithoutSessionStillRecorded) {
  take_table_decision(*app_, legal_, game::DecisionKind::Fold);
  EXPECT_FALSE(app_->table.legal);
  EXPECT_FALSE(app_->turn_started);
  EXPECT_EQ(app_->table.decisions.size(), 1u);
}

TEST(ActionBar, RowSizesFitThePanel) {
  ActionBarRow row;
  row.spacing = 10;
  row.separator = 6;
  row.can_raise = true;
  row.presets_width = 330;  // five presets of 58
  row.slider_text_width = 110;
  row.clock = true;
  // The default window: every item at its own size.
  auto expect_sizes = [](const ActionBarSizes& z, const ActionBarSizes& want) {
    EXPECT_EQ(z.fold, want.fold);
    EXPECT_EQ(z.call, want.call);
    EXPECT_EQ(z.slider, want.slider);
    EXPECT_EQ(z.raise, want.raise);
    EXPECT_EQ(z.clock, want.clock);
  };
  row.available = 992;
  ActionBarSizes z = action_bar_sizes(row);
  expect_sizes(z, ActionBarSizes{});
  // The narrowest window: the slider gives way, then the call button, then
  // the clock, and the row ends inside the panel.
  row.available = 732;
  z = action_bar_sizes(row);
  // The slider stops at 90, above the floor it reaches in the last case, because the presets hold
  // the column at 330 (5 × 58 plus four gaps of 10) and a shorter slider would free no room.
  EXPECT_EQ(z.slider, 90);
  EXPECT_EQ(z.call, 120);
  EXPECT_EQ(z.fold, 96);
  EXPECT_LT(z.clock, 130);
  EXPECT_GE(z.clock, 100);
  EXPECT_FLOAT_EQ(action_bar_width(row, z), 732);
  // Wide presets set the column: the slider keeps its width, the call
  // button gives way.
  ActionBarRow wide = row;
  wide.presets_width = 700;
  wide.available = 1100;
  z = action_bar_sizes(wide);
  EXPECT_EQ(z.slider, 170);
  EXPECT_LT(z.call, 170);
  EXPECT_FLOAT_EQ(action_bar_width(wide, z), 1100);
  // Without the clock or a bet column there is more room.
  ActionBarRow note = row;
  note.can_raise = false;
  note.note_width = 91;
  note.clock = false;
  z = action_bar_sizes(note);
  EXPECT_EQ(z.call, 170);
  EXPECT_LE(action_bar_width(note, z), 732);
  // Too narrow for every floor: all items at their floors.
  row.available = 300;
  row.presets_width = 100;
  // Floors win over the panel's width: they add up to 452 before any spacing, more than the 300
  // available.
  expect_sizes(action_bar_sizes(row), ActionBarSizes{72, 120, 60, 100, 100});
}

}  // namespace
}  // namespace app::practice
