// The MI body, names, tags, group types and marks.
#include "mibody/mi_body.h"

#include <cstdlib>
#include <optional>

#include "attributes/readers.h"
#include "attributes/session_hooks.h"
#include "case_names.h"
#include "kernel_test.h"
#include "mibody/wide_names.h"
#include "test_platform.h"

namespace {

using ktwi::AttDefRow;
namespace sk = simkernel;
using test_platform::PsText;

// Owner classes for definitions that the tests create themselves. The order counts, because owner
// lists are compared element by element.
const std::vector<int> kAnyEntityOwners = {5008, 5007, 5006, 5011, 5005, 5004, 5003,
                                           5002, 5001, 6005, 2003, 2002, 2501};

// Sets (or with null unsets) an environment variable for one scope.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    ~ScopedEnvironment() { Set(old_ ? old_->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    void Set(const char* value) { test_platform::SetEnv(name_, value); }
    // Kept as a pointer, so the name must outlive the object; the tests pass constants.
    const char* name_;
    std::optional<std::string> old_;
};

void ExpectDefinitionAsRow(const AttDefRow& row) {
    const sk::AttDefInfo* def = sk::AttDefNamed(ktwi::MapAttDefName(row.name));
    ASSERT_NE(def, nullptr) << row.name;
    EXPECT_EQ(def->attClass, row.attClass) << row.name;
    EXPECT_EQ(def->owners, std::vector<int>(row.owners)) << row.name;
    std::vector<int> types;
    for (const ktwi::FieldSpec& f : row.fields) {
        types.push_back(f.type);
    }
    EXPECT_EQ(def->fieldTypes, types) << row.name;
    EXPECT_FALSE(def->named) << row.name;
}

// Stored values and what the accessors make of them, per output type.
template <typename Out>
struct Sample;
template <>
struct Sample<int> {
    // Two values, so that a read taking the last one instead of the first gives 8 and not the
    // expected 7.
    static std::vector<int> Stored() { return {7, 8}; }
    static constexpr int kExpected = 7;
    // Differs from the expected value, so the tests can tell an untouched output from one that was
    // written.
    static constexpr int kInitial = -3;
};
template <>
struct Sample<bool> {
    static std::vector<int> Stored() { return {1}; }
    static constexpr bool kExpected = true;
    static constexpr bool kInitial = false;
};

class MiBodyTest : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        part_ = sk::CreatePart();
        group_ = sk::CreateGroup(part_);
    }

    // Defines the kernel's system definition of wide names.
    static int DefineSystemWideName() {
        return sk::DefineAttDef(ktwi::kSystemWideNameDefinition, 5801, kAnyEntityOwners, {5910});
    }
    static int OwnWideName() {
        ktwi::AttDefHandle handle;
        ktwi::EnsureAttDef(ktwi::RowNamed(ktwi::kMiBodyDefinitions, "KTWATTRIB_UNICODENAME"),
                           handle);
        return handle.tag;
    }
    static void StoreName(int entity, int definition, const std::u16string& name) {
        sk::SetUString(sk::AttachAttribute(entity, definition), 0, name);
    }
    static std::u16string Label(int entity, bool expected = true) {
        PsWideChar* label = reinterpret_cast<PsWideChar*>(1);
        EXPECT_EQ(Ps_MiAttributes::GetAttLabel(entity, label), expected);
        std::u16string text = Text(label);
        EXPECT_EQ(label == nullptr, !expected);
        Ps_MiAttributes::ReleaseMemoryOf(label);
        return text;
    }

    int part_ = 0;
    int group_ = 0;
};

// ---- Accessors of one field ------------------------------------------------

template <typename Out>
void CheckFieldAccessor(bool (*accessor)(int, Out&), const char* definition, int field) {
    SCOPED_TRACE(definition);
    // Each accessor starts with an empty kernel. Otherwise a definition left by an earlier row
    // could exist already, and the first read would not show that the accessor creates it.
    sk::Reset();
    const int entity = sk::CreateGroup(sk::CreatePart());
    Out out = Sample<Out>::kInitial;
    // This read fails for want of an attribute but creates the definition as a side effect. The
    // output must keep the caller's value.
    EXPECT_FALSE(accessor(entity, out)) << "the definition did not exist";
    EXPECT_EQ(out, Sample<Out>::kInitial);
    ExpectDefinitionAsRow(ktwi::RowNamed(ktwi::kMiBodyDefinitions, definition));

    const int attrib = sk::AttachAttribute(entity, ktwi::MapAttDefName(definition));
    sk::SetInts(attrib, field, Sample<Out>::Stored());
    // Starts counting after the first read, whose creation of the definition is expected.
    sk::ClearCallCounts();
    EXPECT_TRUE(accessor(entity, out));
    EXPECT_EQ(out, Sample<Out>::kExpected);
    // The definition exists by now, so a second read must find it and not create it again.
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create), 0);
    EXPECT_FALSE(accessor(0, out));
    EXPECT_EQ(simkernel::LiveBlockCount(), 0u);
}

TEST_F(MiBodyTest, FieldAccessorsReadTheirDefinitionsField) {
#define CHECK_ROW(function, Out, definition, field, reader) \
    CheckFieldAccessor<Out>(&Ps_MiAttributes::function, definition, field);
    // The library's macro expands CHECK_ROW once for each accessor in its table, so a new accessor
    // is tested without a change here. Its output type needs a Sample specialization; the reader
    // column is not used.
    KTWI_MI_BODY_FIELD_ACCESSORS(CHECK_ROW)
#undef CHECK_ROW
}

TEST_F(MiBodyTest, DefinitionsAreCreatedWithTheirOwnerLists) {
    int n = 0;
    int* list = nullptr;
    char* name = nullptr;
    // The calls up to the loop all fail, since group_ has no attributes. They are made for the
    // definitions they create on the way, which the loop then compares with the table.
    EXPECT_FALSE(Ps_MiAttributes::GetAttManfEntity(group_, n, list));
    EXPECT_FALSE(Ps_MiAttributes::GetAttName(group_, name));
    EXPECT_FALSE(Ps_MiAttributes::IsAssemblyCutFeature(group_));
    EXPECT_FALSE(Ps_MiAttributes::IsAssemblyCutTool(group_));
    EXPECT_EQ(Label(group_, false), u"");
    for (const char* created :
         {"KTWATTRIB_MFGENTS", "ATTRIB_XGENERIC_NAME", "KTWATTRIB_ASSY_CUT_FEATURE",
          "KTWATTRIB_ASSY_CUT_TOOL", "KTWATTRIB_UNICODENAME"}) {
        ExpectDefinitionAsRow(ktwi::RowNamed(ktwi::kMiBodyDefinitions, created));
    }

    const sk::AttDefInfo* generic = sk::AttDefNamed("SDL/TYSA_NAME");
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->attClass, 5806);
    EXPECT_EQ(generic->owners, kAnyEntityOwners);
    EXPECT_EQ(generic->fieldTypes, (std::vector<int>{5903, 5910}));
    EXPECT_EQ(sk::FindAttDefTag("ATTRIB_XGENERIC_NAME"), 0);
    EXPECT_EQ(sk::FindAttDefTag("SDL/TYSA_UNAME"), 0) << "looked up, never created";
    const sk::AttDefInfo* own = sk::AttDefNamed("KTWATTRIB_UNICODENAME");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->attClass, 5801);
    // Spelled out because it is not kAnyEntityOwners: it also has 5010, and 6005 comes last.
    EXPECT_EQ(own->owners, (std::vector<int>{5008, 5007, 5006, 5011, 5005, 5004, 5003, 5010, 5002,
                                             5001, 2003, 2002, 2501, 6005}));
}

TEST_F(MiBodyTest, MiPointBodyTakesOnlyTheMarkOne) {
    const int def = sk::DefineAttDef("KTWATTRIB_MI_BODY", 5801, {5006}, {5901});
    for (int mark : {0, 2}) {
        const int body = sk::CreatePart();
        sk::SetInts(sk::AttachAttribute(body, def), 0, {mark});
        bool isMiBody = false;
        // The return value says whether the mark could be read, and the output whether it is 1. A
        // mark of 0 or 2 therefore gives true with isMiBody false.
        EXPECT_TRUE(Ps_MiAttributes::GetAttMIPointBody(body, isMiBody)) << "the read succeeded";
        EXPECT_FALSE(isMiBody) << mark;
    }
}

// A mark whose value cannot be read is no mark 1: neither the accessor nor
// GetOrCreateMiBody takes the body for the MI body.
TEST_F(MiBodyTest, UnreadableMarkIsNoMark) {
    struct Case {
        const char* label;
        std::vector<int> fieldTypes;  // of the session's KTWATTRIB_MI_BODY
        bool setValue;                // field 0 holds a 1 of its type
    };
    for (const Case& c : {Case{"field never set", {5901}, false},
                          Case{"definition of another layout", {5902}, true}}) {
        SCOPED_TRACE(c.label);
        sk::Reset();
        ktwi::OnKernelSessionEnd();
        const int def = sk::DefineAttDef("KTWATTRIB_MI_BODY", 5801, {5006}, c.fieldTypes);
        const int body = sk::CreatePart();
        const int attrib = sk::AttachAttribute(body, def);
        if (c.setValue) {
            sk::SetDoubles(attrib, 0, {1.0});
        }
        for (bool before : {false, true}) {
            bool isMiBody = before;
            EXPECT_FALSE(Ps_MiAttributes::GetAttMIPointBody(body, isMiBody));
            EXPECT_EQ(isMiBody, before) << "the caller's value stays";
        }
        int bodies[] = {body};
        int* list = bodies;
        int miBody = 0;
        EXPECT_TRUE(Ps_MiAttributes::GetOrCreateMiBody(list, 1, miBody)) << "a new body";
        EXPECT_NE(miBody, body);
        EXPECT_NE(miBody, 0);
        ExpectKernelBalanced();
    }
}

TEST_F(MiBodyTest, GroupTypeWritesZeroWhenTheValueCannotBeRead) {
    const int def = sk::DefineAttDef("KTWATTRIB_GROUP_TYPE", 5801, {6005, 5006}, {5901});
    // Attached without a value, so the attribute is found but reading its field fails.
    sk::AttachAttribute(group_, def);
    int type = 4;
    EXPECT_FALSE(Ps_MiAttributes::GetAttGroupType(group_, type));
    // Unlike GetAttTag, which keeps the caller's value when there is nothing to read, this
    // accessor overwrites the 4 with 0.
    EXPECT_EQ(type, 0);
}

TEST_F(MiBodyTest, TagIsTheFirstOfTheList) {
    const int def = sk::DefineAttDef("KTWATTRIB_TAG", 5806, kAnyEntityOwners, {5901});
    const int empty = sk::AttachAttribute(group_, def);
    sk::SetInts(empty, 0, {});
    int tag = 11;
    EXPECT_FALSE(Ps_MiAttributes::GetAttTag(group_, tag));
    EXPECT_EQ(tag, 11);

    std::vector<int> many(5000);
    for (int i = 0; i < 5000; ++i) {
        many[i] = 100000 + i;
    }
    sk::SetInts(empty, 0, many);
    EXPECT_TRUE(Ps_MiAttributes::GetAttTag(group_, tag));
    EXPECT_EQ(tag, 100000);
}

TEST_F(MiBodyTest, ManfEntityAndNameHandOverKernelMemory) {
    const int ents = sk::DefineAttDef("KTWATTRIB_MFGENTS", 5801, kAnyEntityOwners, {5901});
    sk::SetInts(sk::AttachAttribute(group_, ents), 0, {4, 5, 6});
    int n = 0;
    int* list = nullptr;
    ASSERT_TRUE(Ps_MiAttributes::GetAttManfEntity(group_, n, list));
    // Must hold before list[2] is read.
    ASSERT_EQ(n, 3);
    EXPECT_EQ(list[2], 6);
    EXPECT_TRUE(sk::IsKernelBlock(list));

    const int names = sk::DefineAttDef("SDL/TYSA_NAME", 5806, kAnyEntityOwners, {5903, 5910});
    sk::SetString(sk::AttachAttribute(group_, names), 0, "Bracket");
    char* name = nullptr;
    ASSERT_TRUE(Ps_MiAttributes::GetAttName(group_, name));
    EXPECT_STREQ(name, "Bracket");
    // The two blocks are list and name, which now belong to the test. A higher count would mean
    // that the accessors kept a block of their own.
    ExpectKernelBalanced(2);
    PK_MEMORY_free(list);
    PK_MEMORY_free(name);

    // part_ has no name, so the call must replace this unusable pointer with null; a caller could
    // otherwise try to free it.
    char* none = reinterpret_cast<char*>(1);
    EXPECT_FALSE(Ps_MiAttributes::GetAttName(part_, none));
    EXPECT_EQ(none, nullptr);
}

TEST_F(MiBodyTest, AssemblyCutMarksCountByPresenceAlone) {
    const int feature = sk::DefineAttDef("KTWATTRIB_ASSY_CUT_FEATURE", 5801, {5008}, {5901});
    const int tool = sk::DefineAttDef("KTWATTRIB_ASSY_CUT_TOOL", 5801, {5006}, {5901});
    const int unset = sk::CreatePart();
    // No value is set at all, and the body still counts as a cut tool.
    sk::AttachAttribute(unset, tool);
    EXPECT_TRUE(Ps_MiAttributes::IsAssemblyCutTool(unset));
    for (int value : {0, 1, 5}) {
        const int body = sk::CreatePart();
        // The values 0, 1 and 5 all count, so a 0 does not switch the mark off.
        sk::SetInts(sk::AttachAttribute(body, tool), 0, {value});
        EXPECT_TRUE(Ps_MiAttributes::IsAssemblyCutTool(body)) << value;
        EXPECT_FALSE(Ps_MiAttributes::IsAssemblyCutFeature(body));
        const int face = sk::CreateEntity(sk::kClassFace, body);
        sk::SetInts(sk::AttachAttribute(face, feature), 0, {value});
        EXPECT_TRUE(Ps_MiAttributes::IsAssemblyCutFeature(face)) << value;
    }
    EXPECT_FALSE(Ps_MiAttributes::IsAssemblyCutTool(part_));
    EXPECT_FALSE(Ps_MiAttributes::IsAssemblyCutTool(0));
    // The handle names no definition, so nothing is present, even on a body that does carry a
    // mark.
    EXPECT_FALSE(ktwi::ReadAttPresent(ktwi::AttDefHandle(), unset));
}

// ---- The MI body -----------------------------------------------------------

TEST_F(MiBodyTest, NoMarkedBodyCreatesAndMarksOne) {
    int* none = nullptr;
    int miBody = -1;
    // An empty list may come with a null pointer. True reports that a new body was created.
    ASSERT_TRUE(Ps_MiAttributes::GetOrCreateMiBody(none, 0, miBody));
    ASSERT_NE(miBody, 0);
    EXPECT_EQ(sk::EntityClass(miBody), 5006);

    const sk::TopologyRequest& request = sk::LastTopologyRequest();
    EXPECT_EQ(request.classes, (std::vector<int>{5006, 5011}));
    // Parents and children are indexes into the classes above: entry 0, of class 5006, is the
    // parent of entry 1, of class 5011.
    EXPECT_EQ(request.parents, std::vector<int>{0});
    EXPECT_EQ(request.children, std::vector<int>{1});
    EXPECT_EQ(request.senses, std::vector<int>{18541});
    EXPECT_TRUE(request.hasOptions);
    EXPECT_EQ(request.version, 1);
    EXPECT_EQ(request.bodyType, 5605);
    EXPECT_EQ(request.body, miBody);

    const int def = sk::FindAttDefTag("KTWATTRIB_MI_BODY");
    const std::vector<int> marks = sk::AttributesOf(miBody, def);
    // The new body carries exactly one mark with the value 1, which is what lets a later call find
    // it.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(sk::GetInts(marks[0], 0), std::vector<int>{1});
    ExpectKernelBalanced();

    // Found again: false, the same body, nothing created.
    int bodies[] = {part_, miBody};
    int* list = bodies;
    int again = -1;
    sk::ClearCallCounts();
    EXPECT_FALSE(Ps_MiAttributes::GetOrCreateMiBody(list, 2, again));
    EXPECT_EQ(again, miBody);
    EXPECT_EQ(sk::CallCount(sk::Fn::BODY_create_topology_2), 0);
    // Finding a marked body needs no topology arrays, so no kernel memory is requested.
    EXPECT_EQ(sk::CallCount(sk::Fn::MEMORY_alloc), 0);
}

TEST_F(MiBodyTest, LastMarkedBodyWinsAndMarksOtherThanOneAreNotTaken) {
    const int def = sk::DefineAttDef("KTWATTRIB_MI_BODY", 5801, {5006}, {5901});
    int bodies[4];
    const int marks[] = {0, 1, 2, 1};
    for (int i = 0; i < 4; ++i) {
        bodies[i] = sk::CreatePart();
        sk::SetInts(sk::AttachAttribute(bodies[i], def), 0, {marks[i]});
    }
    int* list = bodies;
    int miBody = -1;
    // The first three bodies have the marks 0, 1 and 2, so bodies[1] is the only match. With the
    // fourth included, bodies[3] also has a 1 and wins as the later one.
    EXPECT_FALSE(Ps_MiAttributes::GetOrCreateMiBody(list, 3, miBody));
    EXPECT_EQ(miBody, bodies[1]);
    EXPECT_FALSE(Ps_MiAttributes::GetOrCreateMiBody(list, 4, miBody));
    EXPECT_EQ(miBody, bodies[3]);

    // Only marks 0 and 2: a new body is created.
    int unmarked[] = {bodies[0], bodies[2]};
    list = unmarked;
    // Separates the creation counted below from the calls made before.
    sk::ClearCallCounts();
    EXPECT_TRUE(Ps_MiAttributes::GetOrCreateMiBody(list, 2, miBody));
    EXPECT_NE(miBody, bodies[0]);
    EXPECT_NE(miBody, bodies[2]);
    EXPECT_EQ(sk::CallCount(sk::Fn::BODY_create_topology_2), 1);
}

TEST_F(MiBodyTest, FailedCreationGivesFalseAndZero) {
    bool unused = false;
    Ps_MiAttributes::GetAttMIPointBody(part_, unused);  // the definition exists from here on
    int* none = nullptr;
    // Compared at the end to show that none of the failed attempts left a body behind.
    const std::size_t bodiesBefore = sk::Bodies().size();

    sk::InjectError(sk::Fn::BODY_create_topology_2, 7);
    // Any value but 0 will do, so that the 0 below must have been written by the call.
    int miBody = 55;
    // False is also the answer when a marked body is found, so the 0 in miBody is what tells a
    // failure from that.
    EXPECT_FALSE(Ps_MiAttributes::GetOrCreateMiBody(none, 0, miBody));
    EXPECT_EQ(miBody, 0);
    ExpectKernelBalanced();
    sk::ClearFaults();

    // No kernel memory for the topology arrays.
    for (int successes : {0, 1}) {
        // With 0 the first allocation fails. With 1 the first succeeds and the second fails, and
        // the balance check then shows that the first block was released.
        sk::FailMemoryAllocAfter(successes);
        miBody = 55;
        EXPECT_FALSE(Ps_MiAttributes::GetOrCreateMiBody(none, 0, miBody));
        EXPECT_EQ(miBody, 0);
        ExpectKernelBalanced();
        sk::ClearFaults();
    }
    EXPECT_EQ(sk::Bodies().size(), bodiesBefore);
}

// ---- Wide names ------------------------------------------------------------

struct LabelCase {
    const char* value;  // of the environment variable; null: unset
    bool systemFirst;
};

class LabelTest : public MiBodyTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelTest, VariableChoosesTheDefinitionRead) {
    const ScopedEnvironment env(ktwi::kNewSystemAttributesOnlyVariable, GetParam().value);
    // group_ gets both names, so the label returned shows which definition was read first.
    StoreName(group_, DefineSystemWideName(), u"system \u00e9");
    StoreName(group_, OwnWideName(), u"own");
    const int ownOnly = sk::CreateGroup(part_);
    StoreName(ownOnly, OwnWideName(), u"own only");

    EXPECT_EQ(Label(group_), GetParam().systemFirst ? u"system \u00e9" : u"own");
    // With no system name on the entity the own name is found under either setting.
    EXPECT_EQ(Label(ownOnly), u"own only");

    ktwi::WideNamePair pair;
    // The pair is built while the variable is set, so its order must agree with the label just
    // read.
    ktwi::BuildWideNamePair(pair);
    EXPECT_EQ(pair.systemFirst, GetParam().systemFirst);
}

// Only the exact text False puts the own name first. Other spellings, longer text, an empty value
// and an unset variable all leave the system name first.
INSTANTIATE_TEST_SUITE_P(Environment, LabelTest,
                         ::testing::Values(LabelCase{nullptr, true}, LabelCase{"False", false},
                                           LabelCase{"false", true}, LabelCase{"FALSE", true},
                                           LabelCase{"FalseX", true}, LabelCase{"", true},
                                           LabelCase{"True", true}),
                         [](const ::testing::TestParamInfo<LabelCase>& info) {
                             const char* value = info.param.value;
                             // Null cannot be turned into a string, and an empty text would leave
                             // the test without a name, so both get a fixed one.
                             return value == nullptr ? std::string("Unset")
                                    : *value == '\0' ? std::string("Empty")
                                                     : ktwi_test::CaseName(value);
                         });

TEST_F(MiBodyTest, VariableIsReadAtEveryCall) {
    StoreName(group_, DefineSystemWideName(), u"system");
    StoreName(group_, OwnWideName(), u"own");
    {
        // The inner scope restores the variable before the second object below saves it, so the
        // two overrides do not overlap.
        const ScopedEnvironment env(ktwi::kNewSystemAttributesOnlyVariable, "False");
        EXPECT_EQ(Label(group_), u"own");
    }
    const ScopedEnvironment env(ktwi::kNewSystemAttributesOnlyVariable, nullptr);
    // The names are unchanged and only the variable differs, so a setting remembered from the
    // first call would give the own name here.
    EXPECT_EQ(Label(group_), u"system");
}

TEST_F(MiBodyTest, LabelWithoutSystemDefinitionOrWithEmptyName) {
    const ScopedEnvironment env(ktwi::kNewSystemAttributesOnlyVariable, nullptr);
    StoreName(group_, OwnWideName(), u"own");
    // The system name comes first here, but the session has no such definition, so the own name is
    // used.
    EXPECT_EQ(Label(group_), u"own");

    const int empty = sk::CreateGroup(part_);
    StoreName(empty, OwnWideName(), u"");
    // A stored name without characters counts as no name: the accessor returns false and a null
    // label.
    EXPECT_EQ(Label(empty, false), u"");
    const int unset = sk::CreateGroup(part_);
    // An attribute whose field was never set gives the same result as an empty name.
    sk::AttachAttribute(unset, OwnWideName());
    EXPECT_EQ(Label(unset, false), u"");
    EXPECT_EQ(Label(0, false), u"");
}

// A name read that reports an error is no name, and GetAttName hands over no
// kernel string then; the strings handed out with the error are released.
TEST_F(MiBodyTest, NameReadReportingAnErrorIsNoName) {
    const ScopedEnvironment env(ktwi::kNewSystemAttributesOnlyVariable, nullptr);
    StoreName(group_, OwnWideName(), u"own");
    const int names = sk::DefineAttDef("SDL/TYSA_NAME", 5806, kAnyEntityOwners, {5903, 5910});
    sk::SetString(sk::AttachAttribute(group_, names), 0, "name");
    // From here on string reads report an error although the attributes themselves are sound.
    sk::InjectStringReadStatus(sk::kBadIndex);
    EXPECT_EQ(Label(group_, false), u"");
    char* name = nullptr;
    EXPECT_FALSE(Ps_MiAttributes::GetAttName(group_, name));
    EXPECT_EQ(name, nullptr);
    ExpectKernelBalanced();
    sk::InjectStringReadStatus(0);
    // The same attributes read correctly once the status is back to 0, so the failed reads left
    // nothing behind that spoils later ones.
    EXPECT_EQ(Label(group_), u"own");
    ASSERT_TRUE(Ps_MiAttributes::GetAttName(group_, name));
    EXPECT_STREQ(name, "name");
    PK_MEMORY_free(name);
}

TEST_F(MiBodyTest, EmptySystemNameHidesTheOwnName) {
    const ScopedEnvironment env(ktwi::kNewSystemAttributesOnlyVariable, nullptr);
    StoreName(group_, DefineSystemWideName(), u"");
    StoreName(group_, OwnWideName(), u"own");
    // The system attribute exists, so the search ends there even though its text is empty. The own
    // name is tried only for an entity without a system attribute, as ownOnly in LabelTest shows.
    EXPECT_EQ(Label(group_, false), u"");
}

TEST_F(MiBodyTest, WriteReusesTheExistingSystemName) {
    const ScopedEnvironment env(ktwi::kNewSystemAttributesOnlyVariable, nullptr);
    const int system = DefineSystemWideName();
    StoreName(group_, system, u"old");
    StoreName(group_, OwnWideName(), u"own");
    ktwi::WideNamePair pair;
    ktwi::BuildWideNamePair(pair);
    // The pair is built before this, so the kernel calls needed for that are not counted.
    sk::ClearCallCounts();

    EXPECT_TRUE(ktwi::WriteWideName(pair, group_, PsText(u"new")));
    // One look-up fetches the existing attribute once the kernel has refused a second one. A
    // search before the attempt as well would make the count 2.
    EXPECT_EQ(sk::CallCount(sk::Fn::ENTITY_ask_attribs), 1) << "after the refusal (9)";
    const std::vector<int> names = sk::AttributesOf(group_, system);
    // Still a single attribute: the write changed the old one and added none. This must hold
    // before names[0] is read.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(sk::GetUString(names[0], 0), u"new");
    EXPECT_EQ(sk::GetUString(sk::AttributesOf(group_, pair.own.tag)[0], 0), u"own")
        << "the own name is left alone";

    // A fresh entity gets a system name only.
    const int fresh = sk::CreateGroup(part_);
    EXPECT_TRUE(ktwi::WriteWideName(pair, fresh, PsText(u"fresh")));
    EXPECT_EQ(sk::GetUString(sk::AttributesOf(fresh, system)[0], 0), u"fresh");
    // The own definition exists in the session, but with system names first nothing is written to
    // it.
    EXPECT_TRUE(sk::AttributesOf(fresh, pair.own.tag).empty());
}

TEST_F(MiBodyTest, WriteToBothDefinitionsWhenSystemNamesAreNotFirst) {
    const ScopedEnvironment env(ktwi::kNewSystemAttributesOnlyVariable, "False");
    const int system = DefineSystemWideName();
    ktwi::WideNamePair pair;
    ktwi::BuildWideNamePair(pair);
    // The checks below make sense only in this mode, since a pair with the system name first
    // writes no own name.
    ASSERT_FALSE(pair.systemFirst);
    EXPECT_TRUE(ktwi::WriteWideName(pair, group_, PsText(u"both")));
    // The first write creates both attributes and the second must reuse them, which the counts of
    // 1 below confirm.
    EXPECT_TRUE(ktwi::WriteWideName(pair, group_, PsText(u"twice")));
    ASSERT_EQ(sk::AttributesOf(group_, system).size(), 1u);
    ASSERT_EQ(sk::AttributesOf(group_, pair.own.tag).size(), 1u);
    EXPECT_EQ(sk::GetUString(sk::AttributesOf(group_, system)[0], 0), u"twice");
    EXPECT_EQ(sk::GetUString(sk::AttributesOf(group_, pair.own.tag)[0], 0), u"twice");
    EXPECT_EQ(Label(group_), u"twice");

    // Nothing to write: false, nothing created.
    const int other = sk::CreateGroup(part_);
    // Null and empty text are both refused before an attribute is attached, so a write cannot
    // leave an empty system name that would hide the own one.
    EXPECT_FALSE(ktwi::WriteWideName(pair, other, nullptr));
    EXPECT_FALSE(ktwi::WriteWideName(pair, other, PsText(u"")));
    EXPECT_TRUE(sk::AttributesOf(other, system).empty());
    EXPECT_TRUE(sk::AttributesOf(other, pair.own.tag).empty());
}

}  // namespace
