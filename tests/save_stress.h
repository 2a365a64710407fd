// Several processes saving one target in a loop while others read it, each
// a save helper of its own (two of the writers, where unshare works, process
// 1 of a pid namespace of their own): the figures of one run. The stress
// test of the suite runs a small plan; scripts/save-stress.sh the long one.
// POSIX only.
#ifndef KTWI_TESTS_SAVE_STRESS_H
#define KTWI_TESTS_SAVE_STRESS_H

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "stress_payload.h"

namespace stress {

struct Plan {
    int writers = 8;
    int namespaced = 2;  // writers run as process 1 of a pid namespace of their own
    int saves = 1000;    // by each writer
    std::size_t maxBytes = 4 * 1024 * 1024;
    int readers = 2;
    std::string target = "target";  // in the current directory
};

struct Figures {
    long saves = 0;
    long failed = 0;     // saves that did not report 0 at every call
    long reads = 0;      // whole reads of the target by the readers
    long torn = 0;       // reads that found anything but one save's data whole
    long leftovers = 0;  // files besides the target afterwards
    bool finalWhole = false;
    int namespaced = 0;  // writers that ran in pid namespaces of their own
    double seconds = 0;
    std::vector<std::string> notes;  // what failed, as the processes said it
};

inline bool PidNamespacesWork() {
    return std::system("unshare --pid --fork --kill-child true >/dev/null 2>&1") == 0;
}

// The data of a saved file after its header.
inline std::string SavedData(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    const std::size_t end = content.find("**END_OF_HEADER");
    return end == std::string::npos ? content : content.substr(content.find('\n', end) + 1);
}

// A number after `word` in a line such as "saves 10 failed 0".
inline long NumberAfter(const std::string& line, const std::string& word) {
    const std::size_t at = line.find(word + " ");
    return at == std::string::npos ? -1 : std::atol(line.c_str() + at + word.size() + 1);
}

inline Figures Run(const Plan& plan) {
    using service_test::Child;
    using service_test::Helper;
    Figures figures;
    const auto start = std::chrono::steady_clock::now();
    const std::string max = std::to_string(plan.maxBytes);
    const std::string stop = plan.target + ".stop";
    std::filesystem::remove(stop);
    // A whole target before anyone reads it.
    if (service_test::RunProgram(Helper({"stress", plan.target, "99", "1", max})) != 0) {
        figures.notes.push_back("the first save failed");
        return figures;
    }
    std::vector<std::unique_ptr<Child>> readers;
    for (int r = 0; r < plan.readers; ++r) {
        readers.push_back(std::make_unique<Child>(Helper({"read", plan.target, stop})));
    }
    const bool namespaces = plan.namespaced > 0 && PidNamespacesWork();
    std::vector<std::unique_ptr<Child>> writers;
    for (int w = 0; w < plan.writers; ++w) {
        std::vector<std::string> arguments =
            Helper({"stress", plan.target, std::to_string(w), std::to_string(plan.saves), max});
        if (namespaces && w < plan.namespaced) {
            arguments.insert(arguments.begin(), {"unshare", "--pid", "--fork", "--kill-child"});
            ++figures.namespaced;
        }
        writers.push_back(std::make_unique<Child>(arguments));
    }
    for (auto& writer : writers) {
        for (std::string line = writer->Line(); !line.empty(); line = writer->Line()) {
            if (line.rfind("saves ", 0) == 0) {
                figures.saves += NumberAfter(line, "saves");
                figures.failed += NumberAfter(line, "failed");
            } else if (line.rfind("pid ", 0) != 0) {
                figures.notes.push_back(line);
            }
        }
        writer->Wait();
    }
    std::ofstream(stop).put('\n');
    for (auto& reader : readers) {
        const std::string line = reader->LineStarting("reads");
        figures.reads += NumberAfter(line, "reads");
        figures.torn += NumberAfter(line, "torn");
        reader->Wait();
    }
    std::filesystem::remove(stop);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        if (entry.path().filename() != plan.target) {
            ++figures.leftovers;
            figures.notes.push_back("left: " + entry.path().filename().string());
        }
    }
    figures.finalWhole = WholePayload(SavedData(plan.target));
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return figures;
}

}  // namespace stress

#endif  // KTWI_TESTS_SAVE_STRESS_H
