#include "host/file_picker.h"

#include <algorithm>

#include "base/home_folder.h"
#include "base/text.h"
#include "host/path_completion.h"
#include "host/pasted_text.h"
#include "host/session.h"

namespace ferrolan_term {
namespace {

// Longer than any path the system opens.
constexpr std::size_t kMostPathLineBytes = 4096;

// Path lines take names, not line breaks or tabs (a paste of a path may end in one).
std::string withoutControls(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) kept += c;
  }
  return kept;
}

// As in a file chooser, typing "//" starts again at the root and "/~/" at the home
// folder, so a whole path can be typed or pasted over the folder shown. (Only typed
// text: a folder named "~" is still opened by Enter.)
std::string restarted(std::string line) {
  if (std::size_t root = line.rfind("//"); root != std::string::npos) line.erase(0, root + 1);
  if (std::size_t home = line.rfind("/~/"); home != std::string::npos) {
    std::string folder = base::homeFolder();
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (!folder.empty()) line = folder + line.substr(home + 2);
  }
  return line;
}

}  // namespace

FilePicker::FilePicker(const std::string& startFolder, FolderLister lister) : lister_(std::move(lister)) {
  std::string line = startFolder.empty() || startFolder[0] != '/' ? std::string("/") : startFolder;
  if (line.back() != '/') line += '/';
  setPathLine(std::move(line));
}

std::string FilePicker::folder() const { return pathLine_.substr(0, pathLine_.rfind('/') + 1); }

std::string FilePicker::typedName() const { return pathLine_.substr(pathLine_.rfind('/') + 1); }

void FilePicker::setPathLine(std::string line) {
  pathLine_ = std::move(line);
  const std::string shownFolder = folder();
  if (shownFolder != listedFolder_) {
    listedFolder_ = shownFolder;
    problem_.clear();
    if (!lister_(shownFolder, &entries_, &problem_)) {
      entries_.clear();
      if (problem_.empty()) problem_ = "unknown";
    }
    std::sort(entries_.begin(), entries_.end(), [](const FolderEntry& a, const FolderEntry& b) {
      return a.folder != b.folder ? a.folder : a.name < b.name;
    });
  }
  const std::string typed = typedName();
  shown_.clear();
  if (typed.empty() && shownFolder != "/") shown_.push_back({"..", true, false, true});
  for (const FolderEntry& entry : entries_) {
    if (!entryShown(typed, entry.name)) continue;
    const bool marked = std::find(marked_.begin(), marked_.end(), shownFolder + entry.name) != marked_.end();
    shown_.push_back({entry.name, entry.folder, marked, false});
  }
  // The first entry of the folder is chosen, not the way back up.
  selected_ = shown_.size() > 1 && shown_[0].up ? 1 : 0;
}

void FilePicker::addToPathLine(const std::string& text) {
  if (pathLine_.size() + text.size() > kMostPathLineBytes) return;
  setPathLine(restarted(pathLine_ + text));
}

void FilePicker::toggleMark() {
  if (selected_ >= shown_.size() || shown_[selected_].up) return;
  PickerEntry& entry = shown_[selected_];
  const std::string path = folder() + entry.name;
  auto found = std::find(marked_.begin(), marked_.end(), path);
  if (found == marked_.end()) {
    marked_.push_back(path);
  } else {
    marked_.erase(found);
  }
  entry.marked = !entry.marked;
  // On to the next, so that a run of entries is marked by pressing Space again.
  if (selected_ + 1 < shown_.size()) ++selected_;
}

std::optional<std::vector<std::string>> FilePicker::enter() {
  if (selected_ < shown_.size()) {
    const PickerEntry& entry = shown_[selected_];
    if (entry.up) {
      std::string parent = folder();
      parent.pop_back();
      setPathLine(parent.substr(0, parent.rfind('/') + 1));
      return std::nullopt;
    }
    if (entry.folder && !entry.marked) {
      setPathLine(folder() + entry.name + "/");
      return std::nullopt;
    }
    if (marked_.empty()) {
      done_ = true;
      return std::vector<std::string>{folder() + entry.name};
    }
  }
  if (marked_.empty()) return std::nullopt;
  done_ = true;
  return marked_;
}

std::optional<std::vector<std::string>> FilePicker::onKey(const Key& key) {
  if (done_) return std::nullopt;
  switch (key.kind) {
    case Key::Kind::text:
      if (key.text == " ") {
        toggleMark();
      } else {
        addToPathLine(withoutControls(key.text));
      }
      return std::nullopt;
    case Key::Kind::paste:
      addToPathLine(withoutControls(pastedText(key.text)));
      return std::nullopt;
    case Key::Kind::backspace:
      if (pathLine_.size() > 1) setPathLine(base::cutUtf8(pathLine_, pathLine_.size() - 1));
      return std::nullopt;
    case Key::Kind::tab:
      setPathLine(folder() + completedName(typedName(), entries_));
      return std::nullopt;
    case Key::Kind::up:
      if (selected_ > 0) --selected_;
      return std::nullopt;
    case Key::Kind::down:
      if (selected_ + 1 < shown_.size()) ++selected_;
      return std::nullopt;
    case Key::Kind::enter:
      return enter();
    case Key::Kind::escape:
    case Key::Kind::pickFiles:
    case Key::Kind::quit:
      done_ = true;
      return std::nullopt;
    case Key::Kind::notificationClick:
      return std::nullopt;
  }
  return std::nullopt;
}

PickerView FilePicker::view() const {
  return {
      .pathLine = pathLine_, .entries = shown_, .selected = selected_, .problem = problem_, .marked = marked_.size()};
}

}  // namespace ferrolan_term
