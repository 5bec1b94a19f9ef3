/*
 * Creates a uniquely named directory, fills it through the lord library's own encoders and file
 * names, and deletes the whole tree in the destructor.
 */
#include "doubles/scratch_lord_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "lord/locked_player_file.h"
#include "lord/node_files.h"
#include "platform/files.h"

namespace tusk::test_support {

ScratchLordDir::ScratchLordDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tusk-lord-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  slash_ = pattern + "/";
}

ScratchLordDir::~ScratchLordDir() {
  // With an error code remove_all reports failures there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(slash_, ignored);
}

void ScratchLordDir::WritePlayerFile(const std::vector<lord::PlayerRecord>& records) const {
  std::string bytes;
  for (const lord::PlayerRecord& record : records) {
    const lord::RecordBytes encoded = lord::EncodePlayerRecord(record);
    bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  }
  platform::RewriteFile(platform::PosixFiles(), lord::PlayerFileName(slash_), bytes);
}

void ScratchLordDir::WriteNodeFiles(const std::string& name) const {
  lord::WriteNodeFiles(platform::PosixFiles(), slash_, "1", {.name = name});
}

// The result is ignored, so a file that is already absent is no error.
void ScratchLordDir::RemovePlayerFile() const { unlink(lord::PlayerFileName(slash_).c_str()); }

}  // namespace tusk::test_support
