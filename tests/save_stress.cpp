// The long stress run of saves from several processes (scripts/save-stress.sh):
//   ktwi_save_stress DIRECTORY [WRITERS SAVES MAX_BYTES READERS]
// runs the plan in DIRECTORY (made empty first) and prints its figures;
// exits with 0 when no save failed, no read was torn, the final target is
// whole and nothing else is left.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "save_stress.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY [WRITERS SAVES MAX_BYTES READERS]\n", argv[0]);
        return 2;
    }
    stress::Plan plan;
    if (argc >= 6) {
        plan.writers = std::atoi(argv[2]);
        plan.saves = std::atoi(argv[3]);
        plan.maxBytes = std::strtoul(argv[4], nullptr, 10);
        plan.readers = std::atoi(argv[5]);
    }
    const std::filesystem::path directory = argv[1];
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    std::filesystem::current_path(directory);
    const stress::Figures f = stress::Run(plan);
    for (const std::string& note : f.notes) {
        std::printf("note: %s\n", note.c_str());
    }
    std::printf(
        "writers %d (%d in pid namespaces of their own), readers %d, saves of up to %zu bytes\n",
        plan.writers, f.namespaced, plan.readers, plan.maxBytes);
    std::printf(
        "saves %ld, spurious failures %ld, reads %ld, torn reads %ld, leftovers %ld, "
        "final target %s, %.1f s\n",
        f.saves, f.failed, f.reads, f.torn, f.leftovers, f.finalWhole ? "whole" : "NOT WHOLE",
        f.seconds);
    return f.failed == 0 && f.torn == 0 && f.leftovers == 0 && f.finalWhole &&
                   f.saves == static_cast<long>(plan.writers) * plan.saves
               ? 0
               : 1;
}
