#include "pdfxmp/tools/pdfxmp/Workers.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace pdfxmp {
namespace tool {

namespace {

// Frames between the tool and a worker. To a worker: the item index (8
// bytes). From a worker: index, exit code, then the two texts and the
// message ids (one a line) each preceded by its length.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void AppendNumber(std::string& frame, uint64_t value) { frame.append(reinterpret_cast<const char*>(&value), sizeof value); }

std::string EncodeResult(uint64_t index, const FileResult& result) {
  std::string frame;
  AppendNumber(frame, index);
  AppendNumber(frame, static_cast<uint64_t>(result.code));
  AppendNumber(frame, result.out.size());
  frame += result.out;
  AppendNumber(frame, result.err.size());
  frame += result.err;
  std::string messages;
  for (const std::string& id : result.messages) messages += id + "\n";
  AppendNumber(frame, messages.size());
  frame += messages;
  return frame;
}

// Takes one whole result frame off the front of `buffer`, if there is one.
bool DecodeResult(std::string& buffer, uint64_t& index, FileResult& result) {
  size_t pos = 0;
  auto number = [&](uint64_t& value) {
    if (buffer.size() < pos + sizeof value) return false;
    std::memcpy(&value, buffer.data() + pos, sizeof value);
    pos += sizeof value;
    return true;
  };
  auto text = [&](std::string& value) {
    uint64_t size = 0;
    if (!number(size) || buffer.size() - pos < size) return false;
    value.assign(buffer, pos, size);
    pos += size;
    return true;
  };
  uint64_t code = 0;
  std::string messages;
  if (!number(index) || !number(code) || !text(result.out) || !text(result.err) || !text(messages)) return false;
  result.code = static_cast<ExitCode>(code);
  result.messages.clear();
  for (size_t start = 0, end; (end = messages.find('\n', start)) != std::string::npos; start = end + 1)
    result.messages.push_back(messages.substr(start, end - start));
  buffer.erase(0, pos);
  return true;
}

struct Worker {
  pid_t pid = -1;
  int toWorker = -1;
  int fromWorker = -1;
  std::deque<uint64_t> items;  // sent and not answered yet, in order
  std::string buffer;
};

// Items each worker holds at once: the next one is already waiting when it
// finishes one, so that it never idles while the tool reads its result.
constexpr size_t kItemsInFlight = 8;

[[noreturn]] void WorkerLoop(int in, int out, const std::function<FileResult(size_t)>& work) {
  uint64_t index = 0;
  while (ReadAll(in, &index, sizeof index)) {
    std::string frame = EncodeResult(index, work(static_cast<size_t>(index)));
    if (!WriteAll(out, frame.data(), frame.size())) break;
  }
  close(in);
  close(out);
  // exit rather than _exit, so that the sanitizers' leak check runs in the
  // worker too; the tool flushed its streams before forking.
  std::exit(0);
}

bool StartWorker(Worker& worker, const std::vector<Worker>& all, const std::function<FileResult(size_t)>& work) {
  int down[2], up[2];
  if (pipe(down) != 0) return false;
  if (pipe(up) != 0) {
    close(down[0]);
    close(down[1]);
    return false;
  }
  std::fflush(nullptr);
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {down[0], down[1], up[0], up[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    // A worker ends with the tool: the user who stopped the tool does not
    // expect a file to be written after it. SIGTERM, so that a write in
    // progress removes its temporary file as an interrupted tool does
    // (RemoveOnInterrupt). A tool gone before this took effect is seen
    // as a new parent.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    // The other workers' pipe ends stay with the tool, or those workers
    // would never see the end of their input.
    for (const Worker& other : all) {
      if (other.toWorker >= 0) close(other.toWorker);
      if (other.fromWorker >= 0) close(other.fromWorker);
    }
    close(down[1]);
    close(up[0]);
    WorkerLoop(down[0], up[1], work);
  }
  close(down[0]);
  close(up[1]);
  worker = Worker();
  worker.pid = pid;
  worker.toWorker = down[1];
  worker.fromWorker = up[0];
  return true;
}

void StopWorker(Worker& worker, int* status) {
  if (worker.toWorker >= 0) close(worker.toWorker);
  if (worker.fromWorker >= 0) close(worker.fromWorker);
  worker.toWorker = worker.fromWorker = -1;
  int st = 0;
  while (waitpid(worker.pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (status != nullptr) *status = st;
  worker.pid = -1;
}

std::string DeathReason(int status) {
  if (WIFSIGNALED(status)) return "the worker process crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
  return "the worker process ended unexpectedly (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
}

class InOrderEmitter {
 public:
  InOrderEmitter(const std::function<void(size_t, const FileResult&)>& emit, const std::function<void(size_t)>& onProgress)
      : m_emit(emit), m_onProgress(onProgress) {}
  void Add(size_t index, FileResult result) {
    m_ready.emplace(index, std::move(result));
    for (auto it = m_ready.find(m_next); it != m_ready.end(); it = m_ready.find(m_next)) {
      m_emit(m_next, it->second);
      m_ready.erase(it);
      ++m_next;
      if (m_onProgress) m_onProgress(m_next);
    }
  }

 private:
  const std::function<void(size_t, const FileResult&)>& m_emit;
  const std::function<void(size_t)>& m_onProgress;
  std::map<size_t, FileResult> m_ready;
  size_t m_next = 0;
};

// Hands items to worker processes one at a time and collects their results.
class WorkerPool {
 public:
  WorkerPool(size_t count, size_t jobs, const std::function<FileResult(size_t)>& work, InOrderEmitter& emitter)
      : m_count(count),
        // Fewer when there are few items, so that every worker gets some.
        m_inFlight(std::max<size_t>(1, std::min<size_t>(kItemsInFlight, count / std::max<size_t>(jobs, 1)))),
        m_workers(jobs),
        m_work(work),
        m_emitter(emitter) {}

  void Run() {
    for (Worker& w : m_workers) {
      if (!StartWorker(w, m_workers, m_work)) break;
      Assign(w);
    }
    while (m_done < m_count) {
      std::vector<pollfd> fds;
      std::vector<Worker*> owners;
      for (Worker& w : m_workers) {
        if (w.fromWorker >= 0) {
          fds.push_back({w.fromWorker, POLLIN, 0});
          owners.push_back(&w);
        }
      }
      if (fds.empty()) {
        // No worker could be started: the rest runs here.
        for (; !m_retry.empty(); m_retry.pop_front(), ++m_done) m_emitter.Add(m_retry.front(), m_work(m_retry.front()));
        for (; m_next < m_count; ++m_next, ++m_done) m_emitter.Add(m_next, m_work(m_next));
        break;
      }
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (size_t k = 0; k < fds.size(); ++k)
        if (fds[k].revents != 0) Collect(*owners[k]);
    }
    for (Worker& w : m_workers)
      if (w.pid > 0) StopWorker(w, nullptr);
  }

 private:
  // Tops the worker up to m_inFlight items (those of a dead worker
  // first), or closes its input when none is left. A failed send shows up as
  // the worker's death when its results end.
  void Assign(Worker& w) {
    while (w.toWorker >= 0 && w.items.size() < m_inFlight) {
      if (m_retry.empty() && m_next >= m_count) {
        close(w.toWorker);
        w.toWorker = -1;
        return;
      }
      uint64_t index = 0;
      if (!m_retry.empty()) {
        index = m_retry.front();
        m_retry.pop_front();
      } else {
        index = m_next++;
      }
      w.items.push_back(index);
      WriteAll(w.toWorker, &index, sizeof index);
    }
  }

  // Reads what the worker sent and passes on every whole result; the end of
  // its results means it finished or died.
  void Collect(Worker& w) {
    char chunk[65536];
    ssize_t n = read(w.fromWorker, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
      Bury(w);
      return;
    }
    w.buffer.append(chunk, static_cast<size_t>(n));
    uint64_t index = 0;
    FileResult result;
    while (DecodeResult(w.buffer, index, result)) {
      if (!w.items.empty()) w.items.pop_front();
      ++m_done;
      m_emitter.Add(static_cast<size_t>(index), std::move(result));
      Assign(w);
    }
  }

  // A worker that died on an item costs only that item: it is reported, and
  // a fresh worker takes over the rest.
  // The items it held behind that one go to the next worker asked.
  void Bury(Worker& w) {
    std::deque<uint64_t> items;
    items.swap(w.items);
    int status = 0;
    StopWorker(w, &status);
    if (items.empty()) return;
    FileResult failed;
    failed.code = ExitCode::kFileError;
    failed.err = DeathReason(status);
    failed.lost = true;
    ++m_done;
    m_emitter.Add(static_cast<size_t>(items.front()), std::move(failed));
    m_retry.insert(m_retry.begin(), items.begin() + 1, items.end());
    if ((!m_retry.empty() || m_next < m_count) && StartWorker(w, m_workers, m_work)) Assign(w);
    // Workers whose input was closed early (nothing was left then) cannot
    // take the retried items; whatever no worker takes runs here.
    if (!m_retry.empty() && w.pid <= 0) {
      bool anyOpen = false;
      for (Worker& other : m_workers) anyOpen = anyOpen || other.toWorker >= 0;
      if (!anyOpen) {
        for (; !m_retry.empty(); m_retry.pop_front(), ++m_done) m_emitter.Add(m_retry.front(), m_work(m_retry.front()));
      }
    }
  }

  size_t m_count;
  size_t m_inFlight;
  std::vector<Worker> m_workers;
  const std::function<FileResult(size_t)>& m_work;
  InOrderEmitter& m_emitter;
  size_t m_next = 0;
  size_t m_done = 0;
  std::deque<uint64_t> m_retry;  // items a dead worker held and never began
};

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void RunInOrder(size_t count, int jobs, const std::function<FileResult(size_t)>& work,
                const std::function<void(size_t, const FileResult&)>& emit, const std::function<void(size_t)>& onProgress) {
  InOrderEmitter emitter(emit, onProgress);
  if (jobs <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) emitter.Add(i, work(i));
    return;
  }
  // A worker that died must not kill the tool with SIGPIPE when it is sent
  // its next item.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  WorkerPool(count, std::min(count, static_cast<size_t>(jobs)), work, emitter).Run();
  sigaction(SIGPIPE, &previous, nullptr);
}

Progress::Progress(size_t total) : m_total(total), m_shown(total > 1 && isatty(STDERR_FILENO) == 1), m_start(Now()) {}

Progress::~Progress() { Clear(); }

void Progress::Update(size_t done) {
  if (!m_shown) return;
  std::fprintf(stderr, "\r\033[K%zu/%zu files, %.1f s", done, m_total, Now() - m_start);
  std::fflush(stderr);
}

void Progress::Clear() {
  if (!m_shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

}  // namespace tool
}  // namespace pdfxmp
