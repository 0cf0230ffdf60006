// The host's own view for choosing files without a desktop (F3): a path line with Tab
// completion above the entries of its folder. Up and Down move, Enter opens a folder,
// Space marks, and Enter hands the marked set (or the file under the selection when
// none is marked) over as the launcher's "files" action. Marks are absolute paths, so
// they stay while the user moves between folders. The session owns it while it shows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/folder_listing.h"

namespace ferrolan_term {

struct Key;

struct PickerEntry {
  std::string name;
  bool folder = false;
  bool marked = false;
  bool up = false;  // the ".." line
};

// What the picker shows, copied out for drawing.
struct PickerView {
  std::string pathLine;
  std::vector<PickerEntry> entries;  // of the path line's folder, filtered by its last part
  std::size_t selected = 0;
  std::string problem;  // why the folder could not be read; empty when it was
  std::size_t marked = 0;
};

class FilePicker {
 public:
  // startFolder is absolute.
  explicit FilePicker(const std::string& startFolder, FolderLister lister = listFolder);

  // The chosen paths when the key hands them over; the picker is done then, and also
  // after Esc or F3.
  std::optional<std::vector<std::string>> onKey(const Key& key);
  bool done() const { return done_; }
  PickerView view() const;

 private:
  std::string folder() const;  // the path line up to its last "/"
  std::string typedName() const;
  void setPathLine(std::string line);
  // Typed or pasted text, where "//" and "/~/" start the line again.
  void addToPathLine(const std::string& text);
  void toggleMark();
  std::optional<std::vector<std::string>> enter();

  FolderLister lister_;
  std::string pathLine_;
  std::string listedFolder_;
  std::vector<FolderEntry> entries_;  // of listedFolder_, folders first, by name
  std::string problem_;
  std::vector<PickerEntry> shown_;
  std::size_t selected_ = 0;
  std::vector<std::string> marked_;  // in the order marked
  bool done_ = false;
};

}  // namespace ferrolan_term
