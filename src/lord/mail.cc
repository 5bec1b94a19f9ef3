#include "lord/mail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/files.h"

namespace tusk::lord {
std::string MailFileName(std::string_view lord_path, int entry) {
  return std::string(lord_path) + "mail" + std::to_string(entry - 1) + ".dat";
}

std::string MailText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 32 && u != 127) out += c;
  }
  return out;
}

void AppendMail(const LockedPlayerFile& players, int entry, const std::vector<std::string>& lines) {
  const std::string name = MailFileName(players.LordPath(), entry);
  std::string block;
  for (const std::string& line : lines) block += MailText(line) + "\r\n";

  platform::FileSystem& fs = players.Files();
  const std::string path = platform::FindOnDisk(fs, name);
  // O_NOCTTY: a terminal by the file's name must not become the door's own.
  const int fd = fs.Open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) throw platform::IoError(platform::OpenErrorNumber(fs, path, errno), name);
  // A regular file takes the whole block in one write; after a short write
  // the rest follows, and when it cannot, the part written is taken back.
  size_t done = 0;
  while (done < block.size()) {
    ssize_t n = fs.Write(fd, block.data() + done, block.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      platform::TakeBackPartialBlock(fs, fd, std::string_view(block).substr(0, done));
      fs.Close(fd);
      throw platform::IoError(platform::kDiskWriteError, name);
    }
    done += static_cast<size_t>(n);
  }
  // On disk before the spell counts as cast: a write the disk refuses only
  // now is taken back like a short one. After that a close has nothing left
  // to refuse.
  if (fs.FSync(fd) != 0) {
    platform::TakeBackPartialBlock(fs, fd, block);
    fs.Close(fd);
    throw platform::IoError(platform::kDiskWriteError, name);
  }
  fs.Close(fd);
}

}  // namespace tusk::lord
