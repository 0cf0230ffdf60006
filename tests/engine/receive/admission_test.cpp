// The connection table walked with explicit times and made-up socket numbers: the
// places per address and in all, which connection gives its place up to a new peer,
// and which deadlines come when.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/receive/admission.h"

namespace localsend {
namespace {

constexpr SteadyNanos kAdmitStart = 7000 * kSecond;

std::vector<SocketHandle> sortedSockets(std::vector<SocketHandle> sockets) {
  std::sort(sockets.begin(), sockets.end());
  return sockets;
}

// Fills every place: four addresses with eight connections each, sockets 100 to 131.
void fillTable(ConnectionTable& table) {
  SocketHandle displaced = kNoSocket;
  for (int i = 0; i < static_cast<int>(ConnectionTable::kMaxConnections); ++i) {
    std::string peer = "10.0.0." + std::to_string(i / ConnectionTable::kMaxPerAddress);
    ASSERT_TRUE(table.admit(100 + i, peer, kAdmitStart + 20 * kSecond, &displaced)) << i;
    ASSERT_EQ(displaced, kNoSocket);
  }
}

TEST(ConnectionTable, EightPerAddressAndThirtyTwoInAllWhileNoneIsIdle) {
  ConnectionTable table;
  fillTable(table);
  EXPECT_EQ(table.connections(), ConnectionTable::kMaxConnections);
  SocketHandle displaced = 7;
  EXPECT_FALSE(table.admit(200, "10.0.0.0", kAdmitStart, &displaced)) << "a ninth from one address";
  EXPECT_EQ(displaced, kNoSocket);
  EXPECT_FALSE(table.admit(201, "10.0.0.9", kAdmitStart, &displaced)) << "a thirty-third";
  EXPECT_EQ(displaced, kNoSocket);
  // A connection idle for a while that got its next request (or was lifted for an
  // upload) is no longer idle, and is never displaced.
  table.awaitRequest(100, kAdmitStart + 60 * kSecond, kAdmitStart);
  table.awaitRequest(101, kAdmitStart + 60 * kSecond, kAdmitStart);
  table.setDeadline(100, kAdmitStart + 5 * kSecond);
  table.lift(101);
  EXPECT_FALSE(table.admit(202, "10.0.0.9", kAdmitStart, &displaced));
  // Once one ends, its address and the table have a place again.
  table.remove(107, "10.0.0.0");
  EXPECT_TRUE(table.admit(203, "10.0.0.0", kAdmitStart, &displaced));
  EXPECT_FALSE(table.admit(204, "10.0.0.9", kAdmitStart, &displaced));
  // An idle connection whose deadline came is being shut down: it holds its place
  // until its thread ends, and is not given up a second time.
  table.awaitRequest(110, kAdmitStart + 30 * kSecond, kAdmitStart + kSecond);
  // Every one but the lifted one.
  EXPECT_EQ(table.takeExpired(kAdmitStart + 30 * kSecond).size(), ConnectionTable::kMaxConnections - 1);
  EXPECT_FALSE(table.admit(205, "10.0.0.9", kAdmitStart + 31 * kSecond, &displaced));
  EXPECT_EQ(displaced, kNoSocket);
  EXPECT_EQ(table.connections(), ConnectionTable::kMaxConnections);
}

TEST(ConnectionTable, ANewPeerTakesThePlaceOfTheConnectionIdleLongest) {
  ConnectionTable table;
  fillTable(table);
  // Three connections wait for their next request, since different times.
  table.awaitRequest(120, kAdmitStart + 60 * kSecond, kAdmitStart + 3 * kSecond);
  table.awaitRequest(110, kAdmitStart + 60 * kSecond, kAdmitStart + 1 * kSecond);
  table.awaitRequest(130, kAdmitStart + 60 * kSecond, kAdmitStart + 2 * kSecond);
  // One of them got its next request: it is busy again, no longer idle.
  table.setDeadline(110, kAdmitStart + 9 * kSecond);

  SocketHandle displaced = kNoSocket;
  EXPECT_FALSE(table.admit(200, "10.0.0.1", kAdmitStart + 4 * kSecond, &displaced))
      << "an address at its eight displaces no one";
  EXPECT_EQ(displaced, kNoSocket);
  struct Case {
    SocketHandle newcomer;
    bool admitted;
    SocketHandle displaced;
  };
  const Case cases[] = {
      {201, true, 130},  // idle since +2 s
      {202, true, 120},  // idle since +3 s
      {203, false, kNoSocket},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.admit(c.newcomer, "10.0.0.9", kAdmitStart + 4 * kSecond, &displaced), c.admitted) << c.newcomer;
    EXPECT_EQ(displaced, c.displaced) << c.newcomer;
  }
  EXPECT_EQ(table.connections(), ConnectionTable::kMaxConnections);
  // Displaced connections were shut down already: they never expire again, and when
  // their threads end they free no second place.
  EXPECT_EQ(table.takeExpired(kAdmitStart + 100 * kSecond).size(), ConnectionTable::kMaxConnections);
  table.remove(130, "10.0.0.3");
  table.remove(120, "10.0.0.2");
  EXPECT_EQ(table.connections(), ConnectionTable::kMaxConnections);
  EXPECT_FALSE(table.admit(204, "10.0.0.8", kAdmitStart + 100 * kSecond, &displaced));
}

TEST(ConnectionTable, EachDeadlineComesOnceAtItsTime) {
  ConnectionTable table;
  SocketHandle displaced = kNoSocket;
  const SteadyNanos t = kAdmitStart;
  ASSERT_TRUE(table.admit(1, "10.0.0.1", t + 20 * kSecond, &displaced));  // silent since admission
  ASSERT_TRUE(table.admit(2, "10.0.0.1", t + 20 * kSecond, &displaced));  // between two requests
  ASSERT_TRUE(table.admit(3, "10.0.0.2", t + 20 * kSecond, &displaced));  // reading a small body
  ASSERT_TRUE(table.admit(4, "10.0.0.2", t + 20 * kSecond, &displaced));  // waiting for the user
  table.awaitRequest(2, t + 61 * kSecond, t + kSecond);
  table.setDeadline(3, t + 6 * kSecond);
  table.lift(4);
  struct Case {
    SteadyNanos now;
    std::vector<SocketHandle> expired;
  };
  const Case first[] = {
      {t + 6 * kSecond - 1, {}}, {t + 6 * kSecond, {3}}, {t + 6 * kSecond, {}},  // given once
      {t + 20 * kSecond, {1}},   {t + 60 * kSecond, {}},
  };
  for (const Case& c : first) EXPECT_EQ(sortedSockets(table.takeExpired(c.now)), c.expired) << (c.now - t);
  // A request on the idle connection starts its wait again from the answer.
  table.setDeadline(2, t + 65 * kSecond);
  table.awaitRequest(2, t + 120 * kSecond, t + 60 * kSecond);
  const Case second[] = {
      {t + 61 * kSecond, {}}, {t + 120 * kSecond, {2}}, {t + 10000 * kSecond, {}},  // the lifted one never
  };
  for (const Case& c : second) EXPECT_EQ(sortedSockets(table.takeExpired(c.now)), c.expired) << (c.now - t);
  // Sockets already shut down keep their state whatever comes later.
  table.setDeadline(3, t + 10001 * kSecond);
  table.awaitRequest(1, t + 10001 * kSecond, t + 10000 * kSecond);
  EXPECT_TRUE(table.takeExpired(t + 20000 * kSecond).empty());
  EXPECT_EQ(table.takeAll(), (std::vector<SocketHandle>{1, 2, 3, 4}));
}

TEST(ConnectionTable, TakeAllGivesEverySocketAndNoneExpiresAfter) {
  ConnectionTable table;
  fillTable(table);
  std::vector<SocketHandle> all = table.takeAll();
  EXPECT_EQ(all.size(), ConnectionTable::kMaxConnections);
  EXPECT_TRUE(table.takeExpired(kAdmitStart + 1000 * kSecond).empty());
  // The places stay taken until each thread ends.
  SocketHandle displaced = kNoSocket;
  EXPECT_FALSE(table.admit(300, "10.0.0.9", kAdmitStart, &displaced));
  for (SocketHandle socket : all) {
    table.remove(socket, "10.0.0." + std::to_string((socket - 100) / ConnectionTable::kMaxPerAddress));
  }
  EXPECT_EQ(table.connections(), 0u);
  EXPECT_TRUE(table.admit(300, "10.0.0.9", kAdmitStart, &displaced));
}

}  // namespace
}  // namespace localsend
