#include "pdfxmp/util/ReplaceFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

std::string SystemReason(const char* what, int errorNumber) {
  return std::string(what) + ": " + std::strerror(errorNumber);
}

// The file a symbolic link finally points at; other paths unchanged.
std::string ResolveLink(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// The process's umask, read without changing it (umask() can only be read by
// setting it, which would race with other threads creating files).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "Umask:") == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
  }
  return 022;
}

// The permission bits the finished file gets.
mode_t TargetMode(const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0666 & ~CurrentUmask();
}

// Flushes the folder entry of a rename to disk; best effort, as some file
// systems refuse fsync on folders.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

// Holds off the hooks' signals from construction to destruction; nothing
// without hooks.
class HeldSignals {
 public:
  explicit HeldSignals(const TemporaryFileHooks* hooks) : m_held(hooks != nullptr) {
    if (m_held) pthread_sigmask(SIG_BLOCK, &hooks->signals, &m_previous);
  }
  ~HeldSignals() {
    if (m_held) pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  bool m_held;
  sigset_t m_previous;
};

// Creates the temporary file from the template in `temp` and tells the
// hooks its name. The descriptor, or -1 with errno set.
int CreateTemporary(std::string& temp, const TemporaryFileHooks* hooks) {
  HeldSignals held(hooks);
  const int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd >= 0 && hooks != nullptr && hooks->created != nullptr) hooks->created(temp.c_str(), hooks->context);
  return fd;
}

// Renames the temporary file over the target, or removes it when `target`
// is null, and tells the hooks it is gone. The rename's result, errno set.
int FinishTemporary(const std::string& temp, const std::string* target, const TemporaryFileHooks* hooks) {
  HeldSignals held(hooks);
  int result = target == nullptr ? -1 : std::rename(temp.c_str(), target->c_str());
  const int e = errno;
  if (result != 0) unlink(temp.c_str());
  if (hooks != nullptr && hooks->gone != nullptr) hooks->gone(hooks->context);
  errno = e;
  return result;
}

// Writes through the open temporary file; the file is closed in every case.
bool WriteAndClose(std::FILE* file, const std::function<bool(std::FILE*, std::string*)>& write, std::string* error) {
  std::string reason;
  bool ok = false;
  try {
    ok = write(file, &reason);
  } catch (...) {
    ok = false;
    if (reason.empty()) reason = "unexpected failure while writing";
  }
  if (!ok) {
    std::fclose(file);
    SetError(error, reason.empty() ? "write failed" : reason);
    return false;
  }
  if (std::fflush(file) != 0 || std::ferror(file) != 0) {
    const int e = errno;
    std::fclose(file);
    SetError(error, SystemReason("write failed", e));
    return false;
  }
  if (fsync(fileno(file)) != 0) {
    const int e = errno;
    std::fclose(file);
    SetError(error, SystemReason("sync failed", e));
    return false;
  }
  if (std::fclose(file) != 0) {
    SetError(error, SystemReason("close failed", errno));
    return false;
  }
  return true;
}

}  // namespace

bool WriteFileReplacing(const std::string& path, const std::function<bool(std::FILE*, std::string*)>& write,
                        std::string* error, const TemporaryFileHooks* hooks) {
  if (path.empty()) {
    SetError(error, "empty file name");
    return false;
  }
  try {
    const std::string target = ResolveLink(path);
    // Renaming over a device, a pipe or a folder would replace it by a
    // regular file.
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      SetError(error, "not a regular file: " + path);
      return false;
    }
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) {
      SetError(error, "not a file name: " + path);
      return false;
    }
    std::string temp = folder + "/." + name + ".XXXXXX";
    // Everything that may throw comes before the temporary file exists.
    const mode_t mode = TargetMode(target);
    const int fd = CreateTemporary(temp, hooks);
    if (fd < 0) {
      SetError(error, SystemReason(("cannot create a temporary file in " + folder).c_str(), errno));
      return false;
    }
    std::FILE* file = nullptr;
    if (fchmod(fd, mode) != 0 || (file = fdopen(fd, "wb")) == nullptr) {
      const int e = errno;
      close(fd);
      FinishTemporary(temp, nullptr, hooks);
      SetError(error, SystemReason("cannot prepare the temporary file", e));
      return false;
    }
    if (!WriteAndClose(file, write, error)) {
      FinishTemporary(temp, nullptr, hooks);
      return false;
    }
    if (FinishTemporary(temp, &target, hooks) != 0) {
      const int e = errno;
      SetError(error, SystemReason(("cannot replace " + path).c_str(), e));
      return false;
    }
    SyncFolder(folder);
    return true;
  } catch (...) {
    SetError(error, "out of memory");
    return false;
  }
}
