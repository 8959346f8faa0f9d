# Steps of the tests that answer turns at the table against a stand-in with
# test controls that logs its frames to $WORK/frames.jsonl; wid is the window.

# The body of a GET of the stand-in, over bash's own socket.
standin_get() {
  exec 3<>"/dev/tcp/127.0.0.1/${STANDIN_URL##*:}" || return 1
  printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' "$1" >&3
  sed '1,/^\r$/d' <&3
  exec 3<&-
}
# Whether the service has offered the player a turn that is open now.
service_offers_turn() {
  standin_get /__test/state | jq -e '.matches[0].turn_open == true and .matches[0].to_act == 0' >/dev/null
}
# Whether the program has read all the stand-in sent it: the receive queues
# of its connections to the stand-in are empty.
all_read() {
  local port
  port=$(printf '%04X' "${STANDIN_URL##*:}")
  awk -v p=":$port" '$3 ~ p "$" && $4 == "01" { split($5, q, ":"); if (q[2] !~ /^0+$/) left = 1 } END { exit left }' /proc/net/tcp
}
actions_sent() { grep -c '"type":"action"' "$WORK/frames.jsonl"; }
# Waits up to 10 s for more than `n` actions in the stand-in's log.
wait_actions_over() {
  for _ in $(seq 1 100); do
    [ "$(actions_sent)" -gt "$1" ] && return 0
    check_alive
    sleep 0.1
  done
  return 1
}
has_turn() { read_action_bar "$1"; [ -n "$FOLD" ]; }
no_turn() { read_action_bar "$1"; [ -z "$FOLD" ]; }
rest_pointer() { xdotool mousemove --window "$wid" 100 640; }
