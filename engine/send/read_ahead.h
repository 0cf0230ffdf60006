// Reads an upload's file ahead on a helper thread, so that reading the file and
// encrypting and sending what was read run side by side. A file that fits into one
// piece is read on the caller's thread. Owned and called by one upload on one thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace localsend {

class UploadSource;

class ReadAhead {
 public:
  // Reads length bytes of source (which must outlive this) in pieces of pieceSize.
  ReadAhead(UploadSource& source, std::uint64_t length, std::size_t pieceSize);
  // Stops the helper and waits for it (after the read it may be in).
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next piece, valid until the next call; empty after the last one. false when
  // the file could not be read or ended before length bytes.
  bool next(std::string_view* piece);

 private:
  struct Piece {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };

  // Reads piece number index into its buffer; false on a failed or short read.
  bool readPiece(std::uint64_t index);
  void runHelper();

  UploadSource& source_;
  std::uint64_t length_;
  std::size_t pieceSize_;
  std::uint64_t pieceCount_;
  std::vector<Piece> ring_;
  std::uint64_t handed_ = 0;  // pieces given to the caller; the last one may be in use
  bool helperRunning_ = false;

  std::mutex mutex_;  // guards the fields below; never held while reading
  std::condition_variable changed_;
  std::uint64_t read_ = 0;      // pieces the helper has read
  std::uint64_t released_ = 0;  // pieces the caller is done with
  bool failed_ = false;
  bool stopping_ = false;
  std::thread helper_;
};

}  // namespace localsend
