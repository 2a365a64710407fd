// The simulated kernel: the strictness and the bookkeeping that the library's
// tests rely on.
#include <cstring>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel_test.h"

using namespace simkernel;

namespace {

// Preset for out-parameters: a refused call must leave it in place. It differs from 0, which a
// successful lookup stores when there is nothing to find, so the tests can tell "wrote nothing"
// from "wrote none".
constexpr int kUntouched = -77;

// A copy of s in kernel memory, as the library builds its records.
char* KernelString(const char* s) {
    // The block takes one byte beyond strlen for the terminator, and the caller has to release it
    // with PK_MEMORY_free. EXPECT is used because the ASSERT macros only work in functions that
    // return void.
    void* p = nullptr;
    EXPECT_EQ(PK_MEMORY_alloc(std::strlen(s) + 1, &p), 0);
    std::memcpy(p, s, std::strlen(s) + 1);
    return static_cast<char*>(p);
}

// A zero-terminated 16-bit string as the kernel takes it.
std::vector<PK_UCHAR_t> U(const std::u16string& s) {
    // The iterators of a u16string stop before its terminator, so the zero is pushed by hand. In a
    // call such as U(u"x").data() the vector lives only until the end of the full expression, so
    // the pointer must not be kept.
    std::vector<PK_UCHAR_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

template <class T>
T* KernelArray(const std::vector<T>& values) {
    void* p = nullptr;
    EXPECT_EQ(PK_MEMORY_alloc(values.size() * sizeof(T), &p), 0);
    if (!values.empty()) {
        std::memcpy(p, values.data(), values.size() * sizeof(T));
    }
    return static_cast<T*>(p);
}

// Gives each test a part, a face in it and two attribute definitions, one for each attribute class
// under test. The face needs the part's tag, so the part is created first.
class SimKernelTest : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        part = CreatePart();
        face = CreateEntity(kClassFace, part);
        // Tests address these fields by position: 0 int, 1 real, 2 string, 3 position, 4
        // direction, 5 axis, 6 16-bit string. Field 7 serves as the first index out of range, so
        // adding or reordering fields changes what those tests check.
        single = DefineAttDef("SINGLE", kAttClassSingle, {kClassFace, kClassBody},
                              {kFieldInt, kFieldReal, kFieldString, kFieldPosition, kFieldDirection,
                               kFieldAxis, kFieldUString});
        // Only faces may own this one, which lets a group stand for an owner of the wrong class.
        multiple = DefineAttDef("MULTIPLE", kAttClassMultiple, {kClassFace}, {kFieldInt});
    }

    int part = 0;
    int face = 0;
    int single = 0;
    int multiple = 0;
};

// ---- Definitions ------------------------------------------------------------

TEST_F(SimKernelTest, CreateCopiesTheRecordAndFindIsExact) {
    // Name, owners and types are writable arrays because the test overwrites them after the call.
    char name[] = "KTWATTRIB_X";
    int owners[] = {5008, 6005};
    int types[] = {kFieldInt, kFieldUString};
    PK_ATTDEF_record_s record{name, 5801, 2, owners, 2, types};
    PK_ATTDEF_t created = 0;
    ASSERT_EQ(PK_ATTDEF_create(&record, &created), 0);
    // The caller's record is gone; the definition is intact.
    std::memset(name, 'z', sizeof name - 1);
    // A definition that had kept the caller's pointers would now read back 0 instead of 5008 and a
    // name of z characters.
    owners[0] = types[0] = 0;
    const AttDefInfo* def = AttDef(created);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->name, "KTWATTRIB_X");
    EXPECT_EQ(def->attClass, 5801);
    EXPECT_EQ(def->owners, (std::vector<int>{5008, 6005}));
    EXPECT_EQ(def->fieldTypes, (std::vector<int>{kFieldInt, kFieldUString}));
    EXPECT_FALSE(def->named);
    EXPECT_TRUE(def->fieldNames.empty());

    PK_ATTDEF_t found = kUntouched;
    EXPECT_EQ(PK_ATTDEF_find("KTWATTRIB_X", &found), 0);
    EXPECT_EQ(found, created);
    // Three near misses: other letter case, a trailing space and a prefix. An unknown name is no
    // error: the status is 0 and the tag written is 0.
    for (const char* other : {"ktwattrib_x", "KTWATTRIB_X ", "KTWATTRIB_"}) {
        found = kUntouched;
        EXPECT_EQ(PK_ATTDEF_find(other, &found), 0) << other;
        EXPECT_EQ(found, 0) << other;
    }
    // The log holds the names in call order, those not found included.
    EXPECT_EQ(FindLog(), (std::vector<std::string>{"KTWATTRIB_X", "ktwattrib_x", "KTWATTRIB_X ",
                                                   "KTWATTRIB_"}));

    // A second definition of the name is refused, whatever its layout.
    std::strcpy(name, "KTWATTRIB_X");
    // Owner class 0 would be refused as kBadRecord, so a valid class goes back in. That leaves the
    // repeated name as the reason for the refusal.
    owners[0] = 5008;
    record.n_fields = 0;
    PK_ATTDEF_t again = kUntouched;
    EXPECT_EQ(PK_ATTDEF_create(&record, &again), kAttDefExists);
    EXPECT_EQ(again, kUntouched);
    // The refused record replaces the earlier one as the last received, with tag 0 because nothing
    // was created. The call counter includes the refused call, hence 2.
    EXPECT_EQ(LastCreateRecord().tag, 0);
    EXPECT_EQ(CallCount(Fn::ATTDEF_create), 2);
}

TEST_F(SimKernelTest, NamedRecordIsRecordedAsReceived) {
    // Everything the record points to comes from PK_MEMORY_alloc, down to the single field names,
    // which is what the kernel memory check further down requires.
    int* owners = KernelArray<int>({5006});
    int* types = KernelArray<int>({kFieldUString, kFieldInt});
    char** names = KernelArray<char*>({KernelString("Param Name"), KernelString("")});
    PK_ATTDEF_named_record_s record{
        KernelString("KTWATTRIB_NOTE_2"), 5806, 1, owners, 2, types, PK_LOGICAL_false, names, 0};
    PK_ATTDEF_t created = 0;
    ASSERT_EQ(PK_ATTDEF_create_2(&record, &created), 0);
    const AttDefInfo& last = LastCreateRecord();
    EXPECT_EQ(last.tag, created);
    EXPECT_EQ(last.name, "KTWATTRIB_NOTE_2");
    EXPECT_EQ(last.attClass, 5806);
    // An empty field name is valid and stays in the list; only a null one is refused.
    EXPECT_EQ(last.fieldNames, (std::vector<std::string>{"Param Name", ""}));
    EXPECT_TRUE(last.named);
    EXPECT_EQ(last.flag, 0u);
    EXPECT_EQ(last.reserved, 0u);
    // The record struct itself is a local variable here, so this answer is about the blocks it
    // points to.
    EXPECT_TRUE(LastCreateRecordInKernelMemory());
    EXPECT_EQ(AttDefNamed("KTWATTRIB_NOTE_2")->fieldNames, last.fieldNames);

    // Each of the six blocks can still be freed after the call, so the kernel has not taken them
    // over. The list is built before the loop runs, so names[0] and names[1] are read while the
    // names block is still live.
    for (void* p :
         {static_cast<void*>(record.name), static_cast<void*>(owners), static_cast<void*>(types),
          static_cast<void*>(names[0]), static_cast<void*>(names[1]), static_cast<void*>(names)}) {
        EXPECT_EQ(PK_MEMORY_free(p), 0);
    }

    // A record on the stack is accepted but not counted as kernel memory.
    char name[] = "ON_STACK";
    // Null arrays are fine as long as their counts are 0.
    PK_ATTDEF_record_s stack{name, 5801, 0, nullptr, 0, nullptr};
    EXPECT_EQ(PK_ATTDEF_create(&stack, &created), 0);
    EXPECT_FALSE(LastCreateRecordInKernelMemory());
    EXPECT_FALSE(LastCreateRecord().named);
}

// One way to spoil a record that is otherwise valid, so a refusal can only come from that change.
// The change is a plain function pointer, so the lambdas given for it cannot capture anything.
struct BadRecordCase {
    const char* what;
    void (*spoil)(PK_ATTDEF_named_record_s&);
    bool namedOnly;  // a fault of the field names, which the first form does not have
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadRecordCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const BadRecordCase& c, std::ostream* os) {
    *os << c.what;
}

// KernelTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BadRecordTest : public KernelTest, public ::testing::WithParamInterface<BadRecordCase> {};

TEST_P(BadRecordTest, IsRefusedWithoutOutput) {
    // The name must be a writable array, since the EmptyName case stores a zero into its first
    // character.
    char name[] = "BAD";
    int owners[] = {5008};
    int types[] = {kFieldInt, kFieldReal};
    char field0[] = "a";
    char field1[] = "b";
    char* fieldNames[] = {field0, field1};
    // Valid as it stands, with two fields so that a case can spoil the second one and show that
    // checking goes beyond the first.
    PK_ATTDEF_named_record_s record{name,       5801, 1, owners, 2, types, PK_LOGICAL_false,
                                    fieldNames, 0};
    GetParam().spoil(record);
    PK_ATTDEF_t attdef = kUntouched;
    EXPECT_EQ(PK_ATTDEF_create_2(&record, &attdef), kBadRecord);
    // Without field names a namedOnly record is no longer faulty and the first form would accept
    // it, so those cases stop here.
    if (!GetParam().namedOnly) {
        // Built after the change was applied, so it carries the same spoiled counts and pointers.
        PK_ATTDEF_record_s plain{record.name,        record.attdef_class, record.n_owner_types,
                                 record.owner_types, record.n_fields,     record.field_types};
        EXPECT_EQ(PK_ATTDEF_create(&plain, &attdef), kBadRecord);
    }
    EXPECT_EQ(attdef, kUntouched);
    // A refused record must not leave a definition behind under its name.
    EXPECT_EQ(FindAttDefTag("BAD"), 0);
}

// The last argument turns each case's text into the test's name suffix, for example NullOwners.
// GoogleTest requires these to be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    SimKernel, BadRecordTest,
    ::testing::Values(
        BadRecordCase{"NullName", [](PK_ATTDEF_named_record_s& r) { r.name = nullptr; }, false},
        BadRecordCase{"EmptyName", [](PK_ATTDEF_named_record_s& r) { r.name[0] = '\0'; }, false},
        BadRecordCase{"NegativeOwners", [](PK_ATTDEF_named_record_s& r) { r.n_owner_types = -1; },
                      false},
        BadRecordCase{"NegativeFields", [](PK_ATTDEF_named_record_s& r) { r.n_fields = -1; },
                      false},
        BadRecordCase{"NullOwners", [](PK_ATTDEF_named_record_s& r) { r.owner_types = nullptr; },
                      false},
        BadRecordCase{"NullTypes", [](PK_ATTDEF_named_record_s& r) { r.field_types = nullptr; },
                      false},
        BadRecordCase{"UnknownFieldType",
                      [](PK_ATTDEF_named_record_s& r) { r.field_types[1] = 5907; }, false},
        BadRecordCase{"BadOwnerClass", [](PK_ATTDEF_named_record_s& r) { r.owner_types[0] = 0; },
                      false},
        BadRecordCase{"UnknownClass", [](PK_ATTDEF_named_record_s& r) { r.attdef_class = 2; },
                      false},
        BadRecordCase{"NullFieldNames",
                      [](PK_ATTDEF_named_record_s& r) { r.field_names = nullptr; }, true},
        BadRecordCase{"NullFieldName",
                      [](PK_ATTDEF_named_record_s& r) { r.field_names[0] = nullptr; }, true}),
    [](const ::testing::TestParamInfo<BadRecordCase>& info) { return info.param.what; });

TEST_F(KernelTest, NullRecordsAndOutPointers) {
    // A null record counts as a bad record, while a null name or out-pointer passed directly to a
    // call is a bad argument.
    PK_ATTDEF_t attdef = kUntouched;
    EXPECT_EQ(PK_ATTDEF_create(nullptr, &attdef), kBadRecord);
    EXPECT_EQ(PK_ATTDEF_create_2(nullptr, &attdef), kBadRecord);
    EXPECT_EQ(attdef, kUntouched);
    char name[] = "N";
    // The record is valid, so the null out-pointer is the only thing that can be refused in the
    // next call.
    PK_ATTDEF_record_s record{name, 5801, 0, nullptr, 0, nullptr};
    EXPECT_EQ(PK_ATTDEF_create(&record, nullptr), kBadArgument);
    EXPECT_EQ(PK_ATTDEF_find("N", nullptr), kBadArgument);
    EXPECT_EQ(PK_ATTDEF_find(nullptr, &attdef), kBadArgument);
    EXPECT_EQ(attdef, kUntouched);
}

// ---- Attributes -------------------------------------------------------------

TEST_F(SimKernelTest, OneAttributePerEntityForClass5801SeveralFor5806) {
    PK_ATTRIB_t first = 0;
    ASSERT_EQ(PK_ATTRIB_create_empty(face, single, &first), 0);
    PK_ATTRIB_t second = kUntouched;
    EXPECT_EQ(PK_ATTRIB_create_empty(face, single, &second), kDuplicateAttribute);
    EXPECT_EQ(second, kUntouched);
    // The fixture function keeps the limit of one attribute per entity too, but reports it by an
    // exception instead of a status.
    EXPECT_THROW(AttachAttribute(face, single), std::logic_error);

    // One attribute comes from the fixture, by definition name, and one from the kernel call, by
    // tag. Both end up in the same list, in the order they were attached.
    const int a = AttachAttribute(face, "MULTIPLE");
    PK_ATTRIB_t b = 0;
    ASSERT_EQ(PK_ATTRIB_create_empty(face, multiple, &b), 0);
    EXPECT_EQ(AttributesOf(face, multiple), (std::vector<int>{a, b}));
    EXPECT_EQ(AttributeOwner(b), face);
    EXPECT_EQ(AttributeDefinition(b), multiple);

    int n = kUntouched;
    PK_ATTRIB_t* list = nullptr;
    ASSERT_EQ(PK_ENTITY_ask_attribs(face, multiple, &n, &list), 0);
    ASSERT_EQ(n, 2);
    // The list is a fresh kernel block that the caller owns and must free.
    EXPECT_TRUE(IsKernelBlock(list));
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], b);
    EXPECT_EQ(PK_MEMORY_free(list), 0);

    PK_ATTRIB_t found = kUntouched;
    // With several attributes present, the first is the one attached earliest.
    EXPECT_EQ(PK_ENTITY_ask_first_attrib(face, multiple, &found), 0);
    EXPECT_EQ(found, a);
}

TEST_F(SimKernelTest, OwnerClassesDecide) {
    const int group = CreateGroup(part);
    // 7 is neither logical value, so the first answer must really have been written.
    PK_LOGICAL_t mayOwn = 7;
    EXPECT_EQ(PK_ENTITY_may_own_attdef(face, multiple, &mayOwn), 0);
    EXPECT_EQ(mayOwn, PK_LOGICAL_true);
    // "No" is a normal answer with status 0; only the attempt to create the attribute is an error.
    EXPECT_EQ(PK_ENTITY_may_own_attdef(group, multiple, &mayOwn), 0);
    EXPECT_EQ(mayOwn, PK_LOGICAL_false);
    PK_ATTRIB_t attrib = kUntouched;
    EXPECT_EQ(PK_ATTRIB_create_empty(group, multiple, &attrib), kNotOwnerClass);
    EXPECT_EQ(attrib, kUntouched);
    // The fixture may bypass the owner classes.
    EXPECT_NE(AttachAttribute(group, multiple), 0);
}

TEST_F(SimKernelTest, AbsentAndUnknownAreTold) {
    PK_ATTRIB_t attrib = kUntouched;
    EXPECT_EQ(PK_ENTITY_ask_first_attrib(face, single, &attrib), 0);
    EXPECT_EQ(attrib, 0);
    int n = kUntouched;
    // The address of n is just a handy non-null value. It shows that the call itself writes null
    // for an empty list.
    PK_ATTRIB_t* list = reinterpret_cast<PK_ATTRIB_t*>(&n);
    EXPECT_EQ(PK_ENTITY_ask_attribs(face, single, &n, &list), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(list, nullptr);

    // Gives the loop below a tag that exists but belongs to an attribute, which is not accepted as
    // an owner.
    const int attribTag = AttachAttribute(face, single);
    PK_LOGICAL_t flag = 7;
    // In order: no definition, no entity, an unknown entity, an attribute as the entity, a face as
    // the definition, and a definition as the entity. An existing tag of the wrong kind is refused
    // just like an unknown one.
    for (auto [entity, attdef] :
         {std::pair{face, 0}, std::pair{0, single}, std::pair{999999, single},
          std::pair{attribTag, single}, std::pair{face, face}, std::pair{single, single}}) {
        attrib = kUntouched;
        EXPECT_EQ(PK_ENTITY_ask_first_attrib(entity, attdef, &attrib), kBadTag);
        EXPECT_EQ(attrib, kUntouched);
        EXPECT_EQ(PK_ENTITY_ask_attribs(entity, attdef, &n, &list), kBadTag);
        EXPECT_EQ(PK_ENTITY_may_own_attdef(entity, attdef, &flag), kBadTag);
        EXPECT_EQ(PK_ATTRIB_create_empty(entity, attdef, &attrib), kBadTag);
        EXPECT_EQ(attrib, kUntouched);
    }
    // Checked once after the loop: a write in any of the six rounds would have changed the 7.
    EXPECT_EQ(flag, 7);
}

TEST_F(SimKernelTest, FieldsReadBackWhatWasSet) {
    const int a = AttachAttribute(face, single);
    SetInts(a, 0, {4, 5});
    SetDoubles(a, 1, {2.5});
    for (int field : {3, 4, 5}) {
        SetVectors(a, field, {{1, 2, 3}, {4, 5, double(field)}});
    }

    int i = 0;
    EXPECT_EQ(PK_ATTRIB_ask_nth_int(a, 0, 1, &i), 0);
    EXPECT_EQ(i, 5);
    double d = 0;
    EXPECT_EQ(PK_ATTRIB_ask_nth_double(a, 1, 0, &d), 0);
    EXPECT_EQ(d, 2.5);
    for (int field : {3, 4, 5}) {
        PK_VECTOR_s v{};
        EXPECT_EQ(PK_ATTRIB_ask_nth_vector(a, field, 1, &v), 0);
        EXPECT_EQ(v.z, field);
        int n = 0;
        PK_VECTOR_s* vs = nullptr;
        ASSERT_EQ(PK_ATTRIB_ask_vectors(a, field, &n, &vs), 0);
        ASSERT_EQ(n, 2);
        EXPECT_EQ(vs[0].x, 1);
        EXPECT_EQ(vs[1].y, 5);
        EXPECT_EQ(PK_MEMORY_free(vs), 0);
    }

    // set_ints replaces the values; 0 values leave the field set but empty.
    const int values[] = {9, 8, 7};
    EXPECT_EQ(PK_ATTRIB_set_ints(a, 0, 3, values), 0);
    EXPECT_EQ(GetInts(a, 0), (std::vector<int>{9, 8, 7}));
    int n = kUntouched;
    int* ints = nullptr;
    ASSERT_EQ(PK_ATTRIB_ask_ints(a, 0, &n, &ints), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ints[2], 7);
    EXPECT_EQ(PK_MEMORY_free(ints), 0);
    EXPECT_EQ(PK_ATTRIB_set_ints(a, 0, 0, nullptr), 0);
    EXPECT_TRUE(FieldIsSet(a, 0));
    ints = &n;
    EXPECT_EQ(PK_ATTRIB_ask_ints(a, 0, &n, &ints), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ints, nullptr);
    EXPECT_EQ(PK_ATTRIB_set_ints(a, 0, -1, values), kBadArgument);
    EXPECT_EQ(PK_ATTRIB_set_ints(a, 0, 1, nullptr), kBadArgument);

    ClearField(a, 3);
    EXPECT_FALSE(FieldIsSet(a, 3));
    PK_VECTOR_s* vs = nullptr;
    EXPECT_EQ(PK_ATTRIB_ask_vectors(a, 3, &n, &vs), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(vs, nullptr);
}

TEST_F(SimKernelTest, BadFieldTypeAndIndexAreErrorsWithoutOutput) {
    const int a = AttachAttribute(face, single);
    // Field 0 gets a single value, so index 1 is the first one out of range. Fields 1 and 4 stay
    // unset, so even index 0 is out of range there.
    SetInts(a, 0, {1});
    int i = kUntouched;
    double d = kUntouched;
    PK_VECTOR_s v{0, 0, kUntouched};
    char* s = nullptr;
    PK_UCHAR_t* u = nullptr;
    int n = kUntouched;
    int* ints = nullptr;
    struct Case {
        int status;
        int got;
    };
    // The calls run while the array is initialised, in the order written, and share their output
    // variables. One check of each variable after the loop therefore covers all the rows that were
    // given it.
    const Case cases[] = {
        {kBadField, PK_ATTRIB_ask_nth_int(a, 7, 0, &i)},
        {kBadField, PK_ATTRIB_ask_nth_int(a, -1, 0, &i)},
        {kBadIndex, PK_ATTRIB_ask_nth_int(a, 0, 1, &i)},
        {kBadIndex, PK_ATTRIB_ask_nth_int(a, 0, -1, &i)},
        {kBadIndex, PK_ATTRIB_ask_nth_double(a, 1, 0, &d)},
        {kBadIndex, PK_ATTRIB_ask_nth_vector(a, 4, 0, &v)},
        {kWrongFieldType, PK_ATTRIB_ask_nth_int(a, 1, 0, &i)},
        {kWrongFieldType, PK_ATTRIB_ask_nth_double(a, 0, 0, &d)},
        {kWrongFieldType, PK_ATTRIB_ask_nth_vector(a, 0, 0, &v)},
        {kWrongFieldType, PK_ATTRIB_ask_ints(a, 3, &n, &ints)},
        {kWrongFieldType, PK_ATTRIB_ask_string(a, 6, &s)},
        {kWrongFieldType, PK_ATTRIB_ask_ustring(a, 2, &u)},
        {kWrongFieldType, PK_ATTRIB_set_ints(a, 1, 1, &i)},
        {kWrongFieldType, PK_ATTRIB_set_ustring(a, 2, U(u"x").data())},
        {kBadField, PK_ATTRIB_set_ustring(a, 7, U(u"x").data())},
        {kBadTag, PK_ATTRIB_ask_nth_int(face, 0, 0, &i)},
        {kBadTag, PK_ATTRIB_ask_ints(0, 0, &n, &ints)},
        {kBadTag, PK_ATTRIB_set_ints(single, 0, 1, &i)},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(cases[k].got, cases[k].status) << "case " << k;
    }
    EXPECT_EQ(i, kUntouched);
    EXPECT_EQ(d, kUntouched);
    EXPECT_EQ(v.z, kUntouched);
    EXPECT_EQ(n, kUntouched);
    // The refused set calls have not touched the stored value either.
    EXPECT_EQ(GetInts(a, 0), (std::vector<int>{1}));

    EXPECT_THROW(SetInts(a, 1, {1}), std::logic_error);
    // The field type is checked even when there are no values to store.
    EXPECT_THROW(SetVectors(a, 0, {}), std::logic_error);
    EXPECT_THROW(GetString(a, 6), std::logic_error);
    EXPECT_THROW(FieldIsSet(a, 7), std::logic_error);
    EXPECT_THROW(SetInts(face, 0, {1}), std::logic_error);
}

TEST_F(SimKernelTest, StringConventions) {
    const int a = AttachAttribute(face, single);
    char sentinel[] = "sentinel";
    PK_UCHAR_t usentinel[] = {1, 0};
    // Both pointers start out non-null, so the nulls expected for unset fields must have been
    // written by the calls.
    char* s = sentinel;
    PK_UCHAR_t* u = usentinel;
    // Never set: null, success.
    EXPECT_EQ(PK_ATTRIB_ask_string(a, 2, &s), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(PK_ATTRIB_ask_ustring(a, 6, &u), 0);
    EXPECT_EQ(u, nullptr);

    // Set to "": an allocated empty string.
    SetString(a, 2, "");
    EXPECT_EQ(PK_ATTRIB_set_ustring(a, 6, U(u"").data()), 0);
    ASSERT_EQ(PK_ATTRIB_ask_string(a, 2, &s), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(IsKernelBlock(s));
    EXPECT_EQ(*s, '\0');
    ASSERT_EQ(PK_ATTRIB_ask_ustring(a, 6, &u), 0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(*u, 0);
    // Two blocks are expected to be outstanding, s and u: even an empty string is an allocation
    // that the caller must free.
    ExpectKernelBalanced(2);
    EXPECT_EQ(PK_MEMORY_free(s), 0);
    EXPECT_EQ(PK_MEMORY_free(u), 0);

    SetString(a, 2, "Hole");
    // The accented letters lie outside ASCII, so the comparison covers the 16-bit units themselves
    // and not just plain text.
    EXPECT_EQ(PK_ATTRIB_set_ustring(a, 6, U(u"\u00c9t\u00e9").data()), 0);
    ASSERT_EQ(PK_ATTRIB_ask_string(a, 2, &s), 0);
    EXPECT_STREQ(s, "Hole");
    ASSERT_EQ(PK_ATTRIB_ask_ustring(a, 6, &u), 0);
    EXPECT_EQ(Text(u), u"\u00c9t\u00e9");
    EXPECT_EQ(GetUString(a, 6), u"\u00c9t\u00e9");
    EXPECT_EQ(PK_MEMORY_free(s), 0);
    EXPECT_EQ(PK_MEMORY_free(u), 0);

    EXPECT_EQ(PK_ATTRIB_set_ustring(a, 6, nullptr), kBadArgument);
    // The refused null leaves the earlier text in place. An empty text is set with a string
    // holding only its terminator, never with null.
    EXPECT_EQ(GetUString(a, 6), u"\u00c9t\u00e9");
}

TEST_F(SimKernelTest, NullOutPointersAreRefused) {
    const int a = AttachAttribute(face, single);
    SetInts(a, 0, {1});
    int n = 0;
    // The tags are valid and the pointers are at fault. Fields 1 and 3 were never set, so index 0
    // would give kBadIndex with a proper pointer; kBadArgument shows that the pointer is checked
    // before the index.
    const int results[] = {
        PK_ENTITY_ask_first_attrib(face, single, nullptr),
        PK_ENTITY_ask_attribs(face, single, nullptr, nullptr),
        PK_ENTITY_may_own_attdef(face, single, nullptr),
        PK_ATTRIB_ask_nth_int(a, 0, 0, nullptr),
        PK_ATTRIB_ask_nth_double(a, 1, 0, nullptr),
        PK_ATTRIB_ask_nth_vector(a, 3, 0, nullptr),
        PK_ATTRIB_ask_ints(a, 0, &n, nullptr),
        PK_ATTRIB_ask_vectors(a, 3, nullptr, nullptr),
        PK_ATTRIB_ask_string(a, 2, nullptr),
        PK_ATTRIB_ask_ustring(a, 6, nullptr),
        PK_ATTRIB_create_empty(face, multiple, nullptr),
        PK_GROUP_ask_part(CreateGroup(part), nullptr),
        PK_PART_ask_groups(part, nullptr, nullptr),
        PK_GROUP_create_from_entities(part, 1000, 0, nullptr, nullptr),
        PK_BODY_ask_type(part, nullptr),
    };
    for (std::size_t k = 0; k < std::size(results); ++k) {
        EXPECT_EQ(results[k], kBadArgument) << "call " << k;
    }
    // The refused calls created nothing: there is no attribute, and the one group is the one made
    // by CreateGroup inside the list above.
    EXPECT_EQ(AttributesOf(face, multiple).size(), 0u);
    EXPECT_EQ(GroupsOf(part).size(), 1u);
}

// ---- Groups and bodies ------------------------------------------------------

TEST_F(SimKernelTest, GroupsBelongToTheirPart) {
    int n = kUntouched;
    PK_GROUP_t* groups = reinterpret_cast<PK_GROUP_t*>(&n);
    EXPECT_EQ(PK_PART_ask_groups(part, &n, &groups), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(groups, nullptr);

    // Groups from the fixture and from the kernel call are mixed to show that they share one list
    // per part, in creation order.
    const int first = CreateGroup(part, 7);
    PK_GROUP_t second = 0;
    ASSERT_EQ(PK_GROUP_create_from_entities(part, 1000, 0, nullptr, &second), 0);
    PK_GROUP_t third = 0;
    ASSERT_EQ(PK_GROUP_create_from_entities(part, 1001, 1, &face, &third), 0);
    // The entity class says what kind of thing the tag names; the group class is the number passed
    // at creation.
    EXPECT_EQ(EntityClass(second), kClassGroup);
    EXPECT_EQ(GroupClass(second), 1000);
    EXPECT_EQ(GroupMembers(third), (std::vector<int>{face}));
    EXPECT_EQ(GroupsOf(part), (std::vector<int>{first, second, third}));

    ASSERT_EQ(PK_PART_ask_groups(part, &n, &groups), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::vector<int>(groups, groups + 3), (std::vector<int>{first, second, third}));
    EXPECT_EQ(PK_MEMORY_free(groups), 0);

    PK_PART_t owner = kUntouched;
    EXPECT_EQ(PK_GROUP_ask_part(third, &owner), 0);
    EXPECT_EQ(owner, part);
    owner = kUntouched;
    EXPECT_EQ(PK_GROUP_ask_part(face, &owner), kBadTag);
    EXPECT_EQ(PK_GROUP_ask_part(part, &owner), kBadTag);
    EXPECT_EQ(owner, kUntouched);

    const int otherPart = CreatePart();
    PK_GROUP_t group = kUntouched;
    EXPECT_EQ(PK_GROUP_create_from_entities(face, 1000, 0, nullptr, &group), kBadTag);
    // The face lies in the first part, so it cannot become a member of a group in another one. The
    // part's tag itself is valid, which makes this a bad argument and not a bad tag.
    EXPECT_EQ(PK_GROUP_create_from_entities(otherPart, 1000, 1, &face, &group), kBadArgument);
    EXPECT_EQ(PK_GROUP_create_from_entities(part, 1000, 1, nullptr, &group), kBadArgument);
    EXPECT_EQ(PK_GROUP_create_from_entities(part, 1000, -1, nullptr, &group), kBadArgument);
    EXPECT_EQ(group, kUntouched);
    EXPECT_EQ(PK_PART_ask_groups(face, &n, &groups), kBadTag);

    // Deleting a group takes it out of its part; deleting the part takes all.
    DeleteEntity(second);
    EXPECT_EQ(GroupsOf(part), (std::vector<int>{first, third}));
    DeleteEntity(part);
    EXPECT_FALSE(EntityExists(first));
    EXPECT_FALSE(EntityExists(face));
    // A part made by CreatePart is listed among the bodies, so the untouched second part is what
    // remains.
    EXPECT_EQ(Bodies(), (std::vector<int>{otherPart}));
}

TEST_F(KernelTest, CreateTopologyMakesABody) {
    // Relations refer to these classes by index: parent 0 is the body and child 1 is the 5011
    // entry.
    const PK_CLASS_t classes[] = {kClassBody, 5011};
    const int parents[] = {0};
    const int children[] = {1};
    const int senses[] = {18541};
    // The first value is read back below as the request's version, the second as the type of the
    // created body.
    const PK_BODY_create_topology_2_options_s options{1, 5605};
    PK_BODY_create_topology_2_results_s results{kUntouched, kUntouched};
    ASSERT_EQ(
        PK_BODY_create_topology_2(2, classes, 1, parents, children, senses, &options, &results), 0);
    EXPECT_EQ(EntityClass(results.body), kClassBody);
    EXPECT_EQ(results.state, 0);
    EXPECT_EQ(Bodies(), (std::vector<int>{results.body}));
    const TopologyRequest& request = LastTopologyRequest();
    EXPECT_EQ(request.classes, (std::vector<int>{kClassBody, 5011}));
    EXPECT_EQ(request.senses, (std::vector<int>{18541}));
    EXPECT_TRUE(request.hasOptions);
    EXPECT_EQ(request.version, 1);
    EXPECT_EQ(request.body, results.body);
    // Starts at a value other than the expected 5605, so the answer has to come from the call.
    int type = 5603;
    EXPECT_EQ(PK_BODY_ask_type(results.body, &type), 0);
    EXPECT_EQ(type, 5605);
    EXPECT_EQ(PK_BODY_ask_type(CreatePart(), &type), 0);
    EXPECT_EQ(type, kBodyTypeDefault);

    const PK_CLASS_t noBody[] = {5011, 5011};
    // Two classes allow the indices 0 and 1, so 2 is the first one out of range.
    const int outside[] = {2};
    struct Case {
        int n;
        const PK_CLASS_t* classes;
        int nRelations;
        const int* parents;
    };
    // In order: no classes, a null class array, a negative relation count, relations without a
    // parent array, no body among the classes, and a parent index out of range.
    for (const Case& c : {Case{0, classes, 0, nullptr}, Case{2, nullptr, 0, nullptr},
                          Case{2, classes, -1, nullptr}, Case{2, classes, 1, nullptr},
                          Case{2, noBody, 0, nullptr}, Case{2, classes, 1, outside}}) {
        results = {kUntouched, kUntouched};
        EXPECT_EQ(PK_BODY_create_topology_2(c.n, c.classes, c.nRelations, c.parents, children,
                                            senses, &options, &results),
                  kBadArgument);
        EXPECT_EQ(results.body, kUntouched);
    }
    EXPECT_EQ(PK_BODY_create_topology_2(2, classes, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              kBadArgument);
    // The two are the body created above and the part made for the default type check; the refused
    // calls added none.
    EXPECT_EQ(Bodies().size(), 2u);
    EXPECT_EQ(PK_BODY_ask_type(CreateGroup(Bodies()[0]), &type), kBadTag);
}

// ---- Memory -----------------------------------------------------------------

TEST_F(KernelTest, MemoryIsAccounted) {
    void* a = nullptr;
    void* b = nullptr;
    // A request for zero bytes still yields a block of its own: non-null, different from the next
    // one, and to be freed like any other.
    ASSERT_EQ(PK_MEMORY_alloc(0, &a), 0);
    ASSERT_EQ(PK_MEMORY_alloc(0, &b), 0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    ExpectKernelBalanced(2);
    EXPECT_EQ(PK_MEMORY_free(nullptr), 0);
    EXPECT_EQ(PK_MEMORY_free(a), 0);
    EXPECT_FALSE(IsKernelBlock(a));
    EXPECT_EQ(LiveBlockCount(), 1u);
    EXPECT_EQ(PK_MEMORY_alloc(8, nullptr), kBadArgument);
    // Refused calls count too: two allocations plus the one with a null out-pointer. The frees
    // counted are the null one and the one of a.
    EXPECT_EQ(CallCount(Fn::MEMORY_alloc), 3);
    EXPECT_EQ(CallCount(Fn::MEMORY_free), 2);

    // Foreign and double frees are counted and ignored.
    int local = 0;
    EXPECT_NE(PK_MEMORY_free(&local), 0);
    EXPECT_NE(PK_MEMORY_free(a), 0);
    EXPECT_EQ(ForeignFreeCount(), 2u);
    EXPECT_EQ(LiveBlockCount(), 1u);

    // Reset releases what is left and clears the count.
    Reset();
    EXPECT_EQ(LiveBlockCount(), 0u);
    EXPECT_EQ(ForeignFreeCount(), 0u);
    EXPECT_EQ(CallCount(Fn::MEMORY_free), 0);
}

// ---- Fault injection and the call log ---------------------------------------

TEST_F(SimKernelTest, InjectedErrorsSkipThenFailThenStop) {
    // The last two arguments are how many calls to let through and how many to fail. Call 1 works,
    // calls 2 and 3 return 55 and call 4 works again, which makes the four calls counted below.
    InjectError(Fn::ENTITY_ask_first_attrib, 55, 1, 2);
    PK_ATTRIB_t attrib = kUntouched;
    EXPECT_EQ(PK_ENTITY_ask_first_attrib(face, single, &attrib), 0);
    EXPECT_EQ(attrib, 0);
    for (int k = 0; k < 2; ++k) {
        attrib = kUntouched;
        // Arguments are not even looked at.
        EXPECT_EQ(PK_ENTITY_ask_first_attrib(0, 0, &attrib), 55);
        EXPECT_EQ(attrib, kUntouched);
    }
    EXPECT_EQ(PK_ENTITY_ask_first_attrib(face, single, &attrib), 0);
    EXPECT_EQ(CallCount(Fn::ENTITY_ask_first_attrib), 4);

    // With no skip or limit given, the error starts at once and repeats until ClearFaults.
    InjectError(Fn::MEMORY_alloc, 31);
    void* p = &attrib;
    EXPECT_EQ(PK_MEMORY_alloc(4, &p), 31);
    EXPECT_EQ(PK_MEMORY_alloc(4, &p), 31);
    EXPECT_EQ(p, &attrib);
    ClearFaults();
    ASSERT_EQ(PK_MEMORY_alloc(4, &p), 0);
    EXPECT_EQ(PK_MEMORY_free(p), 0);

    ClearCallCounts();
    EXPECT_EQ(CallCount(Fn::MEMORY_alloc), 0);
    // Fn::Count only marks the end of the enumeration and has no counter of its own.
    EXPECT_THROW(CallCount(Fn::Count), std::logic_error);
}

TEST_F(SimKernelTest, FindErrorForOneName) {
    // This fault hits one name only, while InjectError further down hits the function whatever
    // name is asked for. Failed lookups are logged and counted in both cases.
    InjectFindError("MULTIPLE", 12);
    PK_ATTDEF_t attdef = kUntouched;
    EXPECT_EQ(PK_ATTDEF_find("MULTIPLE", &attdef), 12);
    EXPECT_EQ(attdef, kUntouched);
    EXPECT_EQ(PK_ATTDEF_find("SINGLE", &attdef), 0);
    EXPECT_EQ(attdef, single);
    InjectError(Fn::ATTDEF_find, 13);
    EXPECT_EQ(PK_ATTDEF_find("SINGLE", &attdef), 13);
    EXPECT_EQ(FindLog(), (std::vector<std::string>{"MULTIPLE", "SINGLE", "SINGLE"}));
    EXPECT_EQ(CallCount(Fn::ATTDEF_find), 3);
}

TEST_F(SimKernelTest, FindLogOffKeepsNoNamesUntilReset) {
    // Only the names are dropped: the lookup works and its call is still counted.
    SetFindLogEnabled(false);
    PK_ATTDEF_t attdef = kUntouched;
    EXPECT_EQ(PK_ATTDEF_find("SINGLE", &attdef), 0);
    EXPECT_EQ(attdef, single);
    EXPECT_TRUE(FindLog().empty());
    EXPECT_EQ(CallCount(Fn::ATTDEF_find), 1);
    Reset();
    EXPECT_EQ(PK_ATTDEF_find("SINGLE", &attdef), 0);
    // Reset switches the log on again, and the earlier unlogged lookup does not reappear. The
    // definition is gone by now, but the name asked for is logged all the same.
    EXPECT_EQ(FindLog(), (std::vector<std::string>{"SINGLE"}));
}

TEST_F(SimKernelTest, NoStringAndFailingAllocationsWriteNoOutput) {
    const int a = AttachAttribute(face, single);
    SetString(a, 2, "x");
    SetInts(a, 0, {1, 2});
    // Makes a string that is set read as null with status 0. The field type is still checked
    // first, so field 0 keeps giving kWrongFieldType.
    InjectNoString(true);
    char sentinel[] = "sentinel";
    char* s = sentinel;
    EXPECT_EQ(PK_ATTRIB_ask_string(a, 2, &s), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(PK_ATTRIB_ask_string(a, 0, &s), kWrongFieldType);
    InjectNoString(false);

    // One more allocation succeeds (the library's), the kernel's own then fails.
    FailMemoryAllocAfter(1);
    void* mine = nullptr;
    ASSERT_EQ(PK_MEMORY_alloc(1, &mine), 0);
    int n = kUntouched;
    int* ints = &n;
    // The value list needs a block of its own. When that fails, neither the count nor the pointer
    // is written, so the caller has nothing to free.
    EXPECT_EQ(PK_ATTRIB_ask_ints(a, 0, &n, &ints), kNoMemory);
    EXPECT_EQ(n, kUntouched);
    EXPECT_EQ(ints, &n);
    s = nullptr;
    EXPECT_EQ(PK_ATTRIB_ask_string(a, 2, &s), kNoMemory);
    EXPECT_EQ(s, nullptr);
    PK_ATTRIB_t* list = nullptr;
    EXPECT_EQ(PK_ENTITY_ask_attribs(face, single, &n, &list), kNoMemory);
    EXPECT_EQ(n, kUntouched);
    EXPECT_EQ(PK_MEMORY_alloc(1, &mine), kNoMemory);
    // A negative number switches the failure off.
    FailMemoryAllocAfter(-1);
    ASSERT_EQ(PK_ATTRIB_ask_ints(a, 0, &n, &ints), 0);
    EXPECT_EQ(PK_MEMORY_free(ints), 0);
    EXPECT_EQ(PK_MEMORY_free(mine), 0);
    // The kernel's own allocations are not calls of PK_MEMORY_alloc, but they
    // are attempts, failed ones included.
    EXPECT_EQ(CallCount(Fn::MEMORY_alloc), 2);
    // The six attempts: mine, then the failed ask_ints, ask_string, ask_attribs and
    // PK_MEMORY_alloc, then the ask_ints that works. The ask_string answered with null earlier did
    // not try to allocate.
    EXPECT_EQ(AllocationAttempts(), 6u);
    Reset();
    EXPECT_EQ(AllocationAttempts(), 0u);
}

// ---- Tags and the fixtures --------------------------------------------------

TEST_F(KernelTest, TagsAreNeverReused) {
    const int part = CreatePart();
    const int def = DefineAttDef("D", kAttClassSingle, {kClassBody}, {kFieldInt});
    const int attrib = AttachAttribute(part, def);
    const int group = CreateGroup(part);
    // Entities, definitions, attributes and groups draw on one series of tags, so no two of them
    // share a number.
    EXPECT_EQ((std::set<int>{part, def, attrib, group}).size(), 4u);
    Reset();
    EXPECT_FALSE(EntityExists(part));
    EXPECT_EQ(FindAttDefTag("D"), 0);
    const int next = CreatePart();
    // Reset removes everything but does not restart the numbering. A tag kept from before it
    // therefore gives kBadTag instead of naming something new.
    EXPECT_GT(next, group);
    EXPECT_GT(DefineAttDef("D", kAttClassSingle, {}, {}), next);
    PK_ATTRIB_t a = kUntouched;
    EXPECT_EQ(PK_ENTITY_ask_first_attrib(part, def, &a), kBadTag);
}

TEST_F(KernelTest, FixtureMisuseThrows) {
    const int part = CreatePart();
    const int face = CreateEntity(kClassFace, part);
    EXPECT_EQ(EntityPart(face), part);
    // Asking for the class of an unknown tag is allowed and gives 0, unlike the calls below, which
    // throw.
    EXPECT_EQ(EntityClass(12345678), 0);
    // Giving field names makes this a named definition. Their number has to match the fields: one
    // field with two names is refused below.
    DefineAttDef("D", kAttClassSingle, {kClassFace}, {kFieldInt}, {"n"});
    EXPECT_TRUE(AttDefNamed("D")->named);
    EXPECT_THROW(DefineAttDef("D", kAttClassSingle, {}, {}), std::logic_error);
    EXPECT_THROW(DefineAttDef("E", 5808, {}, {}), std::logic_error);
    EXPECT_THROW(DefineAttDef("E", kAttClassSingle, {}, {5999}), std::logic_error);
    EXPECT_THROW(DefineAttDef("E", kAttClassSingle, {}, {kFieldInt}, {"a", "b"}), std::logic_error);
    EXPECT_THROW(CreateGroup(face), std::logic_error);
    EXPECT_THROW(CreateEntity(kClassFace, face), std::logic_error);
    EXPECT_THROW(GroupClass(part), std::logic_error);
    // The definition is unknown because each attempt to define "E" above was refused.
    EXPECT_THROW(AttachAttribute(part, "E"), std::logic_error);
    EXPECT_THROW(AttributesOf(12345678, 0), std::logic_error);
    EXPECT_THROW(DeleteEntity(12345678), std::logic_error);
    EXPECT_THROW(InjectError(Fn::Count, 1), std::logic_error);
    // None of the refused definitions was partly registered.
    EXPECT_EQ(AttDefNames(), (std::vector<std::string>{"D"}));
}

}  // namespace
