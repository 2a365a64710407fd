// Every hole, thread and pattern accessor, driven by the families' accessor
// tables: the definition its first call creates, the value it reads back from
// its field, and what it leaves in its out-parameters when it answers false.
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "attributes/attdef.h"
#include "attributes/readers.h"
#include "features/hole_attributes.h"
#include "features/pattern_attributes.h"
#include "features/thread_attributes.h"
#include "kernel_test.h"

namespace {

namespace sk = simkernel;

// The kernel's vector is a plain C struct without an equality operator, so it needs its own
// overload. Exact comparison is right here because the coordinates are stored and handed back
// without arithmetic.
bool Same(const PK_VECTOR_s& a, const PK_VECTOR_s& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
// Serves the other out-parameter types. For two vectors the non-template overload above wins, so
// this body is not instantiated for them.
template <typename T>
bool Same(const T& a, const T& b) {
    return a == b;
}

// ---- Probes: per reader, the value stored in the accessor's field, what the
// accessor must hand back for it, and the presets the out-parameter starts
// from (the first one for the read; every one for the absence checks).

template <auto Reader>
struct Probe;

// The primary template is declared but not defined, so a table row that names a reader without a
// probe fails to compile instead of going untested.
template <>
struct Probe<&ktwi::ReadAttInt> {
    // The second element differs from the first, so handing back the wrong one shows: 37 is
    // expected, 38 is not.
    static void Store(int attrib, int field) { sk::SetInts(attrib, field, {37, 38}); }
    static std::vector<int> Presets() { return {-1}; }
    static void ExpectRead(int value) { EXPECT_EQ(value, 37); }
};

template <>
struct Probe<&ktwi::ReadAttFirstInt> {
    // Several elements are stored on purpose. The accessor must answer true for a longer list and
    // still hand back its first element, 41.
    static void Store(int attrib, int field) { sk::SetInts(attrib, field, {41, 42, 43}); }
    static std::vector<int> Presets() { return {-1}; }
    static void ExpectRead(int value) { EXPECT_EQ(value, 41); }
};

template <>
struct Probe<&ktwi::ReadAttReal> {
    // 2.75 has an exact binary form, so the read can be compared with plain equality.
    static void Store(int attrib, int field) { sk::SetDoubles(attrib, field, {2.75}); }
    static std::vector<double> Presets() { return {-1.0}; }
    static void ExpectRead(double value) { EXPECT_EQ(value, 2.75); }
};

template <>
struct Probe<&ktwi::ReadAttVector> {
    // The three coordinates differ from each other and one is negative, so a swapped coordinate or
    // a lost sign shows.
    static void Store(int attrib, int field) { sk::SetVectors(attrib, field, {{1.5, -2.5, 3.5}}); }
    static std::vector<PK_VECTOR_s> Presets() { return {{-1, -1, -1}}; }
    static void ExpectRead(const PK_VECTOR_s& v) {
        EXPECT_TRUE(Same(v, PK_VECTOR_s{1.5, -2.5, 3.5})) << v.x << " " << v.y << " " << v.z;
    }
};

// The flag readers start from false, so a read that writes true shows.
template <>
struct Probe<&ktwi::ReadAttIsOne> {
    static void Store(int attrib, int field) { sk::SetInts(attrib, field, {1}); }
    // The read uses the first preset and the absence check uses both. With a single preset, an
    // accessor that wrongly wrote that same value on failure would pass unnoticed.
    static std::vector<bool> Presets() { return {false, true}; }
    static void ExpectRead(bool value) { EXPECT_TRUE(value); }
};

template <>
struct Probe<&ktwi::ReadAttNonZero> {
    // 2 is non-zero but not one, so an accessor that compared the field with one would fail here.
    static void Store(int attrib, int field) { sk::SetInts(attrib, field, {2}); }
    static std::vector<bool> Presets() { return {false, true}; }
    static void ExpectRead(bool value) { EXPECT_TRUE(value); }
};

template <>
struct Probe<&ktwi::ReadAttIsZero> {
    // The stored 0 must come back as true, so an accessor that merely converted the field to a
    // flag would fail.
    static void Store(int attrib, int field) { sk::SetInts(attrib, field, {0}); }
    static std::vector<bool> Presets() { return {false, true}; }
    static void ExpectRead(bool value) { EXPECT_TRUE(value); }
};

// 8-bit strings: the kernel's own string, released here.
template <>
struct Probe<&ktwi::ReadAttString> {
    // No presets here or in the other text and list probes, because their case templates set up
    // their own starting pointers.
    static void Store(int attrib, int field) { sk::SetString(attrib, field, "1,4,7"); }
    static void ExpectRead(char* text) {
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(sk::IsKernelBlock(text)) << "handed over, not copied";
        EXPECT_STREQ(text, "1,4,7");
        // Ownership passes to the caller with the read, so the string must go back to the kernel
        // once it has been compared. Without this the balance check after the read would count it
        // as still held.
        EXPECT_EQ(PK_MEMORY_free(text), 0);
    }
};

// 16-bit strings: a library copy, released with ReleaseMemoryOf.
struct WideStringProbe {
    // The 16-bit reader has the opposite ownership rule to the 8-bit one: the text is not a kernel
    // block, so it goes back through the library's release function and not through
    // PK_MEMORY_free.
    static void Store(int attrib, int field) { sk::SetUString(attrib, field, u"M8x1.25"); }
    static void ExpectRead(PsWideChar* text) {
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(sk::IsKernelBlock(text)) << "a library copy";
        EXPECT_EQ(Text(text), u"M8x1.25");
        EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(text));
    }
};
template <>
struct Probe<&ktwi::ReadAttUString> : WideStringProbe {};

// Lists: the kernel's array, uncopied, released here.
template <>
struct Probe<&ktwi::ReadAttInts> {
    static void Store(int attrib, int field) { sk::SetInts(attrib, field, {7, 8, 9}); }
    static void ExpectRead(int count, int* list) {
        // Must hold before the list is touched, since the count sets the range copied from it
        // below.
        ASSERT_EQ(count, 3);
        EXPECT_TRUE(sk::IsKernelBlock(list)) << "handed over, not copied";
        EXPECT_EQ(std::vector<int>(list, list + count), (std::vector<int>{7, 8, 9}));
        EXPECT_EQ(PK_MEMORY_free(list), 0);
    }
};

template <>
struct Probe<&ktwi::ReadAttVectors> {
    static void Store(int attrib, int field) {
        sk::SetVectors(attrib, field, {{1, 2, 3}, {4, 5, 6}});
    }
    static void ExpectRead(int count, PK_VECTOR_s* list) {
        // Asserted because both elements are indexed below; a shorter list would be read past its
        // end.
        ASSERT_EQ(count, 2);
        EXPECT_TRUE(sk::IsKernelBlock(list)) << "handed over, not copied";
        EXPECT_TRUE(Same(list[0], PK_VECTOR_s{1, 2, 3}));
        EXPECT_TRUE(Same(list[1], PK_VECTOR_s{4, 5, 6}));
        EXPECT_EQ(PK_MEMORY_free(list), 0);
    }
};

// ---- Cases: one per exported name, built from the accessor tables ----------------

struct AccessorCase {
    // Function pointers hide the differing accessor signatures, so value, text, list and flag
    // accessors fit in one vector and run through the same tests. The definition pointer refers to
    // a row of a family's table and is not owned.
    const char* function;
    const ktwi::AttDefRow* definition;
    int field;
    void (*store)(int attrib, int field);  // the probe value into the accessor's field
    void (*expectAbsent)(int entity);      // false, out-parameters as the reader's rule says
    void (*expectRead)(int entity);        // true and the probe value (released again)
};

// GoogleTest finds this by argument-dependent lookup and prints the accessor's name for a failing
// parameter instead of its raw bytes.
void PrintTo(const AccessorCase& c, std::ostream* os) {
    *os << c.function;
}

// The accessor is a template argument, so Absent and Read need no captured state and their
// addresses can be stored as plain function pointers. This is the rule for single values: a false
// answer leaves the caller's value as it was.
template <typename P, typename Out, bool (*Accessor)(int, Out&)>
struct FieldCase {
    static void Absent(int entity) {
        // The preset is taken by value with its real type. For flags the presets are a
        // std::vector<bool>, whose elements are proxies, and the copy turns each into an ordinary
        // bool.
        for (const Out preset : P::Presets()) {
            Out out = preset;
            EXPECT_FALSE(Accessor(entity, out));
            EXPECT_TRUE(Same(out, preset)) << "the caller's value stays";
        }
    }
    static void Read(int entity) {
        Out out = P::Presets().front();
        EXPECT_TRUE(Accessor(entity, out));
        P::ExpectRead(out);
    }
};

// Rule for texts: a false answer leaves the pointer null, whatever it held before, so a caller can
// test the pointer alone.
template <typename P, typename Char, bool (*Accessor)(int, Char*&)>
struct StringCase {
    static void Absent(int entity) {
        // A real one-character buffer gives a valid non-null start, so the null afterwards must
        // come from the accessor.
        Char unrelated[1] = {0};
        Char* out = unrelated;
        EXPECT_FALSE(Accessor(entity, out));
        EXPECT_EQ(out, nullptr) << "set to null first";
    }
    static void Read(int entity) {
        Char* out = nullptr;
        EXPECT_TRUE(Accessor(entity, out));
        P::ExpectRead(out);
    }
};

// Rule for lists, which differs from the one for texts: on a false answer both the count and the
// pointer stay as the caller set them. A caller must therefore go by the result and not by the
// pointer.
template <typename P, typename Element, bool (*Accessor)(int, int&, Element*&)>
struct ListCase {
    static void Absent(int entity) {
        Element unrelated[1] = {};
        // -1 cannot be a list length, so a count of 0 written on failure would show up as a
        // change.
        int count = -1;
        Element* list = unrelated;
        EXPECT_FALSE(Accessor(entity, count, list));
        EXPECT_EQ(count, -1) << "the caller's count stays";
        EXPECT_EQ(list, unrelated) << "the caller's pointer stays";
    }
    static void Read(int entity) {
        int count = -1;
        Element* list = nullptr;
        EXPECT_TRUE(Accessor(entity, count, list));
        P::ExpectRead(count, list);
    }
};

// Rule for flags with a default: a false answer still writes the out-parameter. It becomes true
// when Default is 1 and false when it is 0, so the result tells whether the value was stored or
// assumed.
template <int Default, bool (*Accessor)(int, bool&)>
struct FlagCase {
    static void Store(int attrib, int field) { sk::SetInts(attrib, field, {1}); }
    static void Absent(int entity) {
        // Starting from both values separates a written default from a kept one: with Default 1,
        // the run that starts at false must end at true.
        for (const bool preset : {false, true}) {
            bool out = preset;
            EXPECT_FALSE(Accessor(entity, out));
            EXPECT_EQ(out, Default == 1) << "written with the default's truth";
        }
    }
    static void Read(int entity) {
        // Starts from false, so the true expected below has to be written by the read of the
        // stored 1.
        bool out = false;
        EXPECT_TRUE(Accessor(entity, out));
        EXPECT_TRUE(out);
    }
};

// Builds one case from a table row. The definition's row is looked up by name and its address
// kept, so RowNamed has to refer into the table itself. The trailing comma lets the expansions
// follow one another inside the initializer list of AllCases.
#define FIELD_CASE(table, function, Out, definition, field, reader)                         \
    AccessorCase{#function,                                                                 \
                 &ktwi::RowNamed(table, definition),                                        \
                 field,                                                                     \
                 &Probe<&ktwi::reader>::Store,                                              \
                 &FieldCase<Probe<&ktwi::reader>, Out, &Ps_MiAttributes::function>::Absent, \
                 &FieldCase<Probe<&ktwi::reader>, Out, &Ps_MiAttributes::function>::Read},
// Same shape as FIELD_CASE, but the third argument is the character type. The accessor's parameter
// is a reference to a pointer to it.
#define STRING_CASE(table, function, Char, definition, field, reader)                         \
    AccessorCase{#function,                                                                   \
                 &ktwi::RowNamed(table, definition),                                          \
                 field,                                                                       \
                 &Probe<&ktwi::reader>::Store,                                                \
                 &StringCase<Probe<&ktwi::reader>, Char, &Ps_MiAttributes::function>::Absent, \
                 &StringCase<Probe<&ktwi::reader>, Char, &Ps_MiAttributes::function>::Read},
// The third argument is the element type here, since the accessor has two out-parameters, a count
// and a pointer to the elements.
#define LIST_CASE(table, function, Element, definition, field, reader)                         \
    AccessorCase{#function,                                                                    \
                 &ktwi::RowNamed(table, definition),                                           \
                 field,                                                                        \
                 &Probe<&ktwi::reader>::Store,                                                 \
                 &ListCase<Probe<&ktwi::reader>, Element, &Ps_MiAttributes::function>::Absent, \
                 &ListCase<Probe<&ktwi::reader>, Element, &Ps_MiAttributes::function>::Read},
// Flag rows name a default in place of a reader, so no Probe is involved and the stored value
// comes from FlagCase as well.
#define FLAG_CASE(table, function, definition, field, defaultValue)           \
    AccessorCase{#function,                                                   \
                 &ktwi::RowNamed(table, definition),                          \
                 field,                                                       \
                 &FlagCase<defaultValue, &Ps_MiAttributes::function>::Store,  \
                 &FlagCase<defaultValue, &Ps_MiAttributes::function>::Absent, \
                 &FlagCase<defaultValue, &Ps_MiAttributes::function>::Read},

// The accessor tables do not pass their definition table, so these wrappers put it in front and
// hand on the remaining arguments unchanged. A row must therefore use a definition name from its
// own family.
#define HOLE_FIELD(...) FIELD_CASE(ktwi::kHoleDefinitions, __VA_ARGS__)
#define HOLE_STRING(...) STRING_CASE(ktwi::kHoleDefinitions, __VA_ARGS__)
#define HOLE_FLAG(...) FLAG_CASE(ktwi::kHoleDefinitions, __VA_ARGS__)
#define THREAD_FIELD(...) FIELD_CASE(ktwi::kThreadDefinitions, __VA_ARGS__)
#define THREAD_STRING(...) STRING_CASE(ktwi::kThreadDefinitions, __VA_ARGS__)
#define PATTERN_FIELD(...) FIELD_CASE(ktwi::kPatternDefinitions, __VA_ARGS__)
// An accessor exported under two names becomes two cases with the same definition, field and
// reader, so both names are run through every check.
#define PATTERN_TWO_NAMES(function, secondName, Out, definition, field, reader) \
    PATTERN_FIELD(function, Out, definition, field, reader)                     \
    PATTERN_FIELD(secondName, Out, definition, field, reader)
#define PATTERN_STRING(...) STRING_CASE(ktwi::kPatternDefinitions, __VA_ARGS__)
#define PATTERN_LIST(...) LIST_CASE(ktwi::kPatternDefinitions, __VA_ARGS__)
#define PATTERN_FLAG(...) FLAG_CASE(ktwi::kPatternDefinitions, __VA_ARGS__)

// Built on the first call and kept for the rest of the run, so the parameterised tests and the
// table check below work on the same cases. A new row in a family's table becomes a case without
// any edit here.
const std::vector<AccessorCase>& AllCases() {
    // clang-format off
    static const std::vector<AccessorCase> cases = {
        KTWI_HOLE_ACCESSORS(HOLE_FIELD, HOLE_STRING, HOLE_FLAG)
        KTWI_THREAD_ACCESSORS(THREAD_FIELD, THREAD_STRING)
        KTWI_PATTERN_ACCESSORS(PATTERN_FIELD, PATTERN_TWO_NAMES, PATTERN_STRING, PATTERN_LIST,
                               PATTERN_FLAG)
    };
    // clang-format on
    return cases;
}

// ---- Fixtures ---------------------------------------------------------------------

// An entity of the definition's first owner class.
int OwnerEntity(int part, const ktwi::AttDefRow& row) {
    const int ownerClass = *row.owners.begin();
    if (ownerClass == sk::kClassGroup) {
        return sk::CreateGroup(part);
    }
    if (ownerClass == sk::kClassBody) {
        return sk::CreatePart();
    }
    return sk::CreateEntity(ownerClass, part);
}

// A distinct value in every field, so that a read of the wrong field shows.
void StoreDecoys(int attrib, const ktwi::AttDefRow& row) {
    int field = 0;
    for (const ktwi::FieldSpec& entry : row.fields) {
        // Field 3, for example, gets 903 as an integer, 903.5 as a real, or four vectors of (903,
        // 903, 903). None of these equals a probe value.
        const double d = 900 + field;
        switch (entry.type) {
            case ktwi::kFieldInt:
                sk::SetInts(attrib, field, {900 + field});
                break;
            case ktwi::kFieldReal:
                sk::SetDoubles(attrib, field, {d + 0.5});
                break;
            case ktwi::kFieldString:
                sk::SetString(attrib, field, "decoy");
                break;
            case ktwi::kFieldUString:
                sk::SetUString(attrib, field, u"decoy");
                break;
            // One more vector than the field's index, so field 0 already has one and no vector
            // field is left empty.
            default:  // vectors: field + 1 of them
                sk::SetVectors(attrib, field,
                               std::vector<PK_VECTOR_s>(field + 1, PK_VECTOR_s{d, d, d}));
        }
        // The kernel addresses fields by position, so the index must advance once per entry
        // whatever its type.
        ++field;
    }
}

void ExpectDefinitionMatchesRow(const ktwi::AttDefRow& row) {
    const sk::AttDefInfo* def = sk::AttDefNamed(ktwi::MapAttDefName(row.name));
    ASSERT_NE(def, nullptr) << row.name;
    EXPECT_EQ(def->attClass, row.attClass);
    EXPECT_EQ(def->owners, std::vector<int>(row.owners)) << "owners, in order";
    std::vector<int> types;
    for (const ktwi::FieldSpec& entry : row.fields) {
        types.push_back(entry.type);
    }
    EXPECT_EQ(def->fieldTypes, types);
    EXPECT_FALSE(def->named) << "created with PK_ATTDEF_create";
}

class FeatureAccessorTest : public KernelTest, public ::testing::WithParamInterface<AccessorCase> {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        part_ = sk::CreatePart();
        // The entity's class comes from the accessor's own definition, so that the attribute can
        // later be attached to an entity the definition allows as owner.
        entity_ = OwnerEntity(part_, *GetParam().definition);
    }
    const char* KernelName() const { return ktwi::MapAttDefName(GetParam().definition->name); }

    int part_ = 0;
    int entity_ = 0;
};

TEST_P(FeatureAccessorTest, FirstCallCreatesItsDefinitionAndAnswersFalse) {
    const AccessorCase& c = GetParam();
    // For a flag accessor this makes two calls, one per preset, so the single creation counted
    // below also proves that the later call found the definition.
    c.expectAbsent(entity_);
    ExpectKernelBalanced();
    // The whole list of names is compared, so an accessor that also created a neighbouring
    // definition would fail.
    EXPECT_EQ(sk::AttDefNames(), std::vector<std::string>{KernelName()}) << "only its own";
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create), 1) << "created once, found after";
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 0);
    ExpectDefinitionMatchesRow(*c.definition);
}

TEST_P(FeatureAccessorTest, ReadsTheStoredValueFromItsField) {
    const AccessorCase& c = GetParam();
    // This call comes first because it creates the definition; the attribute below is attached by
    // that definition's name.
    c.expectAbsent(entity_);
    const int attrib = sk::AttachAttribute(entity_, KernelName());
    StoreDecoys(attrib, *c.definition);
    // Must follow the decoys, since it overwrites the decoy in the accessor's own field. In the
    // reverse order the probe value would be lost. An accessor that reads another field now meets
    // a decoy.
    c.store(attrib, c.field);
    c.expectRead(entity_);
    ExpectKernelBalanced();
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create), 1);
}

TEST_P(FeatureAccessorTest, FalseWithoutDefinitionOrAttribute) {
    const AccessorCase& c = GetParam();
    // The definition cannot be created: the handle stays 0.
    sk::InjectError(sk::Fn::ATTDEF_create, sk::kBadRecord);
    c.expectAbsent(entity_);
    ExpectKernelBalanced();
    EXPECT_TRUE(sk::AttDefNames().empty());
    // Needed before the next accessor call, which has to create the definition successfully.
    sk::ClearFaults();

    // Another entity carries the attribute; this one and tag 0 do not.
    const int carrier = OwnerEntity(part_, *c.definition);
    // Checks the absence rule once more and, with the fault gone, creates the definition that the
    // attachment below needs.
    c.expectAbsent(carrier);
    const int attrib = sk::AttachAttribute(carrier, KernelName());
    c.store(attrib, c.field);
    // The definition now exists and a record of it is present in the part, so a false answer here
    // shows that the accessor looks at the given entity alone.
    c.expectAbsent(entity_);
    c.expectAbsent(0);
    ExpectKernelBalanced();
}

INSTANTIATE_TEST_SUITE_P(Features, FeatureAccessorTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<AccessorCase>& info) {
                             // Exported function names are valid test names, and they must be
                             // unique in the accessor tables because GoogleTest rejects
                             // duplicates.
                             return std::string(info.param.function);
                         });

// Every definition of the three families is read by some accessor.
TEST(FeatureAccessorTable, EveryDefinitionRowIsRead) {
    std::set<std::string> read;
    for (const AccessorCase& c : AllCases()) {
        read.insert(c.definition->name);
    }
    for (const ktwi::AttDefRow& row : ktwi::kHoleDefinitions) {
        EXPECT_EQ(read.count(row.name), 1u) << row.name;
    }
    for (const ktwi::AttDefRow& row : ktwi::kThreadDefinitions) {
        EXPECT_EQ(read.count(row.name), 1u) << row.name;
    }
    for (const ktwi::AttDefRow& row : ktwi::kPatternDefinitions) {
        EXPECT_EQ(read.count(row.name), 1u) << row.name;
    }
}

// ---- Definitions against their literal descriptions --------------------------------

struct LiteralDefinition {
    // Owners and field types are written out by hand here. The row comparison above takes its
    // expectation from the library's own table and would follow a mistaken edit of it; these
    // literals would not.
    const char* label;
    void (*call)(int entity);  // one call of an accessor that uses the definition
    const char* name;
    std::vector<int> owners;
    std::vector<int> fieldTypes;
};

void PrintTo(const LiteralDefinition& d, std::ostream* os) {
    *os << d.label;
}

// Shared by the two pattern list definitions below. The order matters, because the owners are
// compared as a sequence and not as a set.
const std::vector<int> kThirteenOwners = {5008, 5007, 5006, 5011, 5005, 5004, 5003,
                                          5002, 5001, 6005, 2003, 2002, 2501};

class FeatureDefinitionLiteralTest : public KernelTest,
                                     public ::testing::WithParamInterface<LiteralDefinition> {};

TEST_P(FeatureDefinitionLiteralTest, CreatedUnderItsOwnNameAsDescribed) {
    const LiteralDefinition& d = GetParam();
    // A plain group will do for every definition, even where the owners listed differ, because
    // just the creation is checked and the accessor's answer is ignored.
    d.call(sk::CreateGroup(sk::CreatePart()));
    // A log with a single entry also shows that these accessors look for one name and have no
    // second definition to fall back on, unlike the dimension accessors.
    EXPECT_EQ(sk::FindLog(), std::vector<std::string>{d.name}) << "looked up unmapped";
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create), 1);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 0);
    // The record of the creation call itself is examined, so the checks cover what was passed to
    // the kernel and the tag that came back.
    const sk::AttDefInfo& record = sk::LastCreateRecord();
    EXPECT_EQ(record.name, d.name);
    EXPECT_EQ(record.attClass, 5801);
    EXPECT_EQ(record.owners, d.owners);
    EXPECT_EQ(record.fieldTypes, d.fieldTypes);
    EXPECT_NE(record.tag, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Features, FeatureDefinitionLiteralTest,
    ::testing::Values(LiteralDefinition{"CalloutFeatType",
                                        [](int e) {
                                            // The variables in these calls exist just to satisfy
                                            // the signatures. The group has no attribute, so the
                                            // accessors hand nothing out and there is nothing to
                                            // release, even for texts and lists.
                                            int v = 0;
                                            Ps_MiAttributes::GetAttCalloutFeatType(e, v);
                                        },
                                        "ATTRIB_XGENERIC_CALLOUT_FEAT_TYPE",
                                        {6005, 5008, 5006, 5007, 5011, 5005, 5004, 5003, 5002, 5010,
                                         5001, 2003, 2002, 2501},
                                        {5901}},
                      LiteralDefinition{"HolePosition",
                                        [](int e) {
                                            PK_VECTOR_s v{};
                                            Ps_MiAttributes::GetAttHolePosition(e, v);
                                        },
                                        "KTWATTRIB_HLPOS",
                                        {6005},
                                        {5904, 5905, 5906}},
                      LiteralDefinition{"HoleTopFace",
                                        [](int e) {
                                            int v = 0;
                                            Ps_MiAttributes::GetAttHoleTopFace(e, v);
                                        },
                                        "KTWATTRIB_HLTOPFACE",
                                        {5006, 5004, 2003},
                                        {5901}},
                      LiteralDefinition{"HoleThreadType",
                                        [](int e) {
                                            PsWideChar* s = nullptr;
                                            Ps_MiAttributes::GetAttHoleThreadType(e, s);
                                        },
                                        "KTWATTRIB_HLTHRDTYPE",
                                        {6005},
                                        {5910}},
                      LiteralDefinition{"ThreadLimitFace",
                                        [](int e) {
                                            int v = 0;
                                            Ps_MiAttributes::GetAttThreadLimitFaceTag(e, v);
                                        },
                                        "KTWATTRIB_THREAD_LIMIT_FACE",
                                        {5006, 5004, 2003},
                                        {5901}},
                      LiteralDefinition{"ThreadMetric",
                                        [](int e) {
                                            int v = 0;
                                            Ps_MiAttributes::GetAttThreadMetricType(e, v);
                                        },
                                        "KTWATTRIB_THRD_IS_METRIC",
                                        {6005},
                                        {5901}},
                      LiteralDefinition{"PatternInstancePositions",
                                        [](int e) {
                                            int n = 0;
                                            PK_VECTOR_s* v = nullptr;
                                            Ps_MiAttributes::GetAttPatternInstancePositions(e, n,
                                                                                            v);
                                        },
                                        "KTWATTRIB_PATINSTPOSITION",
                                        kThirteenOwners,
                                        {5904, 5905, 5906}},
                      LiteralDefinition{"PatternInstanceAxes",
                                        [](int e) {
                                            int n = 0;
                                            PK_VECTOR_s* v = nullptr;
                                            Ps_MiAttributes::GetAttPatternInstanceAxes(e, n, v);
                                        },
                                        "KTWATTRIB_PATINSTAXSA",
                                        kThirteenOwners,
                                        {5906}},
                      LiteralDefinition{"DeactivatedInstances",
                                        [](int e) {
                                            char* s = nullptr;
                                            Ps_MiAttributes::GetAttDeactivatedPatternInstances(e,
                                                                                               s);
                                        },
                                        "KTWATTRIB_PATINSTDEACTV",
                                        {6005},
                                        {5903}}),
    [](const ::testing::TestParamInfo<LiteralDefinition>& info) {
        // The label becomes part of the test's name, so it must be unique and made of letters and
        // digits.
        return std::string(info.param.label);
    });

}  // namespace
