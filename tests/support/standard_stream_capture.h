// Standard output or standard error led into a pipe for as long as a capture lives, so a
// test can read what the code under test wrote there. A thread drains the pipe so that a
// long write never blocks the writer. Writes that go through the system's own standard
// stream (a file descriptor, a standard handle) are caught.
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace testing_support {

enum class StandardStream { output, error };

class StandardStreamCapture {
 public:
  explicit StandardStreamCapture(StandardStream stream);
  ~StandardStreamCapture();
  StandardStreamCapture(const StandardStreamCapture&) = delete;
  StandardStreamCapture& operator=(const StandardStreamCapture&) = delete;

  // Puts the stream back and gives everything written meanwhile; later calls give the
  // same text.
  std::string finish();

 private:
  struct Redirect;  // the pipe and the stream it stands in for
  std::unique_ptr<Redirect> redirect_;
  std::string text_;
  std::thread reader_;
};

}  // namespace testing_support
