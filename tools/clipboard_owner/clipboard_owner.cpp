// A program that owns the X11 CLIPBOARD selection and serves it until it is killed,
// for the clipboard tests under Xvfb. It prints "ready" once it owns the selection,
// and again each time SIGUSR1 makes it copy the same content once more.
//   --files PATH...       files, as text/uri-list and x-special/gnome-copied-files
//   --many-files N        the files /tmp/f0 ... /tmp/f<N-1>
//   --gnome-only          files only as x-special/gnome-copied-files
//   --text TEXT           text as UTF8_STRING
//   --text-repeat N       the text TEXT N times over
//   --text-bytes N        a text of N bytes "a"
//   --offer TARGET HEX    any target with the given bytes (hexadecimal)
//   --silent              owns the selection but never answers
//   --delay-ms N          waits this long before each answer
//   --incr-stall          starts every incremental transfer and never goes on with it
// Data above 64 KiB goes incrementally (INCR), part by part.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kPartBytes = 64 * 1024;

struct Options {
  std::vector<std::string> files;
  bool gnomeOnly = false;
  bool hasText = false;
  std::string text;
  std::vector<std::pair<std::string, std::string>> offers;
  bool silent = false;
  int delayMs = 0;
  bool incrStall = false;
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "clipboard_owner: %s\n", why);
  std::exit(2);
}

std::string fromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) usage("odd hexadecimal");
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

Options parse(int argc, char** argv) {
  Options options;
  long repeat = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage("a value is missing");
      return argv[++i];
    };
    if (arg == "--files") {
      while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) options.files.push_back(argv[++i]);
    } else if (arg == "--many-files") {
      const long count = std::stol(value());
      for (long n = 0; n < count; ++n) options.files.push_back("/tmp/f" + std::to_string(n));
    } else if (arg == "--gnome-only") {
      options.gnomeOnly = true;
    } else if (arg == "--text") {
      options.hasText = true;
      options.text = value();
    } else if (arg == "--text-repeat") {
      repeat = std::stol(value());
    } else if (arg == "--text-bytes") {
      options.hasText = true;
      options.text = std::string(std::stoul(value()), 'a');
    } else if (arg == "--offer") {
      std::string target = value();
      options.offers.emplace_back(target, fromHex(value()));
    } else if (arg == "--silent") {
      options.silent = true;
    } else if (arg == "--delay-ms") {
      options.delayMs = std::stoi(value());
    } else if (arg == "--incr-stall") {
      options.incrStall = true;
    } else {
      usage(("unknown option " + arg).c_str());
    }
  }
  std::string once = options.text;
  for (long n = 1; n < repeat; ++n) options.text += once;
  return options;
}

std::string fileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("-._~/", c) != nullptr) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 15]);
    }
  }
  return uri;
}

// An incremental transfer under way: the next part goes when the requestor deletes
// the property.
struct Outgoing {
  Atom type;
  const std::string* data;  // the offered bytes, which live as long as the owner
  std::size_t sent = 0;
  bool finished = false;  // the closing empty part went
};

class Owner {
 public:
  Owner(Display* display, const Options& options) : display_(display), options_(options) {
    clipboard_ = atom("CLIPBOARD");
    targets_ = atom("TARGETS");
    incr_ = atom("INCR");
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    offer();
  }

  // Takes the selection with a real server time, as a well-behaved client does.
  void take() {
    XChangeProperty(display_, window_, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("clipboard_owner"), 15);
    XEvent event;
    do XWindowEvent(display_, window_, PropertyChangeMask, &event);
    while (event.xproperty.atom != XA_WM_NAME);
    XSetSelectionOwner(display_, clipboard_, window_, event.xproperty.time);
    if (XGetSelectionOwner(display_, clipboard_) != window_) usage("cannot own CLIPBOARD");
    std::printf("ready\n");
    std::fflush(stdout);
  }

  void handle(const XEvent& event) {
    if (event.type == SelectionRequest) answer(event.xselectionrequest);
    if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) sendNextPart(event.xproperty);
    if (event.type == DestroyNotify) forget(event.xdestroywindow.window);
  }

 private:
  Atom atom(const std::string& name) { return XInternAtom(display_, name.c_str(), False); }

  void offer() {
    if (!options_.files.empty()) {
      std::string uriList;
      std::string gnome = "copy";
      for (const auto& path : options_.files) {
        uriList += fileUri(path) + "\r\n";
        gnome += "\n" + fileUri(path);
      }
      if (!options_.gnomeOnly) data_[atom("text/uri-list")] = {atom("text/uri-list"), uriList};
      data_[atom("x-special/gnome-copied-files")] = {atom("x-special/gnome-copied-files"), gnome};
    }
    if (options_.hasText) data_[atom("UTF8_STRING")] = {atom("UTF8_STRING"), options_.text};
    for (const auto& [target, bytes] : options_.offers) data_[atom(target)] = {atom(target), bytes};
  }

  void answer(const XSelectionRequestEvent& request) {
    if (options_.silent) return;
    if (options_.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.delayMs));
    // Clients of long ago leave the property out and mean the target's name.
    const Atom property = request.property == None ? request.target : request.property;
    bool given = true;
    if (request.target == targets_) {
      std::vector<Atom> list{targets_};
      for (const auto& entry : data_) list.push_back(entry.first);
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
    } else if (auto found = data_.find(request.target); found != data_.end()) {
      const auto& [type, bytes] = found->second;
      if (bytes.size() > kPartBytes) {
        startIncremental(request.requestor, property, type, bytes);
      } else {
        XChangeProperty(display_, request.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
      }
    } else {
      given = false;
    }
    XEvent notify{};
    notify.xselection.type = SelectionNotify;
    notify.xselection.display = display_;
    notify.xselection.requestor = request.requestor;
    notify.xselection.selection = request.selection;
    notify.xselection.target = request.target;
    notify.xselection.property = given ? property : None;
    notify.xselection.time = request.time;
    XSendEvent(display_, request.requestor, False, 0, &notify);
    XFlush(display_);
  }

  void startIncremental(Window requestor, Atom property, Atom type, const std::string& bytes) {
    // Watches the requestor's property deletions, and its window going away.
    XSelectInput(display_, requestor, PropertyChangeMask | StructureNotifyMask);
    const long size = static_cast<long>(bytes.size());
    XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    if (!options_.incrStall) outgoing_[{requestor, property}] = Outgoing{type, &bytes};
  }

  void sendNextPart(const XPropertyEvent& deleted) {
    auto found = outgoing_.find({deleted.window, deleted.atom});
    if (found == outgoing_.end()) return;
    Outgoing& transfer = found->second;
    if (transfer.finished) {
      outgoing_.erase(found);
      return;
    }
    const std::size_t part = std::min(kPartBytes, transfer.data->size() - transfer.sent);
    XChangeProperty(display_, deleted.window, deleted.atom, transfer.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer.data->data() + transfer.sent),
                    static_cast<int>(part));
    transfer.sent += part;
    transfer.finished = part == 0;
    XFlush(display_);
  }

  void forget(Window gone) {
    for (auto it = outgoing_.begin(); it != outgoing_.end();) {
      it = it->first.first == gone ? outgoing_.erase(it) : std::next(it);
    }
  }

  Display* display_;
  const Options& options_;
  Atom clipboard_, targets_, incr_;
  Window window_;
  std::map<Atom, std::pair<Atom, std::string>> data_;  // target -> (type, bytes)
  std::map<std::pair<Window, Atom>, Outgoing> outgoing_;
};

// A requestor that went away mid-transfer makes our next request fail; that is no
// reason to stop serving.
int ignoreProtocolError(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) usage("cannot open the display");
  XSetErrorHandler(ignoreProtocolError);

  sigset_t copyAgain;
  sigemptyset(&copyAgain);
  sigaddset(&copyAgain, SIGUSR1);
  sigprocmask(SIG_BLOCK, &copyAgain, nullptr);
  const int signals = signalfd(-1, &copyAgain, SFD_CLOEXEC);

  Owner owner(display, options);
  owner.take();
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      owner.handle(event);
    }
    pollfd ready[] = {{ConnectionNumber(display), POLLIN, 0}, {signals, POLLIN, 0}};
    if (poll(ready, 2, -1) < 0) continue;
    if (ready[1].revents & POLLIN) {
      signalfd_siginfo info;
      if (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) owner.take();
    }
  }
}
