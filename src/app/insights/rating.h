#pragma once
// Texts of the rating and progress page: the rating card's source and lines,
// the rows of the rating history and the line under the tier bands; the tier
// the pages' badges name.
#include <optional>
#include <string>
#include <string_view>

#include "api/reply_records.h"
#include "app/colour.h"

namespace app {

struct AppState;

namespace insights {

// Where the rating card and the badges take their numbers: the history's
// `current` while the raw rating reply agrees with it as shown (see
// rating_history_behind), else the raw rating reply, else nothing. Whether
// the tier counts yet is the rating reply's alone: its `status`.`kind`.
struct RatingSource {
  std::optional<double> rating;
  std::optional<double> rd;
  std::string tier;
  std::optional<std::string> status_kind;  // none while no rating reply is held
};
RatingSource rating_card_source(const AppState& app);

std::string medallion_text(const RatingSource& src);  // rounded rating or "—"

// The tier the pages name, decided here for the badges of 训练中心 and
// 数据洞察 and the medallion's tier and caption: the service's tier word only
// while its rating is active; while it calibrates (or its state is not known
// yet) the provisional label of the `level` setting, with a caption that says
// the rating is not settled; before any rating, the provisional label alone.
struct ShownTier {
  std::string badge;    // "黄金", "青铜 III", "未评级"; empty (a rating without a tier word): no badge
  std::string caption;  // "黄金 · 服务端评级", "服务端评级", "青铜 III · 评级校准中", "青铜 III · 初始评级"
};
ShownTier shown_tier(const std::optional<std::string>& level, const RatingSource& src);
ShownTier shown_tier(const AppState& app);
// The raw rating reply as the pages write it, one text for its rounded
// rating, rounded RD and trimmed tier word (`status`.`dan`), such as
// "1450 · ±96 · 白银"; an RD or tier word the reply lacks is left empty.
// None without a reply or with one whose rating is no number.
std::optional<std::string> rating_reply_shown(const AppState& app);
// rating_reply_shown while the held history's newest point (its `current`,
// as the medallion and the RD line write it) reads otherwise in the
// rounded rating, the rounded RD or the tier word: the history is behind.
// A field the reply lacks counts as no difference: a reply without a rating
// is never ahead, and one without an RD or a tier word is compared on the
// rest. None while they agree and while no history with a `current` is held
// (the medallion then shows the reply itself). While it is behind, the
// rating card and the badges read the reply.
std::optional<std::string> rating_history_behind(const AppState& app);
// "未评级 · 对局后由服务端校准" without a rating, else the shown tier's caption.
std::string medallion_caption(const AppState& app, const RatingSource& src);
// "不确定度 ±{} · {}"; none without an RD.
std::optional<std::string> rd_line(const RatingSource& src);

struct HistoryRow {
  std::string_view mark;  // "▲", "▼" or "—"
  Rgba colour;
  std::string period;
  std::string change;  // "+12(→ 1535)"
  std::string summary;
  std::optional<std::string> effective;
};
HistoryRow history_row(const api::RatingEvent& ev);

// "当前 {} 分" from the last rating seen; none when unset.
std::optional<std::string> last_rating_line(std::optional<double> last_rating_seen);

}  // namespace insights
}  // namespace app
