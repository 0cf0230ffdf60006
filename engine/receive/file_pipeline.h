// The write path of one received file: bytes gather into buffers of a few hundred
// KiB, and a file that needs more than one buffer is hashed and written by two
// helper threads while the connection goes on reading. A file that fits into one
// buffer is hashed and written once, at the end, on the caller's thread.
// Owned and called by one PartialFile on one thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/receive/store_file_system.h"

namespace localsend {

class Sha256;

class FilePipeline {
 public:
  // Takes the open file; hash (none when no checksum is wanted) must outlive the
  // pipeline. expected is the most the caller will put.
  FilePipeline(SystemHandle file, Sha256* hash, std::uint64_t expected);
  ~FilePipeline();
  FilePipeline(const FilePipeline&) = delete;
  FilePipeline& operator=(const FilePipeline&) = delete;

  // Takes bytes; false once writing has failed (the error number is in failure()).
  // Bytes that were read into room() are taken where they lie, without a copy.
  bool put(std::string_view bytes);
  // The free end of the buffer being filled, handing a full one on first; empty once
  // writing has failed. Valid until the next put.
  std::span<char> room();
  // Hashes and writes what is left and waits for the helpers; true when every byte
  // went into the file.
  bool finish();
  // Ends the helpers without writing what is left.
  void stop();
  int failure() const { return failure_; }

  // The file itself, for what comes after the bytes; only once finished or stopped.
  const SystemHandle& file() const { return file_; }
  void closeFile() { file_.close(); }

 private:
  struct Slot {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
  };
  enum class Stage { hash, write };

  Slot& filling() { return slots_[published_ % slots_.size()]; }
  // The buffer being filled, with its memory and room for at least one byte.
  Slot* fillable();
  bool publish();
  bool startHelpers();
  void runStage(Stage stage);
  bool writeAll(std::string_view bytes, int* error) const;
  // Records a helper's failure and wakes everyone.
  void fail(int error);

  SystemHandle file_;
  Sha256* hash_;
  std::uint64_t expected_;
  std::vector<Slot> slots_;
  bool helpersRunning_ = false;
  bool helpersRefused_ = false;
  bool finished_ = false;
  int failure_ = 0;  // the caller's copy of the error, read without the lock

  std::mutex mutex_;               // guards the counters below; never held while hashing or writing
  std::condition_variable work_;   // helpers wait for a buffer, the end or a stop
  std::condition_variable space_;  // the caller waits for a free buffer
  std::uint64_t published_ = 0;    // buffers handed to the helpers
  std::uint64_t hashed_ = 0;
  std::uint64_t written_ = 0;
  bool closing_ = false;  // no more buffers will come
  bool producerWaiting_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::thread hasher_;
  std::thread writer_;
};

}  // namespace localsend
