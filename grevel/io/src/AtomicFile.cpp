#include <grevel/io/GraphFile.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// The temporary files that exist, where a signal handler can read them: a fixed table of
// paths, each published by its flag once written. A signal handler may touch nothing else.
// A file that finds no free slot is still removed by the next write of its target.
constexpr std::size_t slotCount = 32;
constexpr std::size_t slotPathLength = 4096;
struct TemporarySlot {
  std::atomic<int> state{0}; // 0 free, 1 being filled or emptied, 2 holds a path
  char path[slotPathLength]{};
};
TemporarySlot temporarySlots[slotCount];

int registerTemporary(const std::string &path) {
  if (path.size() >= slotPathLength) return -1;
  for (std::size_t i = 0; i < slotCount; ++i) {
    int expected = 0;
    if (!temporarySlots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(temporarySlots[i].path, path.c_str(), path.size() + 1);
    temporarySlots[i].state.store(2);
    return static_cast<int>(i);
  }
  return -1;
}

void unregisterTemporary(int slot) {
  if (slot < 0) return;
  temporarySlots[slot].state.store(1);
  temporarySlots[slot].path[0] = '\0';
  temporarySlots[slot].state.store(0);
}

extern "C" void removeTemporariesAndEnd(int signal) {
  for (TemporarySlot &slot : temporarySlots)
    if (slot.state.load() == 2) ::unlink(slot.path);
  // Ended as the signal would have ended the process, so the caller sees the same status.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The name of the temporary files for `path`: hidden, after the target, so that a later write
// of the same target finds those that a killed process left.
std::string temporaryPrefix(const std::filesystem::path &path) {
  // Appended rather than added: gcc 12 warns falsely about the sum (-Wrestrict).
  return std::string(".").append(path.filename().string()).append(".tmp-");
}

// Removes the temporary files of `path` that no process is writing any more: the writer holds
// a lock on its file while it lives, and the system releases it however the writer ended.
void removeAbandonedTemporaries(const std::filesystem::path &folder,
                                const std::filesystem::path &path) {
  const std::string prefix = temporaryPrefix(path);
  DIR *dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent *entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // mkstemp's six characters after the prefix, and nothing else.
    if (name.size() != prefix.size() + 6 || name.rfind(prefix, 0) != 0) continue;
    const std::string candidate = (folder / name).string();
    const int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(candidate.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

} // namespace

void removeTemporaryFilesOnTermination() {
  struct sigaction action {};
  action.sa_handler = removeTemporariesAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal, &action, nullptr);
}

PendingFile::PendingFile(const std::filesystem::path &path) : path_(path) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  removeAbandonedTemporaries(folder, path);
  // Made, locked and checked again until the file is ours: another write of the same target
  // that cleans up between our making and locking the file has removed it.
  for (int attempt = 0;; ++attempt) {
    std::string pattern = (folder / (temporaryPrefix(path) + "XXXXXX")).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0)
      throw writeError(path, "cannot create a file in the folder " + folder.string(), errno);
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    ::flock(fd_, LOCK_EX);
    struct stat mine {
    }, named{};
    if (::fstat(fd_, &mine) == 0 && ::stat(pattern.c_str(), &named) == 0 &&
        mine.st_ino == named.st_ino && mine.st_dev == named.st_dev) {
      temporary_ = pattern;
      break;
    }
    ::close(fd_);
    fd_ = -1;
    if (attempt == 3)
      throw writeError(path, "cannot keep a temporary file in " + folder.string(), 0);
  }
  slot_ = registerTemporary(temporary_);
}

PendingFile::~PendingFile() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  unregisterTemporary(slot_);
  if (fd_ >= 0) ::close(fd_);
}

void PendingFile::write(const std::function<void(std::ostream &)> &write) {
  if (temporary_.empty()) throw writeError(path_, "already written", 0);
  {
    std::ofstream out(temporary_, std::ios::binary | std::ios::trunc);
    if (!out) throw writeError(path_, "cannot open the temporary file " + temporary_, errno);
    write(out);
    out.flush();
    if (!out) throw writeError(path_, "writing failed", errno);
    out.close();
    if (!out) throw writeError(path_, "writing failed", errno);
  }
  // The data must be on disk before the rename makes it visible under the final name.
  if (::fsync(fd_) != 0) throw writeError(path_, "writing failed", errno);
}

void PendingFile::commit() {
  if (temporary_.empty()) throw writeError(path_, "already written", 0);
  struct stat existing {};
  const mode_t mode =
      ::stat(path_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~currentUmask());
  ::fchmod(fd_, mode);
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0)
    throw writeError(path_, "cannot replace the file", errno);
  temporary_.clear();
}

void writeFileAtomically(const std::filesystem::path &path,
                         const std::function<void(std::ostream &)> &write) {
  PendingFile file(path);
  file.write(write);
  file.commit();
}

} // namespace grv::io
