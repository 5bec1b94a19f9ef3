#include "lord/mail.h"

#include <fcntl.h>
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

void AppendMail(std::string_view lord_path, int entry, const std::vector<std::string>& lines) {
  const std::string name = MailFileName(lord_path, entry);
  std::string block;
  for (const std::string& line : lines) block += MailText(line) + "\r\n";

  const std::string path = platform::FindOnDisk(name);
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw platform::IoError(platform::OpenErrorNumber(path, errno), name);
  // A regular file takes the whole block in one write; a short write (a
  // full disk) still gets the rest appended rather than a line cut short.
  size_t done = 0;
  while (done < block.size()) {
    ssize_t n = write(fd, block.data() + done, block.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      throw platform::IoError(platform::kDiskWriteError, name);
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) throw platform::IoError(platform::kDiskWriteError, name);
}

}  // namespace tusk::lord
