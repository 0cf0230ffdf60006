/*
 * Fills a small ring of buffers from an UploadSource and hands them out in file order. With the
 * helper running, read_ counts the pieces it filled, handed_ those next() gave out, and released_
 * those the caller finished with, which the following next() call tells. As released_ <= handed_
 * <= read_, neither thread touches a buffer the other is using. Without a helper, next() calls
 * readPiece() itself.
 */
#include "engine/send/read_ahead.h"

#include <algorithm>
#include <system_error>

#include "base/thread_name.h"
#include "engine/send/upload_source.h"

namespace localsend {
namespace {

// At most three pieces: one being sent, one read and waiting, one being read.
constexpr std::size_t kRingSize = 3;

}  // namespace

ReadAhead::ReadAhead(UploadSource& source, std::uint64_t length, std::size_t pieceSize)
    : source_(source),
      length_(length),
      pieceSize_(std::max<std::size_t>(pieceSize, 1)),
      pieceCount_((length + pieceSize_ - 1) / pieceSize_) {
  // At least one buffer even for an empty file, since a piece's slot is its index modulo the ring
  // size.
  ring_.resize(static_cast<std::size_t>(std::clamp<std::uint64_t>(pieceCount_, 1, kRingSize)));
  for (Piece& piece : ring_) {
    piece.bytes.reset(
        new char[static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize_, std::max<std::uint64_t>(length, 1)))]);
  }
  if (pieceCount_ > 1) {
    try {
      helper_ = std::thread([this] { runHelper(); });
      helperRunning_ = true;
    } catch (const std::system_error&) {
      ring_.resize(1);  // no thread: the caller reads each piece itself
    }
  }
}

ReadAhead::~ReadAhead() {
  if (!helperRunning_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  helper_.join();
}

bool ReadAhead::readPiece(std::uint64_t index) {
  Piece& piece = ring_[index % ring_.size()];
  // The last piece may be shorter: 10 bytes in pieces of 4 make 3 pieces, and index 2 wants min(4,
  // 10 - 8) = 2.
  std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize_, length_ - index * pieceSize_));
  piece.size = 0;
  while (piece.size < wanted) {
    std::int64_t got = source_.read(piece.bytes.get() + piece.size, wanted - piece.size);
    if (got <= 0) return false;
    piece.size += static_cast<std::size_t>(got);
  }
  return true;
}

void ReadAhead::runHelper() {
  base::nameThisThread("send-read-ahead");
  for (std::uint64_t index = 0; index < pieceCount_; ++index) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // released_ never passes index, so the unsigned difference cannot wrap. With 3 buffers,
      // index 3 waits until piece 0 is released, because both use slot 0.
      changed_.wait(lock, [&] { return stopping_ || index - released_ < ring_.size(); });
      if (stopping_) return;
    }
    bool ok = readPiece(index);
    std::lock_guard<std::mutex> lock(mutex_);
    if (ok) {
      ++read_;
    } else {
      failed_ = true;
    }
    changed_.notify_all();
    if (!ok) return;
  }
}

bool ReadAhead::next(std::string_view* piece) {
  *piece = {};
  if (!helperRunning_) {
    if (handed_ == pieceCount_) return true;
    if (!readPiece(handed_)) return false;
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    if (handed_ > released_) {
      released_ = handed_;  // the caller is done with the piece it had
      changed_.notify_all();
    }
    if (handed_ == pieceCount_) return true;
    changed_.wait(lock, [&] { return failed_ || read_ > handed_; });
    // Pieces read before a failure are still handed out; false comes only once they are used up.
    if (read_ <= handed_) return false;
  }
  const Piece& ready = ring_[handed_ % ring_.size()];
  *piece = std::string_view(ready.bytes.get(), ready.size);
  ++handed_;
  return true;
}

}  // namespace localsend
