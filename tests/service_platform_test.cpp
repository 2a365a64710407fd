// The OS layer: volume roots, the short-name test through the volume seam,
// UTF-16 names, and the call table itself.
#include <string>

#include "platform/os_calls.h"
#include "platform/utf16.h"
#include "platform/volume.h"
#include "service/open_file_table.h"
#include "service_test_support.h"

namespace service_test {
namespace {

using ktwi::platform::PosixVolumeRoot;
using ktwi::platform::Utf16ToUtf8;
using ktwi::platform::WindowsVolumeRoot;

// A null root covers both a path without a root and a null path; the tests below turn it into
// "(none)" before comparing.
struct RootCase {
    const char* path;
    const char* root;  // null: no root
};

// The rule comes in as a function pointer, so both the Windows and the POSIX rule are tested
// whatever the host. Returning a std::string makes EXPECT_EQ compare text, not addresses.
std::string RootOf(bool (*rule)(const char*, char*, std::size_t), const char* path) {
    char root[64];
    return rule(path, root, sizeof root) ? std::string(root) : std::string("(none)");
}

TEST(VolumeRoot, WindowsRules) {
    const RootCase cases[] = {
        {"\\\\server\\share\\dir\\file.x_t", "\\\\server\\share\\"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"\\\\server\\share", nullptr},  // no backslash after the share
        {"\\\\server", nullptr},
        {"\\models\\part", nullptr},  // rooted on the current drive: its volume
        {"C:\\models\\part", "C:\\"},
        {"d:part", "d:\\"},
        {"models\\part", nullptr},
        {"part", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const RootCase& c : cases) {
        EXPECT_EQ(RootOf(&WindowsVolumeRoot, c.path), c.root != nullptr ? c.root : "(none)")
            << (c.path != nullptr ? c.path : "null");
    }
    // "C:\" needs three characters and a terminator, four bytes in all, so this buffer is one byte
    // short.
    char tiny[3];
    EXPECT_FALSE(WindowsVolumeRoot("C:\\x", tiny, sizeof tiny));  // does not fit
}

// The root runs through the last slash, so "/srv/models/part" gives "/srv/models/", and a bare
// name has none.
TEST(VolumeRoot, PosixRules) {
    const RootCase cases[] = {
        {"/srv/models/part", "/srv/models/"},
        {"/part", "/"},
        {"models/part", "models/"},
        {"part", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const RootCase& c : cases) {
        EXPECT_EQ(RootOf(&PosixVolumeRoot, c.path), c.root != nullptr ? c.root : "(none)")
            << (c.path != nullptr ? c.path : "null");
    }
}

using ShortNameTest = ServiceTest;

struct VolumeCase {
    const char* fileSystem;
    unsigned long maxComponent;
    bool shortNames;
};

// A volume named exactly "FAT" is expected to give false at either length. For the others a
// component length from 1 to 12 means short names, while 0 and 13 do not. "FA" and "FAT32" would
// expose a comparison by prefix.
TEST_F(ShortNameTest, DecidedByFileSystemNameAndComponentLength) {
    const VolumeCase cases[] = {
        {"FAT", 12, false}, {"FAT", 8, false},  {"FAT32", 12, true},
        {"FA", 12, true},   {"CDFS", 12, true}, {"CDFS", 13, false},
        {"CDFS", 1, true},  {"CDFS", 0, false}, {"NTFS", 255, false},
    };
    for (const VolumeCase& c : cases) {
        UseVolume(c.fileSystem, c.maxComponent);
        EXPECT_EQ(ktwi::UsesShortNames("part"), c.shortNames)
            << c.fileSystem << " " << c.maxComponent;
    }
    // This volume gave true in the table, so the false below can only come from the query going
    // unanswered.
    UseVolume("CDFS", 12);
    Volume().answers = false;
    EXPECT_FALSE(ktwi::UsesShortNames("part"));
}

TEST_F(ShortNameTest, QueriesTheVolumeOfThePath) {
    // This platform's rule decides which volume is asked.
    const RootCase cases[] = {
#if defined(_WIN32)
        {"C:\\models\\part", "C:\\"},
        {"\\\\server\\share\\part", "\\\\server\\share\\"},
        {"models\\part", nullptr},
#else
        {"/srv/models/part", "/srv/models/"},
        {"models/part", "models/"},
#endif
        {"part", nullptr},
        {nullptr, nullptr},
    };
    UseVolume("NTFS", 255);
    for (const RootCase& c : cases) {
        // The result is ignored: the call is made for the root it leaves in lastRoot. The first
        // case without a root follows one with a root, so a stale value would show.
        ktwi::UsesShortNames(c.path);
        EXPECT_EQ(Volume().lastRoot, c.root != nullptr ? c.root : "(none)")
            << (c.path != nullptr ? c.path : "null");
    }
}

TEST_F(ShortNameTest, DefaultQueryAnswersForRealDirectories) {
    ktwi::platform::VolumeInfo info{};
    ASSERT_TRUE(ktwi::platform::DefaultQueryVolume(nullptr, &info));
    // Twelve is the longest component that still counts as short, so a larger value is what lets
    // the last check of this test expect false.
    EXPECT_GT(info.maxComponentLength, 12u);
    EXPECT_NE(info.fileSystemName[0], '\0');
#if defined(_WIN32)
    EXPECT_TRUE(ktwi::platform::DefaultQueryVolume("C:\\", &info));
#else
    EXPECT_TRUE(ktwi::platform::DefaultQueryVolume("/", &info));
#endif
    EXPECT_FALSE(ktwi::platform::DefaultQueryVolume("no/such/directory/", &info));
    EXPECT_FALSE(ktwi::UsesShortNames("part"));  // an ordinary disk: long names
}

// Numbers are passed in directly, so no such volume has to be mounted. The spelling "FAT" matters,
// because the short-name test treats exactly that name apart.
TEST(FileSystemName, LinuxTypes) {
    EXPECT_STREQ(ktwi::platform::LinuxFileSystemName(0xEF53), "ext4");
    EXPECT_STREQ(ktwi::platform::LinuxFileSystemName(0x01021994), "tmpfs");
    EXPECT_STREQ(ktwi::platform::LinuxFileSystemName(0x4D44), "FAT");
    EXPECT_STREQ(ktwi::platform::LinuxFileSystemName(0x12345678), "unknown");
}

// Converts in two passes: the first, with no buffer, only measures, and the second must report the
// same length. The length leaves out the terminator: "Modèle" measures 7 bytes and gets a buffer
// of 8.
std::string Utf8(const std::u16string& text) {
    const auto name = WideName(text);
    const std::size_t n = Utf16ToUtf8(name.data(), nullptr, 0);
    // Checked before n serves as a size, since the invalid marker is not a length.
    if (n == ktwi::platform::kInvalidUtf16) {
        return "(invalid)";
    }
    // Filled with '?' so that a zero found at the end was written by the conversion.
    std::string out(n + 1, '?');
    EXPECT_EQ(Utf16ToUtf8(name.data(), out.data(), out.size()), n);
    EXPECT_EQ(out[n], '\0');
    out.resize(n);
    return out;
}

TEST(Utf16Names, ConvertToUtf8) {
    EXPECT_EQ(Utf8(u""), "");
    EXPECT_EQ(Utf8(u"part.xmt"), "part.xmt");
    EXPECT_EQ(Utf8(u"Mod\u00e8le"), "Mod\xc3\xa8le");
    EXPECT_EQ(Utf8(u"\u65e5\u672c"), "\xe6\x97\xa5\xe6\x9c\xac");
    // The units are D83D and DE00: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    EXPECT_EQ(Utf8(u"\U0001F600"), "\xf0\x9f\x98\x80");  // surrogate pair
    EXPECT_EQ(Utf8(u"\U0010FFFF"), "\xf4\x8f\xbf\xbf");
    EXPECT_EQ(Utf8(u"\uE000\uFFFD"), "\xee\x80\x80\xef\xbf\xbd");  // just above the surrogates
    EXPECT_EQ(Utf8(std::u16string(1, char16_t(0xD83D)) + u"x"), "(invalid)");       // lone high
    EXPECT_EQ(Utf8(std::u16string(1, char16_t(0xD83D))), "(invalid)");              // high at end
    EXPECT_EQ(Utf8(u"a" + std::u16string(1, char16_t(0xDE00))), "(invalid)");       // lone low
    EXPECT_EQ(Utf8(std::u16string(1, char16_t(0xD83D)) + u"\uE000"), "(invalid)");  // high, no low
    EXPECT_EQ(Utf16ToUtf8(nullptr, nullptr, 0), 0u);

    const auto name = WideName(u"abc");
    // "abc" and its terminator need four bytes; the 'x' filling shows whether anything was
    // written.
    char small[3] = {'x', 'x', 'x'};
    EXPECT_EQ(Utf16ToUtf8(name.data(), small, sizeof small), 3u);  // no room: measured only
    EXPECT_EQ(small[0], 'x');
}

using ktwi::platform::NativeChar;

// Stands in for a failing open and ignores its arguments, so the test may pass a null name.
std::FILE* NoOpen(const NativeChar*, const char*) {
    return nullptr;
}

TEST(OsCallTable, SetOneRowAndRestoreDefaults) {
    using ktwi::platform::gOsCalls;
    SetOsCall(&OsCalls::open, &NoOpen);
    EXPECT_EQ(gOsCalls.open(nullptr, "r"), nullptr);
    // Null puts the default row back. The type is spelled out because nullptr carries no function
    // type to deduce.
    SetOsCall<std::FILE* (*)(const NativeChar*, const char*)>(&OsCalls::open, nullptr);
    EXPECT_EQ(gOsCalls.open, ktwi::platform::DefaultOsCalls().open);
    // Replaced once more, so that the restore below has a change to undo. The table is global, so
    // the test must end with its defaults.
    SetOsCall(&OsCalls::open, &NoOpen);
    ktwi::platform::RestoreDefaultOsCalls();
    EXPECT_EQ(gOsCalls.open, ktwi::platform::DefaultOsCalls().open);
}

// The default table has every row filled (all rows are function pointers).
TEST(OsCallTable, EveryDefaultRowIsFilled) {
    using Row = void (*)();
    static_assert(sizeof(OsCalls) % sizeof(Row) == 0, "rows only");
    Row rows[sizeof(OsCalls) / sizeof(Row)];
    // The rows have different function types, so their bytes are copied into one pointer type,
    // which is only compared with null and never called. A row added later is covered without a
    // change here.
    std::memcpy(rows, &ktwi::platform::DefaultOsCalls(), sizeof rows);
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        EXPECT_NE(rows[i], nullptr) << "row " << i;
    }
}

}  // namespace
}  // namespace service_test
