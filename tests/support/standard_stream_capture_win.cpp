// The capture as an anonymous pipe put in place of the process's standard handle with
// SetStdHandle.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/standard_stream_capture.h"

namespace testing_support {

// active tells whether the stream is redirected; saved cannot, since a process may have no
// standard handle and GetStdHandle then gives null.
struct StandardStreamCapture::Redirect {
  DWORD stream = 0;
  HANDLE saved = nullptr;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  bool active = false;
};

StandardStreamCapture::StandardStreamCapture(StandardStream stream) : redirect_(std::make_unique<Redirect>()) {
  redirect_->stream = stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  // On failure active stays false and no reader starts, so finish gives an empty text.
  if (!::CreatePipe(&redirect_->readEnd, &redirect_->writeEnd, nullptr, 0)) {
    ADD_FAILURE() << "no pipe for the capture (error " << ::GetLastError() << ")";
    return;
  }
  // The old handle is only borrowed: it is put back later and not closed here.
  redirect_->saved = ::GetStdHandle(redirect_->stream);
  ::SetStdHandle(redirect_->stream, redirect_->writeEnd);
  redirect_->active = true;
  // Reads while the test writes, as a full pipe would block the writer. text_ belongs to this
  // thread until the join.
  reader_ = std::thread([this, readEnd = redirect_->readEnd] {
    char chunk[4096];
    DWORD got = 0;
    // Fails with ERROR_BROKEN_PIPE once the write end is closed.
    while (::ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) text_.append(chunk, got);
  });
}

StandardStreamCapture::~StandardStreamCapture() { finish(); }

std::string StandardStreamCapture::finish() {
  if (redirect_->active) {
    ::SetStdHandle(redirect_->stream, redirect_->saved);
    ::CloseHandle(redirect_->writeEnd);
    redirect_->active = false;
    // Must follow the closing of writeEnd, which is what ends the reader's loop; only then may
    // readEnd be closed and text_ be read.
    reader_.join();
    ::CloseHandle(redirect_->readEnd);
  }
  return text_;
}

}  // namespace testing_support
