// The receiver's connection workers: a worker serves one connection after another,
// so a sender's next upload finds a thread waiting for it instead of paying for a new
// one. There are never more workers than the receiver holds connections; a connection
// admitted while every worker is busy (one displaced is still ending) waits in order
// for the first that frees. A worker that frees while enough others already wait
// leaves, so a burst leaves no crowd of idle threads behind. The receiver owns one
// and may call it under its own mutex: the pool's mutex is taken after the
// receiver's, and the pool never calls out while holding it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/clock.h"

namespace localsend {

class ConnectionPool {
 public:
  // At most limit workers, of which at most idleKept wait for work. Each worker runs
  // leaving as its last step (the TLS library's per-thread state goes with it).
  ConnectionPool(std::size_t limit, std::size_t idleKept, std::function<void()> leaving = {});
  // Joins every worker, after the jobs still queued or running have returned.
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Runs job on a waiting worker, on a new one while there are fewer than the limit,
  // or else on the first that frees, in the order given. job must not throw. Throws as
  // std::thread does when no worker exists to take the job; it is then not kept.
  void run(std::function<void()> job);
  // Joins the workers that have left; never called by a worker.
  void joinLeft();
  // No worker waits for work from now on. Waits until every worker has finished its
  // job or until has come, then joins every worker that is not busy; the busy ones
  // leave once their job returns, for joinLeft or destruction.
  void stop(SteadyNanos until);

  // Workers now, busy or waiting (not those that left).
  std::size_t workers() const;
  // Workers waiting for a job.
  std::size_t waiting() const;

 private:
  struct Worker {
    std::thread thread;
    bool busy = true;
  };
  void work(std::uint64_t id);
  // REQUIRES: mutex_ held. Takes the threads of the workers that left.
  std::vector<std::thread> takeLeftLocked();

  const std::size_t limit_;
  const std::size_t idleKept_;
  const std::function<void()> leaving_;

  mutable std::mutex mutex_;         // guards everything below
  std::condition_variable jobs_;     // a job was queued, or stopping
  std::condition_variable changed_;  // a worker finished a job or left
  std::deque<std::function<void()>> queue_;
  std::map<std::uint64_t, Worker> workers_;
  std::vector<std::uint64_t> left_;  // ids still in workers_ whose thread has ended its loop
  std::size_t waiting_ = 0;
  std::uint64_t nextId_ = 1;
  bool stopping_ = false;
};

}  // namespace localsend
