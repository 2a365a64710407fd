// User-defined properties: one attribute per property on a named
// user-property group of the part, found or created.
#include "mibody/user_properties.h"

#include <cstdlib>

#include "kernel_test.h"
#include "mibody/mi_body.h"
#include "mibody/wide_names.h"
#include "test_platform.h"

namespace {

namespace sk = simkernel;

using Adder = bool (*)(int&, PsWideChar*, PsWideChar*&, PsWideChar*&, int);

// Each test gets a fresh part and starts with the environment variable removed. Tests drive the
// library through Add, build groups by hand with Group, and read back what was stored through the
// simulated kernel rather than through the library's own readers.
class UserPropertiesTest : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The text is copied into a string before SetEnv runs, since changing the environment may
        // invalidate the pointer getenv returned.
        if (const char* old = std::getenv(ktwi::kNewSystemAttributesOnlyVariable)) {
            saved_ = old;
        }
        test_platform::SetEnv(ktwi::kNewSystemAttributesOnlyVariable, nullptr);
        part_ = sk::CreatePart();
        // Defined up front so that Group can name a group, and SystemName can look a name up,
        // before the library has been called.
        systemName_ = sk::DefineAttDef(
            ktwi::kSystemWideNameDefinition, 5801,
            {5008, 5007, 5006, 5011, 5005, 5004, 5003, 5002, 5001, 6005, 2003, 2002, 2501}, {5910});
    }
    void TearDown() override {
        // An empty saved_ means there is no text to put back, so the variable is removed;
        // otherwise a test that set it would influence the tests after it.
        test_platform::SetEnv(ktwi::kNewSystemAttributesOnlyVariable,
                              saved_.empty() ? nullptr : saved_.c_str());
        KernelTest::TearDown();
    }

    // Runs one adder call on writable copies, because the adders take non-const text and
    // references to pointers. Null and empty arguments stay distinct: null is passed on as null,
    // u"" as a pointer to a terminator. Every call also checks that the name pointer and part tag
    // are unchanged and that kernel memory is balanced.
    bool Add(const char16_t* group, const char16_t* name, const char16_t* value, int type = 3,
             Adder adder = &Ps_MiAttributes::AddUserProperty) {
        auto g = test_platform::PsString(group ? group : u"");
        auto n = test_platform::PsString(name ? name : u"");
        auto v = test_platform::PsString(value ? value : u"");
        PsWideChar* groupName = group ? g.data() : nullptr;
        PsWideChar* propertyName = name ? n.data() : nullptr;
        PsWideChar* propertyValue = value ? v.data() : nullptr;
        PsWideChar* const nameBefore = propertyName;
        // The adder takes the tag by reference; handing it a copy lets the check below notice a
        // write without losing part_.
        int part = part_;
        const bool result = adder(part, groupName, propertyName, propertyValue, type);
        EXPECT_EQ(propertyName, nameBefore) << "the caller's pointers are not changed";
        EXPECT_EQ(part, part_);
        ExpectKernelBalanced();
        return result;
    }

    // A group of the part with a group type (none when `type` < 0) and a system name.
    int Group(int type, const std::u16string& name) {
        const int group = sk::CreateGroup(part_);
        if (type >= 0) {
            const int def = GroupTypeDefinition();
            sk::SetInts(sk::AttachAttribute(group, def), 0, {type});
        }
        sk::SetUString(sk::AttachAttribute(group, systemName_), 0, name);
        return group;
    }
    // Reuses the definition if one of that name exists and creates it otherwise, so groups built
    // by hand and groups built by the library carry their type under the same definition.
    int GroupTypeDefinition() {
        int tag = sk::FindAttDefTag("KTWATTRIB_GROUP_TYPE");
        return tag != 0 ? tag
                        : sk::DefineAttDef("KTWATTRIB_GROUP_TYPE", 5801, {6005, 5006}, {5901});
    }
    // The tag is looked up on each call because the fixture does not create this definition
    // itself.
    static std::vector<int> Properties(int group) {
        return sk::AttributesOf(group, sk::FindAttDefTag("KTWATTRIB_NOTE_2"));
    }
    std::u16string SystemName(int group) {
        const std::vector<int> names = sk::AttributesOf(group, systemName_);
        return names.empty() ? u"<none>" : sk::GetUString(names[0], 0);
    }

    int part_ = 0;
    int systemName_ = 0;
    std::string saved_;
};

TEST_F(UserPropertiesTest, SameGroupNameTwiceAddsTwoPropertiesToOneGroup) {
    EXPECT_TRUE(Add(u"Props", u"Material", u"Steel", 4));
    const std::vector<int> groups = sk::GroupsOf(part_);
    ASSERT_EQ(groups.size(), 1u);
    const int group = groups[0];
    EXPECT_EQ(sk::GroupClass(group), 1000);
    int type = 0;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGroupType(group, type));
    EXPECT_EQ(type, 9);
    EXPECT_EQ(SystemName(group), u"Props");

    // Counts restart here, so the zero expected below covers the second call alone; the first one
    // did create a group.
    sk::ClearCallCounts();
    EXPECT_TRUE(Add(u"Props", u"Material", u"Aluminium", 5)) << "added to the group found";
    EXPECT_EQ(sk::GroupsOf(part_), groups);
    EXPECT_EQ(sk::CallCount(sk::Fn::GROUP_create_from_entities), 0);
    EXPECT_EQ(sk::AttributesOf(group, sk::FindAttDefTag("KTWATTRIB_GROUP_TYPE")).size(), 1u);

    // Properties come in the order they were added: index 0 holds Steel with type 4, index 1
    // Aluminium with type 5. The equal name "Material" neither replaces nor merges the first one.
    const std::vector<int> properties = Properties(group);
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(sk::GetUString(properties[0], ktwi::kPropertyName), u"Material");
    EXPECT_EQ(sk::GetUString(properties[0], ktwi::kPropertyValue), u"Steel");
    EXPECT_EQ(sk::GetInts(properties[0], ktwi::kPropertyValueType), std::vector<int>{4});
    EXPECT_EQ(sk::GetUString(properties[1], ktwi::kPropertyValue), u"Aluminium");
    EXPECT_EQ(sk::GetInts(properties[1], ktwi::kPropertyValueType), std::vector<int>{5});
    EXPECT_EQ(sk::AttributesOf(group, systemName_).size(), 1u);
}

TEST_F(UserPropertiesTest, PropertyDefinitionIsNamedAsListed) {
    int part = 0;
    PsWideChar group[] = {u'G', 0};
    PsWideChar* name = nullptr;
    PsWideChar* value = nullptr;
    // Part 0 is refused, yet the definition is expected to exist afterwards, although nothing was
    // attached to any entity.
    EXPECT_FALSE(Ps_MiAttributes::AddUserProperty(part, group, name, value, 1));
    const sk::AttDefInfo* def = sk::AttDefNamed("KTWATTRIB_NOTE_2");
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->named);
    EXPECT_EQ(def->attClass, 5806);
    EXPECT_EQ(def->owners, (std::vector<int>{5007, 5008, 6005, 5006, 5011, 5005, 5004, 5003, 5002,
                                             5001, 2003, 2002, 2501}));
    // Types and names are parallel lists: two 5910 text fields for name and value, then one 5901
    // integer field for the value type.
    EXPECT_EQ(def->fieldTypes, (std::vector<int>{5910, 5910, 5901}));
    EXPECT_EQ(def->fieldNames,
              (std::vector<std::string>{"Param Name", "Param Value", "Param Value Type"}));
}

TEST_F(UserPropertiesTest, NoPartOrNoGroupNameDoesNothing) {
    sk::ClearCallCounts();
    int part = 0;
    PsWideChar group[] = {u'G', 0};
    PsWideChar* name = nullptr;
    PsWideChar* value = nullptr;
    EXPECT_FALSE(Ps_MiAttributes::AddUserProperty(part, group, name, value, 1));
    EXPECT_FALSE(Add(nullptr, u"n", u"v"));
    // Neither refused call may even list the part's groups: the arguments have to be rejected
    // before the search starts.
    EXPECT_EQ(sk::CallCount(sk::Fn::PART_ask_groups), 0);
    EXPECT_TRUE(sk::GroupsOf(part_).empty());
}

// The decoys come before the match and each fails in one respect: no type, type 8, letter case, or
// another name. A looser search would stop at one of them. The group created last qualifies as
// well, which shows that the first match wins.
TEST_F(UserPropertiesTest, OnlyAnExactlyNamedGroupOfTypeNineIsTaken) {
    const int untyped = Group(-1, u"Props");
    const int wrongType = Group(8, u"Props");
    const int otherCase = Group(9, u"props");
    const int otherName = Group(9, u"Other");
    const int match = Group(9, u"Props");
    const int later = Group(9, u"Props");

    EXPECT_TRUE(Add(u"Props", u"n", u"v"));
    EXPECT_EQ(Properties(match).size(), 1u);
    for (int skipped : {untyped, wrongType, otherCase, otherName, later}) {
        EXPECT_TRUE(Properties(skipped).empty()) << skipped;
    }
    EXPECT_EQ(sk::GroupsOf(part_).size(), 6u) << "no group created";

    // A name differing only in letter case is a new group.
    EXPECT_TRUE(Add(u"PROPS", u"n", u"v"));
    ASSERT_EQ(sk::GroupsOf(part_).size(), 7u);
    // The group just created is the last one listed.
    const int created = sk::GroupsOf(part_).back();
    EXPECT_EQ(Properties(created).size(), 1u);
    EXPECT_EQ(SystemName(created), u"PROPS");
}

// An empty name never matches an earlier group, so two calls leave two groups with one property
// each, and neither group gets a name attribute.
TEST_F(UserPropertiesTest, EmptyGroupNameCreatesAnUnnamedGroupEveryTime) {
    EXPECT_TRUE(Add(u"", u"n", u"v"));
    EXPECT_TRUE(Add(u"", u"n", u"v"));
    const std::vector<int> groups = sk::GroupsOf(part_);
    ASSERT_EQ(groups.size(), 2u);
    for (int group : groups) {
        EXPECT_EQ(Properties(group).size(), 1u);
        EXPECT_EQ(SystemName(group), u"<none>");
    }
}

// Null and empty text are treated alike, once through each of the two adders. The property is
// still created and its type still written; only the text fields stay unset.
TEST_F(UserPropertiesTest, EmptyOrMissingNameAndValueAreNotStored) {
    EXPECT_TRUE(Add(u"Props", nullptr, u"", 6));
    EXPECT_TRUE(Add(u"Props", u"", nullptr, 7, &Ps_MiAttributes::AddUDAValues));
    const std::vector<int> properties = Properties(sk::GroupsOf(part_)[0]);
    ASSERT_EQ(properties.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(sk::FieldIsSet(properties[i], ktwi::kPropertyName));
        EXPECT_FALSE(sk::FieldIsSet(properties[i], ktwi::kPropertyValue));
        // The calls passed types 6 and 7, so property i holds 6 + i.
        EXPECT_EQ(sk::GetInts(properties[i], ktwi::kPropertyValueType), std::vector<int>{6 + i});
    }
}

TEST_F(UserPropertiesTest, OwnNamesWhenSystemNamesAreNotFirst) {
    // With this value the library also writes and searches its own name attribute, which
    // GetAttLabel reads, in addition to the system name.
    test_platform::SetEnv(ktwi::kNewSystemAttributesOnlyVariable, "False");
    EXPECT_TRUE(Add(u"Props", u"a", u"1"));
    const int group = sk::GroupsOf(part_)[0];
    EXPECT_EQ(SystemName(group), u"Props") << "written to both";
    PsWideChar* label = nullptr;
    ASSERT_TRUE(Ps_MiAttributes::GetAttLabel(group, label));
    EXPECT_EQ(Text(label), u"Props");
    Ps_MiAttributes::ReleaseMemoryOf(label);

    EXPECT_TRUE(Add(u"Props", u"b", u"2"));
    EXPECT_EQ(sk::GroupsOf(part_).size(), 1u) << "found by its own name";
    EXPECT_EQ(Properties(group).size(), 2u);
}

TEST_F(UserPropertiesTest, RefusedPropertyAttributeGivesFalse) {
    EXPECT_TRUE(Add(u"Props", u"a", u"1"));
    const int group = sk::GroupsOf(part_)[0];

    // The last two arguments are the number of calls let through first and the number that then
    // fail. The group already exists, so the first attribute created is the property itself.
    sk::InjectError(sk::Fn::ATTRIB_create_empty, 9, 0, 1);  // the property attribute
    EXPECT_FALSE(Add(u"Props", u"b", u"2"));
    EXPECT_EQ(Properties(group).size(), 1u);

    // A new group whose property is refused still becomes a user-property group.
    sk::InjectError(sk::Fn::ATTRIB_create_empty, 24, 0, 1);
    // The property is the first attribute created for a new group too. Its refusal must not stop
    // the type and name from being written, or the retry below would not find this group again.
    EXPECT_FALSE(Add(u"Other", u"c", u"3"));
    ASSERT_EQ(sk::GroupsOf(part_).size(), 2u);
    EXPECT_TRUE(Properties(sk::GroupsOf(part_)[1]).empty());
    EXPECT_TRUE(Add(u"Other", u"c", u"3"));
    EXPECT_EQ(Properties(sk::GroupsOf(part_)[1]).size(), 1u);

    // A value the kernel does not store is not reported as added.
    sk::InjectError(sk::Fn::ATTRIB_set_ustring, 7, 0, 1);
    // The group exists and already has its name, so the refused text write belongs to the new
    // property.
    EXPECT_FALSE(Add(u"Props", u"d", u"4"));
}

TEST_F(UserPropertiesTest, KernelRefusingTheGroupOrItsTypeGivesFalse) {
    sk::InjectError(sk::Fn::GROUP_create_from_entities, 7);
    EXPECT_FALSE(Add(u"Props", u"a", u"1"));
    EXPECT_TRUE(sk::GroupsOf(part_).empty());
    // This fault was injected without a count, so it is cleared by hand before the next one is set
    // up.
    sk::ClearFaults();

    // The type of a new group is the second attribute created.
    sk::InjectError(sk::Fn::ATTRIB_create_empty, 24, 1, 1);
    EXPECT_FALSE(Add(u"Props", u"a", u"1"));
    ASSERT_EQ(sk::GroupsOf(part_).size(), 1u);
    // False does not mean that nothing was written: the property was attached before the type was
    // refused, and it stays on the group.
    EXPECT_EQ(Properties(sk::GroupsOf(part_)[0]).size(), 1u);
}

}  // namespace
