// Datums, datum targets and datum reference frames: every accessor of the
// family's tables defines its definition in an empty session, reads its
// field, and answers false without an attribute.
#include "pmi/datums.h"

#include <stdexcept>

#include "annotation_groups.h"
#include "attributes/session_hooks.h"
#include "kernel_test.h"

namespace {

// Whether an output holds exactly the bytes it was preset with.
template <typename T>
bool SameBytes(const T& before, const T& after) {
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bytes, not the values
    return std::memcmp(&before, &after, sizeof after) == 0;
}

namespace sk = simkernel;
using ktwi::kDatumDefinitions;

class DatumsTest : public KernelTest {};

// The search compares names by content and returns a reference into kDatumDefinitions itself, so
// the row is not copied and the result lives as long as the table.
const ktwi::AttDefRow& Row(const char* name) {
    for (const ktwi::AttDefRow& row : kDatumDefinitions) {
        if (std::string(name) == row.name) {
            return row;
        }
    }
    // A name absent from the table ends the test with that name in the exception, because there is
    // no row a reference could be bound to.
    throw std::logic_error(name);
}

// A value of the accessor's type stored in its field, and its check.
void Store(int attrib, int field, int) {
    // Two values go in although Expect(int) looks for one: 17 proves that the accessor takes the
    // first element, where 18 would mean the last.
    sk::SetInts(attrib, field, {17, 18});
}
// The unnamed third parameter only selects the overload: the value test passes Out{}, and its type
// decides what is stored. An accessor with a new output type needs a matching Store and Expect.
void Store(int attrib, int field, PK_VECTOR_s) {
    sk::SetVectors(attrib, field, {{1.5, -2.0, 3.25}});
}
void Expect(int value) {
    EXPECT_EQ(value, 17);
}
void Expect(const PK_VECTOR_s& v) {
    // Exact comparison works because 1.5, -2.0 and 3.25 all have exact binary representations.
    EXPECT_EQ(v.x, 1.5);
    EXPECT_EQ(v.y, -2.0);
    EXPECT_EQ(v.z, 3.25);
}

// The session defines the definition on the first call (false: nothing can
// carry it yet), then the accessor reads the stored field.
template <typename Prepare, typename Read>
void CheckRow(const char* function, const char* definition, int field, Prepare prepare, Read read) {
    SCOPED_TRACE(function);
    // One test runs many rows, so the fixture's set-up alone cannot give each of them an empty
    // session. The name list checked below must hold this row's definition and nothing left by the
    // row before.
    sk::Reset();
    ktwi::OnKernelSessionEnd();
    const int group = sk::CreateGroup(sk::CreatePart());
    // The flag tells the callback which outcome to check; it does not influence the accessor.
    EXPECT_FALSE(read(group, false));
    EXPECT_EQ(sk::AttDefNames(), std::vector<std::string>{definition});
    EXPECT_TRUE(MatchesRow(sk::AttDefNamed(definition), Row(definition)));
    // Attaching by name relies on the definition that the first read has just created, so this
    // cannot move above that read.
    const int attrib = sk::AttachAttribute(group, definition);
    prepare(attrib, field);
    // The first read had to create the definition. Clearing the counters here makes the zero below
    // apply to the second read alone.
    sk::ClearCallCounts();
    EXPECT_TRUE(read(group, true));
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 0);
    // Kernel memory obtained by either read must be released by now, whether by the accessor or,
    // for lists, by the callback.
    EXPECT_EQ(sk::LiveBlockCount(), 0u);
}

// Without an attribute, a value accessor must leave the caller's variable as it was, which is why
// the bytes are compared with a copy taken before the call.
TEST_F(DatumsTest, ValueAccessorsReadTheirField) {
#define KTWI_CHECK(function, Out, definition, field, reader)                              \
    CheckRow(                                                                             \
        #function, definition, field, [](int attrib, int f) { Store(attrib, f, Out{}); }, \
        [](int group, bool stored) {                                                      \
            Out value{};                                                                  \
            const Out before = value;                                                     \
            const bool ok = Ps_MiAttributes::function(group, value);                      \
            if (stored)                                                                   \
                Expect(value);                                                            \
            else                                                                          \
                EXPECT_TRUE(SameBytes(before, value)) << "untouched";                     \
            return ok;                                                                    \
        });
    // The table expands the macro once per row, so a new row is tested without a change here.
    KTWI_DATUM_FIELD_ACCESSORS(KTWI_CHECK)
#undef KTWI_CHECK
}

// Unlike the value accessors, these overwrite the output even when they fail. The sentinel is a
// non-null address that no copy can share, so finding it afterwards means the pointer was never
// set; the early return then keeps the static array from being released. A returned text must not
// be a kernel block, and it goes back through ReleaseMemoryOf.
TEST_F(DatumsTest, StringAccessorsCopyTheirField) {
#define KTWI_CHECK(function, Char, definition, field, reader)                    \
    CheckRow(                                                                    \
        #function, definition, field,                                            \
        [](int attrib, int f) { sk::SetUString(attrib, f, u"Datum \u25C6 A"); }, \
        [](int group, bool stored) {                                             \
            static Char sentinel[1] = {0};                                       \
            Char* text = sentinel; /* set to null before anything else */        \
            const bool ok = Ps_MiAttributes::function(group, text);              \
            if (text == sentinel) {                                              \
                ADD_FAILURE() << "output not set";                               \
                return ok;                                                       \
            }                                                                    \
            if (stored)                                                          \
                EXPECT_EQ(Text(text), u"Datum \u25C6 A");                        \
            else                                                                 \
                EXPECT_EQ(text, nullptr);                                        \
            EXPECT_FALSE(sk::IsKernelBlock(text));                               \
            Ps_MiAttributes::ReleaseMemoryOf(text);                              \
            return ok;                                                           \
        });
    KTWI_DATUM_STRING_ACCESSORS(KTWI_CHECK)
#undef KTWI_CHECK
}

// Here the caller receives the kernel's own block and must free it with PK_MEMORY_free, or the
// live block check in CheckRow fails. When the accessor answers false, count stays -1 and the
// pointer stays null.
TEST_F(DatumsTest, ListAccessorsHandOverTheKernelList) {
#define KTWI_CHECK(function, Element, definition, field, reader)           \
    CheckRow(                                                              \
        #function, definition, field,                                      \
        [](int attrib, int f) {                                            \
            sk::SetInts(attrib, f, {301, 302, 303});                       \
        },                                                                 \
        [](int group, bool stored) {                                       \
            int count = -1;                                                \
            Element* list = nullptr;                                       \
            const bool ok = Ps_MiAttributes::function(group, count, list); \
            if (stored) {                                                  \
                EXPECT_EQ(std::vector<int>(list, list + count),            \
                          (std::vector<int>{301, 302, 303}));              \
                EXPECT_TRUE(sk::IsKernelBlock(list));                      \
                PK_MEMORY_free(list);                                      \
            } else {                                                       \
                EXPECT_EQ(count, -1);                                      \
                EXPECT_EQ(list, nullptr);                                  \
            }                                                              \
            return ok;                                                     \
        });
    KTWI_DATUM_LIST_ACCESSORS(KTWI_CHECK)
#undef KTWI_CHECK
}

// An attribute whose list is empty differs from a missing attribute: the answer is true, and count
// changes from -1 to 0.
TEST_F(DatumsTest, EmptyTargetListIsTrueWithCountZero) {
    const int group = sk::CreateGroup(sk::CreatePart());
    // No accessor has run yet in this test, so the definition is obtained through AnnotationGroups
    // before anything can be attached.
    const int attrib =
        sk::AttachAttribute(group, AnnotationGroups::Definition(Row("KTWATTRIB_PMI_DATUM")));
    sk::SetInts(attrib, 1, {});
    int count = -1;
    int* targets = nullptr;
    EXPECT_TRUE(Ps_MiAttributes::GetAttDatumTargets(group, count, targets));
    EXPECT_EQ(count, 0);
    PK_MEMORY_free(targets);
}

}  // namespace
