// Allocation-failure sweeps of the readers: on the first entity of each
// example that carries the family, the 1st, 2nd, ... allocation fails in
// turn until a read meets no failure. A read that meets one throws
// std::bad_alloc and nothing else, leaves kernel memory balanced and every
// library block released, and the same read afterwards gives the same value.
// (On Windows the failures reach the allocations made in the application,
// the readers' own; the library DLL has an allocator of its own.)
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "examples.h"
#include "library_allocation.h"
#include "simkernel.h"
#include "value_checks.h"

namespace {

// Sweeps `read`, whose unfailed result is `expected`; `same` compares two.
template <typename Read, typename Result, typename Same>
void Sweep(Read read, const Result& expected, Same same) {
    for (long n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        const std::size_t blocks = simkernel::LiveBlockCount();
        const std::ptrdiff_t live = library_allocation::LiveBlocks();
        bool threw = false;
        library_allocation::FailNth(n);
        bool unfailedSame = false;
        try {
            const Result got = read();
            library_allocation::Disarm();
            unfailedSame = same(got, expected);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool met = library_allocation::FailedNth();
        library_allocation::Disarm();
        EXPECT_EQ(simkernel::LiveBlockCount(), blocks) << "kernel memory outstanding";
        if (threw) {
            EXPECT_EQ(library_allocation::LiveBlocks(), live) << "library blocks not released";
        }
        EXPECT_TRUE(same(read(), expected)) << "the read again";
        if (!met) {
            EXPECT_FALSE(threw);
            EXPECT_TRUE(unfailedSame);
            break;
        }
        ASSERT_LT(n, 100000) << "the sweep does not end";
    }
}

class ReaderSweepTest : public ktwi_test::ExampleSession,
                        public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ReaderSweepTest, EveryFailedAllocationThrowsAndLeaksNothing) {
    std::size_t f = 0;
    int swept = 0;
    ktwi_test::ForEachFamily([&](const auto& family) {
        if (f++ != GetParam()) {
            return;
        }
        using Value = typename std::decay_t<decltype(*family.read(0))>;
        for (const ktwi_test::ExampleSessionKind& session : ktwi_test::ExampleSessions()) {
            SCOPED_TRACE(session.name);
            for (int entity : Open(session)) {
                const std::optional<Value> expected = family.read(entity);
                if (!expected) {
                    continue;
                }
                // Group caches and the record of handed-out arrays grown once.
                family.read(entity);
                Sweep([&] { return family.read(entity); }, expected,
                      [](const std::optional<Value>& a, const std::optional<Value>& b) {
                          return a.has_value() && b.has_value() && ktwi_test::Same(*a, *b);
                      });
                ++swept;
                break;
            }
            Close();
        }
    });
    EXPECT_GT(swept, 0) << "no example carries the family";
}

INSTANTIATE_TEST_SUITE_P(Families, ReaderSweepTest,
                         ::testing::Range<std::size_t>(
                             0,
                             std::tuple_size_v<std::decay_t<decltype(ktwi_test::FamilyReaders())>>),
                         [](const auto& info) {
                             std::size_t f = 0;
                             std::string name;
                             ktwi_test::ForEachFamily([&](const auto& family) {
                                 if (f++ == info.param)
                                     name = family.name;
                             });
                             return name;
                         });

class PartSweepTest : public ktwi_test::ExampleSession {};

TEST_F(PartSweepTest, ReadPartInASessionOfSeveralGenerations) {
    Open(ktwi_test::ExampleSessionNamed("assembly_generations"));
    const int part = parts_.at(0);
    const ktwi::PartAnnotations expected = ktwi::ReadPart(part);
    Sweep([&] { return ktwi::ReadPart(part); }, expected,
          [](const ktwi::PartAnnotations& a, const ktwi::PartAnnotations& b) {
              return a.entities.size() == b.entities.size() &&
                     a.geometricTolerances.size() == b.geometricTolerances.size() &&
                     a.datumReferences.size() == b.datumReferences.size() &&
                     a.dimensions.size() == b.dimensions.size() &&
                     (a.geometricTolerances.empty() ||
                      ktwi_test::Same(a.geometricTolerances.back().value,
                                      b.geometricTolerances.back().value));
          });
}

}  // namespace
