// Every decoder of outside text on arbitrary bytes: the control file, the
// node information file, the configuration file, colour codes, the number
// rule and the key decoder. None may crash or read past what it was given.
// Build and run with `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "main/visit_run.h"
#include "platform/number_rule.h"
#include "platform/text_lines.h"
#include "terminal/key_decoder.h"
#include "terminal/kit_config.h"
#include "terminal/text.h"
#include "visit/bar_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Copy into a buffer of exactly `size` bytes so ASan sees any overread.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string_view text(bytes);

  tusk::terminal::ParseControlFile(text);
  tusk::terminal::ReadCallerFacts(text);
  tusk::visit::ParseConfig(text);
  tusk::run::NodeInfoLines(text);
  tusk::platform::TextLines(text);
  tusk::platform::NumberOf(text);

  size_t decoded_length = 0;
  for (const tusk::terminal::CodedPiece& piece : tusk::terminal::DecodeColours(text)) {
    if (piece.is_colour && (piece.colour < 1 || piece.colour > 15)) __builtin_trap();
    decoded_length += piece.is_colour ? 2 : piece.text.size();
  }
  if (decoded_length != size) __builtin_trap();  // every byte is accounted for

  // The key decoder, fed in two pieces split at the first byte's value.
  tusk::terminal::KeyDecoder decoder;
  std::vector<int> keys;
  size_t split = size == 0 ? 0 : data[0] % (size + 1);
  decoder.Feed(text.substr(0, split), keys);
  decoder.Feed(text.substr(split), keys);
  decoder.Flush(keys);
  for (int key : keys) {
    if (key < 0 || key > 255) __builtin_trap();
  }
  return 0;
}
