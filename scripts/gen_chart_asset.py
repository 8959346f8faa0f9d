#!/usr/bin/env python3
"""Writes data/charts/builtin_charts.json: the teaching chart data set, which
the build compiles into the program as one text. Ranges are written in the
usual shorthand (55+, A8s+, 22-JJ, K5s-KTs) and expanded here."""
import json
import sys
from pathlib import Path

RANKS = "AKQJT98765432"
RV = {r: 14 - i for i, r in enumerate(RANKS)}  # A=14 .. 2=2
RC = {v: r for r, v in RV.items()}


def combos(h):
    return 6 if len(h) == 2 else (4 if h.endswith("s") else 12)


def expand(tok):
    tok = tok.strip()
    if "-" in tok:
        a, b = tok.split("-")
        if len(a) == 2:  # pairs
            lo, hi = sorted((RV[a[0]], RV[b[0]]))
            return [RC[v] * 2 for v in range(lo, hi + 1)]
        assert a[0] == b[0] and a[2] == b[2], tok
        lo, hi = sorted((RV[a[1]], RV[b[1]]))
        return [a[0] + RC[v] + a[2] for v in range(lo, hi + 1)]
    if tok.endswith("+"):
        t = tok[:-1]
        if len(t) == 2:
            return [RC[v] * 2 for v in range(RV[t[0]], 15)]
        return [t[0] + RC[v] + t[2] for v in range(RV[t[1]], RV[t[0]])]
    return [tok]


def table(full, mixed):
    out = {}
    for tok in full.split(","):
        for h in expand(tok):
            out[h] = 1
    for part in mixed.split(";"):
        part = part.strip()
        if not part:
            continue
        pct, rest = part.split(":")
        f = int(pct.strip().rstrip("%")) / 100
        for tok in rest.split(","):
            for h in expand(tok):
                if h in out:
                    sys.exit(f"duplicate {h} in {full} / {mixed}")
                out[h] = f
    return out


RFI = [
    ("UTG", "55+, A8s+, A5s, KTs+, QTs+, JTs, T9s, AJo+, KQo",
     "70%: KJo; 50%: A4s; 40%: 44, A3s, K9s, 76s; 30%: A2s, 65s; 20%: 33", 37, 14.0),
    ("MP", "44+, A7s+, A5s, K9s+, QTs+, J9s+, T9s, 98s, ATo+, KJo+",
     "60%: A4s, 76s, QJo; 50%: A3s, Q9s, 87s, 65s; 40%: 33, A2s, K8s; 20%: 22", 46, 17.9),
    ("MP1", "33+, A2s+, K8s+, QTs+, J9s+, T9s, 98s, 87s, AJo+, KQo",
     "80%: KJo; 70%: ATo; 50%: K7s, Q9s, J8s; 40%: 22", 46, 18.3),
    ("MP2", "22+, A2s+, K8s+, Q9s+, J9s+, T8s+, 98s, 87s, AJo+, KJo+",
     "60%: ATo, QJo; 50%: K7s, Q8s, J8s, 76s, 65s, JTo", 52, 20.5),
    ("MP3", "22+, A2s+, K7s+, Q8s+, J8s+, T8s+, AJo+, KJo+",
     "70%: QJo; 60%: 87s, 76s, A9o, JTo; 50%: K6s, Q7s, J7s, 96s, KTo, QTo; 40%: T7s, 97s", 58, 22.4),
    ("HJ", "22+, A2s+, K7s+, Q9s+, J8s+, T8s+, 96s+, 86s, 76s, ATo+, KJo+",
     "80%: KTo; 70%: A9o, QJo; 60%: JTo; 50%: Q8s, J7s, T7s, 85s, 65s, 54s", 60, 24.1),
    ("CO", "22+, A2s+, K6s+, Q8s+, J8s+, T7s+, 96s+, 86s+, 75s+, 64s, 54s, A9o+, KTo+",
     "70%: QJo, JTo; 60%: K5s; 50%: Q7s, J7s, 53s, T9o; 40%: T6s, 95s, 85s, 74s, 43s", 71, 27.5),
    ("BTN", "22+, A2s+, K4s+, Q6s+, J6s+, T6s+, 95s+, 85s+, 74s+, 64s+, 53s+, 43s, A6o+, K8o+, Q9o+, J8o+, T9o",
     "60%: A5o, K7o; 50%: K3s, Q5s, J5s, T5s, Q8o, J7o, T8o, 87o, 76o; 40%: 94s, 84s, 63s, 52s; 30%: 32s",
     100, 43.9),
    ("SB", "22+, A2s+, K5s+, Q7s+, J7s+, T6s+, 95s+, 85s+, 75s+, 64s+, 53s, A6o+, K8o+, Q9o+, J9o+, T9o",
     "60%: A5o; 50%: K4s, Q6s, J6s, K7o, Q8o, J8o, 98o; 40%: T5s, 94s, 63s; 30%: 84s, 43s", 90, 40.0),
]

DEF = [
    ("BB-vs-UTG", "QQ+, AKs, AKo", "50%: A5s; 40%: A4s",
     "22-JJ, AJs-AQs, KQs, QJs, JTs, T9s, 98s, 87s, 76s, 65s", "80%: KJs; 70%: ATs; 40%: AQo"),
    ("BB-vs-MP", "JJ+, AKs, AKo", "70%: A5s; 60%: A4s; 50%: TT, AQs; 40%: KQs",
     "22-99, ATs-AJs, KJs, QJs, JTs, T9s, 98s, 87s, 76s, 65s",
     "80%: KTs; 70%: QTs; 60%: KQs, J9s; 50%: TT, AQs, AQo, KQo; 40%: AJo"),
    ("BB-vs-HJ", "TT+, AKs, AQo+", "80%: A5s; 70%: AQs, A4s; 50%: 99, KQs; 30%: 87s",
     "22-88, ATs-AJs, KTs-KJs, QTs+, J9s+, T8s+, 98s, 76s, 65s",
     "70%: A9s, 87s; 60%: A8s, K9s, KQo; 50%: 99, KQs, Q9s, AJo, KJo; 30%: AQs"),
    ("BB-vs-CO", "99+, AJs+, A3s-A4s, AQo+", "70%: A5s; 60%: ATs, KQs; 50%: 88, A2s; 40%: QJs, 87s",
     "22-77, A9s, A6s-A7s, K9s-KJs, Q9s-QTs, J9s+, T8s+, 97s+, 76s, 65s, 54s, AJo, KTo+, QJo",
     "80%: A8s; 60%: K8s, QJs, J8s, 87s, ATo; 50%: 88, A2s, Q8s, T7s, 96s, 86s, 75s, K9o, QTo, JTo; "
     "40%: ATs, KQs, 64s; 30%: A5s"),
    ("BB-vs-BTN", "88+, ATs+, A3s-A5s, AJo+", "70%: KQs; 60%: A9s, A2s; 50%: 77, A8s, KJs, 87s; 40%: QJs, 76s",
     "22-66, A6s-A7s, K5s-KTs, Q7s-QTs, J7s+, T6s+, 95s+, 85s-86s, 75s, 64s+, 53s+, 43s, A7o-ATo, K9o+, Q9o+, "
     "J9o+, T9o, 98o",
     "70%: K4s, A5o; 60%: QJs, Q6s, 76s, A4o, K8o, Q8o, J8o; 50%: 77, A8s, KJs, K3s, Q5s, J6s, T5s, 87s, A3o, "
     "T8o, 87o; 40%: A9s, A2s, K2s, 94s, 63s; 30%: KQs, 52s"),
    ("BB-vs-SB", "77+, A9s+, A3s-A5s, KQs, ATo+", "70%: A2s; 60%: KJs; 50%: 66; 40%: KTs, QJs, 76s",
     "22-55, A6s-A8s, K7s-K9s, Q8s-QTs, J8s+, T7s+, 96s+, 85s+, 75s, 64s+, 54s, A8o-A9o, K9o+, Q9o+, JTo, T9o",
     "60%: KTs, K6s, QJs, 76s, A7o, K8o; 50%: 66, K5s, Q7s, J7s, 53s, 43s, A6o, Q8o, J9o, 98o; "
     "40%: KJs, 94s, 87o; 30%: A2s"),
    ("SB-vs-CO", "TT+, AKs, AKo", "60%: AQs, A5s; 50%: A4s, KQs; 40%: AQo; 30%: 76s",
     "22-99, ATs-AJs, QJs, JTs, T9s", "60%: KJs, 98s; 50%: KQs, 87s"),
    ("SB-vs-BTN", "99+, AJs+, AQo+", "70%: A5s; 60%: A4s, KQs; 50%: 88, ATs; 40%: KJs, 87s; 30%: QJs",
     "22-77, JTs, T9s, 98s", "70%: QJs; 60%: KJs, QTs; 50%: 88, A9s-ATs, J9s, 87s, 76s, AJo, KQo; 40%: KQs"),
    ("BTN-vs-UTG", "QQ+, AKs, AKo", "50%: A5s; 30%: JJ",
     "22-TT, ATs-AJs, KQs, QJs, JTs, T9s, 98s", "70%: JJ, AQs, KJs; 40%: 87s, AQo"),
    ("BTN-vs-MP", "JJ+, AKs, AKo", "60%: A5s; 50%: TT, AQs, A4s; 40%: KQs",
     "22-99, ATs-AJs, KJs, QTs+, J9s+, T9s, 98s, 87s, 76s", "80%: KTs; 60%: KQs, KQo; 50%: TT, AQs, 65s, AJo-AQo"),
    ("CO-vs-UTG", "QQ+, AKs, AKo", "50%: A5s; 40%: JJ",
     "22-TT, AQs, KQs, QJs, JTs", "80%: AJs; 70%: T9s; 60%: JJ, ATs, KJs; 50%: 98s; 40%: AQo"),
    ("HJ-vs-UTG", "KK+", "80%: AKs, AKo; 70%: QQ; 40%: JJ; 30%: A5s",
     "22-TT, AQs, KQs", "60%: JJ, QJs, JTs; 50%: AJs; 30%: QQ; 20%: AKs, AKo"),
]

# The open-raise positions before the button, in the order of the table.
BEFORE_BUTTON = ("UTG", "MP", "MP1", "MP2", "MP3", "HJ", "CO")

CLASSES = [
    ("premium-pair", "高对（TT+/JJ+/QQ+）",
     "翻前最强的一类牌:任何位置都开池,面对加注跟注或 3bet 都舒服。不被统治,翻后容易拿到价值。"),
    ("mid-pair", "中对（77-99）",
     "价值来自暗三:约 12% 的概率翻牌成三条,一旦击中常能赢大底池。后位、对手范围宽时更值钱;前位开池需要足够筹码深度与合适的底池。"),
    ("low-pair", "小对（22-66）",
     "便宜看翻牌找暗三,没中就走。适合在有位置时跟注别人的开池,不适合前位大开池后再面对加注。"),
    ("suited-broadway", "同花高张（KQs/QJs 类）",
     "能打出顶对,还带后门同花,翻后非常好打。同花让它面对加注时多一条出路。"),
    ("suited-ace", "同花A（A5s/A2s 类）",
     "两种价值来源:坚果同花听牌与 A 的阻断效果,是 3bet 诈唬的好材料。小心弱踢脚的顶对。"),
    ("suited-connector", "同花连张（76s/54s 类）",
     "靠顺子、同花和半诈唬赢大底池,而不是靠顶对。需要位置、筹码深度和合适的底池;前位裸开会亏钱。"),
    ("offsuit-broadway", "杂色高张（AJo/KQo 类）",
     "能打出顶对但没有同花出路,主要风险是被统治。越靠后位越值钱,前位要收紧。"),
    ("offsuit-ace", "杂色A（A7o/A2o 类）",
     "只有一张 A,踢脚弱且没有同花。除按钮位和小盲的宽偷盲外,大多数位置弃牌。"),
    ("junk", "弱牌（K4o/Q2s/72o 类）",
     "既没有顶对质量,也没有连张潜力。除按钮位和小盲最宽的偷盲范围外都弃牌。"),
]

SPOT_NOTES = {
    "UTG": "第一个行动,身后玩家最多:只打最强的牌。这里犯错代价最大。",
    "MP": "仍然没有位置,身后少一两个人:比 UTG 宽半档。宁可错弃,也不要开得太宽。",
    "MP1": "位置依旧不好;范围略微放宽,主要加同花连张和同花A,而不是杂色高张。",
    "MP2": "开始出现弃牌,身后平均还有 4 到 5 人;同花连张和中对更值钱。",
    "MP3": "按钮前第三个位置,接近可以主动出手的区域;范围进一步偏向好打的同花与连张。",
    "HJ": "从这里开始偷盲成为主题;身后只剩 CO、按钮和两个盲注,位置压力骤降。",
    "CO": "标准的第二偷盲位;按钮还没行动,前面任何开池都能在有位置时反击。",
    "BTN": "最好的位置,每条街都最后行动,所以范围最宽:位置权益把很多边缘牌变成赢家。",
    "SB": "翻后永远先行动(位置最差),但弃牌代价小;本口径下小盲只加注或弃牌,几乎从不平跟。",
}

DEF_NOTES = {
    "BB-vs-UTG": "已经付了一半的价格,小中对和同花连张都能防守;面对最紧的开池范围,只有能统治它的牌才 3bet。",
    "BB-vs-MP": "开池范围稍宽,防守随之放宽;A5s、A4s 这类阻断牌 3bet 开始出现。",
    "BB-vs-HJ": "对手已进入偷盲区:3bet 范围明显极化(价值牌加阻断诈唬),跟注范围纳入更多高张。",
    "BB-vs-CO": "标准宽防守:每张同花A都成为 3bet 诈唬材料,杂色高张开始值得跟注。",
    "BB-vs-BTN": "最常见的防守局面:最宽的开池遇上最宽的跟注范围,但宽不等于乱(K4o 只是混合跟注)。",
    "BB-vs-SB": "盲注大战:小盲开池比按钮略紧;大盲防守很宽,3bet 比跟注略多一些。",
    "SB-vs-CO": "翻后永远先行动,防守比大盲紧得多:3bet 以价值为主加少量阻断牌,跟注只用有潜力的牌。",
    "SB-vs-BTN": "面对最宽的开池,小盲仍受位置惩罚:比对 CO 宽,但远窄于大盲的同一对抗。",
    "BTN-vs-UTG": "用最好的位置对抗最紧的范围:跟注是主线,只用统治性的牌 3bet。",
    "BTN-vs-MP": "位置权益持续弥补范围劣势:跟注范围放宽,3bet 开始混入阻断牌。",
    "CO-vs-UTG": "位置权益不如按钮:比按钮的同一对抗再紧一档。",
    "HJ-vs-UTG": "几乎没有位置优势:全桌最紧的防守对抗,基本只用统治性的牌。",
}

TAKEAWAY = {
    "rfi": "位置每往后一个,开池范围就宽一档:同花、连张的牌先入选,杂色高张最后才加进来。开池后面对 3bet,回到「谁统治谁」的问题。",
    "defense": "防守决策问三个问题:我统治他的范围吗(3bet 拿价值)?我有位置和潜力吗(跟注)?我的两张牌都被统治了吗(弃牌)?大盲有折扣所以防守最宽,小盲因位置最差而最紧。",
}


def group_of(h, opened_before_button):
    """The group whose label and teaching text describe the class. A class
    that some chart opens before the button is not junk ("folded except in
    the widest button and small-blind steals")."""
    if len(h) == 2:
        v = RV[h[0]]
        return "premium-pair" if v >= 10 else ("mid-pair" if v >= 7 else "low-pair")
    s = h[2] == "s"
    hi, lo = RV[h[0]], RV[h[1]]
    if lo >= RV["T"]:
        return "suited-broadway" if s else "offsuit-broadway"
    if hi == RV["A"]:
        return "suited-ace" if s else "offsuit-ace"
    if h in opened_before_button:
        return "suited-connector" if s else "offsuit-broadway"
    if s and hi - lo == 1:
        return "suited-connector"
    return "junk"


def all_classes():
    out = []
    for r in range(13):
        for c in range(13):
            if r == c:
                out.append(RANKS[r] * 2)
            elif r < c:
                out.append(RANKS[r] + RANKS[c] + "s")
            else:
                out.append(RANKS[c] + RANKS[r] + "o")
    return out


def main():
    rfi = {}
    for pos, full, mixed, n, pct in RFI:
        t = table(full, mixed)
        got = round(100 * sum(combos(h) * f for h, f in t.items()) / 1326, 1)
        if len(t) != n or abs(got - pct) > 1e-9:
            sys.exit(f"{pos}: {len(t)} classes, {got}% (want {n}, {pct}%)")
        rfi[pos] = t
    opened_before_button = {h for pos in BEFORE_BUTTON for h in rfi[pos]}
    defense = {}
    for key, tf, tm, cf, cm in DEF:
        defense[key] = {"threebet": table(tf, tm), "call": table(cf, cm)}
    doc = {
        "version": "preflop-charts-v1",
        "meta": {
            "generated_at": "2026-10-03",
            "calibre": "专家整理的近似 GTO 范围,100bb,按 9 人桌标注,无前注;用于记忆与教学,并非逐局面求解。",
            "open_size": "前位开池 2.5bb;CO 与按钮 2-2.5bb;小盲 3bb。",
            "table_note": "6 人桌用 UTG、MP、HJ、CO、BTN、SB;8、9 人桌在 UTG 与 HJ 之间加 MP1、MP2、MP3。",
            "tiers": {"L0": "简版:只显示可背诵的纯动作", "L1": "标准:显示主要动作与频率",
                      "L2": "全频率:每格标出频率"},
            "defense_note": "12 个对抗是核心局面;未覆盖的对抗参照最接近的更紧的表。",
            "ref_range_crosscheck": {pos: pct for pos, _, _, _, pct in RFI},
        },
        "rfi": rfi,
        "defense": defense,
        "rationales": {
            "classes": {gid: {"label": lab, "why": why} for gid, lab, why in CLASSES},
            "hand_class": {h: group_of(h, opened_before_button) for h in all_classes()},
            "spot_notes": SPOT_NOTES,
            "defense_notes": DEF_NOTES,
            "takeaway": TAKEAWAY,
        },
    }
    text = json.dumps(doc, ensure_ascii=False, indent=1)
    out = Path(__file__).resolve().parent.parent / "data/charts/builtin_charts.json"
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(text + "\n", encoding="utf-8", newline="\n")
    print(f"wrote {out} ({len(text.encode())} bytes of JSON)")


if __name__ == "__main__":
    main()
