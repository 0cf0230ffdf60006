// The clipboard on X11: two connections of our own, each opened on first use and kept
// for the process. The watch connection only counts XFixes owner changes of CLIPBOARD;
// the read connection asks the owner for the data, with a fresh hidden window as the
// requestor for every read, so a late answer to a read that gave up lands on a window
// that is gone and can never be taken for the answer to a later one.
#include "plugin/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string_view>

#include "plugin/clipboard_forms.h"
#include "base/log.h"
#include "base/text.h"

namespace localsend {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The owner's every answer (the first reply and each part of an incremental transfer)
// comes within this or the read gives up.
constexpr auto kAnswerWait = 50ms;
constexpr auto kWholeReadWait = 2s;
// Reading stops once this much has come: a file list of kMostClipFiles long paths fits,
// and a text this long is surely cut, with enough left for kCutClipTextUnits units.
constexpr std::size_t kMostFileListBytes = 16u << 20;
constexpr std::size_t kMostTextBytes = 2u << 20;
// A property length, in 32-bit units, that asks for all of it.
constexpr long kWholeProperty = 0x1FFFFFFF;

// ---- Xlib's process-wide settings ---------------------------------------------------

// Xlib's own handlers end the process on a protocol error or a lost connection; in the
// plug-in neither may take the launcher's plug-in down. No other code of this process
// talks to X, so the handlers are ours to set.
int ignoreProtocolError(Display*, XErrorEvent*) { return 0; }
int reportLostConnection(Display*) {
  base::logWarning("the X display of the clipboard went away");
  return 0;
}

void prepareXlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(ignoreProtocolError);
    XSetIOErrorHandler(reportLostConnection);
  });
}

// One connection to the display named by DISPLAY. Once lost, every call on it gives
// up at once and it is never used again.
struct Connection {
  Display* display = nullptr;
  bool lost = false;  // set by Xlib's exit handler, on the thread whose call found it

  bool open() {
    prepareXlib();
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XSetIOErrorExitHandler(
        display, [](Display*, void* self) { static_cast<Connection*>(self)->lost = true; }, this);
    return true;
  }
  bool usable() const { return display != nullptr && !lost; }
};

// ---- the owner watch ----------------------------------------------------------------

class OwnerWatch {
 public:
  std::uint32_t sequence() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!tried_) {
      tried_ = true;
      start();
    }
    if (!connection_.usable()) return 0;
    // One round trip: every owner change the server made before it is then queued here.
    XSync(connection_.display, False);
    while (connection_.usable() && XPending(connection_.display) > 0) {
      XEvent event;
      XNextEvent(connection_.display, &event);
      if (event.type == eventBase_ + XFixesSelectionNotify) ++sequence_;
    }
    if (!connection_.usable()) return 0;
    if (sequence_ == 0) sequence_ = 1;  // after a wrap: 0 stays "no display"
    return sequence_;
  }

 private:
  void start() {
    if (!connection_.open()) {
      base::logInfo("no X display: the clipboard stays empty");
      return;
    }
    Display* display = connection_.display;
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase_, &errorBase)) {
      base::logWarning("the X display has no XFixes: the clipboard stays empty");
      connection_.lost = true;
      return;
    }
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    // A copy, the owner's window going and the owner quitting all change what is there.
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), clipboard,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    sequence_ = 1;
  }

  std::mutex lock_;  // guards everything below; held across the round trip in sequence()
  bool tried_ = false;
  Connection connection_;
  int eventBase_ = 0;
  std::uint32_t sequence_ = 0;
};

// ---- the read -----------------------------------------------------------------------

struct Atoms {
  Atom clipboard, targets, incr, utf8String, uriList, gnomeFiles, destination;
};

// What the owner put into our property. format 32 data is kept as atoms.
struct Property {
  bool given = false;  // false: the owner refused the format
  Atom type = None;
  int format = 0;
  std::string bytes;
  std::vector<Atom> atoms;
};

// One read from start to end: its own requestor window, destroyed with it.
class Transfer {
 public:
  Transfer(Connection& connection, const Atoms& atoms)
      : connection_(connection),
        display_(connection.display),
        atoms_(atoms),
        wholeDeadline_(Clock::now() + kWholeReadWait) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWEventMask, &attributes);
  }
  ~Transfer() {
    if (!connection_.usable()) return;
    XDestroyWindow(display_, window_);
    XFlush(display_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Nothing when the owner did not answer in time or the connection went.
  std::optional<Property> fetch(Atom target, std::size_t mostBytes) {
    XConvertSelection(display_, atoms_.clipboard, target, atoms_.destination, window_, CurrentTime);
    XEvent event;
    const bool answered = waitFor(&event, [&](const XEvent& e) {
      return e.type == SelectionNotify && e.xselection.requestor == window_ &&
             e.xselection.selection == atoms_.clipboard && e.xselection.target == target;
    });
    if (!answered) return std::nullopt;
    if (event.xselection.property == None) return Property{};
    std::optional<Property> property = take();
    if (!property || property->type != atoms_.incr) return property;
    return takeIncrementally(mostBytes);
  }

 private:
  // Reads our property whole and deletes it (which asks an incremental owner for more).
  std::optional<Property> take() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_, window_, atoms_.destination, 0, kWholeProperty, True,
                                          AnyPropertyType, &type, &format, &count, &after, &data);
    if (status != Success || !connection_.usable()) {
      if (data != nullptr) XFree(data);
      return std::nullopt;
    }
    Property property;
    property.given = type != None;
    property.type = type;
    property.format = format;
    if (data != nullptr) {
      if (format == 8) property.bytes.assign(reinterpret_cast<const char*>(data), count);
      if (format == 32) {
        const long* items = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items over as longs
        property.atoms.assign(items, items + count);
      }
      XFree(data);
    }
    return property;
  }

  // The owner writes one part after another into our property, each after we deleted
  // the one before; an empty part ends it. Reading stops early once mostBytes have
  // come (destroying the window tells the owner).
  std::optional<Property> takeIncrementally(std::size_t mostBytes) {
    Property whole;
    whole.given = true;
    for (;;) {
      XEvent event;
      const bool written = waitFor(&event, [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == atoms_.destination &&
               e.xproperty.state == PropertyNewValue;
      });
      if (!written) return std::nullopt;
      std::optional<Property> part = take();
      if (!part) return std::nullopt;
      if (part->bytes.empty() && part->atoms.empty()) return whole;
      whole.type = part->type;
      whole.format = part->format;
      whole.bytes += part->bytes;
      whole.atoms.insert(whole.atoms.end(), part->atoms.begin(), part->atoms.end());
      if (whole.bytes.size() >= mostBytes) return whole;
    }
  }

  // Takes events until one matches; gives up after kAnswerWait or at the read's end.
  bool waitFor(XEvent* event, const std::function<bool(const XEvent&)>& matches) {
    const Clock::time_point deadline = std::min(Clock::now() + kAnswerWait, wholeDeadline_);
    for (;;) {
      while (connection_.usable() && XPending(display_) > 0) {
        XNextEvent(display_, event);
        if (matches(*event)) return true;
      }
      if (!connection_.usable()) return false;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{ConnectionNumber(display_), POLLIN, 0};
      poll(&ready, 1, static_cast<int>(left.count()));
    }
  }

  Connection& connection_;
  Display* display_;
  const Atoms& atoms_;
  Clock::time_point wholeDeadline_;
  Window window_ = None;
};

class Reader {
 public:
  std::optional<Clip> read(std::uint32_t sequence) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!tried_) {
      tried_ = true;
      start();
    }
    if (!connection_.usable()) return std::nullopt;
    Clip clip;
    clip.sequence = sequence;
    if (XGetSelectionOwner(connection_.display, atoms_.clipboard) == None) {
      if (!connection_.usable()) return std::nullopt;
      clip.valid = true;  // nobody copied anything: an empty clipboard
      return clip;
    }
    Transfer transfer(connection_, atoms_);
    if (!readInto(transfer, clip)) return std::nullopt;
    clip.valid = true;
    return clip;
  }

 private:
  void start() {
    if (!connection_.open()) return;
    static const char* const kNames[] = {"CLIPBOARD",         "TARGETS",       "INCR",
                                         "UTF8_STRING",       "text/uri-list", "x-special/gnome-copied-files",
                                         "FERROLAN_CLIPBOARD"};
    Atom found[std::size(kNames)];
    XInternAtoms(connection_.display, const_cast<char**>(kNames), static_cast<int>(std::size(kNames)), False, found);
    atoms_ = Atoms{found[0], found[1], found[2], found[3], found[4], found[5], found[6]};
  }

  // False when the owner stopped answering.
  bool readInto(Transfer& transfer, Clip& clip) {
    std::optional<Property> targets = transfer.fetch(atoms_.targets, kMostFileListBytes);
    if (!targets) return false;
    // An owner that will not list its formats is simply asked for each one.
    const bool listed = targets->given && targets->format == 32;
    auto offers = [&](Atom target) {
      return !listed || std::find(targets->atoms.begin(), targets->atoms.end(), target) != targets->atoms.end();
    };

    for (Atom list : {atoms_.uriList, atoms_.gnomeFiles}) {
      if (!offers(list)) continue;
      std::optional<Property> files = transfer.fetch(list, kMostFileListBytes);
      if (!files) return false;
      if (!files->given) continue;
      clip.files = filesFromUriList(files->bytes, list == atoms_.gnomeFiles);
      break;
    }
    if (!clip.files.empty()) return true;

    for (Atom format : {atoms_.utf8String, Atom{XA_STRING}}) {
      if (!offers(format)) continue;
      std::optional<Property> text = transfer.fetch(format, kMostTextBytes);
      if (!text) return false;
      if (!text->given || text->format != 8) continue;
      clip.text = clipText(text->bytes, format == XA_STRING);
      break;
    }
    return true;
  }

  std::mutex lock_;  // guards everything below; one read at a time
  bool tried_ = false;
  Connection connection_;
  Atoms atoms_{};
};

// Both live for the whole process, with their connections: never destroyed, so no
// thread can meet them half gone at exit.
OwnerWatch& ownerWatch() {
  static OwnerWatch* const watch = new OwnerWatch;
  return *watch;
}

Reader& reader() {
  static Reader* const instance = new Reader;
  return *instance;
}

}  // namespace

std::uint32_t clipboardSequence() { return ownerWatch().sequence(); }

std::optional<Clip> readClipboard(std::uint32_t sequence) { return reader().read(sequence); }

}  // namespace localsend
