// What effects ask of the desktop around the terminal: the X11 clipboard (through
// xclip or xsel when there is a display), opening a file, folder or address with
// xdg-open, and editing a file in the user's editor. Programs are started with an
// argument list of our own, never through a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferrolan_term {

// One owner thread. The reasons given are for the screen, in the host's language.
class Desktop {
 public:
  explicit Desktop(std::string_view locale) : locale_(locale) {}
  // Leaves programs still running to themselves (they were started in sessions of
  // their own); reaps those that ended.
  ~Desktop() { reapChildren(); }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // False (and why) when there is no display or no tool to own the clipboard.
  bool copyToX11(const std::string& text, std::string* error);
  // xdg-open, detached, its output discarded.
  bool open(const std::string& target, std::string* error);
  // $EDITOR (split at spaces), else sensible-editor, else vi, on this terminal; waits
  // for it. Ctrl+C typed in the editor does not end this program.
  bool edit(const std::string& file, std::string* error);
  // Reaps the programs started that have ended since.
  void reapChildren();

 private:
  std::string locale_;
  std::vector<int> children_;
};

}  // namespace ferrolan_term
