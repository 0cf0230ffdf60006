// The capture as a pipe put in place of file descriptor 1 or 2 with dup2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/standard_stream_capture.h"

namespace testing_support {

// saved is at least 0 only while the stream is redirected, and finish goes by that.
struct StandardStreamCapture::Redirect {
  int stream = -1;
  int saved = -1;
  int readEnd = -1;
};

StandardStreamCapture::StandardStreamCapture(StandardStream stream) : redirect_(std::make_unique<Redirect>()) {
  redirect_->stream = stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
  int ends[2];
  if (::pipe(ends) != 0) {
    ADD_FAILURE() << "no pipe for the capture";
    return;
  }
  // Text buffered before the capture goes to the old stream, not into the pipe.
  std::fflush(stream == StandardStream::output ? stdout : stderr);
  redirect_->readEnd = ends[0];
  redirect_->saved = ::dup(redirect_->stream);
  ::dup2(ends[1], redirect_->stream);
  ::close(ends[1]);
  // This thread alone touches text_ until finish has joined it.
  reader_ = std::thread([this, readEnd = ends[0]] {
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(readEnd, chunk, sizeof chunk)) > 0) text_.append(chunk, static_cast<std::size_t>(got));
  });
}

StandardStreamCapture::~StandardStreamCapture() { finish(); }

std::string StandardStreamCapture::finish() {
  if (redirect_->saved >= 0) {
    // Flushed while the pipe is still in place, so buffered text lands in the capture.
    std::fflush(redirect_->stream == STDOUT_FILENO ? stdout : stderr);
    ::dup2(redirect_->saved, redirect_->stream);
    ::close(redirect_->saved);
    redirect_->saved = -1;
    // Putting the stream back closed this process's last write end, so the reader sees the end and
    // stops. Joining before that would wait forever.
    reader_.join();
    ::close(redirect_->readEnd);
  }
  return text_;
}

}  // namespace testing_support
