/*
 * Runs a worker as a child process and trades length-prefixed messages with it over the child's
 * standard input and output: two pipes on Windows, one socket pair elsewhere. Start creates the
 * channel and the child and fills Handles; Exchange, shared by both platforms, sends a request and
 * then reads the length line and the body through Send and Receive. If a step fails, Exchange
 * calls Stop, which waits for the child, words the reason and resets Handles so that Start can run
 * again. ReadMessage and WriteMessage are the child's half of the same framing, over stdio.
 */
#include "worker_process.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;  // NOLINT(readability-redundant-declaration): <unistd.h> declares it only
                        // for _GNU_SOURCE
#endif

namespace pmi_tool {
namespace {

// A message's length line: digits and a line feed.
std::string LengthLine(std::size_t size) {
    return std::to_string(size) + "\n";
}

// Reads a length line with `next` (a byte, or -1 at the end); false when
// there is none or it is malformed.
template <typename NextByte>
bool ReadLength(NextByte next, std::size_t& size) {
    // For "17" and a line feed, size goes 0, 1, 17 and the line feed ends the loop; a line feed
    // with no digit before it falls through to the refusal below.
    size = 0;
    int digits = 0;
    for (;;) {
        const int c = next();
        if (c == '\n' && digits > 0) {
            return true;
        }
        // At most 12 digits are taken, so size stays below 10^12 and cannot overflow 64 bits; the
        // callers then hold it against kMaxWorkerMessage.
        if (c < '0' || c > '9' || digits == 12) {
            return false;
        }
        size = size * 10 + static_cast<std::size_t>(c - '0');
        ++digits;
    }
}

}  // namespace

#ifdef _WIN32

// A null process means that no worker is held; Stop puts all three back to null.
struct WorkerProcess::Handles {
    HANDLE process = nullptr;
    HANDLE input = nullptr;   // the worker's standard input, our end
    HANDLE output = nullptr;  // its standard output, our end
};

namespace {

// Handles are inherited by every process started while they are inheritable:
// the workers are started one at a time, so that each inherits its own only.
std::mutex& StartLock() {
    static std::mutex lock;
    return lock;
}

std::string WindowsReason(DWORD code) {
    // FormatMessageA allocates the text itself, hence the LocalFree below, which accepts null when
    // no text was found for the code.
    char* text = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = text != nullptr ? text : "error " + std::to_string(code);
    LocalFree(text);
    // System texts end in a full stop and a line break, which would sit badly inside a longer
    // message.
    while (!reason.empty() &&
           (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}

bool WriteAll(HANDLE h, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        // WriteFile counts in 32 bits, so a size_t is cut into pieces of at most 1 MiB. Writing
        // nothing counts as failure, or the loop could spin for ever.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// A pipe read may return fewer bytes than asked for, so it is repeated until size is reached; the
// end of the pipe before that is a failure.
bool ReadAll(HANDLE h, char* data, std::size_t size) {
    while (size > 0) {
        DWORD got = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        if (!ReadFile(h, data, chunk, &got, nullptr) || got == 0) {
            return false;
        }
        data += got;
        size -= got;
    }
    return true;
}

}  // namespace

WorkerProcess::WorkerProcess() : handles_(std::make_unique<Handles>()) {}
// With a null argument Stop does not kill: it closes the input and waits until the worker ends by
// itself.
WorkerProcess::~WorkerProcess() {
    Stop(nullptr);
}

bool WorkerProcess::running() const {
    return handles_->process != nullptr;
}

bool WorkerProcess::Start(const std::string& program, std::string& error) {
    std::wstring wide = std::filesystem::u8path(program).wstring();
    // The quotes keep a path with spaces together as one argument.
    std::wstring command = L"\"" + wide + L"\" diff-worker";
    std::lock_guard<std::mutex> hold(StartLock());
    // Both ends of each pipe are made inheritable here; our two ends lose that again below.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childIn = nullptr, ourIn = nullptr, ourOut = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &ourIn, &inherit, 0)) {
        error = "cannot start a worker process: " + WindowsReason(GetLastError());
        return false;
    }
    if (!CreatePipe(&ourOut, &childOut, &inherit, 0)) {
        error = "cannot start a worker process: " + WindowsReason(GetLastError());
        CloseHandle(childIn);
        CloseHandle(ourIn);
        return false;
    }
    // If the worker inherited our end of its own input, closing ours in Stop would not end that
    // input, and the wait there would not return.
    SetHandleInformation(ourIn, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(ourOut, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets a writable, terminated copy.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    const BOOL started = CreateProcessW(wide.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &info);
    // Taken before the CloseHandle calls, which may replace the last error.
    const DWORD code = GetLastError();
    // The worker has its own copies by now. If ours stayed open, a read from a worker that has
    // died would wait instead of failing.
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!started) {
        CloseHandle(ourIn);
        CloseHandle(ourOut);
        error = "cannot start a worker process: " + WindowsReason(code);
        return false;
    }
    CloseHandle(info.hThread);
    handles_->process = info.hProcess;
    handles_->input = ourIn;
    handles_->output = ourOut;
    return true;
}

void WorkerProcess::Stop(std::string* how) {
    Handles& h = *handles_;
    if (h.process == nullptr) {
        return;
    }
    // Closed before the wait: the end of its input is what makes an idle worker leave.
    if (h.input != nullptr) {
        CloseHandle(h.input);
    }
    if (how != nullptr) {
        TerminateProcess(h.process, 1);  // it broke off: it may still be running
    }
    WaitForSingleObject(h.process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(h.process, &code);
    if (how != nullptr) {
        *how = "the worker process ended with exit code " + std::to_string(code);
    }
    CloseHandle(h.output);
    CloseHandle(h.process);
    h = Handles();
}

// The worker's input and output, as the exchange uses them.
bool WorkerProcess::Send(const char* data, std::size_t size) {
    return WriteAll(handles_->input, data, size);
}

bool WorkerProcess::Receive(char* data, std::size_t size) {
    return ReadAll(handles_->output, data, size);
}

std::string ThisProgram() {
    // 32768 characters is the longest path Windows handles; a path cut short is reported as n
    // equal to the buffer's size and gives "".
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) {
        return "";
    }
    return std::filesystem::path(buffer.substr(0, n)).u8string();
}

void UseStandardStreamsForMessages() {
    // In text mode a line feed would be written as two bytes, and the byte counts of the messages
    // would no longer match.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

#else

// A pid of 0 or less means that no worker is held.
struct WorkerProcess::Handles {
    pid_t pid = -1;
    int socket = -1;  // the worker's standard input and output, our end
};

namespace {

std::string Reason(int error) {
    return std::generic_category().message(error);
}

// send may take only part of the data, so it is repeated from where it stopped; a call interrupted
// by a signal is tried again.
bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // No SIGPIPE for a worker that has ended: the send fails instead.
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = read(fd, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means that the worker closed its end; bytes already received do not make the
        // message whole.
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

WorkerProcess::WorkerProcess() : handles_(std::make_unique<Handles>()) {}
WorkerProcess::~WorkerProcess() {
    Stop(nullptr);
}

// Tells that a worker was started and not yet stopped; it may already have ended by itself.
bool WorkerProcess::running() const {
    return handles_->pid > 0;
}

bool WorkerProcess::Start(const std::string& program, std::string& error) {
    // ends[0] stays here, ends[1] goes to the worker.
    int ends[2];
    // Close-on-exec from the start: no other worker, started at the same
    // time by another thread, inherits this one's end.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = "cannot start a worker process: " + Reason(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves close-on-exec off on the copies, so descriptors 0 and 1 survive in the worker
    // while both original ends close there.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    std::string command = "diff-worker";
    char* argv[] = {const_cast<char*>(program.c_str()), command.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, so Reason gets `failed`
    // below.
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this copy is open, a read from ends[0] would not see the end when the worker dies.
    close(ends[1]);
    if (failed != 0) {
        close(ends[0]);
        error = "cannot start a worker process: " + Reason(failed);
        return false;
    }
    handles_->pid = pid;
    handles_->socket = ends[0];
    return true;
}

void WorkerProcess::Stop(std::string* how) {
    Handles& h = *handles_;
    if (h.pid <= 0) {
        return;
    }
    close(h.socket);  // its input ends: a worker between pairs exits
    if (how != nullptr) {
        kill(h.pid, SIGKILL);  // it broke off: it may still be running
    }
    int status = 0;
    // Also removes the ended child from the process table; a signal that interrupts the wait must
    // not leave it there.
    while (waitpid(h.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (how != nullptr) {
        // SIGKILL may be the one sent above and says nothing about the cause, so it falls to the
        // last, general text.
        if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL) {
            *how = "the worker process was killed by signal " + std::to_string(WTERMSIG(status));
        } else if (WIFEXITED(status)) {
            *how = "the worker process ended with exit code " + std::to_string(WEXITSTATUS(status));
        } else {
            *how = "the worker process ended unexpectedly";
        }
    }
    h = Handles();
}

bool WorkerProcess::Send(const char* data, std::size_t size) {
    return SendAll(handles_->socket, data, size);
}

bool WorkerProcess::Receive(char* data, std::size_t size) {
    return ReceiveAll(handles_->socket, data, size);
}

std::string ThisProgram() {
    // With an error code read_symlink does not throw; a failure gives the empty path.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

void UseStandardStreamsForMessages() {}

#endif

bool WorkerProcess::Exchange(const std::string& request, std::string& reply, std::string& error) {
    const std::string length = LengthLine(request.size());
    std::size_t size = 0;
    // Each step runs only if the one before succeeded, and the announced size is checked before
    // any memory is taken for it.
    bool ok = Send(length.data(), length.size()) && Send(request.data(), request.size()) &&
              ReadLength(
                  [this]() {
                      // The length is read byte by byte so that no byte of the body is consumed.
                      // The cast keeps a byte such as 0xFF at 255, apart from the -1 for the end.
                      char c = 0;
                      return Receive(&c, 1) ? static_cast<unsigned char>(c) : -1;
                  },
                  size) &&
              size <= kMaxWorkerMessage;
    if (ok) {
        reply.resize(size);
        ok = size == 0 || Receive(reply.data(), size);
    }
    if (!ok) {
        // After a failure the stream's position is unknown, so the worker is given up rather than
        // used for another request.
        Stop(&error);
    }
    return ok;
}

bool ReadMessage(std::FILE* in, std::string& message) {
    std::size_t size = 0;
    // The end of the file is negative in fgetc, which ReadLength refuses like any other byte that
    // is no digit.
    if (!ReadLength([in]() { return std::fgetc(in); }, size) || size > kMaxWorkerMessage) {
        return false;
    }
    message.resize(size);
    return size == 0 || std::fread(message.data(), 1, size, in) == size;
}

bool WriteMessage(std::FILE* out, const std::string& message) {
    const std::string length = LengthLine(message.size());
    // The flush matters: the other side waits for this message, and it could otherwise stay in the
    // stdio buffer.
    return std::fwrite(length.data(), 1, length.size(), out) == length.size() &&
           std::fwrite(message.data(), 1, message.size(), out) == message.size() &&
           std::fflush(out) == 0;
}

}  // namespace pmi_tool
