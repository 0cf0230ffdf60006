/*
 * Turns keys, plug-in messages and the clock into requests on the link and into state for the
 * screen. Each request sent is kept in pending_ under its id, which lets onIncoming() match an
 * answer to what was asked; answers bring rows, effects and perhaps a time to ask again. begin()
 * comes first, then onKey(), onIncoming() and onTime() in whatever order things happen, while the
 * caller draws screen() and fetches takeOutsideWork(). Once ended_ is set, no further query or row
 * action is sent.
 */
#include "host/session.h"

#include <algorithm>

#include "host/dropped_paths.h"
#include "host/effects.h"
#include "host/pasted_text.h"
#include "base/text.h"
#include "host/language.h"

namespace ferrolan_term {
namespace {

using base::Json;

// A rerun sooner than this would keep the plug-in busy answering; one later than an
// hour is taken as an hour.
constexpr double kShortestRerunSeconds = 0.05;
constexpr double kLongestRerunSeconds = 3600;

// UTF-8 continuation bytes have the form 10xxxxxx, so the loop steps back over them to the lead
// byte. For 61 C3 A9 it goes from index 2 to 1, and erasing from there leaves 61.
void dropLastCharacter(std::string& text) {
  if (text.empty()) return;
  std::size_t end = text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.erase(end);
}

}  // namespace

Session::Session(Link& link, SessionSetup setup) : link_(link), setup_(std::move(setup)) {}

void Session::begin() {
  Json params = Json::makeObject({{"settings", setup_.settings},
                                  {"locale", setup_.locale},
                                  {"dataDir", setup_.dataDir},
                                  {"pluginDir", setup_.pluginDir},
                                  {"theme", "dark"}});
  // An id of 0 counts as not sent, so no answer is awaited for it.
  if (std::int64_t id = link_.request("initialize", params)) pending_[id] = {Asked::initialize, 0};
  if (!setup_.files.empty()) handOverFiles(setup_.files);
  query();
}

// Files chosen outside the plug-in's rows (the command line, the picker, a drop) reach
// it as the launcher hands over files picked in its own results.
void Session::handOverFiles(const std::vector<std::string>& files) {
  Json::Array list;
  for (const std::string& file : files) list.push_back(Json(file));
  Json handOver = Json::makeObject({{"trigger", "files"}, {"action", "files"}, {"files", Json(std::move(list))}});
  if (std::int64_t id = link_.request("action", handOver)) pending_[id] = {Asked::action, 0};
}

void Session::query() {
  rerunAt_.reset();
  // A new text starts at the top; the same text asked again keeps the row chosen.
  if (typed_ != lastQueryText_) selectFirst_ = true;
  lastQueryText_ = typed_;
  if (!ended_.empty()) return;
  // Ids start at 1 and grow with each query, so answered() can tell an older answer from a newer
  // one by comparing them.
  const std::int64_t queryId = ++lastQueryId_;
  Json params = Json::makeObject({{"text", typed_},
                                  {"keyword", setup_.keyword},
                                  {"trigger", setup_.keyword},
                                  {"raw", setup_.keyword + " " + typed_},
                                  {"queryId", queryId}});
  // This query also serves a refresh that was put off.
  askAgainWhenAnswered_ = false;
  if (std::int64_t id = link_.request("query", params)) pending_[id] = {Asked::query, queryId, typed_};
}

void Session::askAgain() {
  // With the same text still unanswered, the wish is only noted and onIncoming() asks once that
  // answer is in. A query pending for another text does not hold this one back.
  if (askingFor(typed_)) {
    askAgainWhenAnswered_ = true;
    rerunAt_.reset();
    return;
  }
  query();
}

bool Session::askingFor(const std::string& text) const {
  return std::any_of(pending_.begin(), pending_.end(), [&text](const auto& entry) {
    return entry.second.asked == Asked::query && entry.second.text == text;
  });
}

void Session::onKey(const Key& key, TimePoint now) {
  if (key.kind != Key::Kind::quit) quitQuestion_.dismiss();
  // Ctrl+C goes past the picker and the offer, so quitting works while either is shown.
  if (key.kind != Key::Kind::quit && (picker_ || !offeredFiles_.empty())) {
    dialogKey(key);
    return;
  }
  switch (key.kind) {
    case Key::Kind::text:
      // Typed text that does not fit is dropped whole: with 4090 bytes there, 10 more would make
      // 4100, over 4096, and nothing is added.
      if (key.text.empty() || typed_.size() + key.text.size() > kMostTypedBytes) return;
      typed_ += key.text;
      query();
      return;
    case Key::Kind::backspace:
      if (typed_.empty()) return;
      dropLastCharacter(typed_);
      query();
      return;
    case Key::Kind::escape:
      if (typed_.empty()) return;
      typed_.clear();
      query();
      return;
    case Key::Kind::up:
      if (selected_ > 0) --selected_;
      return;
    case Key::Kind::down:
      // Adding on the left avoids size() - 1, which would wrap around for an empty list.
      if (selected_ + 1 < rows_.size()) ++selected_;
      return;
    case Key::Kind::enter:
      runAction("Enter");
      return;
    case Key::Kind::tab:
      runAction("Ctrl+Enter");
      return;
    case Key::Kind::notificationClick:
      if (!notice_.empty() && now < noticeUntil_ && !noticeClick_.items().empty()) {
        // The click is copied and the notice cleared before the effects run, since one of them may
        // put up a new notice that must stay.
        Json click = noticeClick_;
        notice_.clear();
        noticeClick_ = Json();
        applyEffects(click, now);
      }
      return;
    case Key::Kind::quit:
      // The rows of an ended plug-in stay on the screen, so ended_ is checked too: their cancel
      // actions no longer mean a running transfer.
      if (quitQuestion_.ctrlC(ended_.empty() && transferRunning(rows_), now)) quitting_ = true;
      return;
    case Key::Kind::paste:
      pasted(key.text);
      return;
    case Key::Kind::pickFiles:
      picker_.emplace(workingFolder());
      return;
  }
}

void Session::dialogKey(const Key& key) {
  if (picker_) {
    std::optional<std::vector<std::string>> chosen = picker_->onKey(key);
    // The picker closes whether or not files were chosen; the choice is already held in chosen.
    if (picker_->done()) picker_.reset();
    if (chosen) handOverFiles(*chosen);
    return;
  }
  if (key.kind == Key::Kind::enter) {
    handOverFiles(offeredFiles_);
  } else if (key.kind == Key::Kind::escape) {
    addPasted(offeredText_);
  } else {
    // Other keys leave the offer standing; only Enter and Escape settle it.
    return;
  }
  offeredFiles_.clear();
  offeredText_.clear();
}

void Session::pasted(const std::string& text) {
  std::string lines = pastedText(text);
  std::vector<std::string> files = droppedPaths(lines, pathExists);
  // Without paths the paste goes straight into the query. Otherwise both the files and the text
  // are kept until dialogKey() hears Enter for the files or Escape for the text.
  if (files.empty()) {
    addPasted(lines);
    return;
  }
  offeredFiles_ = std::move(files);
  offeredText_ = std::move(lines);
}

// A paste keeps its line breaks; one too long for the query is cut, not refused, so
// what fits of it is there to be sent.
void Session::addPasted(const std::string& text) {
  if (text.empty() || typed_.size() >= kMostTypedBytes) return;
  // Cut at a character boundary, so the limit does not leave half a character at the end.
  typed_ = base::cutUtf8(typed_ + text, kMostTypedBytes);
  query();
}

void Session::runAction(const char* key) {
  // The second check also covers an empty list, where selected_ is 0.
  if (!ended_.empty() || selected_ >= rows_.size()) return;
  const Row& row = rows_[selected_];
  const RowAction* action = actionForKey(row, key);
  if (!action) return;
  Json params = Json::makeObject({{"action", action->id}, {"text", typed_}, {"item", row.json}, {"trigger", ""}});
  if (std::int64_t id = link_.request("action", params)) pending_[id] = {Asked::action, 0};
}

void Session::onIncoming(const Incoming& message, TimePoint now) {
  switch (message.kind) {
    case Incoming::Kind::answer:
    case Incoming::Kind::failure: {
      auto found = pending_.find(message.id);
      // An answer nobody waits for is dropped, such as one that comes after the end has cleared
      // pending_.
      if (found == pending_.end()) return;
      // Taken out of the map before it is handled: askingFor() must not count a request already
      // answered, and the effects may start a query that adds to the map.
      const Pending asked = std::move(found->second);
      pending_.erase(found);
      answered(asked, message, now);
      // A put-off refresh goes out only when no query for the current text is left, also when the
      // answer was a failure.
      if (askAgainWhenAnswered_ && !askingFor(typed_)) query();
      return;
    }
    case Incoming::Kind::notification:
      if (message.method == "rendalo/refresh") {
        askAgain();
      } else if (message.method == "rendalo/notify") {
        const std::string& title = message.body.get("title").str();
        const std::string& text = message.body.get("text").str();
        // Title and text are joined by a dot only when both are there; otherwise the one that is
        // not empty stands alone.
        std::string shown = title.empty() ? text : text.empty() ? title : title + " · " + text;
        showNotice(std::move(shown), message.body.get("click"), now);
      }
      return;
    case Incoming::Kind::problem:
      note(message.text, now);
      return;
    case Incoming::Kind::ended:
      ended_ = pick(setup_.locale, "插件结束了：", "the plug-in ended: it ") + message.text +
               pick(setup_.locale, "（日志：", " (its log: ") + setup_.logFile + pick(setup_.locale, "）", ")");
      rerunAt_.reset();
      // Nothing more will be answered, and screen() would otherwise show a query as waiting for
      // good.
      pending_.clear();
      return;
  }
}

void Session::answered(const Pending& asked, const Incoming& message, TimePoint now) {
  // Only the answer to what is typed now counts; an older text's answer is dropped.
  const bool current = asked.asked == Asked::query && asked.text == typed_ && asked.queryId > shownQueryId_;
  if (message.kind == Incoming::Kind::failure) {
    // A failed query for an older text stays silent; a failed action or initialize is always told.
    if (asked.asked != Asked::query || current) {
      note(pick(setup_.locale, "插件无法回答：", "the plug-in could not answer: ") + message.text, now);
    }
    return;
  }
  if (asked.asked == Asked::action) applyEffects(message.body.get("effects"), now);
  if (!current) return;
  shownQueryId_ = asked.queryId;
  showRows(rowsFromJson(message.body.get("items"), kMostRows));
  const Json& rerun = message.body.get("rerun");
  if (rerun.isNumber() && rerun.number > 0) {
    // A rerun of 0.01 seconds becomes 0.05, one of 7200 becomes 3600.
    double seconds = std::clamp(rerun.number, kShortestRerunSeconds, kLongestRerunSeconds);
    rerunAt_ = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }
}

void Session::applyEffects(const Json& effects, TimePoint now) {
  bool typedChanged = false;
  for (Effect& effect : effectsFromJson(effects)) {
    switch (effect.kind) {
      case Effect::Kind::copy:
        outsideWork_.push_back({OutsideWork::Kind::copy, std::move(effect.text)});
        break;
      case Effect::Kind::notify:
        showNotice(std::move(effect.text), Json(), now);
        break;
      case Effect::Kind::hide:
        // The launcher goes away; opened again it shows the rows of an empty query.
        typed_.clear();
        selectFirst_ = true;
        typedChanged = true;
        break;
      case Effect::Kind::keep:
        break;
      case Effect::Kind::replace:
        showRows(rowsFromJson(effect.items, kMostRows));
        // showRows() may have kept the old selection by its id; replaced rows start at the top
        // instead.
        selected_ = 0;
        break;
      case Effect::Kind::openPath:
      case Effect::Kind::openUrl:
        outsideWork_.push_back({OutsideWork::Kind::open, std::move(effect.text)});
        break;
      case Effect::Kind::openSettings:
        outsideWork_.push_back({OutsideWork::Kind::editSettings, {}});
        break;
      case Effect::Kind::setQuery:
        typed_ = typedTextOf(effect.text, setup_.keyword);
        // A text over the limit is emptied, not cut.
        if (typed_.size() > kMostTypedBytes) typed_.clear();
        selectFirst_ = true;
        typedChanged = true;
        break;
      case Effect::Kind::unknown:
        break;
    }
  }
  // One query after all the effects: when several change the text, only the last text is asked
  // for.
  if (typedChanged) query();
}

void Session::showRows(std::vector<Row> rows) {
  // The selection stays on the same row while it is there (a rerun moves nothing).
  const bool keep = !selectFirst_ && selected_ < rows_.size();
  // The id is copied before rows_ is replaced, since the old row is gone afterwards.
  const std::string selectedId = keep ? rows_[selected_].id : std::string();
  selectFirst_ = false;
  rows_ = std::move(rows);
  if (!keep) {
    selected_ = 0;
    return;
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == selectedId) {
      selected_ = i;
      return;
    }
  }
  // When the chosen row is gone, its place is kept as far as the list reaches: place 4 with three
  // new rows becomes 2, and an empty list gives 0.
  selected_ = std::min(selected_, rows_.empty() ? 0 : rows_.size() - 1);
}

void Session::showNotice(std::string text, Json click, TimePoint now, std::chrono::seconds life) {
  notice_ = std::move(text);
  // Only an array of effects can be clicked; anything else leaves a plain notice.
  noticeClick_ = click.isArray() ? std::move(click) : Json();
  noticeUntil_ = now + life;
}

void Session::note(std::string text, TimePoint now, std::chrono::seconds life) {
  showNotice(std::move(text), Json(), now, life);
}

void Session::onTime(TimePoint now) {
  if (!quitQuestion_.shown(now)) quitQuestion_.dismiss();
  // askAgain() clears rerunAt_ whichever way it goes, so a due rerun fires once and nextDeadline()
  // does not keep returning a time already past.
  if (rerunAt_ && now >= *rerunAt_) askAgain();
  if (!notice_.empty() && now >= noticeUntil_) {
    notice_.clear();
    noticeClick_ = Json();
  }
}

std::optional<TimePoint> Session::nextDeadline() const {
  // The earliest of the rerun, the notice's end and the question's end; nothing when none of them
  // is set.
  std::optional<TimePoint> next = rerunAt_;
  if (!notice_.empty() && (!next || noticeUntil_ < *next)) next = noticeUntil_;
  if (std::optional<TimePoint> asked = quitQuestion_.until(); asked && (!next || *asked < *next)) next = asked;
  return next;
}

void Session::settingsEdited(Json settings) {
  setup_.settings = settings;
  link_.notify("settingsChanged", Json::makeObject({{"settings", std::move(settings)}}));
}

ScreenState Session::screen(TimePoint now) const {
  ScreenState state;
  state.locale = setup_.locale;
  state.keyword = setup_.keyword;
  state.typed = typed_;
  state.rows = rows_;
  state.selected = selected_;
  if (quitQuestion_.shown(now)) state.question = QuitQuestion::text(setup_.locale);
  // The time is checked here as well, so an expired notice is not shown even if onTime() has not
  // run yet.
  if (!notice_.empty() && now < noticeUntil_) {
    state.notice = notice_;
    state.noticeClickable = !noticeClick_.items().empty();
  }
  state.ended = ended_;
  state.waiting = std::any_of(pending_.begin(), pending_.end(),
                              [](const auto& entry) { return entry.second.asked == Asked::query; });
  if (picker_) state.picker = picker_->view();
  state.offeredFiles = offeredFiles_.size();
  return state;
}

std::vector<OutsideWork> Session::takeOutsideWork() {
  std::vector<OutsideWork> taken = std::move(outsideWork_);
  // A moved-from vector has no promised content; clearing it makes sure no work is handed out
  // twice.
  outsideWork_.clear();
  return taken;
}

}  // namespace ferrolan_term
