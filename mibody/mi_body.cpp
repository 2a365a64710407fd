#include "mibody/mi_body.h"

#include "attributes/accessor_table.h"
#include "attributes/readers.h"
#include "mibody/wide_names.h"

#define KTWI_ACCESSOR_TABLE ktwi::kMiBodyDefinitions
KTWI_MI_BODY_FIELD_ACCESSORS(KTWI_FIELD_ROW)
KTWI_MI_BODY_LIST_ACCESSORS(KTWI_LIST_ROW)
KTWI_MI_BODY_STRING_ACCESSORS(KTWI_STRING_ROW)

#define KTWI_MI_BODY_MARK(function, definition)                 \
    bool Ps_MiAttributes::function(int entity) {                \
        static constexpr const ::ktwi::AttDefRow& kDefinition = \
            ::ktwi::RowNamed(KTWI_ACCESSOR_TABLE, definition);  \
        ::ktwi::AttDefHandle handle;                            \
        ::ktwi::EnsureAttDef(kDefinition, handle);              \
        return ::ktwi::ReadAttPresent(handle, entity);          \
    }
KTWI_MI_BODY_MARK_ACCESSORS(KTWI_MI_BODY_MARK)
#undef KTWI_MI_BODY_MARK

namespace ktwi {
namespace {

constexpr const AttDefRow& kMiBodyMark = RowNamed(kMiBodyDefinitions, "KTWATTRIB_MI_BODY");

// The topology of a new MI body: a body (5006) and one child of class 5011,
// related with sense 18541; created as a body of type 5605.
constexpr PK_CLASS_t kMiBodyTopologyClasses[] = {5006, 5011};
constexpr int kMiBodyTopologySense = 18541;
constexpr int kMiBodyTopologyVersion = 1;
constexpr int kMiBodyType = 5605;
constexpr int kBodyTypeUnknown = 5603;

// A kernel block of `count` ints, or false when the kernel gives none.
bool AllocateKernelInts(KernelArray<int>& block, int count) {
    void* pointer = nullptr;
    if (PK_MEMORY_alloc(static_cast<size_t>(count) * sizeof(int), &pointer) != 0 ||
        pointer == nullptr) {
        return false;
    }
    block.data = static_cast<int*>(pointer);
    block.count = count;
    return true;
}

// Creates the new MI body's topology; its tag, or 0 when no body came back.
PK_BODY_t CreateMiBodyTopology() {
    KernelArray<int> classes;
    KernelArray<int> senses;
    if (!AllocateKernelInts(classes, 2) || !AllocateKernelInts(senses, 1)) {
        return 0;
    }
    classes.data[0] = kMiBodyTopologyClasses[0];
    classes.data[1] = kMiBodyTopologyClasses[1];
    senses.data[0] = kMiBodyTopologySense;
    const int parents[] = {0};
    const int children[] = {1};
    PK_BODY_create_topology_2_options_s options{kMiBodyTopologyVersion, kMiBodyType};
    PK_BODY_create_topology_2_results_s results{0, 0};
    const PK_ERROR_code_t status = PK_BODY_create_topology_2(2, classes.data, 1, parents, children,
                                                             senses.data, &options, &results);
    if (status != 0) {
        return 0;
    }
    return results.body;
}

}  // namespace

bool MarkMiBody(const AttDefHandle& handle, int body) {
    if (!handle) {
        return false;
    }
    PK_LOGICAL_t mayOwn = PK_LOGICAL_true;
    PK_ENTITY_may_own_attdef(body, handle.tag, &mayOwn);
    if (mayOwn != PK_LOGICAL_true) {
        return false;
    }
    PK_ATTRIB_t attrib = 0;
    PK_ATTRIB_create_empty(body, handle.tag, &attrib);
    if (attrib == 0) {
        return false;
    }
    const int mark = 1;
    return PK_ATTRIB_set_ints(attrib, 0, 1, &mark) == 0;
}

}  // namespace ktwi

bool Ps_MiAttributes::GetAttLabel(int entity, PsWideChar*& label) {
    label = nullptr;
    ktwi::WideNamePair pair;
    ktwi::BuildWideNamePair(pair);
    return ktwi::ReadWideName(pair, entity, label);
}

bool Ps_MiAttributes::GetOrCreateMiBody(int*& bodies, int count, int& miBody) {
    bool found = false;
    int marked = 0;
    for (int i = 0; bodies != nullptr && i < count; ++i) {
        ktwi::AttDefHandle handle;
        ktwi::EnsureAttDef(ktwi::kMiBodyMark, handle);
        // Only a mark read as 1 counts: a mark whose value cannot be read
        // (never set, or a definition of another layout) does not.
        bool isMiBody = false;
        if (ktwi::ReadAttIsOne(handle, bodies[i], 0, isMiBody) && isMiBody) {
            found = true;
            marked = bodies[i];  // the last marked body wins
        }
    }
    if (found) {
        miBody = marked;
        return false;
    }

    const PK_BODY_t body = ktwi::CreateMiBodyTopology();
    if (body == 0) {
        miBody = 0;
        return false;
    }
    miBody = body;
    int bodyType = ktwi::kBodyTypeUnknown;
    PK_BODY_ask_type(body, &bodyType);
    ktwi::AttDefHandle handle;
    ktwi::EnsureAttDef(ktwi::kMiBodyMark, handle);
    ktwi::MarkMiBody(handle, body);
    return true;
}
