// A quick count of the files and bytes the user has chosen, for the send view while
// the choice is still being made. Bounded by a time budget and by the send limit of
// 10,000 files; it never looks into network locations. Runs on a background task.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace localsend {

struct Summary {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  // Counting stopped early (budget, 10,000 files) or some items have no known size.
  bool partial = false;
  // Chosen paths on network locations: one file of unknown size each.
  std::uint64_t onNetwork = 0;
  // Last components of the first three chosen paths, whether or not they exist.
  std::vector<std::string> names;

  bool operator==(const Summary&) const = default;
};

// Never fails; whatever could not be counted in time makes the result partial.
Summary summarize(const std::vector<std::u16string>& paths, std::int64_t budgetMs);

// The same with the clock given (steady nanoseconds), so a caller can tell exactly
// when the budget runs out.
Summary summarize(const std::vector<std::u16string>& paths, std::int64_t budgetMs,
                  const std::function<std::int64_t()>& steadyNowNs);

}  // namespace localsend
