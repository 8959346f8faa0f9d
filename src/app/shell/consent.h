#pragma once
// The three first-run statements, shown by the gate and by the full-text dialog.
#include <array>
#include <string_view>

namespace app::shell {

struct Statement {
  std::string_view title;
  std::string_view text;
};

inline constexpr std::array<Statement, 3> kStatements{{
    {"一、无真实货币或对价",
     "本产品内所有计分、筹码、段位均为虚拟练习统计,不可购买、赠送、转让、兑换或提现任何价值;不提供任何现金或实物奖励。"},
    {"二、不提供线上真人对战", "本产品所有对手均为人工智能,不提供任何形式的真人联机对战、好友对战或用户间互动功能。"},
    {"三、仅用于牌技训练",
     "本产品为教育类训练工具,帮助用户学习德州扑克策略、复盘决策,不是赌博产品;请理性对待训练结果。"},
}};

}  // namespace app::shell
