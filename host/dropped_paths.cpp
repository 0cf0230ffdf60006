/*
 * Decides whether a paste consists only of existing absolute paths. Each line is trimmed, split
 * into words by shell quoting and checked through the caller's exists; a line that fails as words
 * is tried once more as one raw path. A line that fits neither way empties the whole result, so
 * the caller gets no part of a mixed paste.
 */
#include "host/dropped_paths.h"

#include <algorithm>

#include "base/file_uri.h"
#include "base/text.h"

namespace ferrolan_term {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool allExist(const std::vector<std::string>& paths, const std::function<bool(const std::string&)>& exists) {
  return std::all_of(paths.begin(), paths.end(),
                     [&exists](const std::string& path) { return !path.empty() && path[0] == '/' && exists(path); });
}

}  // namespace

bool shellWords(std::string_view line, std::vector<std::string>* words) {
  words->clear();
  std::string word;
  bool inWord = false;
  // inWord, not the length of word, tells whether a word has begun, so a bare '' still ends as an
  // empty word, which allExist refuses.
  auto finish = [&] {
    if (!inWord) return;
    std::string path = base::localPathOfFileUri(word);
    words->push_back(path.empty() ? std::move(word) : std::move(path));
    word.clear();
    inWord = false;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (isBlank(c)) {
      finish();
      continue;
    }
    // Quotes do not end a word: /a' 'b is the single word "/a b".
    inWord = true;
    if (c == '\\') {
      if (++i < line.size()) word += line[i];
    } else if (c == '\'') {
      const std::size_t close = line.find('\'', i + 1);
      if (close == std::string_view::npos) return false;
      word.append(line.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == '"') {
      // Inside double quotes a backslash escapes only what the shell would expand.
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size() &&
            std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos)
          ++i;
        word += line[i];
      }
      if (i >= line.size()) return false;
    } else {
      word += c;
    }
  }
  finish();
  return true;
}

std::vector<std::string> droppedPaths(std::string_view paste, const std::function<bool(const std::string&)>& exists) {
  std::vector<std::string> paths;
  std::vector<std::string> words;
  while (!paste.empty()) {
    const std::size_t feed = paste.find('\n');
    const std::string line = base::trimSpace(paste.substr(0, feed));
    paste.remove_prefix(feed == std::string_view::npos ? paste.size() : feed + 1);
    if (line.empty()) continue;
    // An unquoted /a b.txt splits into "/a" and "b.txt"; the second is not absolute, so the line
    // is then tried whole.
    if (shellWords(line, &words) && allExist(words, exists)) {
      paths.insert(paths.end(), words.begin(), words.end());
    } else if (line[0] == '/' && exists(line)) {
      paths.push_back(line);
    } else {
      return {};
    }
    if (paths.size() > kMostDroppedPaths) return {};
  }
  return paths;
}

}  // namespace ferrolan_term
