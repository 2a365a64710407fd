/*
 * Keeps the table of example sessions and runs the kernel around them. A test picks an entry, by
 * loop or by name, and Open starts a clean simulated kernel and builds the entry's JSON parts into
 * it. Close stops the kernel and checks its memory counts, and open_ keeps the two paired.
 */
#include "examples.h"

#include <stdexcept>

#include "ps_service.h"
#include "simkernel.h"
#include "simkernel_fixture.h"

namespace ktwi_test {

// The table is static, so references to its entries stay valid for the whole run.
const std::vector<ExampleSessionKind>& ExampleSessions() {
    static const std::vector<ExampleSessionKind> sessions = {
        {"features", {"features"}, false},
        {"assembly_cut", {"assembly_cut"}, false},
        {"pmi_legacy", {"pmi_legacy"}, false},
        {"pmi_current", {"pmi_current"}, false},
        {"tolerance_flat", {"tolerance_flat"}, false},
        {"assembly_generations", {"assembly_generations"}, true},
        {"legacy_and_current_parts", {"pmi_legacy", "pmi_current", "tolerance_flat"}, true},
    };
    return sessions;
}

const ExampleSessionKind& ExampleSessionNamed(const std::string& name) {
    for (const ExampleSessionKind& session : ExampleSessions()) {
        if (name == session.name) {
            return session;
        }
    }
    throw std::invalid_argument("no example session " + name);
}

std::vector<int> ExampleSession::Open(const ExampleSessionKind& session) {
    // Lets a test open sessions in a loop: an earlier session is stopped and its memory checked
    // before Reset.
    Close();
    simkernel::Reset();
    simkernel::SetFindLogEnabled(false);  // a log that only grows
    int status = -1;
    FSTART(&status);
    EXPECT_EQ(status, 0);
    open_ = true;
    parts_.clear();
    std::vector<int> entities;
    for (const char* example : session.examples) {
        const simkernel::FixturePart built =
            simkernel::BuildFixtureFile(std::string(KTWI_EXAMPLES_DIR) + "/" + example + ".json");
        // A failed build is recorded but does not stop the loop.
        EXPECT_TRUE(built.ok()) << built.message;
        parts_.push_back(built.part);
        entities.push_back(built.part);
        for (int e : simkernel::EntitiesOf(built.part)) {
            entities.push_back(e);
        }
    }
    return entities;
}

void ExampleSession::Close() {
    // TearDown calls this again after a test's own Close, so a second call must do nothing.
    if (!open_) {
        return;
    }
    open_ = false;
    int status = -1;
    FSTOP(&status);
    EXPECT_EQ(status, 0);
    // Counted after FSTOP, so blocks released by the stop itself are not reported.
    EXPECT_EQ(simkernel::LiveBlockCount(), 0u) << "kernel memory left outstanding";
    EXPECT_EQ(simkernel::ForeignFreeCount(), 0u) << "a free of memory the kernel never gave";
}

}  // namespace ktwi_test
