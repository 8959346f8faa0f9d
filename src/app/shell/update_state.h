#pragma once
// Progress of a self-update download, shared with the download thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace app::shell {

struct UpdateIdle {
  bool operator==(const UpdateIdle&) const = default;
};
struct UpdateDownloading {
  std::optional<uint64_t> total;  // declared size of the response
  uint64_t received = 0;
  bool operator==(const UpdateDownloading&) const = default;
};
struct UpdateReady {
  std::filesystem::path path;
  bool operator==(const UpdateReady&) const = default;
};
struct UpdateFailed {
  std::string message;
  bool operator==(const UpdateFailed&) const = default;
};
using UpdateState = std::variant<UpdateIdle, UpdateDownloading, UpdateReady, UpdateFailed>;

// The state behind its lock. Holders take the lock only to copy or store.
class SharedUpdateState {
 public:
  UpdateState get() const {
    std::lock_guard lk(mu_);
    return state_;
  }
  void set(UpdateState s) {
    std::lock_guard lk(mu_);
    state_ = std::move(s);
  }
  bool downloading() const {
    std::lock_guard lk(mu_);
    return std::holds_alternative<UpdateDownloading>(state_);
  }

 private:
  mutable std::mutex mu_;
  UpdateState state_ = UpdateIdle{};
};

using SharedUpdate = std::shared_ptr<SharedUpdateState>;

}  // namespace app::shell
