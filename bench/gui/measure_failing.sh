#!/usr/bin/env bash
# The program on one page for a minute while the training service fails,
# against the stand-in, under Xvfb with Mesa's software OpenGL. Two failures:
# "http500", HTTP 500 on every REST endpoint the page asks for (the stand-in's
# test controls), and "gone", the stand-in stopped and later started again on
# the same port (it then has no record of the login, which the program
# renews). Per page and failure it prints the requests per operation in that
# minute (counted by the stand-in for http500, from the program's
# "[api] <Op> -> ERR" lines when gone), the program's CPU over the minute
# (percent of one core), how much its log grew, and the seconds from the
# service answering again until every operation of the page not held when
# the failure began has a "-> ok" line. Targets: about 10 requests per
# operation, under 5 % of a core, under 100 KB of log, back within 30 s.
#
# Every page but the training centre is opened from the navigation once the
# training centre has its replies; the minute starts at the click. The
# training centre is the first page: the program logs in, is stopped, and
# starts again into the failure; its minute starts with that start, and its
# CPU is taken from the first frame with text to the minute's end (the start
# builds the fonts).
#
#   bench/gui/measure_failing.sh DESKTOP STANDIN [PAGES] [FAILURES]
#     PAGES: "home drills insights progress" unless given
#     FAILURES: "http500 gone" unless given
set -u
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh" "$@"

DESKTOP="$1"
STANDIN="$2"
PAGES="${3:-home drills insights progress}"
FAILURES="${4:-http500 gone}"
FAIL_SECONDS=60
RECOVERY_LIMIT=60
LIB="$GUI_LIB/lib.sh"

# The operations each page asks for, as "[api]" names them, and their paths.
declare -A PAGE_OPS=(
  [home]="Me Overview Today Diagnosis"
  [drills]="Courses"
  [insights]="Overview Heatmap Rating PreflopStats LeakTrend LeakMap RatingHistory RatingBenchmark ProgressWeekly"
  [progress]="RatingHistory RatingBenchmark ProgressWeekly Rating"
)
declare -A PAGE_NAMES=([home]=训练中心 [drills]=专项训练 [insights]=数据洞察 [progress]=段位·进步)
declare -A OP_PATHS=(
  [Me]=/api/v1/me [Overview]=/api/v1/stats/overview [Today]=/api/v1/today [Diagnosis]=/api/v1/diagnosis
  [Courses]=/api/v1/courses [Heatmap]=/api/v1/heatmap [Rating]=/api/v1/rating
  [PreflopStats]=/api/v1/preflop_stats [LeakTrend]=/api/v1/leak_trend [LeakMap]=/api/v1/leak_map
  [RatingHistory]=/api/v1/rating/history [RatingBenchmark]=/api/v1/rating/benchmark
  [ProgressWeekly]=/api/v1/progress/weekly
)

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
file_size() { stat -c %s "$1" 2>/dev/null || echo 0; }
# The program's log from byte `from` on.
log_from() { tail -c +$(($2 + 1)) "$1"; }

# One page and failure in a subshell of its own (its own folders, stand-in
# and clean-up); prints "max cpu_pct log_kb recovery_s|per-operation counts".
measure_once() {
  local page="$1" kind="$2"
  (
    export GUI_TEST_DEADLINE=$((FAIL_SECONDS + RECOVERY_LIMIT + 120))
    # shellcheck source=../../tests/gui/lib.sh
    source "$LIB" "$DESKTOP" "$STANDIN" "$OUT/$page-$kind"
    # shellcheck source=../../tests/gui/pages_lib.sh
    source "$GUI_LIB/pages_lib.sh"
    ops=${PAGE_OPS[$page]}
    requests="$WORK/requests.jsonl"
    start_standin --test-control --log "$requests"
    standin_pid=${PIDS[-1]}
    port=${STANDIN_URL##*:}
    write_config true
    start_app_with_profile
    wait_for_text "$WORK/app.log" '[api] Today -> ok' 20 || fail "no prescription on the training centre"
    wait_for_text "$WORK/app.log" '[api] Diagnosis -> ok' 20 || fail "no diagnosis on the training centre"

    control() {
      local body='{}'
      [ $# -ge 2 ] && body=$2
      curl -sf -o /dev/null -X POST -H 'Content-Type: application/json' -d "$body" "$STANDIN_URL/__test/$1"
    }
    begin_failure() {
      local op
      if [ "$kind" = http500 ]; then
        for op in $ops; do
          control http/rules "{\"path\":\"${OP_PATHS[$op]}\",\"status\":500,\"code\":\"internal\"}" || fail "rule for $op refused"
        done
      else
        kill -TERM "$standin_pid"
        wait_exit "$standin_pid" 10 || fail "the stand-in did not stop"
        [ "$EXIT_STATUS" -eq 0 ] || fail "the stand-in ended with status $EXIT_STATUS"
      fi
    }

    if [ "$page" = home ]; then
      # Logged in and saved: the next start asks the failing service at once.
      kill -TERM "$APP_PID"
      wait_exit "$APP_PID" 30 || fail "the program did not stop"
      begin_failure
      t0=$(now_ms)
      start_app
      log0=0  # start_app writes a new log
      wid=$(wait_window "$APP_PID") || fail "no window titled $TITLE"
      shot_drawn "$wid" "$WORK/home_failing.png"
      cpu_from=$(now_ms)
      ticks0=$(cpu_ticks "$APP_PID")
      held=""
    else
      # Replies held from the training centre: the page keeps showing them,
      # and recovery does not wait for them.
      held=$(for op in $ops; do grep -qF "[api] $op -> ok" "$WORK/app.log" && echo "$op"; done)
      begin_failure
      log0=$(file_size "$WORK/app.log")
      t0=$(now_ms)
      cpu_from=$t0
      ticks0=$(cpu_ticks "$APP_PID")
      open_nav "$wid" "$page" 0 "$WORK/$page.png"
    fi
    while [ "$(now_ms)" -lt $((t0 + FAIL_SECONDS * 1000)) ]; do
      check_alive
      sleep 0.2
    done
    t1=$(now_ms)
    ticks1=$(cpu_ticks "$APP_PID")
    log1=$(file_size "$WORK/app.log")
    shot "$wid" "$WORK/${page}_after_minute.png"

    counts=""
    max=0
    for op in $ops; do
      if [ "$kind" = http500 ]; then
        n=$(jq -r --argjson a "$t0" --argjson b "$t1" --arg p "${OP_PATHS[$op]}" \
          'select(.kind == "http" and .path == $p and .unix_ms >= $a and .unix_ms < $b) | .n' "$requests" | wc -l)
      else
        n=$(log_from "$WORK/app.log" "$log0" | head -c $((log1 - log0)) | grep -cF "[api] $op -> ERR")
      fi
      counts+=" $op $n"
      [ "$n" -gt "$max" ] && max=$n
    done
    # Requests outside the page's operations in the same minute.
    if [ "$kind" = http500 ]; then
      paths=$(for op in $ops; do echo "${OP_PATHS[$op]}"; done | jq -R . | jq -s .)
      other=$(jq -r --argjson a "$t0" --argjson b "$t1" --argjson ps "$paths" \
        'select(.kind == "http" and .unix_ms >= $a and .unix_ms < $b and (.path as $p | $ps | any(. == $p) | not)) | .path' \
        "$requests" | wc -l)
    else
      other=$(log_from "$WORK/app.log" "$log0" | head -c $((log1 - log0)) | grep -F -- '-> ERR' |
        grep -cvE "\\[api\\] (${ops// /|}) -> ERR")
    fi
    counts+=" (other $other)"

    # The service answers again.
    logb=$(file_size "$WORK/app.log")
    if [ "$kind" = http500 ]; then
      control http/rules/clear || fail "the rules were not cleared"
    else
      start_standin --port "$port" --test-control --log "$WORK/requests_again.jsonl"
      [ "${STANDIN_URL##*:}" = "$port" ] || fail "the stand-in came back on port ${STANDIN_URL##*:}, not $port"
    fi
    tb=$(now_ms)
    recovery=""
    while [ "$(now_ms)" -lt $((tb + RECOVERY_LIMIT * 1000)) ]; do
      missing=0
      after=$(log_from "$WORK/app.log" "$logb")
      for op in $ops; do
        echo "$held" | grep -qx "$op" && continue
        echo "$after" | grep -qF "[api] $op -> ok" || { missing=1; break; }
      done
      if [ "$missing" = 0 ]; then
        recovery=$(awk -v a="$tb" -v b="$(now_ms)" 'BEGIN { printf "%.1f", (b - a) / 1000 }')
        break
      fi
      check_alive
      sleep 0.1
    done
    [ -n "$recovery" ] || recovery=">$RECOVERY_LIMIT"
    shot "$wid" "$WORK/${page}_recovered.png"
    cpu=$(awk -v a="$ticks0" -v b="$ticks1" -v hz="$(getconf CLK_TCK)" -v s="$((t1 - cpu_from))" \
      'BEGIN { printf "%.1f", (b - a) / hz / (s / 1000) * 100 }')
    log_kb=$(awk -v b="$((log1 - log0))" 'BEGIN { printf "%.1f", b / 1024 }')
    echo "$max $cpu $log_kb $recovery|$counts"
  )
}

# What a row exceeds of the targets, or "ok".
over_targets() {
  awk -v m="$1" -v c="$2" -v l="$3" -v r="$4" 'BEGIN {
    o = "";
    if (m > 10) o = o " requests";
    if (c >= 5) o = o " cpu";
    if (l >= 100) o = o " log";
    if (r ~ /^>/ || r > 30) o = o " recovery";
    print (o == "" ? "ok" : "OVER:" o) }'
}

echo "pages: home = ${PAGE_NAMES[home]}, drills = ${PAGE_NAMES[drills]}, insights = ${PAGE_NAMES[insights]}, progress = ${PAGE_NAMES[progress]}"
printf '%-9s %-8s %4s %8s %7s %10s  %-16s %s\n' page failure max cpu_pct log_kb recovery_s targets 'requests per operation (load)'
status=0
for page in $PAGES; do
  [ -n "${PAGE_OPS[$page]:-}" ] || { echo "unknown page $page" >&2; exit 2; }
  for kind in $FAILURES; do
    case "$kind" in http500 | gone) ;; *) echo "unknown failure $kind" >&2; exit 2 ;; esac
    line=$(measure_once "$page" "$kind") || { echo "$page $kind: the run failed" >&2; status=1; continue; }
    read -r max cpu log_kb recovery <<<"${line%%|*}"
    printf '%-9s %-8s %4s %8s %7s %10s  %-16s%s  (%s)\n' "$page" "$kind" "$max" "$cpu" "$log_kb" "$recovery" \
      "$(over_targets "$max" "$cpu" "$log_kb" "$recovery")" "${line#*|}" "$(cut -d' ' -f1-3 /proc/loadavg)"
  done
done
exit "$status"
