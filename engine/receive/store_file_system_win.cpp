// Not yet on Windows: every store call fails with ERROR_CALL_NOT_IMPLEMENTED (paths read as unreadable); only handles and error tests are real.
#include <windows.h>

#include "engine/receive/store_file_system.h"

namespace localsend {
namespace {

constexpr int kNotBuilt = ERROR_CALL_NOT_IMPLEMENTED;

}  // namespace

SystemHandle& SystemHandle::operator=(SystemHandle&& other) noexcept {
  if (this != &other) {
    close();
    native_ = other.release();
  }
  return *this;
}

void SystemHandle::close() {
  if (native_ != kNone) ::CloseHandle(reinterpret_cast<HANDLE>(release()));
}

bool nameTaken(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

bool lacksOriginMarks(int) { return false; }

bool pathExists(const std::u16string&) { return false; }

PathKind pathKind(const std::u16string&) { return PathKind::Unreadable; }

int makeFolders(const std::u16string&) { return kNotBuilt; }

std::optional<SystemHandle> openFolderBelow(const std::u16string&, const std::u16string&, int* error) {
  *error = kNotBuilt;
  return std::nullopt;
}

std::optional<SystemHandle> createNewFile(const SystemHandle&, const std::u16string&, int* error) {
  *error = kNotBuilt;
  return std::nullopt;
}

std::size_t writeSome(const SystemHandle&, std::string_view, int* error) {
  *error = kNotBuilt;
  return 0;
}

int markOrigin(const SystemHandle&, std::string_view) { return kNotBuilt; }

std::string volumeOf(const SystemHandle&) { return "unknown"; }

int markPartial(const SystemHandle&) { return kNotBuilt; }

int unmarkPartial(const SystemHandle&) { return kNotBuilt; }

PartialMark partialMarkOf(const SystemHandle&) { return PartialMark::notKept; }

int setFileTimes(const SystemHandle&, const FileMetadata&) { return kNotBuilt; }

int renameNoReplace(const SystemHandle&, const std::u16string&, const SystemHandle&, const std::u16string&) {
  return kNotBuilt;
}

int removeFile(const SystemHandle&, const std::u16string&) { return kNotBuilt; }

}  // namespace localsend
