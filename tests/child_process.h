// Other processes for the tests of saves from several processes: the save
// helper (save_helper.cpp) run to its end, or, on POSIX, run with pipes to
// its standard input and output.
#ifndef KTWI_TESTS_CHILD_PROCESS_H
#define KTWI_TESTS_CHILD_PROCESS_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if !defined(_WIN32)
// Where the build counts coverage (clang's profile runtime), writes what this
// process counted; absent otherwise.
extern "C" __attribute__((weak)) int __llvm_profile_write_file(void);
#endif

namespace service_test {

#if defined(KTWI_SAVE_HELPER)
// The helper's command line for `arguments`.
inline std::vector<std::string> Helper(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KTWI_SAVE_HELPER);
    return arguments;
}
#endif

// Runs a program to its end, its output discarded; its exit status, or -1
// when it could not run or did not exit.
inline int RunProgram(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv;
    for (const std::string& a : arguments) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    std::fflush(nullptr);
#if defined(_WIN32)
    // The C runtime joins the arguments into one command line unquoted.
    std::vector<std::string> quoted;
    for (const std::string& a : arguments) {
        quoted.push_back("\"" + a + "\"");
    }
    argv.clear();
    for (const std::string& q : quoted) {
        argv.push_back(q.c_str());
    }
    argv.push_back(nullptr);
    const intptr_t status = _spawnv(_P_WAIT, arguments[0].c_str(), argv.data());
    return status < 0 ? -1 : static_cast<int>(status);
#else
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

#if !defined(_WIN32)
// Runs `work` (returning an exit code) in a child process, a copy of this
// one; its exit code, or -1 when it did not exit. The child ends without the
// test program's own ending, after writing what coverage it counted.
template <typename Work>
int RunInChild(Work work) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int code = work();
        if (__llvm_profile_write_file != nullptr) {
            __llvm_profile_write_file();
        }
        _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program, with pipes to its standard input and output.
class Child {
  public:
    explicit Child(std::vector<std::string> arguments) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return;
        }
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (std::string& a : arguments) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = fdopen(in[1], "w");
        output_ = fdopen(out[0], "r");
    }
    ~Child() {
        if (input_ != nullptr) {
            std::fclose(input_);
        }
        if (output_ != nullptr) {
            std::fclose(output_);
        }
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line it prints, without its line feed; "" at its end.
    std::string Line() {
        char line[256];
        if (output_ == nullptr || std::fgets(line, sizeof line, output_) == nullptr) {
            return "";
        }
        std::string text(line);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }
    // The first line that begins with `prefix`, or "".
    std::string LineStarting(const std::string& prefix) {
        for (std::string line = Line(); !line.empty(); line = Line()) {
            if (line.rfind(prefix, 0) == 0) {
                return line;
            }
        }
        return "";
    }
    void Go() {
        std::fputs("go\n", input_);
        std::fflush(input_);
    }
    void Kill() { kill(pid_, SIGKILL); }
    // Its exit status, or -1 when it did not exit (killed).
    int Wait() {
        int status = 0;
        waited_ = true;
        if (waitpid(pid_, &status, 0) != pid_) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    bool waited_ = false;
    std::FILE* input_ = nullptr;
    std::FILE* output_ = nullptr;
};
#endif

}  // namespace service_test

#endif  // KTWI_TESTS_CHILD_PROCESS_H
