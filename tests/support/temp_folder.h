// A fresh folder under the system's temporary folder, removed with everything in it
// when the fixture ends. Tests build their small real world of files inside it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes a file (making its folders) and gives its path.
  std::filesystem::path write(std::string_view relative, std::string_view content) const;
  static std::string read(const std::filesystem::path& file);

 private:
  std::filesystem::path path_;
};

// The path in the engine's wide form (UTF-16), as the code under test takes paths.
std::u16string widePath(const std::filesystem::path& path);

}  // namespace testing_support
