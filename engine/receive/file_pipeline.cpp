/*
 * Passes a byte stream through a ring of buffers to hashing and writing. The producer fills the
 * slot at published_ modulo the ring size; publish moves that count on, and each helper follows
 * with its own count, so a slot is free again once both have passed it. The mutex covers counts
 * and flags, while slot contents change hands through the counts. A helper's error lands in error_
 * and reaches the producer's failure_ at the next publish or at finish.
 */
#include "engine/receive/file_pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/log.h"
#include "base/thread_name.h"
#include "engine/security/hash.h"

namespace localsend {
namespace {

// Four buffers of 256 KiB: enough to keep both helpers busy, and at most 1 MiB
// held per upload. Each write to the file is one whole buffer.
constexpr std::size_t kSlotSize = 256 * 1024;
constexpr std::size_t kSlots = 4;

}  // namespace

FilePipeline::FilePipeline(SystemHandle file, Sha256* hash, std::uint64_t expected)
    : file_(std::move(file)), hash_(hash), expected_(expected), slots_(kSlots) {}

// The helpers use this object's members, and destroying a joinable std::thread ends the program,
// so they are joined first.
FilePipeline::~FilePipeline() { stop(); }

FilePipeline::Slot* FilePipeline::fillable() {
  // A full buffer is handed on when more room is asked for, not when it fills: a file of exactly
  // 256 KiB stays in one buffer and starts no helpers.
  if (filling().bytes && filling().size == filling().capacity && !publish()) return nullptr;
  Slot& slot = filling();
  if (!slot.bytes) {
    // A small file gets a buffer of its own size, 1000 bytes for an expected 1000; an expected 0
    // still gives 1 byte.
    slot.capacity = static_cast<std::size_t>(std::min<std::uint64_t>(kSlotSize, std::max<std::uint64_t>(expected_, 1)));
    slot.bytes.reset(new char[slot.capacity]);
  }
  return &slot;
}

std::span<char> FilePipeline::room() {
  if (finished_ || failure_ != 0) return {};
  Slot* slot = fillable();
  if (!slot) return {};
  return {slot->bytes.get() + slot->size, slot->capacity - slot->size};
}

bool FilePipeline::put(std::string_view bytes) {
  if (finished_ || failure_ != 0) return false;
  Slot& current = filling();
  // Bytes that start exactly at the free end were read into room(), so counting them is enough.
  if (current.bytes && bytes.data() == current.bytes.get() + current.size &&
      bytes.size() <= current.capacity - current.size) {
    current.size += bytes.size();
    return true;
  }
  while (!bytes.empty()) {
    Slot* slot = fillable();
    if (!slot) return false;
    std::size_t piece = std::min(slot->capacity - slot->size, bytes.size());
    std::memcpy(slot->bytes.get() + slot->size, bytes.data(), piece);
    slot->size += piece;
    bytes.remove_prefix(piece);
  }
  return true;
}

bool FilePipeline::writeAll(std::string_view bytes, int* error) const {
  while (!bytes.empty()) {
    // One call may take just part of the bytes, so the rest is offered again; zero taken counts as
    // failure.
    std::size_t done = writeSome(file_, bytes, error);
    if (done == 0) return false;
    bytes.remove_prefix(done);
  }
  return true;
}

// Hands the full buffer on and waits until the next one is free. Without helpers
// the buffer is hashed and written here.
bool FilePipeline::publish() {
  if (!helpersRunning_ && !startHelpers()) {
    Slot& slot = filling();
    if (hash_) hash_->add(slot.bytes.get(), slot.size);
    int error = 0;
    if (!writeAll(std::string_view(slot.bytes.get(), slot.size), &error)) {
      failure_ = error;
      return false;
    }
    slot.size = 0;
    return true;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // From here filling() names the next slot, which may still hold an older buffer. With four
  // slots, after the fourth hand-over slot 0 is needed again, so the wait lasts until the slower
  // helper has done at least one buffer.
  ++published_;
  work_.notify_all();
  producerWaiting_ = true;
  space_.wait(lock, [&] {
    std::uint64_t done = hash_ ? std::min(hashed_, written_) : written_;
    return error_ != 0 || published_ - done < slots_.size();
  });
  producerWaiting_ = false;
  if (error_ != 0) {
    failure_ = error_;
    return false;
  }
  lock.unlock();
  filling().size = 0;
  return true;
}

// Only a file that needs more than one buffer gets helpers; when the system gives
// no thread, the caller's thread does the work itself.
bool FilePipeline::startHelpers() {
  if (helpersRefused_) return false;
  try {
    writer_ = std::thread([this] { runStage(Stage::write); });
    if (hash_) hasher_ = std::thread([this] { runStage(Stage::hash); });
  } catch (const std::system_error&) {
    helpersRefused_ = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // When the second thread fails to start, the first already waits for work and must be ended
      // before the caller's thread takes over.
      stopping_ = true;
      work_.notify_all();
    }
    if (writer_.joinable()) writer_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;  // nothing was handed on yet, so nothing is lost
    return false;
  }
  helpersRunning_ = true;
  return true;
}

void FilePipeline::runStage(Stage stage) {
  base::nameThisThread(stage == Stage::hash ? "receive-hash" : "receive-write");
  std::uint64_t& next = stage == Stage::hash ? hashed_ : written_;
  bool ran = base::guardedStep(stage == Stage::hash ? "hashing a received file" : "writing a received file", [&] {
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [&] { return stopping_ || error_ != 0 || closing_ || next < published_; });
        // A stop or an error leaves handed-on buffers undone, but closing_ alone does not: with 3
        // published and 2 done, the third is still processed before the helper returns.
        if (stopping_ || error_ != 0 || next == published_) return;
        slot = &slots_[next % slots_.size()];
      }
      if (stage == Stage::hash) {
        hash_->add(slot->bytes.get(), slot->size);
      } else {
        int error = 0;
        if (!writeAll(std::string_view(slot->bytes.get(), slot->size), &error)) {
          // Zero in error_ means no failure, so a failure without a number is recorded as EIO.
          fail(error != 0 ? error : EIO);
          return;
        }
      }
      // The producer is woken only when it waits for a free buffer.
      std::lock_guard<std::mutex> lock(mutex_);
      // Gives up this helper's claim on the slot, so it must come after the last use of its bytes.
      ++next;
      if (producerWaiting_) space_.notify_one();
    }
  });
  // Without this the producer could wait in publish for a count that no longer moves.
  if (!ran) fail(EIO);
}

void FilePipeline::fail(int error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The first error is kept; a later one from the other helper does not replace it.
  if (error_ == 0) error_ = error;
  work_.notify_all();
  space_.notify_all();
}

bool FilePipeline::finish() {
  if (finished_) return false;
  finished_ = true;
  if (failure_ != 0) return false;
  Slot& last = filling();
  if (!helpersRunning_) {
    if (last.size == 0) return true;
    if (hash_) hash_->add(last.bytes.get(), last.size);
    int error = 0;
    if (!writeAll(std::string_view(last.bytes.get(), last.size), &error)) failure_ = error;
    return failure_ == 0;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The last buffer may be partly filled. No wait for a free slot follows, since nothing more is
    // filled.
    if (last.size > 0) ++published_;
    closing_ = true;
    work_.notify_all();
  }
  if (writer_.joinable()) writer_.join();
  if (hasher_.joinable()) hasher_.join();
  helpersRunning_ = false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Read after both joins, so an error in the very last buffer is included.
  failure_ = error_;
  return failure_ == 0;
}

void FilePipeline::stop() {
  finished_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A helper in the middle of a buffer completes it before it sees this flag.
    stopping_ = true;
    work_.notify_all();
  }
  if (writer_.joinable()) writer_.join();
  if (hasher_.joinable()) hasher_.join();
  helpersRunning_ = false;
}

}  // namespace localsend
