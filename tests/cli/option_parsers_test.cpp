// The option parsers of receive, send and discover as tables: what each command
// line gives, or the reason it is refused with.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/discover_options.h"
#include "cli/receive_options.h"
#include "cli/send_options.h"
#include "cli/usable_networks.h"
#include "base/text.h"

namespace ferrolan_cli {
namespace {

// A parse's result in one comparable line: "error: WHY" or the fields that matter.
std::string sendResult(const Arguments& arguments) {
  // A field the parser leaves empty adds no word to the line, so comparing the whole line also
  // catches an option that was set although the command line did not ask for it.
  SendOptions options;
  std::string error;
  if (!parseSendOptions(arguments, &options, &error)) return "error: " + error;
  std::string result =
      options.host.empty() ? "name=" + options.deviceName : "host=" + options.host + ":" + std::to_string(options.port);
  if (options.outgoing.kind == localsend::Outgoing::Kind::text) result += " text=" + options.outgoing.text;
  // Paths are written in the order the parser stored them, so "a.txt" "b" must come out as
  // "path=a.txt path=b"; swapping them fails the row.
  for (const std::u16string& path : options.outgoing.paths) result += " path=" + base::toUtf8(path);
  // From here the order is fixed by this function and not by the command line: a row that starts
  // with --pin=12 still expects " pin=12" after its path.
  if (!options.pin.empty()) result += " pin=" + options.pin;
  if (!options.alias.empty()) result += " alias=" + options.alias;
  if (options.json) result += " json";
  if (options.skipMissing) result += " skip-missing";
  // For "--text -" the text field still holds "-" and this flag alone tells that standard input is
  // meant. A path "-" does not set it, as the --skip-missing row shows.
  if (options.textFromInput) result += " from-input";
  return result;
}

TEST(SendOptions, TableOfCommandLines) {
  struct Case {
    Arguments arguments;
    std::string expected;
  };
  // One byte over the 128 that --alias takes, so the row fails on length alone.
  const std::string longAlias(129, 'a');
  // Words made of digits and dots that are no full address, such as "10.0.0", are refused and not
  // searched for as names, while "3f2a" becomes a name. The two kLongestText rows stand on either
  // side of the limit: exactly that many bytes pass, one more is an error.
  const Case cases[] = {
      {{"10.0.0.5", "a.txt", "b"}, "host=10.0.0.5:53317 path=a.txt path=b"},
      {{"10.0.0.5:53318", "--text", "hi"}, "host=10.0.0.5:53318 text=hi"},
      {{"--pin=12", "--alias", "Desk", "--json", "10.0.0.5", "x"}, "host=10.0.0.5:53317 path=x pin=12 alias=Desk json"},
      // A name or a fingerprint's start is searched for.
      {{"Brave Mango", "photo.jpg"}, "name=Brave Mango path=photo.jpg"},
      {{"3f2a", "--text", "x"}, "name=3f2a text=x"},
      // "--" ends the options: paths that look like options are paths.
      {{"10.0.0.5", "--", "--help", "-x"}, "host=10.0.0.5:53317 path=--help path=-x"},
      {{"--", "-odd-name", "f"}, "name=-odd-name path=f"},
      {{"--skip-missing", "10.0.0.5", "-"}, "host=10.0.0.5:53317 path=- skip-missing"},
      // A text may begin with "-": a value is always the next word.
      {{"10.0.0.5", "--text", "-1"}, "host=10.0.0.5:53317 text=-1"},
      // "-" alone is standard input; a text longer than one carries is refused at once.
      {{"10.0.0.5", "--text", "-"}, "host=10.0.0.5:53317 text=- from-input"},
      {{"10.0.0.5", "--text", std::string(kLongestText, 'x')},
       "host=10.0.0.5:53317 text=" + std::string(kLongestText, 'x')},
      {{"10.0.0.5", "--text", std::string(kLongestText + 1, 'x')},
       "error: --text holds more than 64 KB, the most a text carries (receivers cut it there); send it as a file "
       "instead"},
      {{"10.0.0.5", "--text", ""}, "error: --text needs a text; an empty one is not sent"},
      {{"10.0.0.5", "--text=", "x"}, "error: --text needs a text; an empty one is not sent"},
      {{"10.0.0.5:99999", "f"}, "error: \"10.0.0.5:99999\" is not an IPv4 address with an optional :PORT"},
      {{"10.0.0", "f"}, "error: \"10.0.0\" is not an IPv4 address with an optional :PORT"},
      {{"10.0.0.5:", "f"}, "error: \"10.0.0.5:\" is not an IPv4 address with an optional :PORT"},
      {{"10.0.0.5"}, "error: nothing to send: give paths or --text TEXT"},
      {{"10.0.0.5", "--text", "x", "f"}, "error: give either paths or --text TEXT, not both"},
      {{"--text", "x"}, "error: no device to send to: give an address, a device's name or a fingerprint's start"},
      {{" ", "f"}, "error: no device to send to: give an address, a device's name or a fingerprint's start"},
      {{"--colour", "10.0.0.5", "f"}, "error: unknown option \"--colour\""},
      {{"10.0.0.5", "f", "--pin"}, "error: --pin needs a value"},
      {{"--json=yes", "10.0.0.5", "f"}, "error: --json takes no value"},
      {{"--alias", "", "10.0.0.5", "f"}, "error: --alias needs a name"},
      {{"--alias", longAlias, "10.0.0.5", "f"},
       "error: --alias takes at most 128 bytes; other devices refuse longer names"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the printed arguments tell which row
  // it was.
  for (const Case& c : cases) {
    EXPECT_EQ(sendResult(c.arguments), c.expected) << ::testing::PrintToString(c.arguments);
  }
}

std::string receiveResult(const Arguments& arguments) {
  ReceiveOptions options;
  std::string error;
  if (!parseReceiveOptions(arguments, &options, &error)) return "error: " + error;
  // The port is printed even when not given, which keeps the line from being empty and lets the
  // row without arguments check the default.
  std::string result = "port=" + std::to_string(options.port);
  if (!options.folder.empty()) result += " folder=" + base::toUtf8(options.folder);
  if (!options.pin.empty()) result += " pin=" + options.pin;
  if (!options.pinFile.empty()) result += " pin-file=" + options.pinFile;
  if (!options.alias.empty()) result += " alias=" + options.alias;
  for (const localsend::Network& network : options.addresses)
    result += " address=" + network.addressText + "/" + std::to_string(network.prefixLength);
  // 1073741824 bytes (1024 * 1024 * 1024) is the reserve expected when the option is absent. It is
  // left out of the line, so the rows without --reserve fail if the default changes. An explicit 0
  // differs from it and shows as "reserve=0".
  if (options.reserve != 1073741824) result += " reserve=" + std::to_string(options.reserve);
  if (options.accept) result += " accept";
  if (options.acceptTrusted) result += " accept-trusted";
  if (options.json) result += " json";
  return result;
}

TEST(ReceiveOptions, TableOfCommandLines) {
  struct Case {
    Arguments arguments;
    std::string expected;
  };
  // The part shared by the port errors; each row appends the refused word in quotes. 53316 and
  // 53321 are the nearest values outside the range, and 70000 does not fit 16 bits, so it must be
  // refused and not wrapped to 4464.
  const std::string portRange =
      "error: --port must be from 53317 to 53320 (the receiver moves up to 53320 when a port is taken), not ";
  // A lone "--" at the end is accepted and adds nothing, but after it "--accept" is a plain
  // argument, which this command refuses. "/33" is refused because an IPv4 address has only 32
  // bits.
  const Case cases[] = {
      {{}, "port=53317"},
      {{"--accept", "--json", "--port", "53320", "--folder=/srv/in", "--pin", "0000", "--alias", "Desk"},
       "port=53320 folder=/srv/in pin=0000 alias=Desk accept json"},
      {{"--address", "10.0.0.5", "--address=127.0.0.1/8", "--reserve", "0"},
       "port=53317 address=10.0.0.5/24 address=127.0.0.1/8 reserve=0"},
      {{"--accept", "--"}, "port=53317 accept"},
      {{"--accept-trusted", "--pin-file", "/etc/pin"}, "port=53317 pin-file=/etc/pin accept-trusted"},
      {{"--accept", "--accept-trusted"},
       "error: --accept and --accept-trusted cannot go together: one takes every request, the other only trusted "
       "devices'"},
      {{"--pin-file", "/etc/pin", "--pin", "1234"},
       "error: --pin and --pin-file cannot go together; give the PIN one way"},
      {{"--pin-file", ""}, "error: --pin-file needs a file"},
      {{"--port", "53316"}, portRange + "\"53316\""},
      {{"--port", "53321"}, portRange + "\"53321\""},
      {{"--port", "70000"}, portRange + "\"70000\""},
      {{"--port", "-1"}, portRange + "\"-1\""},
      {{"--address", "host/24"}, "error: --address needs A.B.C.D/PREFIX, not \"host/24\""},
      {{"--address", "10.0.0.5/33"}, "error: --address needs A.B.C.D/PREFIX, not \"10.0.0.5/33\""},
      {{"--reserve", "lots"}, "error: --reserve needs a byte count, not \"lots\""},
      {{"--folder", ""}, "error: --folder needs a folder"},
      {{"--pin", ""}, "error: --pin needs a PIN; leave it out to ask for none"},
      {{"--colour"}, "error: unknown option \"--colour\""},
      {{"inbox"}, "error: receive takes no argument \"inbox\""},
      {{"--", "--accept"}, "error: receive takes no argument \"--accept\""},
      {{"--accept=no"}, "error: --accept takes no value"},
      {{"--folder"}, "error: --folder needs a value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(receiveResult(c.arguments), c.expected) << ::testing::PrintToString(c.arguments);
  }
}

TEST(DiscoverOptions, TableOfCommandLines) {
  struct Case {
    Arguments arguments;
    std::string expected;
  };
  // Both ends of the range are checked from the outside, with 0 and 3601, and from the inside,
  // with 1 and 3600. The row without arguments pins the default of 5 seconds.
  const Case cases[] = {
      {{}, "5"},
      {{"--seconds", "1", "--json", "--alias", "Scanner"}, "1 json Scanner"},
      {{"--seconds=3600"}, "3600"},
      {{"--seconds", "0"}, "error: --seconds needs a whole number from 1 to 3600, not \"0\""},
      {{"--seconds", "3601"}, "error: --seconds needs a whole number from 1 to 3600, not \"3601\""},
      {{"--seconds", "zero"}, "error: --seconds needs a whole number from 1 to 3600, not \"zero\""},
      {{"now"}, "error: discover takes no argument \"now\""},
      {{"--verbose"}, "error: unknown option \"--verbose\""},
      {{"--address", "10.0.0.5/16", "--address", "10.1.0.5"}, "5 10.0.0.5/16 10.1.0.5/24"},
      {{"--address", "10.0.0/8"}, "error: --address needs A.B.C.D/PREFIX, not \"10.0.0/8\""},
  };
  for (const Case& c : cases) {
    // Fresh for each row: addresses are a list, and one shared by the rows could carry an address
    // over into the next result.
    DiscoverOptions options;
    std::string error;
    // The parser runs as the condition, so options and error are filled before the chosen branch
    // reads them.
    std::string result = parseDiscoverOptions(c.arguments, &options, &error)
                             ? std::to_string(options.seconds) + (options.json ? " json" : "") +
                                   (options.alias.empty() ? "" : " " + options.alias)
                             : "error: " + error;
    // This also runs after a refusal, so the row with "10.0.0/8" passes only if the refused
    // address did not get into the list.
    for (const localsend::Network& network : options.addresses)
      result += " " + network.addressText + "/" + std::to_string(network.prefixLength);
    EXPECT_EQ(result, c.expected) << ::testing::PrintToString(c.arguments);
  }
}

// The text of "--text -" as standard input gives it in pieces: one final line end is
// not the text's, and one byte past the limit is too much.
TEST(SendOptions, TextFromStandardInputUpToTheLimit) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::string full(kLongestText, 'x');
  // The limit counts what is left after the line end is removed: full + "\n" is one byte longer
  // than kLongestText and still passes, while full + "x" does not. "\r\n" goes as one line end,
  // "kept\n\n" loses only its last one, and "\n" alone leaves nothing, so it gets the same error
  // as no input.
  const Case cases[] = {
      {"hello\n", "hello"},
      {"two\nlines\r\n", "two\nlines"},
      {"kept\n\n", "kept\n"},
      {full + "\n", full},
      {full + "x",
       "error: --text -: standard input holds more than 64 KB, the most a text carries (receivers cut it "
       "there); send it as a file instead"},
      {"", "error: --text -: standard input held no text; an empty one is not sent"},
      {"\n", "error: --text -: standard input held no text; an empty one is not sent"},
  };
  for (const Case& c : cases) {
    // How far the input has been handed out. It lives outside the lambda, which captures it by
    // reference, so that each call goes on where the last one stopped.
    std::size_t at = 0;
    // Pieces of at most 1000 bytes, as a pipe gives them.
    auto read = [&](char* buffer, std::size_t size) {
      // The smallest of the room in the buffer, the piece size and what is left. With enough room,
      // 2500 bytes come as 1000, 1000 and 500, and then 0 marks the end. The count never exceeds
      // the rest, so at stays within the input, as copy requires.
      const std::size_t count = std::min({size, std::size_t{1000}, c.input.size() - at});
      c.input.copy(buffer, count, at);
      at += count;
      return count;
    };
    std::string text;
    std::string error;
    // Only the first 20 bytes go into the failure message, since some inputs are as long as the
    // limit.
    EXPECT_EQ(readSendText(read, &text, &error) ? text : "error: " + error, c.expected) << c.input.substr(0, 20);
  }
}

// --address must name one of this machine's addresses; the interface's index and
// kind come along so the discovery can announce on it.
TEST(ReceiveOptions, AddressesAreFoundAmongTheMachinesOwn) {
  localsend::NetworkInterface loopback;
  loopback.index = 1;
  loopback.name = "lo";
  loopback.addressText = "127.0.0.1";
  // The same address as addressText, with the first part in the highest byte: 7F.00.00.01 is
  // 127.0.0.1. The two fields are set by hand here and must agree.
  loopback.address = 0x7F000001;
  loopback.prefixLength = 8;
  loopback.loopback = true;
  loopback.type = localsend::kLoopbackType;
  localsend::NetworkInterface wired;
  // Deliberately unlike its position in the list, so the 3 expected below can only come from this
  // field.
  wired.index = 3;
  wired.name = "lab0";
  wired.addressText = "10.213.7.2";
  // 0A.D5.07.02 in hexadecimal is 10.213.7.2.
  wired.address = 0x0AD50702;
  wired.prefixLength = 24;
  wired.hardware = true;
  wired.type = localsend::kEthernetType;
  // The order matters: the error expected at the end lists the machine's addresses in this order.
  const std::vector<localsend::NetworkInterface> machine = {loopback, wired};

  localsend::Network given;
  // The prefix 16 differs from the interface's 24, so the result shows which of the two was taken.
  ASSERT_TRUE(parseAddressOption("10.213.7.2/16", &given));
  std::vector<localsend::Network> networks;
  std::string error;
  ASSERT_TRUE(ownNetworks({given}, machine, &networks, &error)) << error;
  // ASSERT, because the lines below index the first element.
  ASSERT_EQ(networks.size(), 1u);
  EXPECT_EQ(networks[0].index, 3);
  EXPECT_EQ(networks[0].name, "lab0");
  EXPECT_EQ(networks[0].prefixLength, 16) << "the prefix given is kept";
  EXPECT_TRUE(networks[0].receiving);
  // Only the usable one carries discovery traffic; loopback never does.
  localsend::Network local;
  ASSERT_TRUE(parseAddressOption("127.0.0.1/8", &local));
  // The loopback address comes first, so the single network left afterwards cannot be explained by
  // just taking the first one. networks still holds the result of the earlier call here.
  ASSERT_TRUE(ownNetworks({local, given}, machine, &networks, &error)) << error;
  std::vector<localsend::Network> announced = announcedNetworks(networks);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].name, "lab0");

  localsend::Network foreign;
  ASSERT_TRUE(parseAddressOption("10.9.9.9/24", &foreign));
  // One address that the machine lacks refuses the whole list, even next to a valid one. The error
  // names the address without its prefix.
  EXPECT_FALSE(ownNetworks({given, foreign}, machine, &networks, &error));
  EXPECT_EQ(error, "--address 10.9.9.9: not an address of this machine (it has 127.0.0.1, 10.213.7.2)");
  // With no interfaces at all the message says "none" in place of an empty list. The error string
  // is reused, so the exact comparison also shows that the earlier message was replaced.
  EXPECT_FALSE(ownNetworks({foreign}, {}, &networks, &error));
  EXPECT_EQ(error, "--address 10.9.9.9: not an address of this machine (it has none)");
}

}  // namespace
}  // namespace ferrolan_cli
