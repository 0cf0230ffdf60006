// ferrolan-term: the launcher's stand-in in a terminal. It starts the plug-in, speaks
// the launcher's side of the link, and shows the rows in the terminal; see --help.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/desktop.h"
#include "host/host_environment.h"
#include "host/instance_lock.h"
#include "host/language.h"
#include "host/layout.h"
#include "host/link.h"
#include "host/options.h"
#include "host/screen.h"
#include "host/session.h"
#include "host/settings_file.h"
#include "host/start_paths.h"
#include "host/terminal_clipboard.h"

namespace {

using namespace ferrolan_term;

// The main loop looks at the link between two waits for keys, so this bounds how long a plug-in
// message can lie unseen while nothing is typed.
constexpr auto kLongestWait = std::chrono::milliseconds(50);
// Leaving can take these 2 seconds, the 3 below, and 5 more that Link::stop() allows after a kill.
constexpr auto kShutdownAnswerPatience = std::chrono::seconds(2);
constexpr auto kEndPatience = std::chrono::seconds(3);
// Long enough to read the paths named at start before the keys line comes back.
constexpr auto kRefusedPathsLife = std::chrono::seconds(20);

// Gives the code back so that callers can print and return in one statement: 1 for a failure while
// running, 2 from main() for a bad command line.
int fail(const std::string& why, int code = 1) {
  std::fprintf(stderr, "ferrolan-term: %s\n", why.c_str());
  return code;
}

std::string alreadyRunningText(const Options& options, long holder) {
  std::string text = pick(options.locale, "ferrolan-term 已经在 ", "ferrolan-term is already running on ") +
                     options.dataDir + pick(options.locale, " 上运行", "");
  // A holder of 0 means the process id is not known, and the part in brackets is left out.
  if (holder > 0)
    text += pick(options.locale, "（进程 ", " (process ") + std::to_string(holder) + pick(options.locale, "）", ")");
  return text;
}

// Does what the session asked for but leaves to the main loop. Failures of opening and editing
// become notes in the session, since the screen is in use and standard error would write across
// it.
void doOutsideWork(const OutsideWork& work, const Options& options, Session& session, Screen& screen,
                   Desktop& desktop) {
  std::string error;
  switch (work.kind) {
    case OutsideWork::Kind::copy:
      // When the X11 copy fails, the text goes to the terminal itself as an OSC 52 sequence, which
      // asks it to set the clipboard; the X11 error is not shown.
      if (!desktop.copyToX11(work.text, &error)) screen.writeRaw(osc52Sequence(work.text));
      return;
    case OutsideWork::Kind::open:
      if (!desktop.open(work.text, &error)) session.note(error, Clock::now());
      return;
    case OutsideWork::Kind::editSettings: {
      screen.suspend();
      const bool edited = desktop.edit(options.settingsFile, &error);
      // Resumed before the result is looked at, so a failed edit brings the screen back too.
      screen.resume();
      if (!edited) {
        session.note(error, Clock::now());
        return;
      }
      base::Json settings;
      // The file is read again after the edit. If it does not load, the reason is noted and
      // settingsEdited() is not called.
      if (!loadSettings(options.settingsFile, options.locale, &settings, &error)) {
        session.note(error, Clock::now());
        return;
      }
      session.settingsEdited(settings);
      return;
    }
  }
}

int run(const Options& options) {
  std::error_code failed;
  std::filesystem::create_directories(options.dataDir, failed);
  if (failed) {
    return fail(pick(options.locale, "无法创建数据文件夹 ", "cannot make the data folder ") + options.dataDir + ": " +
                failed.message());
  }
  // Declared before link, so on every return the plug-in process object is destroyed before this
  // one.
  InstanceLock instance;
  long holder = 0;
  std::string error;
  switch (instance.take(options.dataDir, &holder, &error)) {
    case LockOutcome::taken:
      break;
    case LockOutcome::held:
      // The sentence names the program already.
      std::fprintf(stderr, "%s\n", alreadyRunningText(options, holder).c_str());
      return 1;
    case LockOutcome::failed:
      return fail(error);
  }
  base::Json settings;
  // Read before the screen opens, so that a failure is printed on the ordinary terminal.
  if (!loadSettings(options.settingsFile, options.locale, &settings, &error)) return fail(error);

  Screen screen(options.locale);
  if (!screen.open(&error)) return fail(error);
  Link link;
  if (!link.start({options.pluginPath, {}, options.logFile, options.locale}, &error)) {
    // Closed first, for the same reason: the error must not land on the drawn screen.
    screen.close();
    return fail(error);
  }

  SessionSetup setup;
  setup.keyword = options.keyword;
  setup.locale = options.locale;
  setup.dataDir = options.dataDir;
  setup.pluginDir = std::filesystem::path(options.pluginPath).parent_path().string();
  setup.logFile = options.logFile;
  setup.settings = settings;
  std::vector<RefusedPath> refused;
  setup.files = offerablePaths(options.files, &refused);
  Session session(link, setup);
  Desktop desktop(options.locale);
  session.begin();
  if (!refused.empty()) session.note(refusedPathsText(refused, options.locale), Clock::now(), kRefusedPathsLife);

  // Each turn takes in messages and deadlines, does the outside work, draws, and then waits for
  // keys. Work that a key asks for is therefore done at the start of the next turn, before its
  // drawing.
  while (!session.quitting()) {
    for (const Incoming& message : link.take()) session.onIncoming(message, Clock::now());
    session.onTime(Clock::now());
    for (const OutsideWork& work : session.takeOutsideWork()) doOutsideWork(work, options, session, screen, desktop);
    desktop.reapChildren();

    int width = 0, height = 0;
    // Asked anew each turn, so a resized terminal gets a layout that fits.
    screen.size(&width, &height);
    screen.draw(layoutScreen(session.screen(Clock::now()), width, height, Screen::columnsOf));

    auto wait = kLongestWait;
    if (std::optional<TimePoint> next = session.nextDeadline()) {
      auto until = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now());
      // The cast cuts off part of a millisecond, so one is added to wake after the deadline and
      // not just before it. 12.7 ms left gives 12, then 13; 400 ms gives 50; a deadline already
      // past gives 0.
      wait = std::clamp(until + std::chrono::milliseconds(1), std::chrono::milliseconds(0), kLongestWait);
    }
    for (const Key& key : screen.readKeys(wait)) session.onKey(key, Clock::now());
  }
  // The terminal is given back before the plug-in is stopped, which may take seconds.
  screen.close();
  link.stop(kShutdownAnswerPatience, kEndPatience);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error;
  std::optional<Options> options = parseOptions(arguments, readHostEnvironment(), &error);
  if (!options) return fail(error + " (ferrolan-term --help tells the options)", 2);
  if (options->help) {
    std::fputs(helpText().c_str(), stdout);
    return 0;
  }
  return run(*options);
}
