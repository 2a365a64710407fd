// Kernel sessions holding the example parts (examples/*.json), built with
// the test kit's fixture builder: sessions of one generation of definitions,
// and sessions of several (an assembly of older and newer parts).
#ifndef KTWI_TESTS_VALUES_EXAMPLES_H
#define KTWI_TESTS_VALUES_EXAMPLES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ktwi_test {

struct ExampleSessionKind {
    const char* name;
    std::vector<const char*> examples;  // built in this order into one session
    bool mixed;                         // several generations of definitions
};

const std::vector<ExampleSessionKind>& ExampleSessions();
const ExampleSessionKind& ExampleSessionNamed(const std::string& name);

// Each test ends with no kernel session and no kernel memory outstanding.
class ExampleSession : public ::testing::Test {
  protected:
    void TearDown() override { Close(); }

    // A fresh kernel session (the service layer's) holding the session's
    // parts. Returns every part, then its entities (groups and others) in
    // creation order, part by part; parts_ holds the parts.
    std::vector<int> Open(const ExampleSessionKind& session);
    // Ends the session; checks that no kernel memory is left outstanding.
    void Close();

    std::vector<int> parts_;
    bool open_ = false;
};

}  // namespace ktwi_test

#endif  // KTWI_TESTS_VALUES_EXAMPLES_H
