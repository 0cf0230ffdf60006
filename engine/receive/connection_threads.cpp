/*
 * Holds each thread under its id until a take method moves it out to be joined. A thread marked
 * ended stays in the map until then, which is why running can subtract one size from the other.
 */
#include "engine/receive/connection_threads.h"

#include <utility>

namespace localsend {

void ConnectionThreads::start(const std::function<void(std::uint64_t id)>& body) {
  std::uint64_t id = nextId_++;
  // The place comes first: once the thread runs, it must only ever be joined.
  std::thread& slot = threads_[id];
  try {
    slot = std::thread([body, id] { body(id); });
  } catch (...) {
    threads_.erase(id);
    throw;
  }
}

void ConnectionThreads::ended(std::uint64_t id) {
  // After takeAll the id is gone; recording it anyway would make running subtract more than the
  // map holds.
  if (threads_.count(id) != 0) ended_.push_back(id);
}

std::vector<std::thread> ConnectionThreads::takeEnded() {
  std::vector<std::thread> taken;
  taken.reserve(ended_.size());
  for (std::uint64_t id : ended_) {
    auto found = threads_.find(id);
    if (found == threads_.end()) continue;
    taken.push_back(std::move(found->second));
    threads_.erase(found);
  }
  ended_.clear();
  return taken;
}

std::vector<std::thread> ConnectionThreads::takeAll() {
  std::vector<std::thread> taken;
  taken.reserve(threads_.size());
  for (auto& [id, thread] : threads_) taken.push_back(std::move(thread));
  threads_.clear();
  ended_.clear();
  return taken;
}

}  // namespace localsend
