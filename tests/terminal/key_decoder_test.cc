/*
 * Feeds the key decoder raw bytes as a connection might deliver them and compares the key codes
 * that come out. Fixed cases cover Enter, telnet commands, escape sequences and the bound on a
 * subnegotiation. Two further tests cut their input at every position, because a read may end in
 * the middle of a sequence and the decoder has to carry its state into the next one. Another
 * follows a lone ESC, which stays pending until a flush.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include "support/terminal_keys.h"

#include <string>
#include <vector>

namespace tusk::terminal {
namespace {

struct KeyCase {
  const char* name;
  std::vector<std::string> reads;  // what each read of the connection delivers
  std::vector<int> keys;
};

// One decoder takes all the reads, so a sequence begun in one can end in the next, while each call
// starts afresh. `flush` plays the part of input gone quiet; without it an ESC still pending at
// the end gives no key.
std::vector<int> Decode(const std::vector<std::string>& reads, bool flush) {
  KeyDecoder decoder;
  std::vector<int> keys;
  for (const std::string& bytes : reads) decoder.Feed(bytes, keys);
  if (flush) decoder.Flush(keys);
  return keys;
}

TEST(KeyDecoder, DecodesTheBytesOfACaller) {
  using S = std::string;
  // Strings with a NUL inside carry an explicit length, since a plain literal would end at the
  // NUL. The last three cases pin the subnegotiation bound: kMaxSubnegotiation - 1 bytes and a
  // proper end are dropped whole, but once kMaxSubnegotiation bytes have come without an end, what
  // follows is keys again. There 0x18 and kMaxSubnegotiation - 1 times 'e' fill the bound exactly,
  // so "ok" arrives; doubled 255s use it up as well.
  const KeyCase cases[] = {
      {"CR LF is one Enter", {"a\r\nb"}, {'a', 13, 'b'}},
      {"CR NUL is one Enter", {S("\r\0x", 3)}, {13, 'x'}},
      {"lone LF is Enter", {"\n"}, {13}},
      {"lone CR is Enter", {"\rq"}, {13, 'q'}},
      {"CR LF split over reads", {"\r", "\n"}, {13}},
      {"CR NUL split over reads", {"\r", S("\0", 1)}, {13}},
      {"a telnet client's Enter between keys",
       {S("1\r\0"
          "2\r\n"
          "3",
          7)},
       {'1', 13, '2', 13, '3'}},
      {"two Enters", {"\r\r\n"}, {13, 13}},
      {"DEL is Backspace", {"\x7f"}, {8}},
      {"BS stays Backspace", {"\x08"}, {8}},
      {"IAC IAC is 255", {"\xff\xff"}, {255}},
      {"IAC DO option dropped", {"\xff\xfd\x01z"}, {'z'}},
      {"IAC split across reads",
       {"a\xff", "\xfb",
        "\x03"
        "b"},
       {'a', 'b'}},
      {"subnegotiation dropped", {S("\xff\xfa\x18\x00xterm\xff\xf0k", 12)}, {'k'}},
      {"IAC NOP dropped", {"\xff\xf1y"}, {'y'}},
      {"cursor up", {"\x1b[A"}, {5}},
      {"cursor down", {"\x1b[B"}, {24}},
      {"cursor right", {"\x1b[C"}, {4}},
      {"cursor left", {"\x1b[D"}, {19}},
      {"cursor key split", {"\x1b", "[", "D"}, {19}},
      {"application cursor key", {"\x1bOA"}, {5}},
      {"escape then a letter", {"\x1bx"}, {27, 'x'}},
      {"a sequence that is no cursor key gives no key", {"\x1b[Zq"}, {'q'}},
      {"a parameter makes a cursor key no key", {"\x1b[1;5Aq"}, {'q'}},
      {"a paste's brackets go, what is pasted stays", {"\x1b[200~hi\x1b[201~"}, {'h', 'i'}},
      {"a CSI sequence split over reads", {"\x1b[", "1", "5;", "2~", "x"}, {'x'}},
      {"an SS3 function key split over reads", {"\x1b", "O", "P", "y"}, {'y'}},
      {"a control byte breaks a sequence off", {"\x1b[12\rk"}, {13, 'k'}},
      {"ESC breaks a sequence off and starts one", {"\x1b[1\x1b[A"}, {5}},
      {"a parameter hundreds of digits long", {"\x1b[" + S(500, '9') + "mz"}, {'z'}},
      {"ESC ESC is one ESC", {"\x1b\x1bx"}, {27, 'x'}},
      {"rxvt's $ ends a sequence after digits", {"\x1b[23$x"}, {'x'}},
      {"the Linux console's F1", {"\x1b[[Ax"}, {'x'}},
      {"high bytes pass", {"\x84\xc4"}, {0x84, 0xc4}},
      {"a long subnegotiation with its end is dropped",
       {"\xff\xfa" + S(KeyDecoder::kMaxSubnegotiation - 1, 'e') + "\xff\xf0k"},
       {'k'}},
      {"an unfinished subnegotiation ends after its bound",
       {"\xff\xfa\x18", S(KeyDecoder::kMaxSubnegotiation - 1, 'e'), "ok"},
       {'o', 'k'}},
      {"IAC IAC inside an unfinished subnegotiation counts too",
       {"\xff\xfa", S(KeyDecoder::kMaxSubnegotiation, '\xff'), "ok"},
       {'o', 'k'}},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(Decode(c.reads, false), c.keys) << c.name;
}

// What a telnet client sends back after the kit's WILL ECHO and WILL
// SUPPRESS-GO-AHEAD, and what it offers of its own accord on the telnet
// port. None of it is a key, however the reads cut it.
TEST(KeyDecoder, TelnetAnswersAreNeverKeys) {
  using S = std::string;
  const std::pair<const char*, std::string> answers[] = {
      {"DO ECHO, DO SUPPRESS-GO-AHEAD", "\xff\xfd\x01\xff\xfd\x03"},
      {"DONT ECHO, DONT SUPPRESS-GO-AHEAD", "\xff\xfe\x01\xff\xfe\x03"},
      {"WILL and WONT of its own", "\xff\xfb\x18\xff\xfb\x1f\xff\xfc\x22\xff\xfb\x27"},
      {"DO STATUS, WILL LINEMODE", "\xff\xfd\x05\xff\xfb\x22"},
      {"window size with a doubled 255 inside", S("\xff\xfa\x1f\x00\xff\xff\x00\x19\xff\xf0", 10)},
      {"terminal type", S("\xff\xfa\x18\x00XTERM\xff\xf0", 11)},
      {"go-ahead, are-you-there, interrupt, NOP", "\xff\xf9\xff\xf6\xff\xf4\xff\xf1"},
  };
  for (const auto& [name, bytes] : answers) {
    const std::string typed = "a" + bytes + "b";
    // Both ends are included, so the first and last rounds have one empty read. DO ECHO, DO
    // SUPPRESS-GO-AHEAD is 6 bytes, 8 with the letters around it, which makes nine cuts, 0 to 8.
    // The letters show that the decoder neither swallows a neighbour nor leaks a telnet byte as a
    // key.
    for (size_t cut = 0; cut <= typed.size(); ++cut) {
      EXPECT_EQ(Decode({typed.substr(0, cut), typed.substr(cut)}, false),
                std::vector<int>({'a', 'b'}))
          << name << ", cut after byte " << cut;
    }
  }
}

TEST(KeyDecoder, ALoneEscapeIsAKeyOnceTheInputGoesQuiet) {
  KeyDecoder decoder;
  std::vector<int> keys;
  // ESC may be the first byte of a cursor key, so it is held back and reported as pending until
  // more bytes or a flush settle it.
  decoder.Feed("\x1b", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Flush(keys);
  EXPECT_EQ(keys, std::vector<int>({27}));
  EXPECT_FALSE(decoder.Pending());
  // A sequence begun waits for its final byte; no one types ESC "[" by hand.
  EXPECT_EQ(Decode({"\x1b["}, true), std::vector<int>());
  // The flush comes after both reads, so the split sequence is already complete and gives cursor
  // down, with no ESC of its own.
  EXPECT_EQ(Decode({"\x1b[", "B"}, true), std::vector<int>({24}));
  EXPECT_EQ(Decode({"\x1b\x1b"}, true), std::vector<int>({27}));
}

// Every key of the terminals' table, whole, cut at every byte, and between
// two keys: the plain cursor keys give their codes, nothing else gives a key.
TEST(KeyDecoder, FunctionAndEditingKeysOfEveryTerminalAreConsumedWhole) {
  for (const test_support::TerminalKey& key : test_support::TerminalKeys()) {
    const std::string name = key.terminal + " " + key.key;
    // A code of 0 leaves just 'a' and 'b'; a plain cursor up gives 'a', 5, 'b'.
    std::vector<int> expected = {'a'};
    if (key.code != 0) expected.push_back(key.code);
    expected.push_back('b');
    const std::string typed = "a" + key.bytes + "b";
    for (size_t cut = 0; cut <= typed.size(); ++cut) {
      EXPECT_EQ(Decode({typed.substr(0, cut), typed.substr(cut)}, false), expected)
          << name << ", cut after byte " << cut;
    }
    // With no letter behind it, the sequence must be complete by its own last byte: the flush may
    // add neither an ESC nor a second key.
    EXPECT_EQ(Decode({key.bytes}, true), key.code ? std::vector<int>{key.code} : std::vector<int>{})
        << name << ", then quiet";
  }
}

}  // namespace
}  // namespace tusk::terminal
