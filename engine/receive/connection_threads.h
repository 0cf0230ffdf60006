// The receiver's connection threads, each kept until it has been joined: a thread
// marks itself ended as its last step, and whoever takes it from here joins it
// outside the lock. The receiver owns one and calls every operation under its own
// mutex, so a new thread cannot mark itself ended before it has been entered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace localsend {

class ConnectionThreads {
 public:
  ConnectionThreads() = default;
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;
  // Joins nothing: the owner takes every thread and joins it before this goes.
  ~ConnectionThreads() = default;

  // Runs body(id) on a thread of its own; body calls ended(id) as its last step.
  // Throws as std::thread does, and then keeps nothing.
  void start(const std::function<void(std::uint64_t id)>& body);
  void ended(std::uint64_t id);

  // Threads that have not yet marked themselves ended.
  std::size_t running() const { return threads_.size() - ended_.size(); }
  // The ended threads, for the caller to join; each is given once.
  std::vector<std::thread> takeEnded();
  // Every thread, ended or not, for the caller to join.
  std::vector<std::thread> takeAll();

 private:
  std::map<std::uint64_t, std::thread> threads_;
  std::vector<std::uint64_t> ended_;
  std::uint64_t nextId_ = 1;
};

}  // namespace localsend
