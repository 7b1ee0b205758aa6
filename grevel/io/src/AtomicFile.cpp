#include <grevel/io/GraphFile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace grv::io {

namespace {

std::runtime_error writeError(const std::filesystem::path &path, const std::string &what,
                              int error) {
  return std::runtime_error(path.string() + ": " + what +
                            (error != 0 ? std::string(": ") + std::strerror(error) : ""));
}

// The process umask, read without changing it (umask() can only be read by setting it,
// which would race with other threads creating files).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;
  const std::string &path() const { return path_; }
  void release() { path_.clear(); }

private:
  std::string path_;
};

} // namespace

void writeFileAtomically(const std::filesystem::path &path,
                         const std::function<void(std::ostream &)> &write) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string name = std::string(".").append(path.filename().string()).append(".tmp-XXXXXX");
  std::string pattern = (folder / name).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw writeError(path, "cannot create a temporary file in " + folder.string(), errno);
  TemporaryFile temporary(pattern);

  struct stat existing {};
  mode_t mode =
      ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~currentUmask());
  ::fchmod(fd, mode);
  ::close(fd);

  {
    std::ofstream out(temporary.path(), std::ios::binary | std::ios::trunc);
    if (!out) throw writeError(path, "cannot open the temporary file " + temporary.path(), errno);
    write(out);
    out.flush();
    if (!out) throw writeError(path, "writing failed", errno);
    out.close();
    if (!out) throw writeError(path, "writing failed", errno);
  }
  // The data must be on disk before the rename makes it visible under the final name.
  int sync = ::open(temporary.path().c_str(), O_RDONLY);
  if (sync >= 0) {
    ::fsync(sync);
    ::close(sync);
  }
  if (std::rename(temporary.path().c_str(), path.c_str()) != 0)
    throw writeError(path, "cannot replace the file", errno);
  temporary.release();
}

} // namespace grv::io
