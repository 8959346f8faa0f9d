/*
 * Runs each request as a job on its own detached thread, so the starter returns without waiting
 * for the network and the answer arrives later through the reply channel. The request functions
 * choose an operation, path, method and token, pack them into a job and end up in
 * spawn_api_worker. It starts worker_body, which runs the job, logs the outcome and sends the
 * reply. The state kept between calls is two test controls, consulted on the starting thread
 * before a thread is made.
 */
#include "api/workers.h"

#include <pthread.h>

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "api/http_client.h"
#include "util/log.h"
#include "util/text.h"

namespace api {

namespace {
std::atomic<int> g_fail_starts{0};
std::function<bool(ApiOp)> g_start_hook;  // main thread only

// Takes one unit from the counter without letting it fall below zero. A failed exchange reloads n,
// so the loop tests the current value again. With the counter at 2, two starts fail, the counter
// reaches 0 and the third start goes on.
bool simulated_start_failure() {
  int n = g_fail_starts.load();
  while (n > 0) {
    if (g_fail_starts.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

void worker_body(ReplySender tx, ApiOp op, std::function<ApiResult()> job, uint64_t login_generation,
                 uint64_t login_stamp) noexcept {
  try {
    const std::string name = worker_thread_name(op);
    pthread_setname_np(pthread_self(), name.c_str());
    ApiResult result = ApiError{"网络错误:request failed"};
    try {
      result = job();
    } catch (const std::exception& e) {
      result = ApiError{util::fill("网络错误:{}", e.what())};
    } catch (...) {
      result = ApiError{"网络错误:request failed"};
    }
    job = nullptr;  // the copies of address, token and path go here
    // err points into result, so the log line must be built before result is moved into the reply.
    const std::string* err = result_error(result);
    util::log_line(util::fill("[api] {} -> {}", api_op_name(op), err ? "ERR " + *err : std::string("ok")));
    tx.send(ApiReply{op, std::move(result), login_generation, login_stamp});
    tx.reset();
  } catch (...) {
    // Nothing may leave a thread body; a reply lost here is like a closed window.
  }
}
}  // namespace

// The prefix takes 4 bytes, which leaves 11 for the operation's name. pthread_setname_np refuses a
// longer name outright instead of cutting it.
std::string worker_thread_name(ApiOp op) {
  std::string name = "api-";
  name += api_op_name(op);
  if (name.size() > 15) name.resize(15);
  return name;
}

bool spawn_api_worker(ReplySender tx, ApiOp op, std::function<ApiResult()> job, uint64_t login_generation,
                      uint64_t login_stamp) {
  http_global_init();  // on the calling (main) thread, before the worker exists
  // Checked before the hook, so a simulated failure uses up one count and the hook is not told of
  // that start.
  if (simulated_start_failure()) return false;
  if (g_start_hook && g_start_hook(op)) return true;
  try {
    std::thread t(worker_body, std::move(tx), op, std::move(job), login_generation, login_stamp);
    t.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool spawn_api_get(ReplySender tx, ApiOp op, std::string base, std::string token, std::string path,
                   uint64_t login_generation) {
  return spawn_api_worker(
      std::move(tx), op,
      [base = std::move(base), token = std::move(token), path = std::move(path)] {
        return http_get_json(base, path, token);
      },
      login_generation);
}

bool request_me(ReplySender tx, std::string base, std::string token, uint64_t login_generation) {
  return spawn_api_get(std::move(tx), ApiOp::Me, std::move(base), std::move(token),
                       std::string(api_op_spec(ApiOp::Me).path), login_generation);
}

// An empty string that was given is still written; only nullopt leaves its member out. With
// neither given the result is {}.
util::Json profile_put_body(const std::optional<std::string>& nickname, const std::optional<std::string>& level) {
  util::Json body = util::Json::object();
  if (nickname) body["nickname"] = *nickname;
  if (level) body["level"] = *level;
  return body;
}

bool request_profile_put(ReplySender tx, std::string base, std::string token, std::optional<std::string> nickname,
                         std::optional<std::string> level, uint64_t login_generation) {
  return spawn_api_worker(
      std::move(tx), ApiOp::ProfilePut,
      [base = std::move(base), token = std::move(token), body = profile_put_body(nickname, level)] {
        return http_send_json(base, std::string(api_op_spec(ApiOp::ProfilePut).path), "PUT", token, body);
      },
      login_generation);
}

namespace {
// For requests that carry no token: the login generation stays at its default of 0.
bool plain_get(ReplySender tx, ApiOp op, std::string base) {
  return spawn_api_worker(std::move(tx), op, [base = std::move(base), op] {
    return http_get_json(base, std::string(api_op_spec(op).path), std::nullopt);
  });
}
}  // namespace

bool request_meta(ReplySender tx, std::string base) { return plain_get(std::move(tx), ApiOp::Meta, std::move(base)); }
bool request_baseline(ReplySender tx, std::string base) {
  return plain_get(std::move(tx), ApiOp::Baseline, std::move(base));
}
bool request_courses(ReplySender tx, std::string base) {
  return plain_get(std::move(tx), ApiOp::Courses, std::move(base));
}

bool request_guest_login(ReplySender tx, std::string base, uint64_t login_stamp) {
  return spawn_api_worker(
      std::move(tx), ApiOp::Guest,
      [base = std::move(base)] {
        return http_send_json(base, std::string(api_op_spec(ApiOp::Guest).path), "POST", std::nullopt,
                              util::Json::object());
      },
      0, login_stamp);
}

bool request_desktop_poll(ReplySender tx, std::string base, std::string nonce, uint64_t login_stamp) {
  return spawn_api_worker(
      std::move(tx), ApiOp::DesktopPoll,
      [base = std::move(base), nonce = std::move(nonce)] {
        // This operation's path is a pattern, and the nonce fills its placeholder.
        return http_get_json(base, util::fill(api_op_spec(ApiOp::DesktopPoll).path, nonce), std::nullopt);
      },
      0, login_stamp);
}

namespace testing {
void fail_next_thread_starts(int n) { g_fail_starts.store(n); }
void set_start_hook(std::function<bool(ApiOp)> hook) { g_start_hook = std::move(hook); }
}  // namespace testing

}  // namespace api
