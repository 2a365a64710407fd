// The typical request end to end: GetAttHoleDiameter on a kernel session.
#include "kernel_test.h"

namespace {

namespace sk = simkernel;

// Adds nothing to KernelTest; the separate type only gives these tests a suite name of their own.
class AccessorSpineTest : public KernelTest {};

TEST_F(AccessorSpineTest, FirstCallDefinesTheDefinitionThenReadsTheValue) {
    const int part = sk::CreatePart();
    const int feature = sk::CreateGroup(part);
    double diameter = -1.0;

    // The session holds no definition yet: the call creates it, finds no attribute on the feature
    // and returns false. The -1.0 shows that the output stays as the caller left it.
    EXPECT_FALSE(Ps_MiAttributes::GetAttHoleDiameter(feature, diameter));
    EXPECT_EQ(diameter, -1.0);
    const sk::AttDefInfo* def = sk::AttDefNamed("KTWATTRIB_HLDIA");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->attClass, 5801);
    EXPECT_EQ(def->owners, std::vector<int>{6005});
    EXPECT_EQ(def->fieldTypes, std::vector<int>{5902});
    EXPECT_FALSE(def->named);
    ExpectKernelBalanced();

    const int attrib = sk::AttachAttribute(feature, def->tag);
    sk::SetDoubles(attrib, 0, {12.5});
    // Cleared here so that the counts below belong to the second call alone, not to the creation
    // above.
    sk::ClearCallCounts();
    EXPECT_TRUE(Ps_MiAttributes::GetAttHoleDiameter(feature, diameter));
    EXPECT_EQ(diameter, 12.5);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create), 0) << "found, not created again";
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_find), 1);
}

TEST_F(AccessorSpineTest, EntityZeroAndUnknownTagsGiveFalse) {
    double diameter = 3.0;
    // One output serves both calls, so 3.0 must survive each of them.
    EXPECT_FALSE(Ps_MiAttributes::GetAttHoleDiameter(0, diameter));
    EXPECT_FALSE(Ps_MiAttributes::GetAttHoleDiameter(987654, diameter));
    EXPECT_EQ(diameter, 3.0);
}

}  // namespace
