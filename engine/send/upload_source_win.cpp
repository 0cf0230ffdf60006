// Not yet on Windows: no file is opened for an upload (ERROR_CALL_NOT_IMPLEMENTED), so every file of a send fails.
#include <windows.h>

#include "engine/send/upload_source.h"

namespace localsend {

UploadSource::~UploadSource() = default;

bool UploadSource::open(const std::u16string&, int* errorNumber) {
  *errorNumber = ERROR_CALL_NOT_IMPLEMENTED;
  return false;
}

std::int64_t UploadSource::read(void*, std::size_t) { return -1; }

}  // namespace localsend
