// The file an upload streams from: opened once for reading with a sequential-scan hint,
// its size taken from the open handle, read piece by piece. Failures give errno-style
// numbers, which the client puts into its texts.
#pragma once

#include <cstdint>
#include <string>

namespace localsend {

class UploadSource {
 public:
  UploadSource() = default;
  ~UploadSource();
  UploadSource(const UploadSource&) = delete;
  UploadSource& operator=(const UploadSource&) = delete;

  // Opens the file and reads its size; false with errorNumber set on failure.
  bool open(const std::u16string& path, int* errorNumber);
  std::uint64_t size() const { return size_; }
  // Up to capacity bytes: the count, 0 at the end, -1 on error.
  std::int64_t read(void* buffer, std::size_t capacity);

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace localsend
