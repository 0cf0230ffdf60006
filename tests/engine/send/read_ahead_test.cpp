// Reading an upload's file ahead: every byte arrives once and in order in pieces of
// the asked size, a file shorter than declared fails instead of sending less, and an
// upload that stops early ends the helper without waiting for the rest.
#include "engine/send/read_ahead.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/send/upload_source.h"
#include "base/text.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

constexpr std::size_t kPiece = 1000;

std::string patterned(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 31 + i / 997);
  return content;
}

TEST(ReadAhead, PiecesArriveInOrderOrTheShortFileFails) {
  struct Case {
    std::size_t onDisk;
    std::uint64_t declared;
    bool whole;
  };
  const Case cases[] = {
      {0, 0, true},
      {1, 1, true},
      {kPiece, kPiece, true},
      {kPiece + 1, kPiece + 1, true},
      {7 * kPiece + 3, 7 * kPiece + 3, true},
      {7 * kPiece + 3, 5 * kPiece, true},  // a file that grew: only what was declared
      {7 * kPiece, 7 * kPiece + 1, false},
      {kPiece - 1, kPiece, false},
      {0, 3 * kPiece, false},
  };
  testing_support::TempFolder temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.onDisk) + " bytes on disk, " + std::to_string(c.declared) + " declared");
    std::string content = patterned(c.onDisk);
    UploadSource source;
    int error = 0;
    ASSERT_TRUE(source.open(base::toWide(temp.write("file", content).string()), &error)) << error;
    ReadAhead reader(source, c.declared, kPiece);
    std::string received;
    std::string_view piece;
    bool ok = true;
    while ((ok = reader.next(&piece)) && !piece.empty()) {
      EXPECT_LE(piece.size(), kPiece);
      received.append(piece);
    }
    EXPECT_EQ(ok, c.whole);
    if (c.whole) {
      EXPECT_EQ(received, content.substr(0, c.declared));
      EXPECT_TRUE(reader.next(&piece) && piece.empty()) << "the end stays the end";
    } else {
      EXPECT_EQ(received, content.substr(0, received.size()));
    }
  }
}

TEST(ReadAhead, StoppingAfterTheFirstPieceEndsTheHelper) {
  testing_support::TempFolder temp;
  std::string content = patterned(200 * kPiece);
  UploadSource source;
  int error = 0;
  ASSERT_TRUE(source.open(base::toWide(temp.write("file", content).string()), &error)) << error;
  {
    ReadAhead reader(source, content.size(), kPiece);
    std::string_view piece;
    ASSERT_TRUE(reader.next(&piece));
    EXPECT_EQ(piece, std::string_view(content).substr(0, kPiece));
  }
  // The helper read no more than the few pieces its ring holds before it stopped.
  char next = 0;
  EXPECT_EQ(source.read(&next, 1), 1);
}

}  // namespace
}  // namespace localsend
