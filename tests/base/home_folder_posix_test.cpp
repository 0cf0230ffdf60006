// The home-folder rule on this system: HOME as the process has it, and the password
// database's entry for the user the process runs as.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/home_folder.h"

namespace {

// Sets or clears HOME for one scope.
class ScopedHome {
 public:
  explicit ScopedHome(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("HOME")) saved_ = old;
    if (value) {
      ::setenv("HOME", value->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  ~ScopedHome() {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(HomeFolder, ThisProcessTakesHomeOnlyWhenAbsolute) {
  const passwd* user = ::getpwuid(::geteuid());
  const std::string database = user && user->pw_dir ? user->pw_dir : "";
  EXPECT_EQ(base::passwordDatabaseHome(), database);
  const std::string fallback = database.starts_with('/') ? database : "";

  struct Case {
    std::optional<std::string> home;
    std::string expected;
  };
  const Case cases[] = {
      {"/srv/someone", "/srv/someone"},
      {"relative/home", fallback},
      {"", fallback},
      {std::nullopt, fallback},
  };
  for (const Case& c : cases) {
    ScopedHome home(c.home);
    EXPECT_EQ(base::homeFolder(), c.expected) << c.home.value_or("(unset)");
  }
}

}  // namespace
