// A LORD directory of a test's own: made empty under the temporary
// directory, removed with all it holds at the end. A room test runs its
// visit there, so that whatever the room writes (the player file, its lock,
// the node's files) never reaches the directory the test was started in.
#pragma once

#include <string>
#include <vector>

#include "lord/player_record.h"

namespace tusk::test_support {

class ScratchLordDir {
 public:
  ScratchLordDir();
  ~ScratchLordDir();
  ScratchLordDir(const ScratchLordDir&) = delete;
  ScratchLordDir& operator=(const ScratchLordDir&) = delete;

  // The directory with a trailing "/", as LORD paths are given.
  const std::string& Slash() const { return slash_; }
  // player.dat holding `records` back to back, as LORD writes it.
  void WritePlayerFile(const std::vector<lord::PlayerRecord>& records) const;
  void RemovePlayerFile() const;
  // info.1 and node1.dat for a local caller named `name`.
  void WriteNodeFiles(const std::string& name) const;

 private:
  std::string slash_;
};

}  // namespace tusk::test_support
