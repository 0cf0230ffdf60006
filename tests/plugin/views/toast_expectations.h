// What a notification must show, compared field by field.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plugin/views/notifications.h"
#include "base/json.h"

namespace localsend_testing {

inline const std::string kKeyword = "ls";
inline constexpr const char* kOpenView = R"([{"text":"ls ","type":"setQuery"}])";
inline constexpr const char* kNoClick = "[]";

// What one event must show; a null title means no notification.
struct Expected {
  const char* title;
  const char* text;
  std::string click;
};

inline void expectToast(const std::optional<localsend::Toast>& toast, const Expected& expected) {
  if (expected.title == nullptr) {
    EXPECT_FALSE(toast.has_value()) << "unexpected notification: " << toast->title;
    return;
  }
  ASSERT_TRUE(toast.has_value());
  EXPECT_EQ(toast->title, expected.title);
  EXPECT_EQ(toast->text, expected.text);
  EXPECT_EQ(base::Json(toast->click).dump(), expected.click);
}

}  // namespace localsend_testing
