#pragma once
// Unbounded multi-producer channel between threads.
// Sending never blocks; a send after the receiver is gone is dropped silently;
// the receiver can tell when every sender is gone; an optional wake hook lets
// an event loop (the web-socket thread) react to a send.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace util {

namespace detail {
template <class T>
struct ChannelCore {
  std::mutex mu;
  std::deque<T> items;
  int senders = 1;
  bool receiver_alive = true;
  std::function<void()> wake;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> c) : core_(std::move(c)) {}
  Sender(const Sender& o) : core_(o.core_) {
    if (core_) {
      std::lock_guard lk(core_->mu);
      ++core_->senders;
    }
  }
  Sender(Sender&& o) noexcept : core_(std::move(o.core_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(core_, o.core_);
    return *this;
  }
  ~Sender() { reset(); }

  // Returns false when the receiver is gone (the value is dropped).
  bool send(T value) const {
    if (!core_) return false;
    std::function<void()> wake;
    {
      std::lock_guard lk(core_->mu);
      if (!core_->receiver_alive) return false;
      core_->items.push_back(std::move(value));
      wake = core_->wake;
    }
    if (wake) wake();
    return true;
  }
  bool valid() const { return core_ != nullptr; }
  void reset() {
    if (!core_) return;
    std::function<void()> wake;
    {
      std::lock_guard lk(core_->mu);
      --core_->senders;
      wake = core_->wake;
    }
    core_.reset();
    if (wake) wake();
  }

 private:
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> c) : core_(std::move(c)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& o) noexcept : core_(std::move(o.core_)) {}
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      close();
      core_ = std::move(o.core_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // Takes one value without waiting; none when empty (or no channel).
  std::optional<T> try_recv() {
    if (!core_) return std::nullopt;
    std::lock_guard lk(core_->mu);
    if (core_->items.empty()) return std::nullopt;
    T v = std::move(core_->items.front());
    core_->items.pop_front();
    return v;
  }
  // True when the queue is empty and every sender is gone.
  bool disconnected() const {
    if (!core_) return true;
    std::lock_guard lk(core_->mu);
    return core_->items.empty() && core_->senders <= 0;
  }
  // Called (on the sending thread) after every send and when a sender goes away.
  void set_wake(std::function<void()> wake) {
    if (!core_) return;
    std::lock_guard lk(core_->mu);
    core_->wake = std::move(wake);
  }
  bool valid() const { return core_ != nullptr; }
  void close() {
    if (!core_) return;
    {
      std::lock_guard lk(core_->mu);
      core_->receiver_alive = false;
      core_->items.clear();
      core_->wake = nullptr;
    }
    core_.reset();
  }

 private:
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto core = std::make_shared<detail::ChannelCore<T>>();
  return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace util
