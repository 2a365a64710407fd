// The rollback delta store: keys, blocks, the state of each delta, and its
// failures.
#include <algorithm>
#include <string>
#include <vector>

#include "service/rollback_deltas.h"
#include "service_test_support.h"

namespace service_test {
namespace {

class DeltaTest : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        ASSERT_EQ(Start(), 0);
    }

    // A closed delta holding `content`, written in pieces of the given sizes.
    static unsigned int Written(const std::string& content, const std::vector<unsigned>& pieces) {
        unsigned int key = 0;
        EXPECT_EQ(FRU_delta_open_for_write(42, &key), 0);
        std::size_t at = 0;
        for (unsigned piece : pieces) {
            EXPECT_EQ(FRU_delta_write(key, piece, content.data() + at), 0);
            at += piece;
        }
        EXPECT_EQ(at, content.size());
        EXPECT_EQ(FRU_delta_close(key), 0);
        return key;
    }

    // The fills of a closed delta's blocks in chain order: those of its runs,
    // up to the last block written into (the first, when nothing was).
    static std::vector<std::uint64_t> Fills(unsigned int key) {
        std::vector<std::uint64_t> fills;
        for (const ktwi::DeltaRun* run = Runs(key); run != nullptr; run = run->next) {
            std::uint64_t left = run->fill;
            do {
                const std::uint64_t fill = std::min<std::uint64_t>(left, ktwi::kDeltaBlockSize);
                fills.push_back(fill);
                left -= fill;
            } while (left > 0);
        }
        return fills;
    }

    static const ktwi::DeltaRun* Runs(unsigned int key) {
        return ktwi::gDeltaStore.slots[key - 1]->first;
    }

    // The blocks of each run of a delta, in chain order.
    static std::vector<std::uint32_t> RunBlocks(unsigned int key) {
        std::vector<std::uint32_t> blocks;
        for (const ktwi::DeltaRun* run = Runs(key); run != nullptr; run = run->next) {
            blocks.push_back(run->blocks);
        }
        return blocks;
    }
};

// Pieces of at most 1000 bytes that make up n bytes.
std::vector<unsigned> PiecesOf1000(std::size_t n) {
    std::vector<unsigned> pieces(n / 1000, 1000);
    pieces.push_back(static_cast<unsigned>(n % 1000));
    return pieces;
}

std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return s;
}

TEST_F(DeltaTest, KeysAreLowestFreeAndTheTableDoubles) {
    std::vector<unsigned int> keys;
    for (int i = 0; i < 11; ++i) {
        unsigned int key = 0;
        ASSERT_EQ(FRU_delta_open_for_write(i, &key), 0);
        keys.push_back(key);
    }
    EXPECT_EQ(keys.front(), 1u);
    EXPECT_EQ(keys.back(), 11u);
    EXPECT_EQ(ktwi::gDeltaStore.slotCount, 20u);
    EXPECT_EQ(ktwi::gDeltaStore.slots[10]->mark, 10);
    ASSERT_EQ(FRU_delta_close(3), 0);
    ASSERT_EQ(FRU_delta_delete(3), 0);
    unsigned int key = 0;
    ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);
    EXPECT_EQ(key, 3u);
}

TEST_F(DeltaTest, AKeyDeletedAndGivenAgainNamesOnlyTheNewDelta) {
    const std::string old = Pattern(1500);
    const unsigned int key = Written(old, {1500});
    std::string back(1500, '\0');
    ASSERT_EQ(FRU_delta_open_for_read(key), 0);
    ASSERT_EQ(FRU_delta_read(key, 1500, back.data()), 0);
    ASSERT_EQ(FRU_delta_close(key), 0);
    ASSERT_EQ(FRU_delta_delete(key), 0);
    EXPECT_EQ(FRU_delta_read(key, 1, back.data()), 565) << "a deleted delta";
    EXPECT_EQ(FRU_delta_close(key), 565);

    const unsigned int again = Written("new", {3});
    ASSERT_EQ(again, key);
    ASSERT_EQ(FRU_delta_open_for_read(again), 0);
    EXPECT_EQ(FRU_delta_read(again, 3, back.data()), 0);
    EXPECT_EQ(back.substr(0, 3), "new");
    EXPECT_EQ(FRU_delta_read(again, 1, back.data()), 1082) << "only the new delta's bytes";
    ASSERT_EQ(FRU_delta_close(again), 0);

    // After a tear-down no key names a delta, the one last used included.
    ASSERT_EQ(FRU_delta_open_for_read(again), 0);
    ASSERT_EQ(FRU__delta_init(2), 1);
    EXPECT_EQ(FRU_delta_read(again, 1, back.data()), 565);
}

TEST_F(DeltaTest, KeysStayLowestFreeInALargeStore) {
    constexpr unsigned kCount = 5000;  // a table of 5120 slots
    for (unsigned i = 1; i <= kCount; ++i) {
        unsigned int key = 0;
        ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);
        ASSERT_EQ(key, i);
        ASSERT_EQ(FRU_delta_close(key), 0);
    }
    EXPECT_EQ(ktwi::gDeltaStore.slotCount, 5120u);
    // Free keys on both sides of word and table boundaries, out of order.
    const std::vector<unsigned> freed = {4097, 64, 65, 1, 4096, 4999, 128, 2000};
    for (unsigned key : freed) {
        ASSERT_EQ(FRU_delta_delete(key), 0);
    }
    std::vector<unsigned> sorted = freed;
    std::sort(sorted.begin(), sorted.end());
    sorted.push_back(5001);  // then past the last delta
    sorted.push_back(5002);
    for (unsigned expected : sorted) {
        unsigned int key = 0;
        ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);
        EXPECT_EQ(key, expected);
    }
}

TEST_F(DeltaTest, RunsOfDeletedDeltasAreReusedWholeUpToALimit) {
    // Written a piece at a time, deltas take runs of 1, 1, 2, ... blocks.
    const std::string old = Pattern(3000);
    const unsigned int first = Written(old, PiecesOf1000(3000));
    ASSERT_EQ(RunBlocks(first), (std::vector<std::uint32_t>{1, 1, 2}));
    std::vector<const ktwi::DeltaRun*> oldRuns;
    for (const ktwi::DeltaRun* run = Runs(first); run != nullptr; run = run->next) {
        oldRuns.push_back(run);
    }
    ASSERT_EQ(FRU_delta_delete(first), 0);
    const long live = Heap().live;
    const long calls = Heap().calls;

    // The new deltas' runs are the old ones, each taken for a run of its own
    // size: only the records are new, and none of the old bytes shows beyond
    // those written.
    const unsigned int second = Written("ten bytes!", {10});
    EXPECT_EQ(Heap().calls, calls + 1);
    const std::string more = Pattern(2100);
    ASSERT_EQ(FRU_delta_delete(second), 0);
    const unsigned int third = Written(more, PiecesOf1000(2100));
    EXPECT_EQ(Heap().calls, calls + 2);
    EXPECT_EQ(Heap().live, live + 1);
    ASSERT_EQ(RunBlocks(third), (std::vector<std::uint32_t>{1, 1, 2}));
    EXPECT_EQ(Runs(third)->next->next, oldRuns[2]);
    ASSERT_EQ(FRU_delta_open_for_read(third), 0);
    std::string back(2101, '?');
    EXPECT_EQ(FRU_delta_read(third, 2101, back.data()), 1082);
    EXPECT_EQ(back.substr(0, 2100), more);
    ASSERT_EQ(FRU_delta_close(third), 0);
    ASSERT_EQ(FRU_delta_delete(third), 0);

    // A delta larger than the limit leaves whole runs behind, within the
    // limit: those up to 128 blocks; its run of 256 goes back to the heap.
    const unsigned blocks = ktwi::kMaxSpareDeltaBlocks + 10;
    const unsigned int big =
        Written(Pattern(blocks * ktwi::kDeltaBlockSize), PiecesOf1000(blocks * 1024));
    ASSERT_EQ(RunBlocks(big), (std::vector<std::uint32_t>{1, 1, 2, 4, 8, 16, 32, 64, 128, 256}));
    ASSERT_EQ(FRU_delta_delete(big), 0);
    EXPECT_EQ(ktwi::gDeltaStore.spareBlocks, ktwi::kMaxSpareDeltaBlocks);
    EXPECT_EQ(Heap().live, live - 3 + 9);
}

// Deltas of a given size, written in pieces of a given size: how their
// bytes lie in runs, and the memory they take.
struct DeltaLayoutCase {
    const char* name;
    std::size_t bytes;
    std::size_t piece;
};

// Blocks of the power of two at most (down) or at least (up) n, within the
// sizes of runs.
std::size_t PowerOfTwoBlocks(std::size_t n, bool up) {
    std::size_t p = 1;
    while (p < ktwi::kMaxDeltaRunBlocks && (up ? p < n : p * 2 <= n)) {
        p *= 2;
    }
    return p;
}

class DeltaLayoutTest : public DeltaTest, public ::testing::WithParamInterface<DeltaLayoutCase> {};

TEST_P(DeltaLayoutTest, RunsGrowGeometricallyAndBytesNeverMove) {
    const std::size_t size = GetParam().bytes;
    const std::size_t pieceSize = GetParam().piece;
    const std::string content = Pattern(size);
    unsigned int key = 0;
    ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);
    std::vector<const char*> runData;  // of every run so far, never moved
    std::size_t at = 0;
    do {
        const auto piece = static_cast<unsigned>(std::min<std::size_t>(pieceSize, size - at));
        ASSERT_EQ(FRU_delta_write(key, piece, content.data() + at), 0);
        at += piece;
        std::size_t n = 0;
        for (const ktwi::DeltaRun* run = Runs(key); run != nullptr; run = run->next, ++n) {
            if (n < runData.size()) {
                ASSERT_EQ(run->data(), runData[n]) << "run " << n << " after " << at << " bytes";
            } else {
                runData.push_back(run->data());
            }
        }
        ASSERT_EQ(n, runData.size());
    } while (at < size);
    ASSERT_EQ(FRU_delta_close(key), 0);

    // Each run holds as many blocks as those before it (rounded down to a
    // power of two), or as the rest of the write that opened it needs
    // (rounded up), from one up to the largest run; it lies in one piece,
    // placed for its first byte's source, and is full but for the last. The room left over is less
    // than one block, the bytes or the largest run.
    std::size_t before = 0;  // bytes of the runs before
    std::size_t capacity = 0;
    for (const ktwi::DeltaRun* run = Runs(key); run != nullptr; run = run->next) {
        const std::size_t writeEnd = std::min(size, (before / pieceSize + 1) * pieceSize);
        const std::size_t needed =
            (writeEnd - before + ktwi::kDeltaBlockSize - 1) / ktwi::kDeltaBlockSize;
        const std::size_t expected =
            std::max(PowerOfTwoBlocks(before / ktwi::kDeltaBlockSize, false),
                     PowerOfTwoBlocks(needed, true));
        EXPECT_EQ(run->blocks, expected) << "run after " << before << " bytes";
        if (size > 0) {  // placed for the bytes written first into it
            const std::uintptr_t apart = reinterpret_cast<std::uintptr_t>(run->data()) -
                                         reinterpret_cast<std::uintptr_t>(content.data() + before);
            if (run->blocks >= ktwi::kDeltaPageApartBlocks) {
                EXPECT_EQ(apart % ktwi::kDeltaPageSize, ktwi::kDeltaPageSize / 2);
            } else {
                EXPECT_EQ(apart % ktwi::kDeltaLineSize, 0u);
            }
        }
        if (run->next != nullptr) {
            EXPECT_EQ(run->fill, run->capacity());
        } else {
            EXPECT_EQ(before + run->fill, size);
        }
        before += run->fill;
        capacity += run->capacity();
    }
    EXPECT_LE(capacity - size,
              std::max<std::size_t>(
                  ktwi::kDeltaBlockSize,
                  std::min<std::size_t>(size, ktwi::kMaxDeltaRunBlocks * ktwi::kDeltaBlockSize)));

    // Read back in one piece, twice.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(FRU_delta_open_for_read(key), 0);
        std::string back(size, '?');
        ASSERT_EQ(FRU_delta_read(key, static_cast<unsigned>(size), back.data()), 0);
        EXPECT_TRUE(back == content) << "pass " << pass;
        char byte = 0;
        EXPECT_EQ(FRU_delta_read(key, 1, &byte), 1082);
        ASSERT_EQ(FRU_delta_close(key), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DeltaLayoutTest,
    ::testing::Values(DeltaLayoutCase{"Nothing", 0, 1000}, DeltaLayoutCase{"OneByte", 1, 1000},
                      DeltaLayoutCase{"OneBlock", 1024, 1000},
                      DeltaLayoutCase{"ThreeBlocks", 2500, 1000},
                      DeltaLayoutCase{"FourBlocksExactly", 4096, 1000},
                      DeltaLayoutCase{"RunsUpToTheLargest", 256 * 1024, 1000},
                      DeltaLayoutCase{"RunsOfTheLargestSize", 1100 * 1024 + 7, 1000},
                      DeltaLayoutCase{"ThreeBlocksInOneWrite", 2500, 2500},
                      DeltaLayoutCase{"ChunksOf16KiB", 256 * 1024, 16 * 1024},
                      DeltaLayoutCase{"ChunksOf5000", 300 * 1024, 5000},
                      DeltaLayoutCase{"OneWriteOverTheLargestRun", 700 * 1024 + 1, 700 * 1024 + 1}),
    [](const ::testing::TestParamInfo<DeltaLayoutCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(DeltaTest, WrittenInPiecesAndReadBackInOtherSizes) {
    const std::string content = Pattern(2500);
    const unsigned int one = Written(content, {2500});
    EXPECT_EQ(Fills(one), (std::vector<std::uint64_t>{1024, 1024, 452}));
    const unsigned int many = Written(content, {7, 1017, 1, 999, 476, 0});
    EXPECT_EQ(Fills(many), (std::vector<std::uint64_t>{1024, 1024, 452}));

    const std::vector<std::vector<unsigned>> readings = {
        {1000, 1000, 500}, {1, 1023, 1024, 452}, {2500}, {1025, 1475}};
    for (unsigned int key : {one, many}) {
        for (const auto& sizes : readings) {
            ASSERT_EQ(FRU_delta_open_for_read(key), 0);  // from byte 0 every time
            std::string back;
            for (unsigned size : sizes) {
                std::string part(size, '?');
                ASSERT_EQ(FRU_delta_read(key, size, part.data()), 0);
                back += part;
            }
            EXPECT_EQ(back, content);
            char extra = 0;
            EXPECT_EQ(FRU_delta_read(key, 1, &extra), 1082);
            ASSERT_EQ(FRU_delta_close(key), 0);
        }
    }
}

TEST_F(DeltaTest, TransfersOfSeveralDeltasInterleave) {
    // Two deltas written a piece at a time in turn, across their runs, then
    // read back in turn, with a third delta created and closed in between.
    const std::string a = Pattern(5000);
    const std::string b = Pattern(7000).substr(1000);
    unsigned int keyA = 0;
    unsigned int keyB = 0;
    ASSERT_EQ(FRU_delta_open_for_write(1, &keyA), 0);
    ASSERT_EQ(FRU_delta_open_for_write(2, &keyB), 0);
    for (std::size_t at = 0; at < 6000; at += 600) {
        ASSERT_EQ(FRU_delta_write(keyA, 500, a.data() + at * 5 / 6), 0);
        ASSERT_EQ(FRU_delta_write(keyB, 600, b.data() + at), 0);
    }
    unsigned int other = 0;
    ASSERT_EQ(FRU_delta_open_for_write(3, &other), 0);
    ASSERT_EQ(FRU_delta_close(other), 0);
    ASSERT_EQ(FRU_delta_close(keyA), 0);
    ASSERT_EQ(FRU_delta_close(keyB), 0);
    EXPECT_EQ(FRU_delta_write(keyA, 1, "x"), 565);

    ASSERT_EQ(FRU_delta_open_for_read(keyB), 0);
    ASSERT_EQ(FRU_delta_open_for_read(keyA), 0);
    std::string backA;
    std::string backB;
    char piece[700];
    for (int turn = 0; turn < 10; ++turn) {
        ASSERT_EQ(FRU_delta_read(keyA, 500, piece), 0);
        backA.append(piece, 500);
        ASSERT_EQ(FRU_delta_open_for_read(other), 0);
        ASSERT_EQ(FRU_delta_close(other), 0);
        ASSERT_EQ(FRU_delta_read(keyB, 600, piece), 0);
        backB.append(piece, 600);
    }
    EXPECT_TRUE(backA == a);
    EXPECT_TRUE(backB == b);
    EXPECT_EQ(FRU_delta_read(keyA, 1, piece), 1082);
    EXPECT_EQ(FRU_delta_read(keyB, 1, piece), 1082);
    EXPECT_EQ(FRU_delta_delete(keyA), 565);  // still open for reading
    ASSERT_EQ(FRU_delta_close(keyA), 0);
    ASSERT_EQ(FRU_delta_delete(keyA), 0);
    EXPECT_EQ(FRU_delta_read(keyA, 1, piece), 565);
    EXPECT_EQ(FRU_delta_read(keyB, 1, piece), 1082);  // B is as it was
}

TEST_F(DeltaTest, ReadsStopAtTheBytesWritten) {
    // A whole block: one read of 1024, then nothing more.
    const unsigned int full = Written(Pattern(1024), {1024});
    ASSERT_EQ(FRU_delta_open_for_read(full), 0);
    std::string got(1024, '?');
    EXPECT_EQ(FRU_delta_read(full, 1024, got.data()), 0);
    EXPECT_EQ(got, Pattern(1024));
    char byte = 0;
    EXPECT_EQ(FRU_delta_read(full, 1, &byte), 1082);

    // A partly filled last block: the bytes there are copied, nothing beyond.
    const unsigned int part = Written(Pattern(1500), {1500});
    ASSERT_EQ(FRU_delta_open_for_read(part), 0);
    std::string buffer(2000, '#');
    EXPECT_EQ(FRU_delta_read(part, 2000, buffer.data()), 1082);
    EXPECT_EQ(buffer.substr(0, 1500), Pattern(1500));
    EXPECT_EQ(buffer.substr(1500), std::string(500, '#'));
    EXPECT_EQ(FRU_delta_read(part, 1, &byte), 1082);  // stays at the end

    // Nothing written, or a write of nothing.
    unsigned int empty = 0;
    ASSERT_EQ(FRU_delta_open_for_write(0, &empty), 0);
    ASSERT_EQ(FRU_delta_close(empty), 0);
    ASSERT_EQ(FRU_delta_open_for_read(empty), 0);
    EXPECT_EQ(FRU_delta_read(empty, 0, &byte), 0);
    EXPECT_EQ(FRU_delta_read(empty, 1, &byte), 1082);
    const unsigned int zero = Written("", {0});
    EXPECT_EQ(Fills(zero), (std::vector<std::uint64_t>{0}));
    ASSERT_EQ(FRU_delta_open_for_read(zero), 0);
    EXPECT_EQ(FRU_delta_read(zero, 1, &byte), 1082);
}

TEST_F(DeltaTest, NullBufferSkipsBytes) {
    const std::string content = Pattern(3000);
    const unsigned int key = Written(content, {3000});
    ASSERT_EQ(FRU_delta_open_for_read(key), 0);
    ASSERT_EQ(FRU_delta_read(key, 2000, nullptr), 0);
    std::string rest(1000, '?');
    ASSERT_EQ(FRU_delta_read(key, 1000, rest.data()), 0);
    EXPECT_EQ(rest, content.substr(2000));
}

TEST_F(DeltaTest, CallsInTheWrongStateOrWithBadKeysReport565) {
    unsigned int writing = 0;
    ASSERT_EQ(FRU_delta_open_for_write(0, &writing), 0);
    const unsigned int reading = Written("abc", {3});
    ASSERT_EQ(FRU_delta_open_for_read(reading), 0);
    const unsigned int closed = Written("xyz", {3});
    char byte = 0;

    EXPECT_EQ(FRU_delta_open_for_read(reading), 565);  // twice without a close
    EXPECT_EQ(FRU_delta_open_for_read(writing), 565);
    EXPECT_EQ(FRU_delta_write(reading, 1, "x"), 565);
    EXPECT_EQ(FRU_delta_write(closed, 1, "x"), 565);  // never written after its close
    EXPECT_EQ(FRU_delta_write(writing, 1, nullptr), 565);
    EXPECT_EQ(FRU_delta_read(writing, 1, &byte), 565);
    EXPECT_EQ(FRU_delta_read(closed, 1, &byte), 565);
    EXPECT_EQ(FRU_delta_close(closed), 565);
    EXPECT_EQ(FRU_delta_delete(writing), 565);
    EXPECT_EQ(FRU_delta_delete(reading), 565);
    for (unsigned int bad : {0u, 9u, 10u, 11u, 0xFFFFFFFFu}) {  // empty slots, beyond the table
        EXPECT_EQ(FRU_delta_write(bad, 1, "x"), 565) << bad;
        EXPECT_EQ(FRU_delta_read(bad, 1, &byte), 565) << bad;
        EXPECT_EQ(FRU_delta_open_for_read(bad), 565) << bad;
        EXPECT_EQ(FRU_delta_close(bad), 565) << bad;
        EXPECT_EQ(FRU_delta_delete(bad), 565) << bad;
    }
    EXPECT_EQ(FRU_delta_open_for_write(0, nullptr), 901);

    // None of this disturbed the delta being read.
    char bytes[3] = {};
    EXPECT_EQ(FRU_delta_read(reading, 3, bytes), 0);
    EXPECT_EQ(std::string(bytes, 3), "abc");
}

TEST_F(DeltaTest, SetUpAndTearDown) {
    EXPECT_EQ(FRU__delta_init(1), 0);  // already set up by FSTART
    EXPECT_EQ(FRU__delta_init(3), 0);
    const unsigned int key = Written("abc", {3});
    EXPECT_EQ(FRU__delta_init(2), 1);
    EXPECT_EQ(FRU__delta_init(2), 0);
    EXPECT_EQ(Heap().live, 0);  // every delta released

    char byte = 0;
    unsigned int untouched = 77;
    EXPECT_EQ(FRU_delta_open_for_write(0, &untouched), 901);
    EXPECT_EQ(untouched, 77u);
    EXPECT_EQ(FRU_delta_open_for_read(key), 565);
    EXPECT_EQ(FRU_delta_read(key, 1, &byte), 565);
    EXPECT_EQ(FRU_delta_write(key, 1, "x"), 565);
    EXPECT_EQ(FRU_delta_close(key), 565);
    EXPECT_EQ(FRU_delta_delete(key), 565);

    FailAllocation(0);
    EXPECT_EQ(FRU__delta_init(1), 0);  // no table: stays not set up
    EXPECT_EQ(FRU_delta_open_for_write(0, &untouched), 901);
    EXPECT_EQ(FRU__delta_init(1), 1);
    EXPECT_EQ(ktwi::gDeltaStore.slotCount, 10u);
}

TEST_F(DeltaTest, NoMemory) {
    std::vector<unsigned int> keys;
    for (int i = 0; i < 10; ++i) {
        keys.push_back(Written(std::to_string(i), {1}));
    }
    unsigned int key = 99;
    FailAllocation(0);  // the grown table
    EXPECT_EQ(FRU_delta_open_for_write(0, &key), 901);
    EXPECT_EQ(ktwi::gDeltaStore.slotCount, 10u);
    FailAllocation(1);  // the record, after the table has grown
    EXPECT_EQ(FRU_delta_open_for_write(0, &key), 901);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(ktwi::gDeltaStore.slotCount, 20u);
    EXPECT_EQ(ktwi::gDeltaStore.slots[10], nullptr);
    for (unsigned int k : keys) {  // the deltas are as they were
        ASSERT_EQ(FRU_delta_open_for_read(k), 0);
        char digit = 0;
        ASSERT_EQ(FRU_delta_read(k, 1, &digit), 0);
        EXPECT_EQ(digit, static_cast<char>('0' + k - 1));
        ASSERT_EQ(FRU_delta_close(k), 0);
    }

    ASSERT_EQ(FRU_delta_open_for_write(0, &key), 0);
    FailAllocation(0);  // the first block
    EXPECT_EQ(FRU_delta_write(key, 5, "first"), 901);
    const std::string content = Pattern(1500);
    ASSERT_EQ(FRU_delta_write(key, 1000, content.data()), 0);  // one block
    FailAllocation(0);  // the second run: the first 1024 bytes stay
    EXPECT_EQ(FRU_delta_write(key, 500, content.data() + 1000), 901);
    ASSERT_EQ(FRU_delta_close(key), 0);
    ASSERT_EQ(FRU_delta_open_for_read(key), 0);
    std::string back(1500, '?');
    EXPECT_EQ(FRU_delta_read(key, 1500, back.data()), 1082);
    EXPECT_EQ(back.substr(0, 1024), content.substr(0, 1024));
}

}  // namespace
}  // namespace service_test
