// What the commands print for a person, fed from tables of engine records: receive's
// lines, the progress line, send's outcome sentences, the device table, the choice of
// a device by name, and the kept default name.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/default_alias.h"
#include "cli/device_lookup.h"
#include "cli/device_table.h"
#include "cli/display_text.h"
#include "cli/progress_meter.h"
#include "cli/progress_text.h"
#include "cli/receive_text.h"
#include "cli/send_text.h"
#include "cli/system_words.h"
#include "cli/usable_networks.h"
#include "tests/support/temp_folder.h"

namespace ferrolan_cli {
namespace {

using localsend::kMillisecond;
using localsend::kSecond;
using SendKind = localsend::SendOutcome::Kind;
using ReceiveKind = localsend::ReceiveOutcome::Kind;

// Fills only the alias, model, type and a 64-character fingerprint. Port and protocol keep the
// defaults of DeviceInfo, which the device table test expects to print as 53317 and https, so a
// changed default shows up there.
localsend::DeviceInfo device(const std::string& alias) {
  localsend::DeviceInfo info;
  info.alias = alias;
  info.deviceModel = "Linux";
  info.deviceType = "desktop";
  info.fingerprint = "3F2A9C00" + std::string(56, '0');
  return info;
}

// Ends each line with a line break, the last one too, so an expected text must end in "\n" and a
// missing or extra line fails the comparison.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(ProgressText, BarShareSizesSpeedAndTimeLeft) {
  struct Case {
    std::uint64_t done;
    std::uint64_t total;
    double speed;
    std::optional<std::uint64_t> secondsLeft;
    std::string expected;
  };
  // Sizes count in steps of 1024 though they are labelled KB, MB and GB: 10 * mib prints as "10.0
  // MB".
  const std::uint64_t mib = 1024 * 1024;
  // The bar has 30 cells, and both cells and percent round down: 1536 of 4096 is 37.5%, shown as
  // 37% with 11 cells (11.25). A speed of 0 leaves the speed out, and a time left of 0 or none
  // leaves that part out.
  const Case cases[] = {
      {0, 10 * mib, 0, std::nullopt, "[------------------------------]   0% 0 B of 10.0 MB"},
      {3 * mib, 10 * mib, 1048576, 7, "[#########---------------------]  30% 3.0 MB of 10.0 MB · 1.0 MB/s · 7 s left"},
      {10 * mib, 10 * mib, 2097152, 0, "[##############################] 100% 10.0 MB of 10.0 MB · 2.0 MB/s"},
      // More than the total (a file that grew) is held at the total.
      {12 * mib, 10 * mib, 0, std::nullopt, "[##############################] 100% 10.0 MB of 10.0 MB"},
      // Only empty files: the share the plug-in's rows show (nothing of nothing is 0%),
      // never a division by zero.
      {0, 0, 0, std::nullopt, "[------------------------------]   0% 0 B of 0 B"},
      // Near the 64-bit end the share neither overflows nor passes the bar.
      {1ull << 62, 1ull << 63, 0, std::nullopt,
       "[###############---------------]  50% 4294967296.00 GB of 8589934592.00 GB"},
      {1536, 4096, 512, 5, "[###########-------------------]  37% 2 KB of 4 KB · 512 B/s · 5 s left"},
  };
  for (const Case& c : cases) EXPECT_EQ(progressLine(c.done, c.total, c.speed, c.secondsLeft), c.expected);

  // Zero seconds or minutes are dropped (60 is "1 min"), and from ten minutes on the seconds go
  // too, rounding down: 3599 is "59 min", not "1 h". 12000 is 3 * 3600 + 20 * 60, so "3 h 20 min".
  const std::pair<std::uint64_t, std::string> times[] = {
      {0, "0 s left"},         {59, "59 s left"},        {60, "1 min left"},
      {125, "2 min 5 s left"}, {599, "9 min 59 s left"}, {600, "10 min left"},
      {3599, "59 min left"},   {3600, "1 h left"},       {12000, "3 h 20 min left"}};
  for (const auto& [seconds, text] : times) EXPECT_EQ(timeLeftText(seconds), text);
  // The same wording without " left", which the no-answer sentence of send uses for the time
  // waited.
  EXPECT_EQ(durationText(121), "2 min 1 s");
}

TEST(ProgressMeter, SpeedIsKnownWithinTheFirstHalfSecondAndTimeLeftFollows) {
  // The meter has no clock of its own here: each sample brings its time, so the test needs no
  // waiting and gives the same result on a slow machine.
  ProgressMeter meter;
  const localsend::SteadyNanos start = 1000 * kSecond;
  meter.add(start, 0);
  meter.add(start + 100 * kMillisecond, 100000);
  EXPECT_EQ(meter.speed(), 0) << "a tenth of a second tells nothing yet";
  EXPECT_FALSE(meter.secondsLeft(100000, 2000000));
  // Adds samples at 200, 300 and 400 ms, each 100000 bytes further on. That makes 400000 bytes in
  // 0.4 s, the 1000000 bytes a second checked next.
  for (int step = 2; step <= 4; ++step) meter.add(start + step * 100 * kMillisecond, step * 100000);
  EXPECT_NEAR(meter.speed(), 1000000, 1);
  EXPECT_EQ(meter.secondsLeft(400000, 2000000), 2u);  // 1.6 s, rounded up
  // A lower count is another transfer: the meter starts over.
  meter.add(start + 500 * kMillisecond, 10);
  // The drop from 400000 to 10 leaves the meter with one sample, and one sample gives no speed.
  // Had the old ones stayed, the speed would be computed across two transfers.
  EXPECT_EQ(meter.speed(), 0);
}

TEST(ReceiveText, RequestTextAndProgressLines) {
  localsend::IncomingRequest request;
  request.sender = device("Tester");
  request.verified = true;
  // The sizes add up to the 2053 set below by hand; requestLines is given the total and the list
  // separately.
  request.files = {{"a", "a.txt", 5, "text/plain"}, {"b", "sub/b.txt", 2048, "text/plain"}};
  request.totalSize = 2053;
  // A verified sender is shown with its whole fingerprint, not the first eight characters, since a
  // person needs all of it to trust the device.
  EXPECT_EQ(joined(requestLines(request)), "Tester (Linux desktop) wants to send 2 files, 2 KB (fingerprint 3F2A9C00" +
                                               std::string(56, '0') +
                                               "):\n"
                                               "  a.txt  5 B\n"
                                               "  sub/b.txt  2 KB\n");

  // Names from the other device cannot move the cursor or reach the terminal's controls.
  request.sender.alias =
      "Evil\x1b[2J\xc2\x9b"
      "31m";
  // Without verification the heading says "identity not checked" and drops the fingerprint
  // altogether, as it would be only a claim.
  request.verified = false;
  // totalSize stays at 2053, so the heading below still says 2 KB for 23 files of 1 byte: it
  // prints the total of the request and does not add up the list.
  request.files.assign(23, {"x", "f\x1b]0;owned\x07.txt", 1, "text/plain"});
  const std::vector<std::string> lines = requestLines(request);
  // 22 lines are the heading, the first 20 files and one line counting the other 3. ASSERT stops
  // the test here, because the checks below index up to lines[21].
  ASSERT_EQ(lines.size(), 22u) << joined(lines);
  // Each control character becomes one space. The two bytes C2 9B are a single character in UTF-8
  // (U+009B, which terminals may take as ESC [), so they leave one space, not two.
  EXPECT_EQ(lines[0], "Evil [2J 31m (Linux desktop), identity not checked, wants to send 23 files, 2 KB:");
  EXPECT_EQ(lines[1], "  f ]0;owned .txt  1 B");
  EXPECT_EQ(lines[21], "  … and 3 more files");
  // The sentence for standard error carries the same peer name, so it has to be made safe as well,
  // not only the lines of the request.
  EXPECT_EQ(declinedWithoutTerminal(request),
            "declined 23 files from Evil [2J 31m: there is no terminal to ask on (start with --accept to take "
            "every request)");

  localsend::TextMessage text;
  text.sender = device("Tester");
  // Only the line break splits the text into lines; the tab and the escape character each turn
  // into a space. Each resulting line is indented by two spaces, which sets it apart from the
  // heading.
  text.text = "first line\nsecond\tline\x1b[A";
  EXPECT_EQ(joined(textLines(text)), "Text from Tester (identity not checked):\n  first line\n  second line [A\n");
  text.verified = true;
  EXPECT_EQ(textLines(text)[0], "Text from Tester (fingerprint 3F2A9C00" + std::string(56, '0') + "):");
  // Any device may send a text of thousands of line breaks: it must not scroll all else away.
  const struct {
    // A text of n breaks has n + 1 lines, of which at most 100 are shown. 99 breaks give 100 lines
    // and the heading, 101 in all; 100 breaks give 100 shown, one counting line and the heading,
    // 102; 30000 breaks leave 30001 - 100 = 29901 uncounted on screen but told.
    std::size_t breaks;
    std::size_t lines;  // the heading included
    std::string last;
  } longTexts[] = {
      {99, 101, "  "},
      {100, 102, "  … and 1 more line (receive --json gives the whole text)"},
      {30000, 102, "  … and 29901 more lines (receive --json gives the whole text)"},
  };
  for (const auto& c : longTexts) {
    text.text = std::string(c.breaks, '\n');
    const std::vector<std::string> lines = textLines(text);
    EXPECT_EQ(lines.size(), c.lines) << c.breaks;
    EXPECT_EQ(lines.back(), c.last) << c.breaks;
  }

  localsend::ReceiveProgress progress;
  progress.files = 3;
  progress.done = 1;
  progress.totalBytes = 4 * 1024 * 1024;
  progress.receivedBytes = 1024 * 1024;
  // The seconds left are passed in, not worked out from the progress: 3 MB remain at 1 MB a
  // second. A quarter of 30 cells is 7.5, drawn as 7.
  EXPECT_EQ(receiveProgressLine(progress, 1048576, 3),
            "[#######-----------------------]  25% 1.0 MB of 4.0 MB · 1.0 MB/s · 3 s left · 1 of 3 files saved");
}

TEST(ReceiveText, EveryOutcomeSaysWhatBecameOfTheFilesAndWhere) {
  struct Case {
    ReceiveKind kind;
    std::vector<std::u16string> files;
    // The total in "1 of 2 files" is the saved files plus this number. Even kind done reads "Not
    // all arrived" when it is above zero.
    std::int32_t missing;
    // Picks the reason in parentheses: for incomplete, 0 gives the cancelled or dropped network
    // wording and 1 the wording for changed content; 2, here with done, gives the full disk or
    // failed write.
    std::int32_t failure;
    std::string expected;
  };
  const std::vector<std::u16string> two = {u"/in/a.txt", u"/in/sub/b.txt"};
  // Where nothing was saved, the partial sentences leave out "in /in" and list no paths. Only the
  // two refusals name the folder then, because the folder is the reason.
  const Case cases[] = {
      {ReceiveKind::done, two, 0, 0, "Saved 2 files (9 B) from Tester in /in\n  /in/a.txt\n  /in/sub/b.txt\n"},
      {ReceiveKind::done,
       {u"/in/a.txt"},
       1,
       2,
       "Not all arrived from Tester: 1 of 2 files saved in /in (could not be saved: the disk is full, or the "
       "files could not be written)\n  /in/a.txt\n"},
      {ReceiveKind::declinedHere, {}, 2, 0, "Declined Tester's request; nothing was saved\n"},
      {ReceiveKind::unanswered, {}, 2, 0, "Nobody answered Tester in time; the request was declined\n"},
      {ReceiveKind::cancelledThere, {u"/in/a.txt"}, 1, 0, "Tester cancelled: 1 of 2 files saved in /in\n  /in/a.txt\n"},
      {ReceiveKind::cancelledThere, {}, 2, 0, "Tester cancelled: 0 of 2 files saved\n"},
      {ReceiveKind::stoppedHere, {}, 1, 0, "Stopped here: 0 of 1 file saved from Tester\n"},
      {ReceiveKind::incomplete,
       {u"/in/a.txt"},
       1,
       1,
       "Not all arrived from Tester: 1 of 2 files saved in /in (what came is not what was sent)\n  /in/a.txt\n"},
      {ReceiveKind::incomplete,
       {},
       1,
       0,
       "Not all arrived from Tester: 0 of 1 file saved (cancelled, or the network dropped)\n"},
      {ReceiveKind::noSpace,
       {},
       2,
       0,
       "Refused Tester's 9 B: not enough free space in /in (with what --reserve keeps free)\n"},
      {ReceiveKind::noFolder, {}, 2, 0, "Refused Tester's files: /in cannot take files\n"},
  };
  for (const Case& c : cases) {
    localsend::ReceiveOutcome outcome;
    outcome.kind = c.kind;
    outcome.sender = device("Tester");
    outcome.files = c.files;
    // One value serves all rows: done prints it as the bytes saved, noSpace as the size refused,
    // and the partial outcomes do not print it.
    outcome.bytes = 9;
    outcome.folder = u"/in";
    outcome.missing = c.missing;
    outcome.failure = c.failure;
    EXPECT_EQ(joined(outcomeLines(outcome)), c.expected) << localsend::outcomeKindName(c.kind);
  }
}

TEST(ReceiveText, ListeningLinesTellWhereFilesGoAndHowRequestsAreAnswered) {
  ListeningFacts facts;
  facts.alias = "Brave Mango";
  facts.port = 53318;
  facts.addresses = {"10.0.0.5", "192.168.1.7"};
  // Longer than 16 characters, so the last line cuts it to the first 16 and an ellipsis; unlike
  // the request heading, this line is not meant to carry it whole.
  facts.fingerprint = "3F2A9C00AABBCCDD1122";
  facts.folder = "/home/ann/Downloads";
  facts.announced = true;
  facts.pin = true;
  facts.answer = ListeningFacts::Answer::decline;
  EXPECT_EQ(joined(listeningLines(facts)),
            "Receiving as \"Brave Mango\" on 10.0.0.5, 192.168.1.7, port 53318\n"
            "Files go to /home/ann/Downloads · senders must give the PIN · requests are declined: there is no "
            "terminal to ask on (--accept takes them all)\n"
            "Fingerprint 3F2A9C00AABBCCDD… · Ctrl+C stops\n");
  facts.announced = false;
  facts.pin = false;
  facts.answer = ListeningFacts::Answer::accept;
  facts.addresses = {"127.0.0.1"};
  // Only the address line changes when nothing is announced. The same port 53318 draws no remark
  // about a taken port, since askedPort has not been set yet.
  EXPECT_EQ(listeningLines(facts)[0],
            "Receiving as \"Brave Mango\" on 127.0.0.1, port 53318 (not announced: no usable network, so senders "
            "must give the address)");
  EXPECT_EQ(listeningLines(facts)[1], "Files go to /home/ann/Downloads · every request is accepted");
  // A port other than the one asked for was taken because that one was.
  facts.announced = true;
  facts.askedPort = 53317;
  EXPECT_EQ(listeningLines(facts)[0],
            "Receiving as \"Brave Mango\" on 127.0.0.1, port 53318 (53317 is taken by another program)");
  // Asking for 53318 and getting it is no surprise to explain, so the remark goes away once both
  // ports are equal, whatever the usual port is.
  facts.askedPort = 53318;
  EXPECT_EQ(listeningLines(facts)[0], "Receiving as \"Brave Mango\" on 127.0.0.1, port 53318");
  facts.answer = ListeningFacts::Answer::trusted;
  EXPECT_EQ(listeningLines(facts)[1],
            "Files go to /home/ann/Downloads · trusted devices are accepted, all others declined (see \"ferrolan-cli "
            "trust\")");
}

TEST(UsableNetworks, WithoutOneEachInterfaceSeenIsNamedWithWhyAndHowToChoose) {
  using Why = localsend::LeftOutBecause;
  // One row for each reason an interface can be left out for, with the address missing where there
  // is none to show: such a line has no parentheses. The last row checks that interface names are
  // made safe too.
  const std::vector<localsend::SeenInterface> seen = {{"lo", "127.0.0.1", Why::loopback},
                                                      {"eth0", "10.0.0.5", Why::notNamed},
                                                      {"docker0", "172.17.0.1", Why::noHardware},
                                                      {"wlan0", "", Why::down},
                                                      {"eth1", "", Why::noIPv4},
                                                      {"eth2", "169.254.3.4", Why::linkLocal},
                                                      {"bad\x1b[2J", "", Why::down}};
  // The third argument is the setting in force, quoted in the eth0 line; the fourth is the advice
  // that ends the list, so each caller can name its own way to choose.
  EXPECT_EQ(joined(noUsableNetworkLines("no usable network", seen, std::string("wlan1"), "FERROLAN_INTERFACES=NAME")),
            "no usable network; seen:\n"
            "  lo (127.0.0.1): the loopback, which reaches no other device\n"
            "  eth0 (10.0.0.5): not named in FERROLAN_INTERFACES=wlan1\n"
            "  docker0 (172.17.0.1): no hardware behind it (a bridge, tunnel or virtual link)\n"
            "  wlan0: down\n"
            "  eth1: no IPv4 address\n"
            "  eth2 (169.254.3.4): only a link-local address (169.254.x.x): no network gave it one\n"
            "  bad [2J: down\n"
            "choose one with FERROLAN_INTERFACES=NAME\n");
  // A setting that is present but names nothing is told apart from one that is absent
  // (std::nullopt below). Index 1 is the interface line, after the heading.
  EXPECT_EQ(noUsableNetworkLines("none", {{"eth0", "10.0.0.5", Why::notNamed}}, std::string(), "X")[1],
            "  eth0 (10.0.0.5): FERROLAN_INTERFACES is set to the empty text, which names none");
  EXPECT_EQ(joined(noUsableNetworkLines("none", {}, std::nullopt, "X")),
            "none; the system listed no interface\nchoose one with X\n");
}

TEST(ReceiveText, AnUntrustedSenderIsNamedAndOnlyAProvenOneIsOfferedTrust) {
  // Equal to the fingerprint that device() gives the sender, so in the first row the claim and the
  // certificate agree.
  const std::string proven = "3F2A9C00" + std::string(56, '0');
  struct Case {
    const char* what;
    std::string certificate;
    bool text;
    std::string expected;
  };
  // Trust is offered only where certificate and claim match, letter case aside, and the command
  // then repeats the certificate's spelling. The other two rows add the address, since the name
  // and fingerprint prove nothing about who asked.
  const std::vector<Case> cases = {
      {"a certificate of its own", proven, false,
       "declined a transfer from Tester (fingerprint 3F2A9C00): not a trusted device; \"ferrolan-cli trust add " +
           proven + "\" trusts it"},
      {"the certificate in other letter case", "3f2a9c00" + std::string(56, '0'), true,
       "declined a text from Tester (fingerprint 3f2a9c00): not a trusted device; \"ferrolan-cli trust add 3f2a9c00" +
           std::string(56, '0') + "\" trusts it"},
      // A claim no certificate backs must not be offered to trust.
      {"no certificate", "", true,
       "declined a text from Tester at 10.0.0.9 (claims fingerprint 3F2A9C00): it showed no certificate, so it "
       "cannot be a trusted device"},
      {"another certificate", "AB" + std::string(62, '1'), false,
       "declined a transfer from Tester at 10.0.0.9: it claims fingerprint 3F2A9C00 but its certificate is "
       "AB111111"},
  };
  for (const Case& c : cases) {
    const localsend::Offer offer{device("Tester"), "10.0.0.9", c.certificate, c.text};
    EXPECT_EQ(declinedUntrusted(offer), c.expected) << c.what;
  }
}

TEST(SendText, EveryOutcomeSaysWhatWentAndWhoseFaultItWas) {
  struct Case {
    SendKind kind;
    std::uint64_t files;
    std::uint64_t sentBytes;
    std::string error;
    // Moves the error to the front of the interrupted sentence and drops the guess about the
    // network, as the two interrupted rows show.
    bool failedHere;
    std::string expected;
  };
  const std::uint64_t mib = 1024 * 1024;
  const Case cases[] = {
      {SendKind::sent, 2, 13, "", false, "Sent 2 files (13 B) to Inbox"},
      {SendKind::textDelivered, 1, 0, "", false, "Inbox got the text"},
      {SendKind::declined, 2, 0, "", false, "Inbox declined: they said no"},
      // The system's words for the number are its own (see the system words tests).
      {SendKind::unreachable, 0, 0, "connect 111", false,
       "could not reach Inbox: is LocalSend still open there, on the same network? (" + withSystemWords("connect 111") +
           ")"},
      {SendKind::unreachable, 0, 0, "prepare-upload answered 500", false,
       "could not reach Inbox: is LocalSend still open there, on the same network? (prepare-upload answered 500)"},
      // A cancel tells the bytes that actually went, not the size asked for.
      {SendKind::cancelled, 1, 3 * mib, "", false, "cancelled: 3.0 MB of 10.0 MB went (1 whole file)"},
      {SendKind::interrupted, 1, 5 * mib, "the device stopped taking bytes", false,
       "not all sent to Inbox: 5.0 MB of 10.0 MB went (1 whole file), then it stopped (cancelled there, or the "
       "network dropped) (the device stopped taking bytes)"},
      // A file here that could not be read is this side's failure, never the network's.
      {SendKind::interrupted, 1, 5 * mib, "could not read /out/b.bin: Permission denied", true,
       "not all sent to Inbox: could not read /out/b.bin: Permission denied; 5.0 MB of 10.0 MB went (1 whole "
       "file)"},
      {SendKind::nothingToSend, 0, 0, "no files (empty folders, or gone)", false,
       "nothing to send (no files (empty folders, or gone))"},
  };
  for (const Case& c : cases) {
    localsend::SendOutcome outcome;
    outcome.kind = c.kind;
    outcome.device = "Inbox";
    outcome.files = c.files;
    // Ten MB in every row, while the sent row prints "13 B": a finished send tells sentBytes, and
    // this total appears only in the "x of y went" sentences.
    outcome.bytes = 10 * mib;
    outcome.sentBytes = c.sentBytes;
    outcome.error = c.error;
    outcome.failedHere = c.failedHere;
    // The empty braces leave the extra facts at their defaults: the device counts as having
    // answered, and no PIN as rejected.
    EXPECT_EQ(sendOutcomeText(outcome, {}), c.expected) << localsend::sendOutcomeKindName(c.kind);
  }
  localsend::SendOutcome pin;
  pin.kind = SendKind::pinNotGiven;
  pin.device = "Inbox";
  EXPECT_EQ(sendOutcomeText(pin, {}), "not sent to Inbox: it wants a PIN, give it with --pin");
  // The kind stays pinNotGiven; only this flag tells a wrong PIN from a missing one, so a caller
  // that forgets it asks for a PIN the person has already given.
  EXPECT_EQ(sendOutcomeText(pin, {.pinRejected = true}),
            "not sent to Inbox: it wants a PIN, and the one given was wrong");
}

// A declining receiver's own reason replaces the guess, made safe like every peer text;
// the plain "Rejected" and other kinds keep the table's words.
TEST(SendText, ADeclineSaysTheReceiversReasonShownAsAPeersText) {
  struct Case {
    SendKind kind;
    std::string message;
    std::string expected;
  };
  // Row four: the leading escape becomes a space and is trimmed, the bell and the space after it
  // leave two spaces, U+202E, which would reverse the text, becomes "_", and "{device}" stays as
  // typed instead of being filled in. A reason is cut at 160 characters, so our own
  // kOnlyTrustedMessage must stay within that to be shown whole.
  const Case cases[] = {
      {SendKind::declined, kOnlyTrustedMessage, std::string("Inbox declined: ") + kOnlyTrustedMessage},
      {SendKind::declined, "Rejected", "Inbox declined: they said no"},
      {SendKind::declined, "  ", "Inbox declined: they said no"},
      {SendKind::declined, "\x1b[2Jgone\x1b]0;x\x07 {device}\u202e", "Inbox declined: [2Jgone ]0;x  {device}_"},
      {SendKind::declined, std::string(400, 'a'), "Inbox declined: " + std::string(160, 'a') + "…"},
      {SendKind::busy, "Blocked by another session", "Inbox is busy: it is receiving something else"},
  };
  for (const Case& c : cases) {
    localsend::SendOutcome outcome;
    outcome.kind = c.kind;
    outcome.device = "Inbox";
    outcome.message = c.message;
    EXPECT_EQ(sendOutcomeText(outcome, {}), c.expected) << c.message;
  }
}

// The wait that really passed, and a cancel that came before the device answered.
TEST(SendText, NoAnswerSaysTheRealWaitAndACancelBeforeTheAnswerSaysNothingWent) {
  localsend::SendOutcome outcome;
  outcome.device = "Inbox";
  // Two files are set although none went: the check with answered = false must ignore these counts
  // and say that nothing was sent.
  outcome.files = 2;
  outcome.bytes = 300000;
  outcome.kind = SendKind::noAnswer;
  EXPECT_EQ(sendOutcomeText(outcome, {.waitedSeconds = 121}), "no answer from Inbox: nobody answered in 2 min 1 s");
  EXPECT_EQ(sendOutcomeText(outcome, {.waitedSeconds = 45}), "no answer from Inbox: nobody answered in 45 s");
  outcome.kind = SendKind::cancelled;
  EXPECT_EQ(sendOutcomeText(outcome, {.answered = false}), "cancelled before Inbox answered; nothing was sent");
  outcome.files = 1;
  outcome.sentBytes = 1024;
  // With answered left at its default, the counts are told again. 300000 / 1024 is 292.97, rounded
  // to 293 KB.
  EXPECT_EQ(sendOutcomeText(outcome, {}), "cancelled: 1 KB of 293 KB went (1 whole file)");
}

TEST(SendText, SkippedItemsAreNamedAndCountedInTheOutcomeLine) {
  localsend::SendOutcome outcome;
  outcome.kind = SendKind::sent;
  outcome.device = "Inbox";
  outcome.files = 1;
  outcome.bytes = 6;
  outcome.sentBytes = 6;
  // Makes 22 items, /out/pipea to /out/pipev, two more than are listed by name.
  for (int i = 0; i < 22; ++i)
    outcome.skipped.push_back({u"/out/pipe" + std::u16string(1, u'a' + i), "not a file or folder"});
  const std::vector<std::string> lines = skippedLines(outcome.skipped);
  // 20 named items and one counting line. Unlike the file list of a request, there is no heading.
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "left out /out/pipea: not a file or folder");
  EXPECT_EQ(lines[20], "… and 2 more items left out");
  // The JSON keys come out in alphabetical order, so a new field lands among these and not at the
  // end. "skipped" is the number of items; their names are not in this event.
  EXPECT_EQ(sendOutcomeLine(outcome).dump(),
            "{\"bytes\":6,\"device\":\"Inbox\",\"error\":\"\",\"event\":\"outcome\",\"files\":1,\"kind\":\"sent\","
            "\"sentBytes\":6,\"skipped\":22,\"text\":false}");
}

// Replaces the fingerprint from device(), so that devices in one list can differ. Pass verified as
// false for a device whose fingerprint is only a claim.
localsend::Device seen(const std::string& alias, const std::string& address, const std::string& fingerprint,
                       bool verified = true) {
  localsend::Device found;
  found.info = device(alias);
  found.info.fingerprint = fingerprint;
  found.address = address;
  found.verified = verified;
  return found;
}

TEST(DeviceTable, FixedColumnsGrowOneLinePerNewDeviceAndNamesFromOthersAreMadeSafe) {
  localsend::Device phone = seen("手机", "10.0.0.9", "ABCDEF0123456789", false);
  phone.info.deviceType = "mobile";
  phone.info.deviceModel = "Pixel";
  phone.info.protocol = "http";
  phone.info.port = 53318;
  // Fixed columns, since a growing table never redraws a line; a longer value moves
  // only the rest of its own line and keeps a space.
  const std::string head = deviceTableHead();
  // The columns start every 22, 17, 7, 10, 10 and 14 places. This text and the rows below must
  // change together when a width does.
  EXPECT_EQ(head, "NAME                  ADDRESS          PORT   PROTOCOL  TYPE      MODEL         FINGERPRINT");
  // Padding counts terminal columns, not bytes: 手机 is 6 bytes but 4 columns, so 18 spaces follow
  // it. The 25-column name overruns its 22 and gets a single space. Fingerprints are cut to 8
  // characters, and "?" marks one that is not verified.
  const std::vector<std::string> expected = {
      "Brave Mango           10.0.0.5         53317  https     desktop   Linux         3F2A9C00",
      "手机                  10.0.0.9         53318  http      mobile    Pixel         ABCDEF01?",
      "Bad [2Jname           10.0.0.12        53317  https     desktop   Linux         00",
      "A name longer than twenty 10.0.0.13        53317  https     desktop   Linux         01"};
  const std::vector<localsend::Device> devices = {seen("Brave Mango", "10.0.0.5", "3F2A9C00FFFF"), phone,
                                                  seen("Bad\x1b[2Jname", "10.0.0.12", "00"),
                                                  seen("A name longer than twenty", "10.0.0.13", "01")};
  for (std::size_t i = 0; i < devices.size(); ++i) EXPECT_EQ(deviceTableLine(devices[i]), expected[i]);

  // Each device is new once; the same fingerprint at another address is another line.
  NewDevices fresh;
  // take() returns only the devices it has not returned before and remembers them, so it must be
  // fed the growing list through one NewDevices for the whole run.
  EXPECT_EQ(fresh.take({devices[0], devices[1]}).size(), 2u);
  localsend::Device moved = devices[0];
  moved.address = "10.0.0.99";
  // The first two are known and drop out. The third is new, and moved counts as new because
  // fingerprint and address together decide; the result keeps the order of the input.
  const std::vector<localsend::Device> later = fresh.take({devices[0], devices[1], devices[2], moved});
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0].address, "10.0.0.12");
  EXPECT_EQ(later[1].address, "10.0.0.99");
  EXPECT_EQ(displayWidth("手机"), 4u);
  EXPECT_EQ(displayWidth("e\xcc\x81"), 1u) << "a combining accent takes no column";
}

TEST(DeviceLookup, ANameOrAFingerprintStartPicksDevices) {
  // Two names that differ only in letter case, and two fingerprints that part at the fourth
  // character (3F2A and 3F2B), so that both kinds of ambiguity can be tried.
  const std::vector<localsend::Device> devices = {seen("Brave Mango", "10.0.0.5", "3F2A9C00" + std::string(56, '1')),
                                                  seen("brave mango", "10.0.0.6", "77AA" + std::string(60, '2')),
                                                  seen("Desk", "10.0.0.7", "3F2B" + std::string(60, '3'))};
  struct Case {
    std::string name;
    std::vector<std::string> addresses;
  };
  // A name must match whole, after trimming and ignoring case, so "Mango" finds nothing. A
  // fingerprint's start needs at least four characters; with 57 ones the text is 65 long, more
  // than the fingerprint itself, and matches none.
  const Case cases[] = {
      {"Desk", {"10.0.0.7"}},
      {"  desk ", {"10.0.0.7"}},
      {"BRAVE MANGO", {"10.0.0.5", "10.0.0.6"}},
      {"3f2a", {"10.0.0.5"}},
      {"3F2", {}},  // too short to be taken as a fingerprint's start
      {"3F2A9C00" + std::string(56, '1'), {"10.0.0.5"}},
      {"3F2A9C00" + std::string(57, '1'), {}},
      {"Mango", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> addresses;
    for (const localsend::Device& picked : devicesNamed(devices, c.name)) addresses.push_back(picked.address);
    EXPECT_EQ(addresses, c.addresses) << c.name;
  }
  // When several match, only those are listed and Desk is left out. The seconds in the last
  // argument are used only when none matched, as in the next two checks.
  EXPECT_EQ(notOneDeviceText("brave mango", devicesNamed(devices, "brave mango"), devices, 5),
            "\"brave mango\" names 2 devices; give more of a fingerprint or an address:\n"
            "  \"Brave Mango\" at 10.0.0.5 (fingerprint 3F2A9C00)\n"
            "  \"brave mango\" at 10.0.0.6 (fingerprint 77AA2222)");
  EXPECT_EQ(notOneDeviceText("Kiwi", {}, {devices[2]}, 5),
            "no device named \"Kiwi\" (or with a fingerprint beginning so) answered in 5 s; devices seen:\n"
            "  \"Desk\" at 10.0.0.7 (fingerprint 3F2B3333)");
  EXPECT_EQ(notOneDeviceText("Kiwi", {}, {}, 5),
            "no device named \"Kiwi\" (or with a fingerprint beginning so) answered in 5 s; no device answered at all");
}

TEST(DefaultAlias, AnAdjectiveAndAFruitChosenOnceAndKept) {
  EXPECT_EQ(aliasFor(0), "Bold Apple");
  EXPECT_EQ(aliasFor(1), "Brave Apple");
  // The adjective changes fastest: 545 is 32 * 17 + 1, which gives adjective 1 (Brave) again with
  // fruit 17 (Mango). Reordering or resizing the word lists breaks these three checks.
  EXPECT_EQ(aliasFor(32 * 17 + 1), "Brave Mango");
  testing_support::TempFolder data;
  std::string warning;
  // The folder does not exist yet, so keptAlias has to make it; the writes to the alias file
  // further down depend on that.
  const std::string first = keptAlias(data / "ferrolan-cli", &warning);
  EXPECT_TRUE(warning.empty()) << warning;
  // find and rfind meeting at one place means there is no second space in the name.
  EXPECT_EQ(first.find(' '), first.rfind(' ')) << first;
  for (int run = 0; run < 5; ++run) EXPECT_EQ(keptAlias(data / "ferrolan-cli", &warning), first);
  // A name a person wrote into the file is taken; an unusable one is replaced.
  std::ofstream(data / "ferrolan-cli" / "alias") << "  Kitchen PC \n";
  // The spaces and the line break around a handwritten name are trimmed, while the space inside it
  // stays.
  EXPECT_EQ(keptAlias(data / "ferrolan-cli", &warning), "Kitchen PC");
  std::ofstream(data / "ferrolan-cli" / "alias") << "\n";
  const std::string replaced = keptAlias(data / "ferrolan-cli", &warning);
  EXPECT_NE(replaced, "");
  // The replacement is also written back with a line break, otherwise each run would choose
  // another name.
  EXPECT_EQ(testing_support::TempFolder::read(data / "ferrolan-cli" / "alias"), replaced + "\n");
  // Without a folder to keep it in, a name is still given, with the reason.
  data.write("file", "");
  // Cleared so that the search below can only find the reason from the next call. "file" is a
  // plain file, so no folder can be made beneath it.
  warning.clear();
  EXPECT_NE(keptAlias(data / "file" / "below", &warning), "");
  // The path in the message ends in alias.new: the write goes to that file and not straight to
  // alias. Only the beginning is compared, because the reason after the colon is the system's own
  // wording.
  EXPECT_NE(warning.find("could not write " + (data / "file" / "below" / "alias.new").string() + ": "),
            std::string::npos)
      << warning;
  EXPECT_NE(keptAlias({}, &warning), "");
  // The warning still held the text of the failed write, so full equality also shows that a new
  // reason replaces the old one instead of being added to it.
  EXPECT_EQ(warning, "no data folder to keep the name in");
}

}  // namespace
}  // namespace ferrolan_cli
