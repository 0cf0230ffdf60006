// The terminal under ncurses (wide characters): draws a Layout, reads keys as the
// session's Key records, and steps aside while an editor runs. Only main() uses it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "host/layout.h"
#include "host/session.h"

namespace ferrolan_term {

class Screen {
 public:
  // The reasons open() gives are in the locale's language.
  explicit Screen(std::string_view locale) : locale_(locale) {}
  ~Screen() { close(); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // False (and why) when standard input and output are not a usable terminal.
  bool open(std::string* error);
  void close();

  // Columns and lines of the terminal, read anew after every resize.
  void size(int* width, int* height) const;
  void draw(const Layout& layout);
  // The keys typed within wait (nothing on time-out); text typed at once comes as one
  // text key (a space always alone), a paste as one paste key once it is whole.
  std::vector<Key> readKeys(std::chrono::milliseconds wait);

  // The terminal as it was before open(), for an editor; resume() takes it back.
  void suspend();
  void resume();
  // Bytes straight to the terminal (a clipboard escape), past ncurses.
  void writeRaw(std::string_view bytes);

  // The columns a character takes on this terminal; below 0 when it cannot be shown.
  static int columnsOf(char32_t c);

 private:
  std::string locale_;
  bool open_ = false;
  bool pasting_ = false;  // a paste began and has not ended yet
  std::string paste_;
};

}  // namespace ferrolan_term
