// Saves with other processes about, for real: two kernel processes with the
// same process number (separate pid namespaces) saving one target at once, a
// save while another process's save is still being written, a save paused at
// each of its OS calls while another process writes there, several processes
// saving one target while others read it, a save after a process was killed
// in the middle of one, a journal whose header passes the file-size limit,
// two processes wanting the rollback file of one directory, and the system
// calls of a replace and of a journal, as strace records them. Each test says
// why it is skipped where the machine cannot do it.
#include "child_process.h"
#include "service_test_support.h"

#if defined(__linux__) && defined(KTWI_SAVE_HELPER)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

#include "save_stress.h"

namespace service_test {
namespace {

const std::string kOld = "the old version, saved before\n";

// Runs a command line through the shell; its exit status.
int Shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The data of a saved part: what follows its header.
std::string DataOf(const std::string& file) {
    const std::size_t end = file.find("**END_OF_HEADER");
    return end == std::string::npos ? file : file.substr(file.find('\n', end) + 1);
}

class ProcessesTest : public ServiceTest {};

TEST_F(ProcessesTest, TwoProcessesWithOneProcessNumberSaveOneTarget) {
    if (Shell("unshare --pid --fork true") != 0) {
        GTEST_SKIP() << "unshare cannot make pid namespaces here (needs util-linux and "
                        "CAP_SYS_ADMIN)";
    }
    WriteFile("part", kOld);
    const std::size_t bytes = 200000;
    std::vector<std::string> a = Helper({"save", "part", "a", std::to_string(bytes), "hold"});
    std::vector<std::string> b = Helper({"save", "part", "b", std::to_string(bytes), "hold"});
    for (auto* arguments : {&a, &b}) {
        arguments->insert(arguments->begin(), {"unshare", "--pid", "--fork", "--kill-child"});
    }
    Child first(a);
    Child second(b);
    // Both are process 1 of their namespace, and both are half-way.
    EXPECT_EQ(first.LineStarting("pid"), "pid 1");
    EXPECT_EQ(second.LineStarting("pid"), "pid 1");
    ASSERT_EQ(first.LineStarting("ready"), "ready");
    ASSERT_EQ(second.LineStarting("ready"), "ready");
    EXPECT_EQ(DirectoryListing().size(), 3u);  // two staging files of their own
    first.Go();
    EXPECT_EQ(first.LineStarting("closed"), "closed 0");
    second.Go();
    EXPECT_EQ(second.LineStarting("closed"), "closed 0");
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(DataOf(ReadFile("part")), std::string(bytes, 'b'));  // the last save, whole
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"part"}));
}

TEST_F(ProcessesTest, ASaveLeavesAnotherProcesssLiveSaveAlone) {
    ASSERT_EQ(Start(), 0);
    WriteFile("part", kOld);
    Child other(Helper({"save", "part", "o", "100000", "hold"}));
    ASSERT_EQ(other.LineStarting("ready"), "ready");
    int stream = -1;
    ASSERT_EQ(OpenWrite(kTransmit, 1, "part", "", &stream), 0);
    ASSERT_EQ(Write(kTransmit, stream, "ours"), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_EQ(DataOf(ReadFile("part")), "ours");
    EXPECT_EQ(DirectoryListing().size(), 2u);  // its staging file is still there
    other.Go();
    EXPECT_EQ(other.LineStarting("closed"), "closed 0");
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_EQ(DataOf(ReadFile("part")), std::string(100000, 'o'));
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"part"}));
}

// ---- Several writers and readers of one target -----------------------------------

TEST_F(ProcessesTest, SeveralProcessesSaveOneTargetWhileOthersReadIt) {
    stress::Plan plan;
    plan.writers = 4;
    plan.namespaced = 2;
    plan.saves = 50;
    plan.maxBytes = 256 * 1024;
    plan.readers = 2;
    const stress::Figures f = stress::Run(plan);
    for (const std::string& note : f.notes) {
        ADD_FAILURE() << note;
    }
    EXPECT_EQ(f.saves, 200);
    EXPECT_EQ(f.failed, 0);
    EXPECT_GT(f.reads, 0);
    EXPECT_EQ(f.torn, 0);
    EXPECT_EQ(f.leftovers, 0);
    EXPECT_TRUE(f.finalWhole);
    if (f.namespaced == 0) {
        std::printf(
            "note: unshare cannot make pid namespaces here; every writer ran in this "
            "one\n");
    }
}

TEST_F(ProcessesTest, TheSaveAfterAKilledSaveRemovesWhatItLeft) {
    ASSERT_EQ(Start(), 0);
    WriteFile("part", kOld);
    for (int crash = 0; crash < 3; ++crash) {
        Child killed(Helper({"save", "part", "k", "100000", "hold"}));
        ASSERT_EQ(killed.LineStarting("ready"), "ready");
        killed.Kill();
        EXPECT_EQ(killed.Wait(), -1);
    }
    // Each save removed the leftover of the one before: one is left.
    EXPECT_EQ(DirectoryListing().size(), 2u);
    EXPECT_EQ(ReadFile("part"), kOld);
    int stream = -1;
    ASSERT_EQ(OpenWrite(kTransmit, 1, "part", "", &stream), 0);
    EXPECT_EQ(DirectoryListing().size(), 2u);  // the leftover went at the open
    ASSERT_EQ(Write(kTransmit, stream, "after the crashes"), 0);
    ASSERT_EQ(Close(stream), 0);
    EXPECT_EQ(DataOf(ReadFile("part")), "after the crashes");
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"part"}));
}

// The header of a new journal passes the file-size limit (its signal
// ignored, so that the write fails): the journal of that name stays as it was.
TEST_F(ProcessesTest, AJournalHeaderPastTheFileSizeLimitLeavesTheOldJournal) {
    WriteFile("journal", kOld);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {1024, 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(100);
        }
        Start();
        int stream = -1;
        std::string items;
        for (int i = 0; i < 100; ++i) {
            items += "ITEM" + std::to_string(i) + "=" + std::string(40, 'v') + ";";
        }
        _exit(OpenWrite(kJournal, 2, "journal", items, &stream));
    }
    int wait = 0;
    ASSERT_EQ(waitpid(child, &wait, 0), child);
    ASSERT_TRUE(WIFEXITED(wait));
    ASSERT_NE(WEXITSTATUS(wait), 100) << "setrlimit failed";
    EXPECT_EQ(WEXITSTATUS(wait), 12);
    EXPECT_EQ(ReadFile("journal"), kOld);
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"journal"}));
}

TEST_F(ProcessesTest, TheRollbackFileOfAnotherProcessIsNeverShared) {
    ASSERT_EQ(Start(), 0);
    Child holder(Helper({"rollback"}));
    ASSERT_EQ(holder.LineStarting("ready"), "ready");
    const auto size = std::filesystem::file_size("rollback.001");
    EXPECT_GT(size, 0u);
    int stream = -1;
    int granted = 0;
    EXPECT_EQ(OpenRollback(1, 64, &granted, &stream), 10);
    EXPECT_EQ(stream, -1);
    // Nor is it saved over, or written as a journal.
    EXPECT_EQ(OpenWrite(kTransmit, 1, "rollback.001", "", &stream), 3);
    EXPECT_EQ(OpenWrite(kJournal, 1, "rollback.001", "", &stream), 3);
    EXPECT_EQ(std::filesystem::file_size("rollback.001"), size);  // not truncated
    holder.Go();
    EXPECT_EQ(holder.LineStarting("read"), "read ok");
    EXPECT_EQ(holder.LineStarting("closed"), "closed 0");
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_FALSE(Exists("rollback.001"));
    // Free again: this process gets it.
    ASSERT_EQ(OpenRollback(1, 64, &granted, &stream), 0);
    ASSERT_EQ(Close(stream), 0);
}

// ---- The system calls, as strace records them ------------------------------------

// The lines of an strace record of the helper running `arguments`, or why
// there is none.
bool Trace(const std::vector<std::string>& arguments, std::vector<std::string>* lines,
           std::string* why) {
    if (Shell("strace -o /dev/null true") != 0) {
        *why = "strace is missing or may not trace here (scripts/install-deps.sh installs it)";
        return false;
    }
    // Leak checking does not work under ptrace.
    std::string command =
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e "
        "trace=openat,open,fsync,fdatasync,rename,renameat,renameat2,write,"
        "close,fcntl -o trace.txt";
    for (const std::string& a : Helper(arguments)) {
        command += " '" + a + "'";
    }
    if (Shell(command) != 0) {
        *why = "the traced helper failed";
        return false;
    }
    std::ifstream in("trace.txt");
    for (std::string line; std::getline(in, line);) {
        lines->push_back(line);
    }
    std::filesystem::remove("trace.txt");
    return true;
}

// The index of the first line from `from` on that holds every one of `parts`,
// or -1.
long Find(const std::vector<std::string>& lines, long from,
          std::initializer_list<std::string> parts) {
    for (long i = from < 0 ? 0 : from; i < static_cast<long>(lines.size()); ++i) {
        bool all = true;
        for (const std::string& part : parts) {
            all = all && lines[static_cast<std::size_t>(i)].find(part) != std::string::npos;
        }
        if (all) {
            return i;
        }
    }
    return -1;
}

// The descriptor an open call of the line returned ("... = 3").
std::string Returned(const std::string& line) {
    return line.substr(line.rfind("= ") + 2);
}

// The syncs of a save: the staging file's data before the rename, the
// directory (open since the save began) after it; and the staging file held
// until it is in place: a second descriptor of it, taken before its stream is
// closed, is closed only after the rename.
TEST_F(ProcessesTest, AReplaceSyncsTheFileThenRenamesThenSyncsTheDirectory) {
    WriteFile("part", kOld);
    std::vector<std::string> lines;
    std::string why;
    if (!Trace({"save", "part", "x", "5000"}, &lines, &why)) {
        GTEST_SKIP() << why;
    }
    const long directory = Find(lines, 0, {"O_DIRECTORY"});
    ASSERT_GE(directory, 0);
    const long created = Find(lines, directory, {"~ktwi", "O_EXCL"});
    ASSERT_GE(created, 0);
    const std::string staging = Returned(lines[static_cast<std::size_t>(created)]);
    const long synced = Find(lines, created, {"fsync(" + staging + ")"});
    ASSERT_GE(synced, 0);
    const long duplicated = Find(lines, synced, {"fcntl(" + staging + ", F_DUPFD"});
    ASSERT_GE(duplicated, 0);
    const std::string held = Returned(lines[static_cast<std::size_t>(duplicated)]);
    const long renamed = Find(lines, duplicated, {"rename", "\"part\""});
    ASSERT_GT(renamed, Find(lines, duplicated, {"close(" + staging + ")"}));
    EXPECT_GT(Find(lines, renamed, {"close(" + held + ")"}), renamed);
    EXPECT_GT(Find(lines, renamed,
                   {"fsync(" + Returned(lines[static_cast<std::size_t>(directory)]) + ")"}),
              renamed);
}

// A journal: on the device with its directory entry at the open, and its
// entries synced before its close.
TEST_F(ProcessesTest, AJournalIsSyncedAtItsOpenAndAtItsClose) {
    WriteFile("journal", kOld);
    std::vector<std::string> lines;
    std::string why;
    if (!Trace({"journal", "journal"}, &lines, &why)) {
        GTEST_SKIP() << why;
    }
    const long directory = Find(lines, 0, {"O_DIRECTORY"});
    ASSERT_GE(directory, 0);
    const long created = Find(lines, directory, {"~ktwi", "O_EXCL"});
    ASSERT_GE(created, 0);
    const std::string journal = Returned(lines[static_cast<std::size_t>(created)]);
    const long renamed = Find(lines, created, {"rename", "\"journal\""});
    ASSERT_GT(renamed, Find(lines, created, {"fsync(" + journal + ")"}));
    const long entrySynced = Find(
        lines, renamed, {"fsync(" + Returned(lines[static_cast<std::size_t>(directory)]) + ")"});
    ASSERT_GT(entrySynced, renamed);
    const long entry = Find(lines, entrySynced, {"write(" + journal + ",", "entry-of-the-journal"});
    ASSERT_GT(entry, entrySynced);
    const long synced = Find(lines, entry, {"fsync(" + journal + ")"});
    ASSERT_GT(synced, entry);
    EXPECT_GT(Find(lines, synced, {"close(" + journal + ")"}), synced);
}

}  // namespace
}  // namespace service_test

#endif
