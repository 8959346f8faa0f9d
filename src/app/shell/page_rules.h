#pragma once
// What the page dispatch decides before drawing: header texts, the requests
// the pages make while open, the fallbacks to another page, and the review
// centre's load of the newest saved session.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_op.h"
#include "app/shell/page.h"

namespace game {
struct DecisionRec;
struct HandRec;
}

namespace app {
struct AppState;
}

namespace app::practice {
struct DrillState;
}

namespace app::shell {

inline constexpr std::string_view kSummarySubtitle =
    "练习局已结束:虚拟筹码按会话制清零;bb/100 仅为展示统计,段位只看决策质量";
// While another match runs, the summary is the last match's.
inline constexpr std::string_view kLastSummarySubtitle =
    "上一局练习已结束:虚拟筹码按会话制清零;bb/100 仅为展示统计,段位只看决策质量";
inline constexpr std::string_view kAnalysisSubtitle = "范围/策略指标由 decision_evaluated 事件聚合 · 服务端真实口径";
inline constexpr std::string_view kDrillsSubtitle = "服务端按场景模板排题,同场景换牌面防背答案;决策计入评级与热图";
inline constexpr std::string_view kInsightsSubtitle = "评分基准:EV 损失 / 策略匹配度 / 分场景准确率,与输赢无关";

// The greeting for a moment given as seconds since 1970-01-01 UTC, by the
// time of day at UTC+8 whatever the computer's zone; a moment before 1970
// greets "早上好".
std::string_view greeting_for_unix_seconds(int64_t seconds);
std::string_view greeting_at(std::chrono::system_clock::time_point t);
// "{greeting},{display name}".
std::string home_subtitle(const AppState& app, std::string_view greeting);

// "+3bb", "-2.5bb"; "—" when absent.
std::string result_bb_text(std::optional<double> result_bb);
// "手牌 #{}" and "{}位 · 终池 {}bb · 结果 {}".
std::string decision_title(const game::HandRec& hand);
std::string decision_subtitle(const game::HandRec& hand);
// The selected street: the review index held within the hand's street logs.
size_t decision_street_index(uint64_t review_index, const game::HandRec& hand);
// The street log the decision page opens on: that of the hand's analysed
// decision (its `worst`), else the first.
size_t decision_opening_street(const game::HandRec& hand);
// The summary page's subtitle, naming the last match while another runs.
std::string_view summary_subtitle(const AppState& app);

// The requests the training centre, the insights page and the progress page
// make in every frame while open: each only when its reply is missing, or
// made old by play, and it is neither pending nor waiting after a failure.
// The frame step asks for the login and the profile (reconnect_when_due).
// The training centre asks for no first rating history, only for a held one
// that lags the rating reply (refresh_rating_history_when_behind).
void home_page_requests(AppState& app);
void insights_page_requests(AppState& app);
void progress_page_requests(AppState& app);
// The range charts ask for nothing of their own: only held preflop
// statistics that play has made old, once.
void charts_page_requests(AppState& app);
// The insights rating card's "↻ 刷新": heat rows, rating and overview, each
// unless pending, at once however long a failure before made them wait.
void refresh_insights_rating_card(AppState& app);
// The operations whose replies a page shows. Entering the page lets each be
// sent at once, however long a failure before made it wait.
std::span<const api::ApiOp> page_operations(PageKind kind);
void send_page_requests_at_once(AppState& app, PageKind kind);

// The hand records a page reads. The summary, the review centre and every
// decision opened from them read the summary's own list (the hand log): the
// match the held summary was built from, whatever match runs meanwhile. The
// table page, and a decision that the table's "复盘本手" opened, read the
// table model's: the match at the table.
const std::vector<game::HandRec>& page_hands(const AppState& app, const Page& page);
// The hand record the decision page shows; null when the page is no decision
// or its index is past the end of the list it reads.
const game::HandRec* decision_hand(const AppState& app);
// That hand as the page shows it: with the decision a summary row named, when
// of this hand, as its analysed decision (`worst`, with its grade) in place
// of the costliest. None as for decision_hand.
std::optional<game::HandRec> decision_page_hand(const AppState& app);
// Opens the decision page of hand `index` (of the table's hands when
// `from_table`, else of the summary's), analysing `named` when given, at the
// top of the page and on the street of the decision it analyses.
void open_decision_page(AppState& app, size_t index, bool from_table, std::optional<game::DecisionRec> named);
// A click on a hand of the summary (a drill-down row): its decision page,
// whose "← 返回" then goes to the review centre.
void open_summary_decision(AppState& app, size_t index);
// The decision page's "← 返回": back to the table when the table opened it
// and its match goes on, else the review centre.
void decision_back(AppState& app);

// Summary without a summary opens the training centre; a decision whose index
// is out of range opens the review centre. True when the page changed (the
// frame then draws nothing more).
bool fall_back_from_summary(AppState& app);
bool fall_back_from_decision(AppState& app);
// The table page while a drill runs opens the drill instead: the table model
// then holds an earlier match, whose table is over. True when the page changed.
bool fall_back_from_table(AppState& app);

// The review centre without a summary: the readable saved session whose file
// name sorts last becomes the summary and its hand log. The table model's
// records stay those of the match at the table, running or not. True when one
// was loaded.
bool load_newest_saved_session(AppState& app);
// The page dispatch's load, once per frame before it draws: on the review
// centre, loads the newest saved session when one is due (the page has
// opened, or a session file was written since) and none is held; any other
// page makes it due. Not every frame: a folder with nothing readable would be
// rescanned 20 times a second. True when one was loaded.
bool load_saved_session_when_due(AppState& app);

// The Drills page shows the course library, or the drill table while a
// drill waits for its first question or has a scene.
enum class DrillsView { Library, DrillTable };
DrillsView drills_view(const std::optional<practice::DrillState>& drill);

}  // namespace app::shell
