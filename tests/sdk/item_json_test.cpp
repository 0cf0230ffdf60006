// Rows, effects and the base operations of a plug-in, in process: the JSON forms the
// launcher reads must be exact, member by member.
#include <gtest/gtest.h>

#include <functional>

#include "sdk/plugin.h"

namespace {

using base::Json;
using rendalo::Item;
using rendalo::ItemAction;

// Builds rows, effects and plug-in replies and compares their dumped JSON as text. The dump sorts
// members by key, so the expected strings are alphabetical whatever order the members were set in.
// Rows pass through itemsToJson, while the effect functions return their JSON directly. RowsPlugin
// overrides only query, so the results of queryResult, name and action come from the base class.
TEST(ItemsToJson, WritesEachMemberOnlyWhenItIsSet) {
  struct Case {
    const char* name;
    // A function and not a finished Item, because many members are plain fields that have to be
    // assigned after construction.
    std::function<Item()> row;
    const char* json;
  };
  const Case cases[] = {
      {"defaults",
       [] {
         // These three values mean "not set": a row that assigns them gives the same JSON as one
         // that never touched them.
         Item row("a", "T");
         row.score = -1;
         row.size = -1;
         row.valid = true;
         return row;
       },
       R"({"id":"a","title":"T"})"},
      {"empty id and title are still written", [] { return Item("", ""); }, R"({"id":"","title":""})"},
      {"zero score and size count",
       [] {
         // Zero is a real score and a real size. Only negative numbers are left out, so a test for
         // "non-zero" would lose these members.
         Item row("a", "T");
         row.score = 0;
         row.size = 0;
         return row;
       },
       R"({"id":"a","score":0,"size":0,"title":"T"})"},
      {"every member",
       [] {
         Item row = Item("r-1", "Title", "Sub")
                        .subtitleAway("Away")
                        .icon("glyph:U+E8B7")
                        .preview("Preview\ntext")
                        .data(Json::makeObject({{"k", 1}}))
                        .actions({{"open", "Open", "Enter"}, {"", "", ""}});
         row.score = 90;
         row.match = "m";
         row.autocomplete = "ac";
         row.copy = "cp";
         row.open = Json::makeObject({{"path", "/tmp"}});
         // valid is written only when it is false; the first row sets it to true and it does not
         // appear.
         row.valid = false;
         // modified and created are written as given, here one as a number and the other as a
         // string.
         row.modified = 1700000000;
         row.created = "yesterday";
         // Larger than 4294967295, so a size kept in 32 bits would come out wrong.
         row.size = 5000000000;
         return row;
       },
       R"({"actions":[{"id":"open","key":"Enter","title":"Open"},{"id":"","key":"","title":""}],)"
       R"("autocomplete":"ac","copy":"cp","created":"yesterday","data":{"k":1},"icon":"glyph:U+E8B7",)"
       R"("id":"r-1","match":"m","modified":1700000000,"open":{"path":"/tmp"},)"
       R"("preview":{"text":"Preview\ntext"},"score":90,"size":5000000000,"subtitle":"Sub",)"
       R"("subtitleAway":"Away","title":"Title","valid":false})"},
      {"open that is not an object is left out; false data is kept",
       [] {
         // Whether data is written depends on its being set, not on its truth: false is kept. open
         // must be an object, so the string is dropped, while modified may even be an empty array.
         Item row = Item("a", "T").data(false);
         row.open = "/tmp";
         row.modified = Json::makeArray({});
         return row;
       },
       R"({"data":false,"id":"a","modified":[],"title":"T"})"},
      {"a negative score below -1 is none too",
       [] {
         Item row("a", "T");
         row.score = -5;
         row.size = -2;
         return row;
       },
       R"({"id":"a","title":"T"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rendalo::itemsToJson({c.row()}).dump(), std::string("[") + c.json + "]") << c.name;
  }
  // Rows keep the order in which they were given.
  EXPECT_EQ(rendalo::itemsToJson({Item("1", "a"), Item("2", "b")}).dump(),
            R"([{"id":"1","title":"a"},{"id":"2","title":"b"}])");
  // No rows give an empty array, not null.
  EXPECT_EQ(rendalo::itemsToJson({}).dump(), "[]");
}

TEST(Effects, HaveTheirTypeAndOneValue) {
  struct Case {
    Json effect;
    const char* json;
  };
  // Opening a path and opening a URL share the type "open" and differ only in the member that
  // holds the target. replaceEffect without rows still writes an empty "items". Quotes inside a
  // text are escaped by the dump.
  const Case cases[] = {
      {rendalo::copyEffect("c\"x"), R"({"text":"c\"x","type":"copy"})"},
      {rendalo::notifyEffect("n"), R"({"text":"n","type":"notify"})"},
      {rendalo::hideEffect(), R"({"type":"hide"})"},
      {rendalo::keepEffect(), R"({"type":"keep"})"},
      {rendalo::replaceEffect({Item("a", "T")}), R"({"items":[{"id":"a","title":"T"}],"type":"replace"})"},
      {rendalo::replaceEffect({}), R"({"items":[],"type":"replace"})"},
      {rendalo::openPathEffect("/home/u/Downloads"), R"({"path":"/home/u/Downloads","type":"open"})"},
      {rendalo::openUrlEffect("rendalo:settings"), R"({"type":"open","url":"rendalo:settings"})"},
      {rendalo::setQueryEffect("ls "), R"({"text":"ls ","type":"setQuery"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.effect.dump(), c.json);
}

class RowsPlugin : public rendalo::Plugin {
 public:
  // The query's text becomes the row's id, so the result shows that the query object reached this
  // override.
  std::vector<Item> query(const rendalo::Query& query) override { return {Item(query.text, "T")}; }
};

TEST(PluginBase, QueryResultWrapsTheRowsOfQueryAndNameIsPlugin) {
  RowsPlugin plugin;
  rendalo::Query query;
  query.text = "x";
  EXPECT_EQ(plugin.queryResult(query).dump(), R"({"items":[{"id":"x","title":"T"}]})");
  EXPECT_EQ(plugin.name(), "plugin");
}

TEST(PluginBase, ActionCopiesTheRowsCopyOrElseItsTitle) {
  struct Case {
    Json item;
    const char* copied;
  };
  // copy is used only when it is a string: the number 3 falls back to the title. A title that is
  // not a string, or an item that is null, copies an empty text.
  const Case cases[] = {
      {Json::makeObject({{"copy", "C"}, {"title", "T"}}), "C"},
      {Json::makeObject({{"copy", 3}, {"title", "T"}}), "T"},
      {Json::makeObject({{"title", false}}), ""},
      {Json(), ""},
  };
  RowsPlugin plugin;
  for (const Case& c : cases) {
    rendalo::Action action;
    // The name is arbitrary: the base action gives copy, notify and hide, in that order, for a
    // name it has no special meaning for.
    action.action = "anything";
    action.item = c.item;
    std::vector<Json> effects = plugin.action(action);
    // Before "initialize" the locale is "zh".
    EXPECT_EQ(Json(Json::Array(effects)).dump(),
              std::string(R"([{"text":")") + c.copied +
                  R"(","type":"copy"},{"text":"已复制","type":"notify"},{"type":"hide"}])")
        << c.item.dump();
  }
}

}  // namespace
