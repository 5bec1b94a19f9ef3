// LORD's files for scripts (the benchmarks), written and read through the
// library's own record table and node-file writer, so a script states no
// offset of its own. The verbs that write say so in their name, and take
// their lines from standard input, which must be neither a terminal nor
// empty (a slip at the shell would otherwise empty a player file); every
// other verb only reads:
//   tusk-lord-files write-players <player file>
//       writes the file from standard input, one record a line of
//       tab-separated Field=value pairs (kRecordFields' names); every byte
//       no pair names is 0
//   tusk-lord-files fields <player file> <Field>...
//       each record as a line of those fields' values, tab-separated
//   tusk-lord-files records <player file>
//       each record's bytes in hexadecimal, a line each
//   tusk-lord-files write-nodes [--remote] <LORD directory>
//       info.<node> and node<node>.dat for each line "<node>\t<caller>" of
//       standard input: 60 minutes, a local caller, or with --remote one
//       on port 1 at 38400
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lord/node_files.h"
#include "lord/player_file_bytes.h"
#include "lord/player_record.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/files.h"

namespace {

using tusk::lord::PlayerRecord;
using tusk::lord::RecordField;

const RecordField& FieldNamed(std::string_view name) {
  const RecordField* field = tusk::lord::RecordFieldNamed(name);
  if (field == nullptr) throw std::invalid_argument("no record field " + std::string(name));
  return *field;
}

template <typename Number>
Number NumberFrom(std::string_view text, const RecordField& field) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() ||
      value < std::numeric_limits<Number>::min() || value > std::numeric_limits<Number>::max()) {
    throw std::invalid_argument(std::string(field.Name) + " cannot hold " + std::string(text));
  }
  return static_cast<Number>(value);
}

void SetField(PlayerRecord& record, const RecordField& field, std::string_view text) {
  if (auto m = std::get_if<std::string PlayerRecord::*>(&field.Member)) {
    record.*(*m) = std::string(text);
  } else if (auto m8 = std::get_if<uint8_t PlayerRecord::*>(&field.Member)) {
    record.*(*m8) = NumberFrom<uint8_t>(text, field);
  } else if (auto m16 = std::get_if<int16_t PlayerRecord::*>(&field.Member)) {
    record.*(*m16) = NumberFrom<int16_t>(text, field);
  } else if (auto m32 = std::get_if<int32_t PlayerRecord::*>(&field.Member)) {
    record.*(*m32) = NumberFrom<int32_t>(text, field);
  }
}

std::string FieldText(const PlayerRecord& record, const RecordField& field) {
  if (auto m = std::get_if<std::string PlayerRecord::*>(&field.Member)) return record.*(*m);
  if (auto m8 = std::get_if<uint8_t PlayerRecord::*>(&field.Member)) {
    return std::to_string(record.*(*m8));
  }
  if (auto m16 = std::get_if<int16_t PlayerRecord::*>(&field.Member)) {
    return std::to_string(record.*(*m16));
  }
  if (auto m32 = std::get_if<int32_t PlayerRecord::*>(&field.Member)) {
    return std::to_string(record.*(*m32));
  }
  return {};
}

std::vector<std::string_view> Split(std::string_view line, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = line.find(separator, start);
    parts.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Standard input's lines for a verb that writes. A terminal (the verb typed
// without its input) and an empty input are refused before anything is
// written.
std::vector<std::string> InputLines(const std::string& verb) {
  if (isatty(0)) {
    throw std::invalid_argument(verb +
                                " reads its lines from standard input, which is a "
                                "terminal: nothing written");
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(std::cin, line);) lines.push_back(line);
  if (lines.empty()) {
    throw std::invalid_argument(verb + " has no lines on standard input: nothing written");
  }
  return lines;
}

int WritePlayers(const std::string& path) {
  std::vector<PlayerRecord> records;
  for (const std::string& line : InputLines("write-players")) {
    PlayerRecord& record = records.emplace_back();
    for (std::string_view pair : Split(line, '\t')) {
      if (pair.empty()) continue;
      const size_t equals = pair.find('=');
      if (equals == std::string_view::npos) throw std::invalid_argument("no Field=value: " + line);
      SetField(record, FieldNamed(pair.substr(0, equals)), pair.substr(equals + 1));
    }
  }
  tusk::platform::RewriteFile(tusk::platform::PosixFiles(), path,
                              tusk::lord::EncodePlayerFile(records));
  return 0;
}

std::vector<PlayerRecord> ReadPlayers(const std::string& path) {
  return tusk::lord::DecodePlayerFile(
      tusk::platform::ReadWholeFile(tusk::platform::PosixFiles(), path));
}

int PrintFields(const std::string& path, const std::vector<std::string>& names) {
  std::vector<const RecordField*> fields;
  for (const std::string& name : names) fields.push_back(&FieldNamed(name));
  for (const PlayerRecord& record : ReadPlayers(path)) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) line += '\t';
      line += FieldText(record, *fields[i]);
    }
    std::cout << line << '\n';
  }
  return 0;
}

int PrintRecords(const std::string& path) {
  for (const PlayerRecord& record : ReadPlayers(path)) {
    for (uint8_t byte : record.Raw) {
      constexpr char kDigits[] = "0123456789abcdef";
      std::cout << kDigits[byte >> 4] << kDigits[byte & 15];
    }
    std::cout << '\n';
  }
  return 0;
}

int WriteNodes(const std::string& lord_dir, bool remote) {
  for (const std::string& line : InputLines("write-nodes")) {
    const std::vector<std::string_view> parts = Split(line, '\t');
    if (parts.size() != 2) throw std::invalid_argument("no <node>\\t<caller>: " + line);
    tusk::lord::WriteNodeFiles(
        tusk::platform::PosixFiles(), lord_dir, parts[0],
        {.name = std::string(parts[1]), .port = remote ? 1 : 0, .speed = remote ? 38400 : 0});
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage (the write- verbs write, from standard input; the others only read):\n"
               "  tusk-lord-files write-players <player file>\n"
               "  tusk-lord-files write-nodes [--remote] <LORD directory>\n"
               "  tusk-lord-files fields <player file> <Field>...\n"
               "  tusk-lord-files records <player file>\n");
  return 2;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "write-players") return WritePlayers(args[1]);
  if (args.size() >= 3 && args[0] == "fields") {
    return PrintFields(args[1], {args.begin() + 2, args.end()});
  }
  if (args.size() == 2 && args[0] == "records") return PrintRecords(args[1]);
  if (args.size() == 2 && args[0] == "write-nodes") return WriteNodes(args[1], false);
  if (args.size() == 3 && args[0] == "write-nodes" && args[1] == "--remote") {
    return WriteNodes(args[2], true);
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run({argv + 1, argv + argc});
  } catch (const tusk::platform::IoError& error) {
    std::fprintf(stderr, "%s\n", tusk::platform::IoErrorReport(error).c_str());
    return error.number;
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "tusk-lord-files: %s\n", error.what());
    return 2;
  }
}
