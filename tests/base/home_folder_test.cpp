// The one home-folder rule: an absolute HOME, else the password database's entry when
// that is absolute, else none; the database is asked only when HOME does not do.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/home_folder.h"

namespace {

TEST(HomeFolder, AnAbsoluteHomeElseThePasswordDatabase) {
  struct Case {
    std::optional<std::string> home;  // nothing: HOME is not set
    std::string passwordHome;
    std::string expected;
    bool databaseAsked;
  };
  const Case cases[] = {
      {"/home/u", "/var/p", "/home/u", false},  {"/", "/var/p", "/", false},
      {"/home/u/", "", "/home/u/", false},      {"relative/u", "/var/p", "/var/p", true},
      {"~", "/var/p", "/var/p", true},          {"", "/var/p", "/var/p", true},
      {std::nullopt, "/var/p", "/var/p", true}, {std::nullopt, "", "", true},
      {"relative/u", "relative/p", "", true},   {"", "", "", true},
  };
  for (const Case& c : cases) {
    bool asked = false;
    const std::string home = c.home.value_or("");
    const std::string chosen = base::homeFolderOf(home, [&] {
      asked = true;
      return c.passwordHome;
    });
    EXPECT_EQ(chosen, c.expected) << home << " / " << c.passwordHome;
    EXPECT_EQ(asked, c.databaseAsked) << home << " / " << c.passwordHome;
  }
  EXPECT_EQ(base::homeFolderOf("rel", nullptr), "");
}

}  // namespace
