/*
 * Decides whether Ctrl+C may quit, from the cancel actions in the rows and the time the question
 * stands.
 */
#include "host/quit_question.h"

#include <algorithm>

#include "host/language.h"

namespace ferrolan_term {

bool transferRunning(const std::vector<Row>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const Row& row) {
    return std::any_of(row.actions.begin(), row.actions.end(), [](const RowAction& action) {
      return action.id == "cancelSend" || action.id == "cancelReceive";
    });
  });
}

bool QuitQuestion::ctrlC(bool transferRunning, TimePoint now) {
  // Asked at second 10, the question stands until 15: Ctrl+C at 14 quits, at 15 it asks anew.
  if (!transferRunning || shown(now)) {
    until_.reset();
    return true;
  }
  until_ = now + kShownFor;
  return false;
}

std::string QuitQuestion::text(std::string_view locale) {
  return pick(locale, "有传输正在进行：再按 Ctrl+C 就退出并取消它",
              "a transfer is running: Ctrl+C again quits and cancels it");
}

}  // namespace ferrolan_term
