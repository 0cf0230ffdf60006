// What the launcher does around the plug-in, as plain state: the query typed after
// the keyword, the rows of the latest answer and the one selected, the notice line,
// reruns and refreshes, actions and their effects. Keys, the plug-in's messages and
// the clock come in; requests go out through the link; work outside the terminal
// (clipboard, opening, the editor) is handed to main() as records. No terminal needed.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/file_picker.h"
#include "host/link.h"
#include "host/quit_question.h"
#include "host/rows.h"
#include "base/json.h"

namespace ferrolan_term {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

struct SessionSetup {
  std::string keyword = "ls";
  std::string locale = "en";
  std::string dataDir;
  std::string pluginDir;
  std::string logFile;  // named when the plug-in ends
  base::Json settings;
  std::vector<std::string> files;  // handed over at start, absolute
};

struct Key {
  enum class Kind { text, backspace, up, down, enter, tab, escape, quit, notificationClick, paste, pickFiles };
  Kind kind = Kind::text;
  std::string text;  // text: UTF-8; paste: what came between the paste marks
};

struct OutsideWork {
  enum class Kind { copy, open, editSettings };
  Kind kind = Kind::copy;
  std::string text;  // copy: the text; open: a path or an address
};

// What the screen shows, copied out for drawing.
struct ScreenState {
  std::string locale;  // the host's own few words follow the plug-in's language
  std::string keyword;
  std::string typed;
  std::vector<Row> rows;
  std::size_t selected = 0;
  std::string question;  // the question asked before quitting; empty when none is asked
  std::string notice;    // empty when none is shown
  bool noticeClickable = false;
  std::string ended;                 // empty while the plug-in runs
  bool waiting = false;              // a query is not answered yet
  std::optional<PickerView> picker;  // the file picker, drawn instead of the rows while open
  std::size_t offeredFiles = 0;      // a paste of dropped paths waits for yes or no
};

class Session {
 public:
  static constexpr std::size_t kMostRows = 200;
  static constexpr std::size_t kMostTypedBytes = 4096;
  static constexpr std::chrono::seconds kNoticeLife{6};

  Session(Link& link, SessionSetup setup);

  // "initialize", the files handed over, the first query.
  void begin();
  void onKey(const Key& key, TimePoint now);
  void onIncoming(const Incoming& message, TimePoint now);
  // Reruns that are due; a notice whose time is up is taken down.
  void onTime(TimePoint now);
  // When onTime or the screen has something to do next: a rerun, a notice to take down.
  std::optional<TimePoint> nextDeadline() const;

  // The settings file was edited and read again.
  void settingsEdited(base::Json settings);
  // A line for the notice (work outside that failed, a settings file that is not JSON),
  // shown for life.
  void note(std::string text, TimePoint now, std::chrono::seconds life = kNoticeLife);

  ScreenState screen(TimePoint now) const;
  std::vector<OutsideWork> takeOutsideWork();
  bool quitting() const { return quitting_; }

 private:
  enum class Asked { initialize, query, action };
  struct Pending {
    Asked asked = Asked::query;
    std::int64_t queryId = 0;
    std::string text;  // query: what was typed
  };

  void query();
  // A refresh or a rerun: the same text asked again, but never twice at once, so a
  // plug-in that refreshes all the time cannot keep the host from showing its answers.
  void askAgain();
  bool askingFor(const std::string& text) const;
  void answered(const Pending& asked, const Incoming& message, TimePoint now);
  void runAction(const char* key);
  void applyEffects(const base::Json& effects, TimePoint now);
  void showRows(std::vector<Row> rows);
  void showNotice(std::string text, base::Json click, TimePoint now, std::chrono::seconds life = kNoticeLife);
  // The picker and the offer of dropped files take every key but Ctrl+C while shown.
  void dialogKey(const Key& key);
  void pasted(const std::string& text);
  void addPasted(const std::string& text);
  void handOverFiles(const std::vector<std::string>& files);

  Link& link_;
  SessionSetup setup_;
  std::string typed_;
  std::vector<Row> rows_;
  std::size_t selected_ = 0;
  std::map<std::int64_t, Pending> pending_;  // by request id
  std::int64_t lastQueryId_ = 0;
  std::int64_t shownQueryId_ = 0;  // answers never go back to an older query
  bool askAgainWhenAnswered_ = false;
  std::string lastQueryText_;
  bool selectFirst_ = false;  // the next rows shown start with the first one chosen
  std::optional<TimePoint> rerunAt_;
  std::string notice_;
  base::Json noticeClick_;
  TimePoint noticeUntil_{};
  std::string ended_;
  std::vector<OutsideWork> outsideWork_;
  QuitQuestion quitQuestion_;
  bool quitting_ = false;
  std::optional<FilePicker> picker_;
  std::vector<std::string> offeredFiles_;
  std::string offeredText_;  // the paste the offered files came in, kept if they are refused
};

}  // namespace ferrolan_term
