// Session start and stop, kernel memory, the accepted entry points, and the
// exact signatures the kernel calls.
#include "exports/ps_service.h"  // first: the header stands on its own

#include <type_traits>

#include "service_test_support.h"

namespace service_test {
namespace {

// The kernel binds these by their decorated names: the types must not drift.
static_assert(std::is_same_v<decltype(&FSTART), void (*)(int*)>);
static_assert(std::is_same_v<decltype(&FSTOP), void (*)(int*)>);
static_assert(std::is_same_v<decltype(&FMALLO), void (*)(int*, char**, int*)>);
static_assert(std::is_same_v<decltype(&FMFREE), void (*)(int*, char**, int*)>);
static_assert(std::is_same_v<decltype(&FABORT), void (*)(int*)>);
using SegmentFn = void (*)(const int*, const int*, const int*, const int*, const double*,
                           const int*, const int*, int*);
using PixelFn = void (*)(const int*, const double*, const int*, const int*, int*);
// The aliases SegmentFn and PixelFn each cover three entry points, and
// StubsReportSuccessInAndOutOfSession uses the same types for its loops. A parameter changed in
// just one of the functions stops the build here, not at run time.
static_assert(std::is_same_v<decltype(&GOOPSG), SegmentFn>);
static_assert(std::is_same_v<decltype(&GOSGMT), SegmentFn>);
static_assert(std::is_same_v<decltype(&GOCLSG), SegmentFn>);
static_assert(std::is_same_v<decltype(&GOOPPX), PixelFn>);
static_assert(std::is_same_v<decltype(&GOPIXL), PixelFn>);
static_assert(std::is_same_v<decltype(&GOCLPX), PixelFn>);
static_assert(std::is_same_v<decltype(&FFOPRD), void (*)(const int*, const int*, const char*,
                                                         const int*, const int*, int*, int*)>);
static_assert(
    std::is_same_v<decltype(&FFOPWR), void (*)(const int*, const int*, const char*, const int*,
                                               const char*, const int*, int*, int*)>);
static_assert(std::is_same_v<decltype(&FFOPRB),
                             void (*)(const int*, const int*, const int*, int*, int*, int*)>);
// The wide-name openers take their numbers by value and return the status as the function result,
// where the FF calls take pointers and store the status through their last argument. Mixing up the
// two styles would still link by a bare name, so both are pinned.
static_assert(std::is_same_v<decltype(&UCOPRD),
                             int (*)(int, int, const unsigned short*, unsigned char, int*)>);
static_assert(
    std::is_same_v<decltype(&UCOPWR), int (*)(int, int, const unsigned short*, const char*, int*)>);
static_assert(std::is_same_v<decltype(&FFREAD),
                             void (*)(const int*, const int*, const int*, char*, int*, int*)>);
static_assert(std::is_same_v<decltype(&FFWRIT),
                             void (*)(const int*, const int*, const int*, const char*, int*)>);
static_assert(
    std::is_same_v<decltype(&FFSEEK), void (*)(const int*, const int*, const int*, int*)>);
static_assert(std::is_same_v<decltype(&FFTELL), void (*)(const int*, const int*, int*, int*)>);
static_assert(
    std::is_same_v<decltype(&FFCLOS), void (*)(const int*, const int*, const int*, int*)>);
static_assert(std::is_same_v<decltype(&FRU__delta_init), int (*)(int)>);
static_assert(std::is_same_v<decltype(&FRU_delta_open_for_write), int (*)(int, unsigned int*)>);
static_assert(
    std::is_same_v<decltype(&FRU_delta_write), int (*)(unsigned int, unsigned int, const char*)>);
static_assert(std::is_same_v<decltype(&FRU_delta_close), int (*)(unsigned int)>);
static_assert(std::is_same_v<decltype(&FRU_delta_open_for_read), int (*)(unsigned int)>);
static_assert(
    std::is_same_v<decltype(&FRU_delta_read), int (*)(unsigned int, unsigned int, char*)>);
static_assert(std::is_same_v<decltype(&FRU_delta_delete), int (*)(unsigned int)>);
static_assert(std::is_same_v<decltype(&ORVELLE_QOR2_INTERNAL_KTWIParasolidKernel), int (*)()>);

using SessionTest = ServiceTest;

TEST_F(SessionTest, MarkerReturnsOne) {
    EXPECT_EQ(ORVELLE_QOR2_INTERNAL_KTWIParasolidKernel(), 1);
}

TEST_F(SessionTest, StubsReportSuccessInAndOutOfSession) {
    // Round 0 runs with no session and round 1 inside the one that the Start at the end of round 0
    // opened, so each stub is checked in both states.
    for (int round = 0; round < 2; ++round) {
        int status = -1;
        FABORT(&status);
        EXPECT_EQ(status, 0);
        const int i = 7;
        const double d = 1.5;
        for (SegmentFn fn : {&GOOPSG, &GOSGMT, &GOCLSG}) {
            // Reset to -1 before each call, so that a 0 afterwards can only have been stored by
            // this function and not left by the one before.
            status = -1;
            fn(&i, &i, &i, &i, &d, &i, &i, &status);
            EXPECT_EQ(status, 0);
        }
        for (PixelFn fn : {&GOOPPX, &GOPIXL, &GOCLPX}) {
            status = -1;
            // Inputs are never read: null pointers are as good as any.
            fn(nullptr, nullptr, nullptr, nullptr, &status);
            EXPECT_EQ(status, 0);
        }
        ASSERT_EQ(Start(), 0);
    }
}

TEST_F(SessionTest, OutsideSessionNothingHappens) {
    const auto name = WideName(u"outside");
    int stream = -1;
    // A file and a delta store can both be set up without a session. They are here so that a Stop
    // which wrongly did its work would have something to close and tear down.
    ASSERT_EQ(UCOPWR(4, 2, name.data(), "", &stream), 0);
    ASSERT_EQ(FRU__delta_init(1), 1);
    unsigned int key = 0;
    ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);
    // With no session started, Stop answers 99 and must change nothing; the next two checks look
    // at the file and the delta it could have touched.
    EXPECT_EQ(Stop(), 99);
    EXPECT_EQ(ktwi::gSession.openCount, 1);      // not closed
    EXPECT_EQ(FRU_delta_write(key, 1, "x"), 0);  // not torn down

    int size = 16;
    // Starts as a non-null address, so the nullptr found below shows that the refused FMALLO
    // cleared the caller's pointer.
    char* block = reinterpret_cast<char*>(&size);
    int status = -1;
    FMALLO(&size, &block, &status);
    EXPECT_EQ(status, 99);
    EXPECT_EQ(block, nullptr);

    // The block comes from the counted heap, so a release by FMFREE would lower the live count. As
    // the call is refused, the test still owns the block and frees it itself.
    char* mine = static_cast<char*>(CountedAlloc(4));
    const long live = Heap().live;
    FMFREE(&size, &mine, &status);
    EXPECT_EQ(status, 99);
    EXPECT_EQ(Heap().live, live);  // left alone
    CountedFree(mine);
}

TEST_F(SessionTest, MemoryComesFromTheHeapAndGoesBack) {
    ASSERT_EQ(Start(), 0);
    // Read after Start, so blocks the session itself may hold do not disturb the comparison: one
    // more while the block is out, the same number once it is back.
    const long before = Heap().live;
    int size = 100;
    char* block = nullptr;
    int status = -1;
    FMALLO(&size, &block, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(block, nullptr);
    std::memset(block, 'x', 100);
    EXPECT_EQ(Heap().live, before + 1);
    FMFREE(&size, &block, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Heap().live, before);

    // Freeing a null pointer is a success, not an error.
    char* none = nullptr;
    FMFREE(&size, &none, &status);
    EXPECT_EQ(status, 0);

    // A size of zero succeeds. Whether the pointer is null is left open; it only has to be
    // something FMFREE accepts.
    size = 0;
    FMALLO(&size, &block, &status);
    EXPECT_EQ(status, 0);
    FMFREE(&size, &block, &status);

    // A negative size and an exhausted heap look the same to the caller: status 15 and a null
    // block.
    size = -1;
    FMALLO(&size, &block, &status);
    EXPECT_EQ(status, 15);
    EXPECT_EQ(block, nullptr);

    size = 64;
    FailAllocation(0);
    FMALLO(&size, &block, &status);
    EXPECT_EQ(status, 15);
    EXPECT_EQ(block, nullptr);
}

TEST_F(SessionTest, NestedStopKeepsFilesAndDeltasButReleasesTextBuffer) {
    ASSERT_EQ(Start(), 0);
    // The second Start makes the session nested, so the Stop below only lowers startCount from 2
    // to 1 and is not the last one.
    ASSERT_EQ(Start(), 0);
    int stream = -1;
    ASSERT_EQ(OpenWrite(4, 2, "nested", "", &stream), 0);
    // Opening the file filled the text buffer; without this check, the zero capacity after the
    // Stop would prove nothing.
    EXPECT_GT(ktwi::gSession.textCapacity, 0u);
    unsigned int key = 0;
    ASSERT_EQ(FRU_delta_open_for_write(5, &key), 0);
    ASSERT_EQ(FRU_delta_write(key, 3, "abc"), 0);

    ASSERT_EQ(Stop(), 0);
    EXPECT_EQ(ktwi::gSession.startCount, 1);
    EXPECT_EQ(ktwi::gSession.textBuffer, nullptr);
    EXPECT_EQ(ktwi::gSession.textCapacity, 0u);
    EXPECT_EQ(Write(4, stream, "still open\n"), 0);  // grows the buffer again

    // The deltas survive the nested stop.
    ASSERT_EQ(FRU_delta_close(key), 0);
    ASSERT_EQ(FRU_delta_open_for_read(key), 0);
    char bytes[3] = {};
    EXPECT_EQ(FRU_delta_read(key, 3, bytes), 0);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    // Done while the delta is open for reading: if a nested Start rebuilt the store, the close on
    // the next line would fail.
    EXPECT_EQ(Start(), 0);  // another start leaves the store as it is
    EXPECT_EQ(FRU_delta_close(key), 0);
    EXPECT_EQ(Stop(), 0);
}

TEST_F(SessionTest, LastStopClosesEverythingAndNextSessionStartsFresh) {
    ASSERT_EQ(Start(), 0);
    int a = -1;
    int b = -1;
    int granted = 0;
    int c = -1;
    // Three files left open meet different ends at the last Stop: this one and the rollback file
    // stay on disk, while the one opened with 2 as its first argument is dropped and turns the
    // status into 14.
    ASSERT_EQ(OpenWrite(3, 1, "kept", "", &a), 0);
    ASSERT_EQ(OpenRollback(1, 64, &granted, &b), 0);
    ASSERT_EQ(OpenWrite(2, 1, "unfinished", "", &c), 0);
    unsigned int key = 0;
    ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);

    ASSERT_EQ(Stop(), 14);  // the unfinished save is discarded
    EXPECT_EQ(ktwi::gSession.startCount, 0);
    EXPECT_EQ(ktwi::gSession.openCount, 0);
    EXPECT_TRUE(OpenStreams().empty());
    EXPECT_TRUE(Exists("kept"));
    EXPECT_TRUE(Exists("rollback.001"));  // closed, not deleted
    // The exact listing also shows that the discarded save left neither its target nor a staging
    // file behind.
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"kept", "rollback.001"}));
    for (int slot : ktwi::gSession.streamNumbers) {
        EXPECT_EQ(slot, 0);
    }
    // The delta store went with the session: the old key is unknown (565) and no new delta can be
    // opened (901) until the next Start.
    EXPECT_EQ(FRU_delta_close(key), 565);
    EXPECT_EQ(FRU_delta_open_for_write(0, &key), 901);
    EXPECT_EQ(Stop(), 99);

    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(OpenWrite(2, 1, "again", "", &a), 0);
    // Stream numbers and delta keys both begin at 1 again, so nothing of the ended session still
    // occupies a place.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(FRU_delta_open_for_write(0, &key), 0);
    EXPECT_EQ(key, 1u);
}

TEST_F(SessionTest, NumbersOfFilesClosedByLastStopAreFreeForWideOpeners) {
    ASSERT_EQ(Start(), 0);
    int stream = -1;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(OpenWrite(4, 2, "f" + std::to_string(i), "", &stream), 0);
    }
    ASSERT_EQ(Stop(), 14);  // three unfinished saves

    // Outside a session: all 32 numbers are there to be had, then no more.
    std::vector<int> streams;
    // Had the last Stop kept the numbers of its three files, only 29 would be left and the open at
    // i = 29 would fail. Getting 1 first and 32 last shows that the whole table was free.
    for (int i = 0; i < 32; ++i) {
        const std::string digits = std::to_string(i);
        const auto name = WideName(u"w" + std::u16string(digits.begin(), digits.end()));
        ASSERT_EQ(UCOPWR(4, 2, name.data(), "", &stream), 0) << i;
        streams.push_back(stream);
    }
    EXPECT_EQ(streams.front(), 1);
    EXPECT_EQ(streams.back(), 32);
    const auto extra = WideName(u"extra");
    // The 33rd open finds no number: it reports 10, sets the stream to -1 and, as checked below,
    // creates no file.
    EXPECT_EQ(UCOPWR(4, 2, extra.data(), "", &stream), 10);
    EXPECT_EQ(stream, -1);
    EXPECT_EQ(UCOPRD(4, 2, extra.data(), 0, &stream), 10);
    EXPECT_FALSE(Exists("extra"));
}

TEST_F(SessionTest, FilesOpenedBeforeTheSessionKeepTheirNumbers) {
    const auto name = WideName(u"early");
    int early = -1;
    ASSERT_EQ(UCOPWR(4, 2, name.data(), "", &early), 0);
    ASSERT_EQ(early, 1);
    ASSERT_EQ(Start(), 0);
    int later = -1;
    ASSERT_EQ(OpenWrite(4, 2, "later", "", &later), 0);
    // Start must keep the table of numbers as it is. If it cleared it, this file would be given 1
    // as well and two open files would share a number.
    EXPECT_EQ(later, 2);
    EXPECT_EQ(Write(4, early, "x;\n"), 0);
    EXPECT_EQ(Close(early), 0);
    EXPECT_EQ(Close(later), 0);
}

}  // namespace
}  // namespace service_test
