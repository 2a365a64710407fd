// Worker processes of pmi-tool: `pmi-tool diff-worker` compares the pairs
// that load a part into a kernel session. The kernel (and the library's
// service layer) keep one session per process, used from one thread at a
// time, so each worker is a process of its own, with one thread, that takes
// one pair at a time.
//
// Messages between the two, on the worker's standard input and output: the
// message's length in decimal digits, a line feed, then its bytes.
#ifndef KTWI_TOOLS_CORPUS_WORKER_PROCESS_H
#define KTWI_TOOLS_CORPUS_WORKER_PROCESS_H

#include <cstdio>
#include <memory>
#include <string>

namespace pmi_tool {

// The largest message: a request, or the record of one pair.
constexpr std::size_t kMaxWorkerMessage = std::size_t(1) << 34;

// A worker started by this process.
class WorkerProcess {
  public:
    WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;
    // Closes its input, so that it ends, and waits for it.
    ~WorkerProcess();

    // Starts `program diff-worker` (`program`: this executable). False,
    // with the system's reason, when it cannot be started.
    bool Start(const std::string& program, std::string& error);
    bool running() const;

    // Sends a request and waits for the reply. False when the worker ended
    // or broke off (`error` says how: "the worker process was killed by
    // signal 9"); it is then stopped, and Start may be called again.
    bool Exchange(const std::string& request, std::string& reply, std::string& error);

  private:
    struct Handles;
    void Stop(std::string* how);
    // All of the bytes to the worker / from it; false when it broke off.
    bool Send(const char* data, std::size_t size);
    bool Receive(char* data, std::size_t size);
    std::unique_ptr<Handles> handles_;
};

// This executable's path, for starting workers; "" when it cannot be told.
std::string ThisProgram();

// The worker's side: reads a message from `in` / writes one to `out`.
// ReadMessage is false at the end of the input or on a malformed message.
bool ReadMessage(std::FILE* in, std::string& message);
bool WriteMessage(std::FILE* out, const std::string& message);

// Prepares standard input and output for messages (binary on Windows).
void UseStandardStreamsForMessages();

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_CORPUS_WORKER_PROCESS_H
