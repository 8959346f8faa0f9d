#pragma once
// Thread starters: one detached worker thread per request, named "api-" and
// the operation's name, which performs the request, writes one "[api] {} -> {}"
// line and sends exactly one ApiReply. Workers never touch AppState.
//
// Each starter returns whether the thread was started. No reply comes for a
// request whose thread could not be started, so a caller that marked the
// operation in the in-flight set removes the mark again on false.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "api/api_op.h"
#include "api/api_reply.h"
#include "util/json.h"

namespace api {

// The general form: runs `job` on a worker thread for `op`. The job owns its
// inputs; it is destroyed before the reply is sent. An exception from the job
// becomes a "网络错误:" reply. The reply carries `login_generation` and
// `login_stamp` (see ApiReply).
bool spawn_api_worker(ReplySender tx, ApiOp op, std::function<ApiResult()> job, uint64_t login_generation = 0,
                      uint64_t login_stamp = 0);

// Bearer GET of a fixed path, replied under `op`.
bool spawn_api_get(ReplySender tx, ApiOp op, std::string base, std::string token, std::string path,
                   uint64_t login_generation = 0);

bool request_me(ReplySender tx, std::string base, std::string token, uint64_t login_generation = 0);
bool request_profile_put(ReplySender tx, std::string base, std::string token, std::optional<std::string> nickname,
                         std::optional<std::string> level, uint64_t login_generation = 0);
bool request_meta(ReplySender tx, std::string base);
bool request_baseline(ReplySender tx, std::string base);
bool request_courses(ReplySender tx, std::string base);
// The two login requests hand `login_stamp` back in their reply.
bool request_guest_login(ReplySender tx, std::string base, uint64_t login_stamp = 0);
bool request_desktop_poll(ReplySender tx, std::string base, std::string nonce, uint64_t login_stamp = 0);

// {"nickname": ..., "level": ...}, each member only when given.
util::Json profile_put_body(const std::optional<std::string>& nickname, const std::optional<std::string>& level);

// The worker's thread name: "api-" + name, cut to the 15 bytes Linux allows.
std::string worker_thread_name(ApiOp op);

namespace testing {
// The next `n` thread starts fail as if the system had refused them.
void fail_next_thread_starts(int n);
// Sees every start, in order, on the starting thread. Returning true swallows
// the start: it counts as started, but no thread runs and no reply comes.
// An empty function removes the hook.
void set_start_hook(std::function<bool(ApiOp)> hook);
}  // namespace testing

}  // namespace api
