// The picker's keys on a real folder tree: moving, opening folders and going back up,
// marking in several folders and handing the marks over, the path line with Tab and
// typed paths, and a folder that cannot be read.
#include <gtest/gtest.h>

#include "host/file_picker.h"
#include "host/session.h"
#include "tests/host/keys.h"
#include "tests/support/temp_folder.h"

namespace ferrolan_term {
namespace {

// The entries as shown: "› " before the selected one, "✓ " before a marked one, "/"
// after a folder.
std::vector<std::string> shown(const FilePicker& picker) {
  const PickerView view = picker.view();
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < view.entries.size(); ++i) {
    const PickerEntry& entry = view.entries[i];
    lines.push_back(std::string(i == view.selected ? "› " : "") + (entry.marked ? "✓ " : "") + entry.name +
                    (entry.folder && !entry.up ? "/" : ""));
  }
  return lines;
}

class Picker : public testing::Test {
 protected:
  void SetUp() override {
    scratch.write("docs/inner/a.txt", "a");
    scratch.write("docs/inner/b b.txt", "b");
    scratch.write("docs/notes.md", "n");
    scratch.write(".hidden/x", "x");
    scratch.write("top.txt", "t");
    root = scratch.path().string() + "/";
  }

  std::optional<std::vector<std::string>> press(FilePicker& picker, std::initializer_list<Key> keys) {
    std::optional<std::vector<std::string>> chosen;
    for (const Key& key : keys) chosen = picker.onKey(key);
    return chosen;
  }

  testing_support::TempFolder scratch;
  std::string root;
};

TEST_F(Picker, MarksMadeInSeveralFoldersStayAndEnterHandsThemOverInTheirOrder) {
  FilePicker picker(scratch.path().string());
  EXPECT_EQ(picker.view().pathLine, root);
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"..", "› docs/", "top.txt"}));

  EXPECT_FALSE(press(picker, {pressed(Key::Kind::enter), pressed(Key::Kind::down), pressed(Key::Kind::down)}));
  EXPECT_EQ(picker.view().pathLine, root + "docs/");
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"..", "inner/", "› notes.md"}));
  EXPECT_FALSE(press(picker, {typed(" "), pressed(Key::Kind::up), pressed(Key::Kind::enter)}));
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"..", "› a.txt", "b b.txt"}));
  // Space marks and moves on, so two presses mark both.
  EXPECT_FALSE(press(picker, {typed(" "), typed(" ")}));
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"..", "✓ a.txt", "› ✓ b b.txt"}));
  EXPECT_EQ(picker.view().marked, 3u);

  // Back up: the mark made there is still shown.
  EXPECT_FALSE(press(picker, {pressed(Key::Kind::up), pressed(Key::Kind::up), pressed(Key::Kind::enter)}));
  EXPECT_EQ(picker.view().pathLine, root + "docs/");
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"..", "› inner/", "✓ notes.md"}));
  // A mark taken back is gone from the set.
  EXPECT_FALSE(press(picker, {pressed(Key::Kind::down), typed(" "), typed(" ")}));
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"..", "inner/", "› ✓ notes.md"}));
  EXPECT_FALSE(press(picker, {pressed(Key::Kind::up), typed(" ")}));
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"..", "✓ inner/", "› ✓ notes.md"}));
  EXPECT_FALSE(press(picker, {pressed(Key::Kind::up), typed(" ")}));
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"..", "inner/", "› ✓ notes.md"}));

  std::optional<std::vector<std::string>> chosen = press(picker, {pressed(Key::Kind::enter)});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen,
            (std::vector<std::string>{root + "docs/inner/a.txt", root + "docs/inner/b b.txt", root + "docs/notes.md"}));
  EXPECT_TRUE(picker.done());
}

TEST_F(Picker, EnterOnAFileWithNothingMarkedChoosesThatFile) {
  FilePicker picker(root);
  std::optional<std::vector<std::string>> chosen = press(picker, {pressed(Key::Kind::down), pressed(Key::Kind::enter)});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, (std::vector<std::string>{root + "top.txt"}));
}

TEST_F(Picker, ThePathLineFiltersCompletesWithTabAndTakesATypedPath) {
  FilePicker picker(root);
  press(picker, {typed("d")});
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"› docs/"}));
  press(picker, {pressed(Key::Kind::tab), typed("in"), pressed(Key::Kind::tab), typed("b")});
  EXPECT_EQ(picker.view().pathLine, root + "docs/inner/b");
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"› b b.txt"}));
  // Backspace past a folder's "/" shows that folder among its neighbours again.
  press(picker, {pressed(Key::Kind::backspace), pressed(Key::Kind::backspace)});
  EXPECT_EQ(picker.view().pathLine, root + "docs/inner");
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"› inner/"}));

  // Hidden entries only once a "." is typed.
  press(picker, {typed("//"), typed(root.substr(1))});
  EXPECT_EQ(picker.view().pathLine, root);
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"..", "› docs/", "top.txt"}));
  press(picker, {typed(".")});
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"› .hidden/"}));

  // A whole path pasted over the line starts again where it says.
  press(picker, {{Key::Kind::paste, "/" + root + "docs/notes.md\n"}});
  EXPECT_EQ(picker.view().pathLine, root + "docs/notes.md");
  std::optional<std::vector<std::string>> chosen = press(picker, {pressed(Key::Kind::enter)});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, (std::vector<std::string>{root + "docs/notes.md"}));
}

TEST_F(Picker, AFolderThatCannotBeReadSaysSoAndTheWayBackUpStays) {
  auto lister = [](const std::string& folder, std::vector<FolderEntry>* entries, std::string* error) {
    if (folder == "/locked/") {
      *error = "Permission denied";
      return false;
    }
    *entries = {{"locked", true}, {"open.txt", false}};
    return true;
  };
  FilePicker picker("/", lister);
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"› locked/", "open.txt"}));
  press(picker, {pressed(Key::Kind::enter)});
  EXPECT_EQ(picker.view().problem, "Permission denied");
  EXPECT_EQ(shown(picker), (std::vector<std::string>{"› .."}));
  // Space and Enter with nothing marked choose nothing there.
  EXPECT_FALSE(press(picker, {typed(" ")}));
  press(picker, {pressed(Key::Kind::enter)});
  EXPECT_EQ(picker.view().pathLine, "/");
  EXPECT_EQ(picker.view().problem, "");
  EXPECT_FALSE(picker.done());
}

TEST_F(Picker, EscAndF3CloseItWithoutChoosing) {
  for (Key::Kind closing : {Key::Kind::escape, Key::Kind::pickFiles}) {
    FilePicker picker(root);
    EXPECT_FALSE(press(picker, {pressed(Key::Kind::down), typed(" "), pressed(closing)}));
    EXPECT_TRUE(picker.done());
    EXPECT_FALSE(press(picker, {pressed(Key::Kind::enter)}));
  }
}

}  // namespace
}  // namespace ferrolan_term
