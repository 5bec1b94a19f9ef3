// The telnet command reader on arbitrary bytes, as a client might send them:
// it may not crash, the data it reads out and its answers do not depend on
// how the reads cut the bytes, each answer is one well-formed command, it
// agrees to nothing but this side's ECHO and SUPPRESS-GO-AHEAD, and a
// client that answers every answer cannot keep it talking for ever.
// Build and run with `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/telnet.h"

namespace {

using tusk::terminal::TelnetReader;

struct Read {
  std::string data;
  std::string answers;
};

void Feed(TelnetReader& reader, std::string_view bytes, Read& read) {
  for (char c : bytes) {
    unsigned char datum = 0;
    if (reader.Read(static_cast<unsigned char>(c), datum)) read.data += static_cast<char>(datum);
  }
  read.answers += reader.TakeAnswers();
}

// At least the requests among `bytes`: every IAC followed by a verb.
size_t Requests(std::string_view bytes) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    const unsigned char next = static_cast<unsigned char>(bytes[i + 1]);
    if (static_cast<unsigned char>(bytes[i]) == 255 && next >= 251 && next <= 254) ++n;
  }
  return n;
}

void CheckAnswers(std::string_view answers) {
  if (answers.size() % 3 != 0) __builtin_trap();
  for (size_t i = 0; i < answers.size(); i += 3) {
    const unsigned char iac = static_cast<unsigned char>(answers[i]);
    const unsigned char verb = static_cast<unsigned char>(answers[i + 1]);
    const unsigned char option = static_cast<unsigned char>(answers[i + 2]);
    if (iac != 255 || verb < 251 || verb > 254) __builtin_trap();
    if (verb == tusk::terminal::kTelnetWill && option != 1 && option != 3) __builtin_trap();
    if (verb == tusk::terminal::kTelnetDo && option != 3) __builtin_trap();
  }
}

std::string EchoedBack(std::string_view answers) {
  std::string back(answers);
  for (size_t i = 1; i < back.size(); i += 3) {
    const unsigned char verb = static_cast<unsigned char>(back[i]);
    back[i] = static_cast<char>(verb == 251 ? 253 : verb == 253 ? 251 : verb == 252 ? 254 : 252);
  }
  return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string_view text(bytes);
  const bool offered = size > 0 && (data[0] & 1);
  const size_t split = size == 0 ? 0 : data[0] % (size + 1);

  TelnetReader whole;
  TelnetReader cut;
  TelnetReader silent;
  whole.Answer();
  cut.Answer();
  if (offered) {
    whole.Offer();
    cut.Offer();
  }
  Read read_whole, read_cut, read_silent;
  Feed(whole, text, read_whole);
  Feed(cut, text.substr(0, split), read_cut);
  Feed(cut, text.substr(split), read_cut);
  Feed(silent, text, read_silent);

  if (read_whole.data != read_cut.data || read_whole.answers != read_cut.answers) __builtin_trap();
  if (read_silent.data != read_whole.data || !read_silent.answers.empty()) __builtin_trap();
  if (read_whole.data.size() > size) __builtin_trap();
  CheckAnswers(read_whole.answers);
  if (read_whole.answers.size() / 3 > Requests(text)) __builtin_trap();  // one answer at most each

  // A client that answers every command it gets, agreeing to each (DO for
  // WILL, WILL for DO, DONT for WONT, WONT for DONT), whatever it asked
  // before: the talk still ends.
  if (whole.InCommand()) return 0;  // the input ended inside a command
  std::string to_us = EchoedBack(read_whole.answers);
  for (int round = 0; !to_us.empty(); ++round) {
    if (round > 256 * TelnetReader::kMostAnswersPerOption) __builtin_trap();
    Read our_read;
    Feed(whole, to_us, our_read);
    if (!our_read.data.empty()) __builtin_trap();
    CheckAnswers(our_read.answers);
    to_us = EchoedBack(our_read.answers);
  }
  return 0;
}
