// Drives the terminal through ncurses; this macro has curses.h declare the wide-character calls
// such as get_wch. open() sets the modes, colours and paste marks that readKeys() relies on, and
// close() undoes them, also from the destructor. suspend() and resume() form a pair inside that
// span, with open_ staying true. Bracketed paste is switched by raw bytes beside curses, so each
// way in or out has to switch it too.
#define NCURSES_WIDECHAR 1
#include "host/screen.h"

#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "host/language.h"
#include "base/text.h"
#include "base/text_width.h"

namespace ferrolan_term {
namespace {

// Numbering starts at 1 because curses keeps pair 0 for the default colours.
enum Pair : short { kKeywordPair = 1, kRulePair, kNoticePair, kAlarmPair };

// How long curses waits after an Esc byte to tell the Escape key from the start of a longer
// sequence.
constexpr int kEscapeDelayMs = 25;
constexpr int kMostKeysAtOnce = 4096;
// In raw mode Ctrl with a letter arrives as the letter's place in the alphabet: C is 3, H is 8, O
// is 15.
constexpr wint_t kCtrlC = 3;
constexpr wint_t kCtrlH = 8;
constexpr wint_t kCtrlO = 15;
constexpr wint_t kEscape = 27;
constexpr wint_t kDelete = 127;
// Bracketed paste: the terminal marks a paste with these, once asked to.
constexpr const char* kPasteOn = "\x1b[?2004h";
constexpr const char* kPasteOff = "\x1b[?2004l";
// Codes above KEY_MAX cannot clash with the keys curses defines itself.
constexpr int kPasteStartKey = KEY_MAX + 1;
constexpr int kPasteEndKey = KEY_MAX + 2;
// A paste longer than this keeps only its beginning (the query takes far less).
constexpr std::size_t kMostPasteBytes = 1u << 20;

// ncurses puts the terminal back when SIGINT or SIGTERM end the program; bracketed
// paste, which it does not know, is turned off first by these, which then call its
// handlers.
struct sigaction previousInterrupt {};
struct sigaction previousTerminate {};

// Runs inside a signal handler, hence plain write() and no stdio. Where no earlier handler exists,
// the default action is put back and the signal raised again, so the program still ends by that
// signal.
void pasteOffThenPrevious(int signalNumber) {
  ssize_t ignored = ::write(STDOUT_FILENO, kPasteOff, std::strlen(kPasteOff));
  (void)ignored;
  const struct sigaction& previous = signalNumber == SIGINT ? previousInterrupt : previousTerminate;
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signalNumber);
    return;
  }
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// Turning off puts back what turning on saved, so it may only follow a turn on.
void watchEndingSignals(bool on) {
  if (!on) {
    ::sigaction(SIGINT, &previousInterrupt, nullptr);
    ::sigaction(SIGTERM, &previousTerminate, nullptr);
    return;
  }
  struct sigaction action {};
  action.sa_handler = pasteOffThenPrevious;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &previousInterrupt);
  ::sigaction(SIGTERM, &action, &previousTerminate);
}

// Without colours the rule is told apart by dimming and the alarm by reversing; keyword and notice
// are then both just bold.
attr_t attributesOf(Style style) {
  const bool colors = has_colors();
  switch (style) {
    case Style::plain:
      return A_NORMAL;
    case Style::keyword:
      return A_BOLD | (colors ? COLOR_PAIR(kKeywordPair) : A_NORMAL);
    case Style::rule:
      return colors ? COLOR_PAIR(kRulePair) : A_DIM;
    case Style::selected:
      return A_REVERSE;
    case Style::dim:
      return A_DIM;
    case Style::notice:
      return A_BOLD | (colors ? COLOR_PAIR(kNoticePair) : A_NORMAL);
    case Style::alarm:
      return A_BOLD | (colors ? COLOR_PAIR(kAlarmPair) : A_REVERSE);
  }
  return A_NORMAL;
}

std::string utf8Of(wint_t c) {
  std::string text;
  // Unicode ends at 0x10FFFF; a code beyond it gives an empty string.
  if (static_cast<std::uint32_t>(c) < 0x110000) base::appendUtf8(text, static_cast<char32_t>(c));
  return text;
}

// One key read by get_wch; false for keys that mean nothing here (and the resize,
// which the next draw handles by itself).
bool keyOf(int kind, wint_t code, Key* key) {
  // The kind has to be checked first, since the numbers overlap: 259 is KEY_UP as a key code but
  // the letter U+0103 as a character.
  if (kind == KEY_CODE_YES) {
    switch (code) {
      case KEY_UP:
        key->kind = Key::Kind::up;
        return true;
      case KEY_DOWN:
        key->kind = Key::Kind::down;
        return true;
      case KEY_BACKSPACE:
        key->kind = Key::Kind::backspace;
        return true;
      case KEY_ENTER:
        key->kind = Key::Kind::enter;
        return true;
      case KEY_BTAB:
        key->kind = Key::Kind::tab;
        return true;
      case KEY_F(2):
        key->kind = Key::Kind::notificationClick;
        return true;
      case KEY_F(3):
        key->kind = Key::Kind::pickFiles;
        return true;
      default:
        return false;
    }
  }
  switch (code) {
    case kCtrlC:
      key->kind = Key::Kind::quit;
      return true;
    case kEscape:
      key->kind = Key::Kind::escape;
      return true;
    case L'\r':
    case L'\n':
      key->kind = Key::Kind::enter;
      return true;
    case L'\t':
      key->kind = Key::Kind::tab;
      return true;
    case kDelete:
    case kCtrlH:
      key->kind = Key::Kind::backspace;
      return true;
    case kCtrlO:
      key->kind = Key::Kind::notificationClick;
      return true;
    default:
      break;
  }
  // The control ranges 0x00 to 0x1F and 0x7F to 0x9F are no text; those with a meaning here were
  // taken by the switch.
  if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return false;
  key->kind = Key::Kind::text;
  key->text = utf8Of(code);
  return true;
}

}  // namespace

bool Screen::open(std::string* error) {
  if (open_) return true;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    *error = pick(locale_, "ferrolan-term 的标准输入和输出需要是终端",
                  "ferrolan-term needs a terminal on its standard input and output");
    return false;
  }
  // The locale has to be set before newterm, as curses takes the character encoding from it.
  std::setlocale(LC_ALL, "");
  // Rows in Chinese need a UTF-8 character type even where the locale is plain C.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    const char* term = std::getenv("TERM");
    *error = pick(locale_, "无法使用终端“", "cannot use the terminal \"") + std::string(term ? term : "") +
             pick(locale_, "”", "\"");
    return false;
  }
  open_ = true;
  set_escdelay(kEscapeDelayMs);
  // raw() delivers Ctrl+C as a character instead of SIGINT, which lets the session ask before it
  // quits. keypad() below makes curses turn the arrow and function key sequences into single
  // codes.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  if (has_colors()) {
    start_color();
    // Needed for the -1 below, which stands for the terminal's own background.
    use_default_colors();
    init_pair(kKeywordPair, COLOR_CYAN, -1);
    init_pair(kRulePair, COLOR_BLUE, -1);
    init_pair(kNoticePair, COLOR_YELLOW, -1);
    init_pair(kAlarmPair, COLOR_RED, -1);
  }
  // Curses now reports each paste mark as one key code, so readKeys() need not look for the bytes.
  define_key("\x1b[200~", kPasteStartKey);
  define_key("\x1b[201~", kPasteEndKey);
  // Comes after newterm so that the handlers saved as previous are the ones curses installed.
  watchEndingSignals(true);
  writeRaw(kPasteOn);
  return true;
}

void Screen::close() {
  if (!open_) return;
  writeRaw(kPasteOff);
  watchEndingSignals(false);
  endwin();
  open_ = false;
}

void Screen::size(int* width, int* height) const {
  *width = COLS;
  *height = LINES;
}

void Screen::draw(const Layout& layout) {
  erase();
  const int width = COLS;
  // Layout lines below the terminal's last line are not drawn.
  for (std::size_t y = 0; y < layout.lines.size() && static_cast<int>(y) < LINES; ++y) {
    const ScreenLine& line = layout.lines[y];
    move(static_cast<int>(y), 0);
    for (const Segment& segment : line.segments) {
      attrset(attributesOf(segment.style));
      addstr(segment.text.c_str());
    }
    attrset(attributesOf(line.fill));
    int x = getcurx(stdscr);
    if (line.fill == Style::rule) {
      if (x < width) mvhline(static_cast<int>(y), x, ACS_HLINE, width - x);
    } else if (line.fill != Style::plain) {
      // The last cell of the last line is left alone: writing it would scroll.
      const int end = static_cast<int>(y) + 1 == LINES ? width - 1 : width;
      for (; x < end; ++x) addch(' ');
    }
  }
  attrset(A_NORMAL);
  // Placed last, because all the drawing above moves the cursor.
  move(layout.cursorLine, layout.cursorColumn);
  refresh();
}

// A paste may span several calls: pasting_ and paste_ carry the part read so far, and nothing of
// it is returned before its end mark.
std::vector<Key> Screen::readKeys(std::chrono::milliseconds wait) {
  std::vector<Key> keys;
  timeout(static_cast<int>(wait.count()));
  for (int read = 0; read < kMostKeysAtOnce; ++read) {
    wint_t code = 0;
    int kind = get_wch(&code);
    if (kind == ERR) break;
    // Only the first key is waited for; after it the loop takes what is already there and stops at
    // the first gap.
    timeout(0);
    if (kind == KEY_CODE_YES && code == kPasteStartKey) {
      pasting_ = true;
      paste_.clear();
      continue;
    }
    if (kind == KEY_CODE_YES && code == kPasteEndKey) {
      // An end mark without a start gives no key.
      if (pasting_) keys.push_back({Key::Kind::paste, std::move(paste_)});
      pasting_ = false;
      paste_.clear();
      continue;
    }
    if (pasting_) {
      // Keys the terminal's sequences would make inside a paste are only text here.
      if (kind != KEY_CODE_YES && paste_.size() < kMostPasteBytes) paste_ += utf8Of(code);
      continue;
    }
    Key key;
    // "ab c" typed at once becomes three keys: "ab", " " and "c".
    if (keyOf(kind, code, &key)) {
      // A typed space stays a key of its own: the picker marks with it.
      if (key.kind == Key::Kind::text && key.text != " " && !keys.empty() && keys.back().kind == Key::Kind::text &&
          keys.back().text != " ") {
        keys.back().text += key.text;
      } else {
        keys.push_back(std::move(key));
      }
    }
  }
  return keys;
}

void Screen::suspend() {
  if (!open_) return;
  writeRaw(kPasteOff);
  // Saves the modes open() set, for resume() to bring back; after endwin() it would save the wrong
  // ones.
  def_prog_mode();
  endwin();
}

void Screen::resume() {
  if (!open_) return;
  reset_prog_mode();
  writeRaw(kPasteOn);
  // Curses cannot know what the editor left on the screen, so the refresh must repaint every cell
  // instead of only the changed ones.
  clearok(stdscr, TRUE);
  refresh();
}

void Screen::writeRaw(std::string_view bytes) {
  // Output still buffered in stdout goes first, which keeps the order of what the terminal
  // receives.
  std::fflush(stdout);
  while (!bytes.empty()) {
    ssize_t wrote = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (wrote <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

int Screen::columnsOf(char32_t c) { return base::codePointColumns(c); }

}  // namespace ferrolan_term
