// Every accessor that hands out an array or an 8-bit string, on every entity
// of the example parts, in sessions of one generation and of several, and
// released both ways: with ReleaseMemoryOf, and by the older rule
// (PK_MEMORY_free for what is the kernel's, ReleaseMemoryOf for the
// library's). Whose each output is comes from the library's own statement
// (ReturnedMemory, which docs/accessors.md prints); kernel memory is balanced
// after every call.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "attributes/returned_memory.h"
#include "examples.h"
#include "pk_kernel.h"
#include "pmi/datum_reference.h"
#include "pmi/geometric_tolerance.h"
#include "ps_mi_attributes.h"
#include "simkernel.h"

namespace {

using A = Ps_MiAttributes;
using ktwi::ReturnedMemory;

// One pointer an accessor handed out, with its release by ReleaseMemoryOf.
struct Output {
    void* pointer = nullptr;
    bool (*release)(void*&) = nullptr;
};

template <typename T>
bool ReleaseWithReleaseMemoryOf(void*& pointer) {
    T* typed = static_cast<T*>(pointer);
    const bool released = A::ReleaseMemoryOf(typed);
    pointer = typed;
    return released;
}

template <typename T>
Output OutputOf(T* pointer) {
    return {pointer, &ReleaseWithReleaseMemoryOf<T>};
}

using Call = std::function<std::vector<Output>(int entity)>;

template <typename T>
Call ListCall(bool (*accessor)(int, int&, T*&)) {
    return [accessor](int entity) {
        int count = 0;
        T* list = nullptr;
        accessor(entity, count, list);
        return std::vector<Output>{OutputOf(list)};
    };
}

Call StringCall(bool (*accessor)(int, char*&)) {
    return [accessor](int entity) {
        char* text = nullptr;
        accessor(entity, text);
        return std::vector<Output>{OutputOf(text)};
    };
}

// The zone modifiers at indices 0 to 2 (rows or modified datums).
template <typename Type>
Call ZoneModifierCall(bool (*accessor)(int, int, int&, Type*&, int*&, double*&)) {
    return [accessor](int entity) {
        std::vector<Output> outputs;
        for (int index = 0; index < 3; ++index) {
            int count = 0;
            Type* types = nullptr;
            int* flags = nullptr;
            double* magnitudes = nullptr;
            accessor(entity, index, count, types, flags, magnitudes);
            for (const Output& o : {OutputOf(types), OutputOf(flags), OutputOf(magnitudes)}) {
                outputs.push_back(o);
            }
        }
        return outputs;
    };
}

struct ArrayAccessor {
    const char* name;
    ReturnedMemory memory;  // the library's statement
    Call call;
};

template <typename T>
constexpr ReturnedMemory kByReader = ktwi::ReturnedMemoryOfReader<T>();

const std::vector<ArrayAccessor>& ArrayAccessors() {
    static const std::vector<ArrayAccessor> accessors = {
        {"GetAttDeactivatedPatternInstances", kByReader<char>,
         StringCall(&A::GetAttDeactivatedPatternInstances)},
        {"GetAttVisibleInstancesInSimplifiedPattern", kByReader<char>,
         StringCall(&A::GetAttVisibleInstancesInSimplifiedPattern)},
        {"GetAttName", kByReader<char>, StringCall(&A::GetAttName)},
        {"GetAttPatternInstanceAxes", kByReader<PK_VECTOR_s>,
         ListCall(&A::GetAttPatternInstanceAxes)},
        {"GetAttPatternInstancePositions", kByReader<PK_VECTOR_s>,
         ListCall(&A::GetAttPatternInstancePositions)},
        {"GetAttPatternInstancesGroups", kByReader<int>,
         ListCall(&A::GetAttPatternInstancesGroups)},
        {"GetAttDatumTargets", kByReader<int>, ListCall(&A::GetAttDatumTargets)},
        {"GetAttDatumRefFrameDatumReferenceTags", kByReader<int>,
         ListCall(&A::GetAttDatumRefFrameDatumReferenceTags)},
        {"GetAttPMILeaderTags", kByReader<int>, ListCall(&A::GetAttPMILeaderTags)},
        {"GetAttManfEntity", kByReader<int>, ListCall(&A::GetAttManfEntity)},
        {"GetAttDatumRefDatumAnnotTags", ktwi::kDatumReferenceListMemory,
         ListCall(&A::GetAttDatumRefDatumAnnotTags)},
        {"GetAttDatumRefDatumModifiers", ktwi::kDatumReferenceListMemory,
         ListCall(&A::GetAttDatumRefDatumModifiers)},
        {"GetAttDatumRefModifiedDatumZoneModifiers", ktwi::kDatumReferenceZoneModifierMemory,
         ZoneModifierCall(&A::GetAttDatumRefModifiedDatumZoneModifiers)},
        {"GetAttGeomTolRowZoneModifiers", ktwi::kRowZoneModifierMemory,
         ZoneModifierCall(&A::GetAttGeomTolRowZoneModifiers)},
    };
    return accessors;
}

bool Carries(int entity, const char* definition) {
    const int attdef = simkernel::FindAttDefTag(definition);
    return attdef != 0 && !simkernel::AttributesOf(entity, attdef).empty();
}

// Whether the output on this entity is the kernel's, by the statement.
bool StatedKernels(ReturnedMemory memory, int entity) {
    switch (memory) {
        case ReturnedMemory::kKernel:
            return true;
        case ReturnedMemory::kKernelForLegacy:
            // A group is read in the layout of the newest record it carries.
            return Carries(entity, ktwi::kLegacyDatumReferenceName) &&
                   !Carries(entity, "KTWATTRIB_PMI_DREF_2");
        default:
            return false;
    }
}

enum class Path { kReleaseMemoryOf, kOlderRule };

class ReleasePathTest : public ktwi_test::ExampleSession,
                        public ::testing::WithParamInterface<Path> {};

TEST_P(ReleasePathTest, EveryOutputOfEveryExampleIsReleased) {
    // Per accessor: whether it handed out kernel memory, library memory.
    std::map<std::string, std::set<bool>> seen;
    for (const ktwi_test::ExampleSessionKind& session : ktwi_test::ExampleSessions()) {
        SCOPED_TRACE(session.name);
        const std::vector<int> entities = Open(session);
        for (const ArrayAccessor& accessor : ArrayAccessors()) {
            for (int entity : entities) {
                SCOPED_TRACE(std::string(accessor.name) + " on " + std::to_string(entity));
                const std::size_t before = simkernel::LiveBlockCount();
                std::vector<Output> outputs = accessor.call(entity);
                for (Output& o : outputs) {
                    if (o.pointer == nullptr) {
                        continue;
                    }
                    const bool kernels = simkernel::IsKernelBlock(o.pointer);
                    EXPECT_EQ(kernels, StatedKernels(accessor.memory, entity))
                        << "whose the output is, against the library's statement";
                    seen[accessor.name].insert(kernels);
                    if (GetParam() == Path::kOlderRule && kernels) {
                        EXPECT_EQ(PK_MEMORY_free(o.pointer), 0);
                    } else {
                        EXPECT_TRUE(o.release(o.pointer));
                        EXPECT_EQ(o.pointer, nullptr);
                    }
                }
                EXPECT_EQ(simkernel::LiveBlockCount(), before) << "kernel memory outstanding";
            }
        }
        Close();
    }
    // The examples exercise every accessor, and both kinds of a legacy list.
    for (const ArrayAccessor& accessor : ArrayAccessors()) {
        const std::set<bool>& kinds = seen[accessor.name];
        EXPECT_FALSE(kinds.empty()) << accessor.name << " handed out nothing in any example";
        if (accessor.memory == ReturnedMemory::kKernelForLegacy) {
            EXPECT_EQ(kinds.size(), 2u) << accessor.name << ": a legacy and a current record";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ReleasePathTest,
                         ::testing::Values(Path::kReleaseMemoryOf, Path::kOlderRule),
                         [](const auto& info) {
                             return info.param == Path::kReleaseMemoryOf ? "ReleaseMemoryOf"
                                                                         : "OlderRule";
                         });

}  // namespace
