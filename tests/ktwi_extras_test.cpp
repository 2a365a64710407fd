// The C extras of ktwi.h: the version at run time, the status texts and the
// resolution of a stored id to its group.
#include "exports/ktwi.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "attributes/session_hooks.h"
#include "case_names.h"
#include "exports/ktwi_version.h"
#include "exports/ps_service.h"
#include "kernel_test.h"
#include "library_allocation.h"

namespace {

namespace sk = simkernel;

TEST(KtwiVersionTest, IsTheVersionTheLibraryWasBuiltWith) {
    const std::string expected = std::to_string(KTWI_VERSION_MAJOR) + "." +
                                 std::to_string(KTWI_VERSION_MINOR) + "." +
                                 std::to_string(KTWI_VERSION_PATCH);
    // A null pointer must stop the test here, because comparing a std::string with null is
    // undefined.
    ASSERT_NE(KTWI_Version(), nullptr);
    // The expected value is a std::string, so this compares text and not addresses.
    EXPECT_EQ(KTWI_Version(), expected);
    EXPECT_STREQ(KTWI_Version(), KTWI_VERSION_STRING);
}

struct StatusCase {
    // Becomes the suffix of the generated test name, so it must be unique in the list and hold
    // only characters valid in a test name.
    const char* name;
    int status;
    const char* text;
};

class KtwiStatusTextTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(KtwiStatusTextTest, HasItsText) {
    const char* text = KTWI_StatusText(GetParam().status);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, GetParam().text);
}

// Every status of the service functions and of the delta functions.
INSTANTIATE_TEST_SUITE_P(
    Codes, KtwiStatusTextTest,
    ::testing::Values(
        StatusCase{"Success", 0, "success"}, StatusCase{"BadName", 1, "invalid file name"},
        StatusCase{"NotFound", 2, "file not found"},
        StatusCase{"CannotCreate", 3, "file cannot be created"},
        StatusCase{"EndOfFile", 4, "end of file"},
        StatusCase{"TooManyFiles", 10, "too many open files, or the file cannot be created"},
        StatusCase{"WriteFailed", 12, "write failed"}, StatusCase{"ReadError", 13, "read error"},
        StatusCase{"CloseFailed", 14, "close failed, or unknown stream"},
        StatusCase{"NoMemory", 15, "no memory"},
        StatusCase{"BadCall", 99,
                   "session not started; wrong guise, access mode, stream or length; seek failed "
                   "or no text buffer"},
        StatusCase{"DeltaBadKey", 565, "bad delta key, or delta in the wrong state"},
        StatusCase{"DeltaNoMemory", 901, "no memory for the delta, or delta store not set up"},
        StatusCase{"DeltaPastEnd", 1082, "read past the end of the delta"},
        StatusCase{"UnknownFive", 5, "unknown status code"},
        StatusCase{"UnknownNegative", -1, "unknown status code"},
        StatusCase{"UnknownLowest", INT_MIN, "unknown status code"},
        StatusCase{"UnknownHighest", INT_MAX, "unknown status code"}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// What the functions really report has a text of its own.
TEST(KtwiStatusTextTest, StatusesReportedByTheServicesAreKnown) {
    const char unknown[] = "unknown status code";
    // Differs from the 99 expected below, so a call that leaves the status alone fails the check.
    int status = -1;
    FSTOP(&status);  // no session
    EXPECT_EQ(status, 99);
    EXPECT_STRNE(KTWI_StatusText(status), unknown);

    FSTART(&status);
    const int guise = 4, format = 2, headerFlag = 1;
    const char key[] = "ktwi_extras_no_such_file";
    // The terminating null is not part of the key: sizeof gives 25, the length passed is 24.
    const int keyLength = sizeof key - 1;
    int stream = 0;
    FFOPRD(&guise, &format, key, &keyLength, &headerFlag, &stream, &status);
    EXPECT_EQ(status, 2);
    EXPECT_STREQ(KTWI_StatusText(status), "file not found");
    // No delta was opened under this key, so closing it reports the bad key status.
    EXPECT_EQ(FRU_delta_close(12345), 565);
    EXPECT_STRNE(KTWI_StatusText(FRU_delta_close(12345)), unknown);
    // Ends the session started above. The first check of this test needs a state without a
    // session, also when the tests are repeated in one process.
    FSTOP(&status);
    EXPECT_STREQ(KTWI_StatusText(status), "success");
}

class KtwiFindGroupByIdTest : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        int unused = 0;
        Ps_MiAttributes::GetAttTag(
            0, unused);  // defines KTWATTRIB_TAG, as an application's read would
        part_ = sk::CreatePart();
    }
    int TaggedGroup(const std::vector<int>& ids) {
        const int group = sk::CreateGroup(part_);
        sk::SetInts(sk::AttachAttribute(group, "KTWATTRIB_TAG"), 0, ids);
        return group;
    }
    int part_ = 0;
};

TEST_F(KtwiFindGroupByIdTest, FindsTheFirstGroupOfThePartWithTheId) {
    const int annotation = TaggedGroup({5});
    const int first = TaggedGroup({21});
    TaggedGroup({21});
    // Two groups carry 21 and the one created earlier is returned. The entity passed in only
    // selects the part, as the next line shows by searching from the other group.
    EXPECT_EQ(KTWI_FindGroupById(annotation, 21), first);
    EXPECT_EQ(KTWI_FindGroupById(first, 5), annotation);
    // An id that no group carries gives 0, which callers can tell from the -1 for an entity that
    // is no group of a part.
    EXPECT_EQ(KTWI_FindGroupById(annotation, 99), 0);
    ExpectKernelBalanced();
}

TEST_F(KtwiFindGroupByIdTest, ResolvesAsTheAccessorsDo) {
    // A datum reference frame stored by a tolerance row is such an id.
    const int annotation = TaggedGroup({1});
    const int frame = TaggedGroup({40});
    const int other = sk::CreatePart();
    const int elsewhere = sk::CreateGroup(other);
    // The same id as frame, but in another part, so an answer from the wrong part would show.
    sk::SetInts(sk::AttachAttribute(elsewhere, "KTWATTRIB_TAG"), 0, {40});

    EXPECT_EQ(KTWI_FindGroupById(annotation, 40), frame);
    EXPECT_EQ(KTWI_FindGroupById(elsewhere, 40), elsewhere) << "the other part's own groups";
    // Asked again after the other part was searched, so an index kept from that search must not
    // answer for this part.
    EXPECT_EQ(KTWI_FindGroupById(annotation, 40), frame);
    // A group without an id counts as one of id -1.
    const int untagged = sk::CreateGroup(part_);
    // The untagged group was created after part_ had been read, so the look-up has to read the
    // part afresh to see it.
    ktwi::OnKernelSessionEnd();  // forget the groups read so far
    // The other two groups have the ids 1 and 40, which leaves untagged as the only one that
    // counts as -1.
    EXPECT_EQ(KTWI_FindGroupById(annotation, -1), untagged);
    ExpectKernelBalanced();
}

TEST_F(KtwiFindGroupByIdTest, AnEntityThatIsNoGroupOfAPartGivesMinusOne) {
    TaggedGroup({3});
    const int face = sk::CreateEntity(sk::kClassFace, part_);
    for (const int entity : {0, -4, 987654, part_, face}) {
        EXPECT_EQ(KTWI_FindGroupById(entity, 3), -1) << entity;
    }
    ExpectKernelBalanced();
}

TEST_F(KtwiFindGroupByIdTest, NoMemoryForTheIndexGivesMinusTwoAndThrowsNothing) {
    // 613 groups: the library's copy of the part's groups is the only block of
    // 613 ints a look-up allocates.
    const int annotation = TaggedGroup({8});
    for (int i = 1; i < 613; ++i) {
        sk::CreateGroup(part_);
    }
    library_allocation::FailOfSize(613 * sizeof(int));
    int result = 0;
    EXPECT_NO_THROW(result = KTWI_FindGroupById(annotation, 8));
    ASSERT_TRUE(library_allocation::Failed());
    EXPECT_EQ(result, -2);
    ExpectKernelBalanced();
    EXPECT_EQ(KTWI_FindGroupById(annotation, 8), annotation)
        << "the next call reads the part again";
    ExpectKernelBalanced();
}

}  // namespace
