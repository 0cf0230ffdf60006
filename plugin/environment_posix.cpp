/*
 * Expands variables in a folder setting and asks the system for the host name and the program's
 * path. The expansion is one left-to-right scan: at each "%" or "$", referenceAt finds where a
 * reference ends and what it names, and variable looks that name up. Scanning goes on behind the
 * reference, never inside an inserted value, so a value that contains "$" cannot expand again.
 */
#include "plugin/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "base/text.h"

namespace localsend {
namespace {

std::optional<std::u16string> variable(std::u16string_view name) {
  // An empty name, as in "%%" or "${}", counts as unset and so keeps its text. A zero inside would
  // cut the name short for getenv and look up another variable.
  if (name.empty() || name.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  const char* value = std::getenv(base::toUtf8(name).c_str());
  if (value == nullptr) return std::nullopt;
  return base::toWide(value);
}

bool startsShellName(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || unit == u'_';
}

bool continuesShellName(char16_t unit) { return startsShellName(unit) || (unit >= u'0' && unit <= u'9'); }

// The end (one past the last unit) of the reference that starts at text[at], together
// with the variable's name, or nothing when no reference starts there.
struct Reference {
  std::size_t end;
  std::u16string_view name;
};

std::optional<Reference> referenceAt(std::u16string_view text, std::size_t at) {
  if (text[at] == u'%') {
    const std::size_t close = text.find(u'%', at + 1);
    if (close == std::u16string_view::npos) return std::nullopt;
    return Reference{close + 1, text.substr(at + 1, close - at - 1)};
  }
  if (text[at] != u'$' || at + 1 >= text.size()) return std::nullopt;
  if (text[at + 1] == u'{') {
    const std::size_t close = text.find(u'}', at + 2);
    if (close == std::u16string_view::npos) return std::nullopt;
    return Reference{close + 1, text.substr(at + 2, close - at - 2)};
  }
  if (!startsShellName(text[at + 1])) return std::nullopt;
  std::size_t end = at + 2;
  while (end < text.size() && continuesShellName(text[end])) ++end;
  // "$A-b" stops at the "-": end is 2 and the name is "A".
  return Reference{end, text.substr(at + 1, end - at - 1)};
}

}  // namespace

std::u16string expandEnvironment(const std::u16string& text) {
  std::u16string result;
  std::size_t at = 0;
  if (!text.empty() && text[0] == u'~' && (text.size() == 1 || text[1] == u'/')) {
    // Without HOME, at stays 0 and the "~" is copied like any other text.
    if (auto home = variable(u"HOME")) {
      result = *home;
      at = 1;
    }
  }
  // An unset variable's text is copied as it stands and scanning goes on after it, so
  // "%UNSET%" never turns into something else.
  std::size_t copiedUpTo = at;
  while (at < text.size()) {
    const auto reference = (text[at] == u'%' || text[at] == u'$') ? referenceAt(text, at) : std::nullopt;
    if (!reference) {
      ++at;
      continue;
    }
    if (auto value = variable(reference->name)) {
      // With X unset and Y set to "b", "a$X/$Y" copies nothing at $X; at $Y the pending "a$X/"
      // goes in first, then "b".
      result.append(text, copiedUpTo, at - copiedUpTo);
      result += *value;
      copiedUpTo = reference->end;
    }
    at = reference->end;
  }
  result.append(text, copiedUpTo, std::u16string::npos);
  return result;
}

std::string computerName() {
  char name[256] = {};
  // The last byte is withheld from the call, so the name ends in a zero even when it was cut.
  if (gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') return base::cleanUtf8(name);
  return "Linux";
}

std::filesystem::path programPath() {
  std::error_code failed;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::filesystem::path() : path;
}

}  // namespace localsend
