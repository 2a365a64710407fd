// Allocation-failure sweeps of the service functions: for a representative
// call of each, the 1st, 2nd, ... allocation it makes fails in turn (the
// heap of the OS call table, and the library's own allocator), until the call
// runs without meeting a failure. Every run reports a status the function
// documents, leaves the heap balanced once the session is over, and leaves
// the same call working afterwards.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "library_allocation.h"
#include "service/file_transfer.h"
#include "service/rollback_deltas.h"
#include "service_test_support.h"

namespace service_test {
namespace {

// One call swept: what runs before it (in a started session), the call
// itself with its status, and the statuses it documents.
struct SweepCase {
    const char* name;
    std::function<void()> prepare;
    std::function<int()> call;
    std::set<int> documented;
};

void PrintTo(const SweepCase& c, std::ostream* os) {
    *os << c.name;
}

// Everything a call needs is made before it runs, so that the only
// allocations while it runs are the function's own.
const std::string kLongLine = std::string(5000, 'x') + "\n";
const std::string kPart = "part";
const std::string kHeaderText = "APPL=sweep;SCHEMA=SCH_1;";
std::vector<char> buffer(6000);

int WriteLongLine(int stream) {
    return Write(kTransmit, stream, kLongLine);
}

// A text transmit file "part" with one long line after its header.
void SavePart() {
    int stream = -1;
    ASSERT_EQ(OpenWrite(kTransmit, kText, kPart, kHeaderText, &stream), 0);
    ASSERT_EQ(WriteLongLine(stream), 0);
    ASSERT_EQ(Close(stream), 0);
}

int OpenPart() {
    int stream = -1;
    return OpenRead(kTransmit, kText, kPart, 1, &stream);
}

// The open stream of the session's only file.
int OnlyStream() {
    return ktwi::gSession.openFiles != nullptr ? ktwi::gSession.openFiles->streamNumber : -1;
}

// Ten deltas, so that the next one grows the table.
void TenDeltas() {
    for (int i = 0; i < 10; ++i) {
        unsigned int key = 0;
        ASSERT_EQ(FRU_delta_open_for_write(i, &key), 0);
    }
}

const std::vector<unsigned short> kWideName = WideName(u"wide part");

std::vector<SweepCase> Cases() {
    return {
        {"FSTART", [] { Stop(); }, [] { return Start(); }, {0}},
        {"FSTOP", [] {}, [] { return Stop(); }, {0}},
        {"FMALLO",
         [] {},
         [] {
             int size = 100;
             char* block = nullptr;
             int status = -1;
             FMALLO(&size, &block, &status);
             int ignored = 0;
             FMFREE(&size, &block, &ignored);
             return status;
         },
         {0, 15}},
        {"FMFREE",
         [] {},
         [] {
             int size = 0;
             char* block = nullptr;
             int status = -1;
             FMFREE(&size, &block, &status);
             return status;
         },
         {0}},
        {"FFOPWR",
         [] {},
         [] {
             int stream = -1;
             return OpenWrite(kTransmit, kText, kPart, kHeaderText, &stream);
         },
         {0, 10, 12, 99}},
        {"FFOPRD", [] { SavePart(); }, [] { return OpenPart(); }, {0, 10, 99}},
        {"FFOPRB",
         [] {},
         [] {
             int granted = 0;
             int stream = -1;
             return OpenRollback(1, 100, &granted, &stream);
         },
         {0, 10}},
        {"UCOPWR",
         [] {},
         [] {
             int stream = -1;
             return UCOPWR(kTransmit, kText, kWideName.data(), "APPL=sweep;", &stream);
         },
         {0, 10, 12, 99}},
        {"UCOPRD",
         [] {
             int stream = -1;
             ASSERT_EQ(UCOPWR(kTransmit, kText, kWideName.data(), "APPL=sweep;", &stream), 0);
             ASSERT_EQ(Close(stream), 0);
             ktwi::ReleaseTextBuffer();
         },
         [] {
             int stream = -1;
             return UCOPRD(kTransmit, kText, kWideName.data(), 1, &stream);
         },
         {0, 10, 99}},
        {"FFWRIT",
         [] {
             int stream = -1;
             ASSERT_EQ(OpenWrite(kTransmit, kText, kPart, kHeaderText, &stream), 0);
         },
         [] { return WriteLongLine(OnlyStream()); },
         {0, 99}},
        {"FFREAD",
         [] {
             SavePart();
             ASSERT_EQ(OpenPart(), 0);
         },
         [] {
             const int stream = OnlyStream();
             const int maxLength = 5999;
             int count = 0;
             int status = -1;
             FFREAD(&kTransmit, &stream, &maxLength, buffer.data(), &count, &status);
             return status;
         },
         {0, 99}},
        {"FFSEEK",
         [] {
             int granted = 0;
             int stream = -1;
             ASSERT_EQ(OpenRollback(1, 100, &granted, &stream), 0);
         },
         [] {
             const int guise = 1;
             const int stream = OnlyStream();
             const int position = 0;
             int status = -1;
             FFSEEK(&guise, &stream, &position, &status);
             return status;
         },
         {0}},
        {"FFTELL",
         [] {
             int granted = 0;
             int stream = -1;
             ASSERT_EQ(OpenRollback(1, 100, &granted, &stream), 0);
         },
         [] {
             const int guise = 1;
             const int stream = OnlyStream();
             int position = -1;
             int status = -1;
             FFTELL(&guise, &stream, &position, &status);
             return status;
         },
         {0}},
        {"FFCLOS",
         [] {
             int stream = -1;
             ASSERT_EQ(OpenWrite(kTransmit, kText, kPart, kHeaderText, &stream), 0);
         },
         [] { return Close(OnlyStream(), 2); },
         {0}},
        {"FRU__delta_init",
         [] { ASSERT_EQ(FRU__delta_init(2), 1); },
         [] { return FRU__delta_init(1); },
         {0, 1}},
        {"FRU_delta_open_for_write",
         [] { TenDeltas(); },
         [] {
             unsigned int key = 0;
             return FRU_delta_open_for_write(0, &key);
         },
         {0, 901}},
        {"FRU_delta_write",
         [] {
             unsigned int key = 0;
             ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);
         },
         [] { return FRU_delta_write(1, 2500, kLongLine.data()); },
         {0, 901}},
        {"FRU_delta_close",
         [] {
             unsigned int key = 0;
             ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);
         },
         [] { return FRU_delta_close(1); },
         {0}},
        {"FRU_delta_open_for_read",
         [] {
             unsigned int key = 0;
             ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);
             ASSERT_EQ(FRU_delta_close(key), 0);
         },
         [] { return FRU_delta_open_for_read(1); },
         {0}},
        {"FRU_delta_read",
         [] {
             unsigned int key = 0;
             ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);
             ASSERT_EQ(FRU_delta_write(key, 2500, kLongLine.data()), 0);
             ASSERT_EQ(FRU_delta_close(key), 0);
             ASSERT_EQ(FRU_delta_open_for_read(key), 0);
         },
         [] { return FRU_delta_read(1, 2500, buffer.data()); },
         {0}},
        {"FRU_delta_delete",
         [] {
             unsigned int key = 0;
             ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);
             ASSERT_EQ(FRU_delta_write(key, 2500, kLongLine.data()), 0);
             ASSERT_EQ(FRU_delta_close(key), 0);
         },
         [] { return FRU_delta_delete(1); },
         {0}},
    };
}

class ServiceSweepTest : public ServiceTest, public ::testing::WithParamInterface<SweepCase> {
  protected:
    // A fresh session made ready for the call.
    void Prepare() {
        while (Stop() == 0) {
        }
        ASSERT_EQ(Start(), 0);
        GetParam().prepare();
    }

    // Ends the session and checks that every heap block is back.
    void Finish(const std::string& run) {
        FailNoAllocation();
        library_allocation::Disarm();
        while (Stop() == 0) {
        }
        Start();  // also closes what was opened by wide name
        Stop();
        EXPECT_EQ(ktwi::gSession.openFiles, nullptr) << run;
        EXPECT_EQ(Heap().live, 0) << run << ": heap blocks not released";
    }
};

TEST_P(ServiceSweepTest, EveryFailedAllocationGivesADocumentedStatus) {
    const SweepCase& c = GetParam();
    Prepare();
    const int unfaulted = c.call();
    Finish("unfaulted");
    ASSERT_TRUE(c.documented.count(unfaulted) != 0);

    // The heap of the OS call table.
    for (long n = 0;; ++n) {
        const std::string run = "heap allocation " + std::to_string(n) + " fails";
        Prepare();
        const int openBefore = ktwi::gSession.openCount;
        const long callsBefore = Heap().calls;
        FailAllocation(n);
        const int status = c.call();
        const bool met = Heap().calls > callsBefore + n;
        FailNoAllocation();
        EXPECT_TRUE(c.documented.count(status) != 0) << run << ": status " << status;
        if (met && status != 0) {
            // A failed open leaves nothing registered.
            EXPECT_LE(ktwi::gSession.openCount, openBefore) << run;
        }
        Finish(run);
        // The same call works again.
        Prepare();
        EXPECT_EQ(c.call(), unfaulted) << run << ", then the call again";
        Finish(run + ", then the call again");
        if (!met) {
            EXPECT_EQ(status, unfaulted) << run;
            break;
        }
        ASSERT_LT(n, 100) << "the sweep does not end";
    }

    // The library's own allocator: a service function never throws, and
    // every allocation it might make is swept as well.
    for (long n = 0;; ++n) {
        const std::string run = "library allocation " + std::to_string(n) + " fails";
        Prepare();
        library_allocation::FailNth(n);
        int status = -1;
        EXPECT_NO_THROW(status = c.call()) << run;
        const bool met = library_allocation::FailedNth();
        library_allocation::Disarm();
        EXPECT_TRUE(c.documented.count(status) != 0) << run << ": status " << status;
        Finish(run);
        if (!met) {
            EXPECT_EQ(status, unfaulted) << run;
            break;
        }
        ASSERT_LT(n, 100) << "the sweep does not end";
    }
}

INSTANTIATE_TEST_SUITE_P(ServiceFunctions, ServiceSweepTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             return std::string(info.param.name);
                         });

// What a failed delta write keeps: the runs it could fill, in order (a
// write of 600 KiB into a new delta takes runs of 256 KiB).
TEST_F(ServiceTest, DeltaWriteThatRunsOutOfMemoryKeepsWhatItCopied) {
    std::string bytes(600 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 1000);
    }
    constexpr std::size_t kRun = ktwi::kMaxDeltaRunBlocks * ktwi::kDeltaBlockSize;
    for (long n = 0; n < 3; ++n) {
        ASSERT_EQ(Start(), 0);
        unsigned int key = 0;
        ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);
        FailAllocation(n);
        EXPECT_EQ(FRU_delta_write(key, static_cast<unsigned>(bytes.size()), bytes.data()), 901);
        FailNoAllocation();
        ASSERT_EQ(FRU_delta_close(key), 0);
        ASSERT_EQ(FRU_delta_open_for_read(key), 0);
        const std::size_t kept = static_cast<std::size_t>(n) * kRun;
        std::string back(kept, '?');
        EXPECT_EQ(FRU_delta_read(key, static_cast<unsigned>(kept), back.data()), 0);
        EXPECT_TRUE(back == bytes.substr(0, kept)) << n;
        EXPECT_EQ(FRU_delta_read(key, 1, back.data()), 1082);
        ASSERT_EQ(Stop(), 0);
    }
}

}  // namespace
}  // namespace service_test
