// The simulated kernel as a client of the service layer: parts saved and
// loaded through the host functions, rollback marks in deltas, and the
// scratch use of the rollback file.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host_client.h"
#include "host_registration.h"
#include "kernel_test.h"
#include "platform/os_calls.h"
#include "service/session_state.h"
#include "test_platform.h"

namespace {

using simkernel::HostFunctions;
using simkernel::PartFormat;

// A host function that counts its calls and passes them on.
template <auto Fn>
struct Counted;
// The specialization takes R and Args from the type of the function pointer, so naming the
// function is enough. Two different functions give two different types, and with them two separate
// counters.
template <typename R, typename... Args, R (*Fn)(Args...)>
struct Counted<Fn> {
    // Being an inline static, the counter lives for the whole run and carries over from one test
    // to the next until ResetCounts clears it.
    static inline int calls = 0;
    // Call has exactly the signature of Fn, so its address fits the same function pointer member.
    // Pointer arguments go through unchanged, and Fn writes its results straight to the caller's
    // variables.
    static R Call(Args... args) {
        ++calls;
        return Fn(args...);
    }
};

// Expands to the counter itself, which can be assigned as well as read. It counts only calls made
// through Counted<&fn>::Call; a direct call to fn leaves it alone.
#define KTWI_COUNTED(fn) Counted<&fn>::calls

// Zeroes the counters of the functions that CountedHost wraps. A function newly wrapped there
// needs its counter here too, or counts from earlier tests leak into later ones.
void ResetCounts() {
    KTWI_COUNTED(FMALLO) = KTWI_COUNTED(FMFREE) = 0;
    KTWI_COUNTED(FFOPRD) = KTWI_COUNTED(FFOPWR) = KTWI_COUNTED(FFOPRB) = 0;
    KTWI_COUNTED(FFREAD) = KTWI_COUNTED(FFWRIT) = KTWI_COUNTED(FFSEEK) = 0;
    KTWI_COUNTED(FFTELL) = KTWI_COUNTED(FFCLOS) = 0;
    KTWI_COUNTED(FRU_delta_open_for_write) = KTWI_COUNTED(FRU_delta_write) = 0;
    KTWI_COUNTED(FRU_delta_close) = KTWI_COUNTED(FRU_delta_open_for_read) = 0;
    KTWI_COUNTED(FRU_delta_read) = KTWI_COUNTED(FRU_delta_delete) = 0;
}

// The service layer's functions, each counted.
HostFunctions CountedHost() {
    // Starting from the complete service table means that members not replaced below still work;
    // they are just not counted.
    HostFunctions host = simkernel::ServiceLayerHostFunctions();
    host.fmallo = &Counted<&FMALLO>::Call;
    host.fmfree = &Counted<&FMFREE>::Call;
    host.ffoprd = &Counted<&FFOPRD>::Call;
    host.ffopwr = &Counted<&FFOPWR>::Call;
    host.ffoprb = &Counted<&FFOPRB>::Call;
    host.ffread = &Counted<&FFREAD>::Call;
    host.ffwrit = &Counted<&FFWRIT>::Call;
    host.ffseek = &Counted<&FFSEEK>::Call;
    host.fftell = &Counted<&FFTELL>::Call;
    host.ffclos = &Counted<&FFCLOS>::Call;
    host.deltaOpenForWrite = &Counted<&FRU_delta_open_for_write>::Call;
    host.deltaWrite = &Counted<&FRU_delta_write>::Call;
    host.deltaClose = &Counted<&FRU_delta_close>::Call;
    host.deltaOpenForRead = &Counted<&FRU_delta_open_for_read>::Call;
    host.deltaRead = &Counted<&FRU_delta_read>::Call;
    host.deltaDelete = &Counted<&FRU_delta_delete>::Call;
    return host;
}

// Sixteen digits and the terminator fit into the 20 characters. Leading zeros keep the width
// constant: 255 becomes 00000000000000ff.
std::string Hex(std::uint64_t v) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// Doubles are compared by their bits because == cannot tell -0.0 from 0.0 and never finds a NaN
// equal to itself. Here -0.0 reads 8000000000000000, and a NaN shows its payload.
std::string Bits(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return Hex(bits);
}

// Everything observable of the entities, their definitions and attributes.
// Entities are named by position, or by tag when tags must be the same.
std::string Describe(const std::vector<int>& entities, bool withTags) {
    std::ostringstream out;
    // A position name such as #2 is the same for an original part and its loaded copy, although
    // their tags differ. A tag outside the list comes out as ?tag in both modes, so a reference
    // leading out of the part makes the comparison fail.
    auto Name = [&](int tag) {
        for (std::size_t i = 0; i < entities.size(); ++i) {
            if (entities[i] == tag) {
                return withTags ? std::to_string(tag) : "#" + std::to_string(i);
            }
        }
        return "?" + std::to_string(tag);
    };
    for (int e : entities) {
        const int cls = simkernel::EntityClass(e);
        out << "entity " << Name(e) << " class " << cls;
        if (cls == simkernel::kClassGroup) {
            out << " groupclass " << simkernel::GroupClass(e) << " members";
            for (int m : simkernel::GroupMembers(e)) {
                out << " " << Name(m);
            }
        } else if (cls == simkernel::kClassBody) {
            int type = 0;
            PK_BODY_ask_type(e, &type);
            out << " bodytype " << type << " groups";
            // Groups are printed in the order GroupsOf gives them, so a changed order counts as a
            // difference, just as it does for group members.
            for (int g : simkernel::GroupsOf(e)) {
                out << " " << Name(g);
            }
        }
        out << "\n";
        // The outer loop runs over all definitions of the session, so an entity's attributes are
        // listed definition by definition, and several of one definition follow in the order of
        // AttributesOf.
        for (const std::string& name : simkernel::AttDefNames()) {
            const simkernel::AttDefInfo& def = *simkernel::AttDefNamed(name);
            for (int a : simkernel::AttributesOf(e, def.tag)) {
                // Without tags the attribute's own id is left blank, since a loaded attribute has
                // another one than the saved attribute.
                out << "  attribute " << (withTags ? std::to_string(a) : "") << " of " << name
                    << "\n";
                for (std::size_t f = 0; f < def.fieldTypes.size(); ++f) {
                    const int field = static_cast<int>(f);
                    out << "    field " << f << ":";
                    // A field never set prints "unset", while a field set to an empty value prints
                    // nothing after the colon. Losing that difference in a file would therefore
                    // show up here.
                    if (!simkernel::FieldIsSet(a, field)) {
                        out << " unset\n";
                        continue;
                    }
                    switch (def.fieldTypes[f]) {
                        case simkernel::kFieldInt:
                            for (int v : simkernel::GetInts(a, field)) {
                                out << " " << v;
                            }
                            break;
                        case simkernel::kFieldReal:
                            for (double v : simkernel::GetDoubles(a, field)) {
                                out << " " << Bits(v);
                            }
                            break;
                        case simkernel::kFieldString:
                            // Reading through unsigned char prints the byte 0xff as 255 and not as
                            // a negative number on platforms where char is signed.
                            for (unsigned char c : simkernel::GetString(a, field)) {
                                out << " " << static_cast<int>(c);
                            }
                            break;
                        case simkernel::kFieldUString:
                            // Each 16-bit unit is printed as a number, without any conversion, so
                            // even a lone surrogate such as 0xD800 stays visible as u55296.
                            for (char16_t c : simkernel::GetUString(a, field)) {
                                out << " u" << static_cast<int>(c);
                            }
                            break;
                        default:
                            // Positions, directions and axes all land here, because their values
                            // are read as vectors.
                            for (const PK_VECTOR_s& v : simkernel::GetVectors(a, field)) {
                                out << " (" << Bits(v.x) << "," << Bits(v.y) << "," << Bits(v.z)
                                    << ")";
                            }
                            break;
                    }
                    out << "\n";
                }
            }
        }
    }
    return out.str();
}

std::string DescribeDefinitions(bool withTags) {
    std::ostringstream out;
    for (const std::string& name : simkernel::AttDefNames()) {
        const simkernel::AttDefInfo& d = *simkernel::AttDefNamed(name);
        // The tag is left out when sessions are compared, as the same definition may have another
        // tag after a load.
        out << (withTags ? std::to_string(d.tag) : "") << " " << name << " " << d.attClass
            << " named " << d.named << " flag " << d.flag << " reserved " << d.reserved
            << " owners";
        for (int o : d.owners) {
            out << " " << o;
        }
        out << " fields";
        for (std::size_t i = 0; i < d.fieldTypes.size(); ++i) {
            // Field names are looked up only for a named definition, so an unnamed one needs no
            // entries in fieldNames.
            out << " " << d.fieldTypes[i] << (d.named ? " " + d.fieldNames[i] : "");
        }
        out << "\n";
    }
    return out.str();
}

std::vector<int> PartAndEntities(int part) {
    // The part comes first, which makes it #0 in a description by position, with its entities
    // counting from #1.
    std::vector<int> all{part};
    for (int e : simkernel::EntitiesOf(part)) {
        all.push_back(e);
    }
    return all;
}

// Every entity of the session, parts first with their entities.
std::string DescribeSession() {
    std::vector<int> all;
    for (int body : simkernel::Bodies()) {
        for (int e : PartAndEntities(body)) {
            all.push_back(e);
        }
    }
    // Tags are included, so two equal descriptions mean the same entities under the same tags, not
    // merely equal copies of them. The tests rely on this for rollback and for refused loads.
    return DescribeDefinitions(true) + Describe(all, true);
}

// Files of text parts are text files of the platform (CR LF line ends on
// Windows): read and written as text, their lines end in '\n'.
std::ios::openmode ModeOf(PartFormat format) {
    // An empty openmode is enough for text, because ifstream and ofstream add their in and out
    // flags themselves.
    return format == PartFormat::kText ? std::ios::openmode() : std::ios::binary;
}

std::string ReadFile(const std::string& path, PartFormat format = PartFormat::kBinary) {
    std::ifstream in(path, ModeOf(format));
    // The stream buffer iterators take every character, white space included. A file that cannot
    // be opened gives an empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content,
               PartFormat format = PartFormat::kBinary) {
    // Existing content is replaced, and the stream closes at the end of the function, so the
    // kernel finds the full content when it opens the file next.
    std::ofstream out(path, ModeOf(format));
    out << content;
}

// FNV-1a 64, the checksum of the part format, for files edited by a test.
std::uint64_t Fnv(const std::string& data) {
    std::uint64_t sum = 14695981039346656037ull;
    // Going through unsigned char matters: a byte of 0xff must enter the sum as 255, not
    // sign-extended to a 64-bit value of all ones.
    for (unsigned char c : data) {
        sum ^= c;
        // The product is meant to wrap modulo 2^64, which unsigned arithmetic guarantees.
        sum *= 1099511628211ull;
    }
    return sum;
}

// Each test runs in a fresh directory with a kernel session started through
// the counted service functions.
class HostClientTest : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        // Remembered before the directory changes, so that TearDown can go back. File names in the
        // tests are relative and land in the temporary directory.
        previous_ = std::filesystem::current_path();
        directory_ = test_platform::MakeTempDirectory("ktwi_host_");
        ASSERT_FALSE(directory_.empty());
        std::filesystem::current_path(directory_);
        StartFreshSession();
    }

    void TearDown() override {
        KernelTest::TearDown();
        // A test that stops at a failed ASSERT may not reach its own restore call, and a replaced
        // write function would then break the tests after it.
        ktwi::platform::RestoreDefaultOsCalls();
        simkernel::Reset();
        // Checked after the kernel has been reset, so whatever is still open or running at this
        // point was not released by it.
        EXPECT_EQ(ktwi::gSession.startCount, 0) << "the kernel left the service session running";
        EXPECT_EQ(ktwi::gSession.openFiles, nullptr) << "a file was left open";
        // The name is relative, so this has to be checked while the temporary directory is still
        // the current one.
        EXPECT_FALSE(std::filesystem::exists("rollback.001"));
        // The directory must be left before it is removed, since Windows refuses to delete the
        // current directory of a process.
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        // The overload with an error code does not throw, so a file that cannot be deleted does
        // not fail the test.
        std::filesystem::remove_all(directory_, ignored);
    }

    // An empty kernel session, started afresh through the host functions.
    static void StartFreshSession(const HostFunctions& host = CountedHost()) {
        // Resetting comes first because functions cannot be registered while a session runs. The
        // counters are cleared before the start, so host calls made by starting the session are
        // counted too. A failed ASSERT leaves just this helper, not the test that called it.
        simkernel::Reset();
        ResetCounts();
        ASSERT_TRUE(simkernel::RegisterHostFunctions(host).ok());
        ASSERT_TRUE(simkernel::StartSession().ok());
    }

    // Saves and loads again in a fresh session; the description of the
    // loaded part.
    static std::string RoundTrip(int part, PartFormat format, const std::string& key) {
        const simkernel::HostResult saved = simkernel::SavePart(part, key, format);
        EXPECT_TRUE(saved.ok()) << saved.message;
        // The new session drops the original part and its definitions, so what is described below
        // can come only from the file. It also clears the counters: the caller sees the calls of
        // the start and the load, not those of the save.
        StartFreshSession();
        // No format is passed; the loader has to recognise it from the file, and the check on
        // loaded.format holds it to that.
        const simkernel::LoadResult loaded = simkernel::LoadPart(key);
        EXPECT_TRUE(loaded.ok()) << loaded.message;
        EXPECT_EQ(loaded.format, format);
        return loaded.ok()
                   ? DescribeDefinitions(false) + Describe(PartAndEntities(loaded.part), false)
                   : "";
    }

    std::filesystem::path directory_;
    std::filesystem::path previous_;
};

// A part holding every field type, with the values that are hard to keep:
// extreme integers, -0.0, infinities, a NaN payload, subnormals, control
// characters, non-ASCII 16-bit text (a surrogate pair and a lone surrogate),
// empty values that are set and fields never set.
int BuildEveryFieldType() {
    using namespace simkernel;
    const int part = CreatePart();
    const int face = CreateEntity(kClassFace, part);
    const int edge = CreateEntity(5009, part);
    const int group = CreateGroup(part, 1234);
    CreateGroup(part);
    // The field numbers below follow this list: 0 integers, 1 reals, 2 string, 3 positions, 4
    // directions, 5 axes, 6 16-bit text. Field 5 is given no value on any of the attributes, so it
    // stays unset.
    DefineAttDef("EVERY_TYPE", kAttClassSingle, {6005, 5008, 5006},
                 {kFieldInt, kFieldReal, kFieldString, kFieldPosition, kFieldDirection, kFieldAxis,
                  kFieldUString});
    // Quotes, backslashes and spaces in the names put the quoting of the text format to the test.
    // The class is the multiple one because the group below carries two attributes of this
    // definition.
    DefineAttDef("Named \"Def\" \\ with spaces", kAttClassMultiple, {6005},
                 {kFieldInt, kFieldUString}, {"Param Name", "Value \"quoted\""});
    DefineAttDef("NO_FIELDS", kAttClassSingle, {}, {});
    // No attribute uses this definition, so it must not appear in the saved file; the round trip
    // test filters it out of what it expects.
    DefineAttDef("UNUSED_BY_THE_PART", kAttClassSingle, {6005}, {kFieldInt});

    // A NaN with a chosen payload can only be made from its bits. The top mantissa bit is set,
    // which makes it a quiet NaN, so passing it around as a double does not alter it.
    const double nanPayload = [] {
        const std::uint64_t bits = 0xfff8000000c0ffeeull;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }();
    const int a = AttachAttribute(group, "EVERY_TYPE");
    SetInts(a, 0, {INT_MIN, -1, 0, 1, INT_MAX});
    // The bad file table searches for "reals 8 0.1" in the saved text, so the list must keep its
    // eight values and begin with 0.1.
    SetDoubles(a, 1,
               {0.1, -0.0, 1.0 / 3.0, std::numeric_limits<double>::infinity(),
                -std::numeric_limits<double>::infinity(), nanPayload,
                std::numeric_limits<double>::denorm_min(), -1e308});
    // The length counts the characters up to and including the final newline: 15 up to the last
    // space, then the bytes 1, 255 and 10.
    SetString(a, 2, std::string("tab\there \"q\" \\ \x01\xff\n", 18));
    SetVectors(a, 3, {{1, 2, 3}, {-0.0, 1e-300, 6.02214076e23}});
    // An empty list still sets the field, unlike field 5, which is not touched at all.
    SetVectors(a, 4, {});
    SetUString(a, 6, u"A\u25C6B \u00e9\U0001F600\xD800\"\\");

    const int b = AttachAttribute(face, "EVERY_TYPE");
    // On the face, fields 0, 2 and 6 are set but empty while the others stay unset, so both states
    // occur side by side in one attribute.
    SetInts(b, 0, {});
    SetString(b, 2, "");
    SetUString(b, 6, u"");

    const int n1 = AttachAttribute(group, "Named \"Def\" \\ with spaces");
    SetInts(n1, 0, {7});
    SetUString(n1, 1, u"first");
    const int n2 = AttachAttribute(group, "Named \"Def\" \\ with spaces");
    // Field 0 is left unset here but holds 7 in the first attribute, so mixing up the two
    // attributes would change the description.
    SetUString(n2, 1, u"second");
    AttachAttribute(part, "NO_FIELDS");
    AttachAttribute(edge, "EVERY_TYPE");

    // Members in an order of their own, as PK_GROUP_create_from_entities takes them.
    const PK_ENTITY_t members[] = {edge, face};
    PK_GROUP_t withMembers = 0;
    // The edge is listed before the face although it was created after it, so a loader that sorted
    // members by tag would be noticed. The bad file table also depends on this group having
    // exactly two members.
    EXPECT_EQ(PK_GROUP_create_from_entities(part, 77, 2, members, &withMembers), 0);
    return part;
}

class HostClientFormatTest : public HostClientTest,
                             public ::testing::WithParamInterface<PartFormat> {};

TEST_P(HostClientFormatTest, EveryFieldTypeRoundTripsExactly) {
    const int part = BuildEveryFieldType();
    // Has to be taken now, because RoundTrip resets the session and the part is gone afterwards.
    const std::string before = Describe(PartAndEntities(part), false);
    std::string definitionsUsed;
    {
        // The file holds the definitions the part uses, not the others.
        std::istringstream all(DescribeDefinitions(false));
        // DescribeDefinitions writes one line for each definition, so dropping a line drops
        // exactly one definition.
        for (std::string line; std::getline(all, line);) {
            if (line.find("UNUSED_BY_THE_PART") == std::string::npos) {
                definitionsUsed += line + "\n";
            }
        }
    }
    const std::string after = RoundTrip(part, GetParam(), "every_type.xmt");
    // RoundTrip returns the definitions first and the entities after them, so the expected text is
    // joined in the same order.
    EXPECT_EQ(after, definitionsUsed + before);

    // Through the service functions only: a header-skipping open, reads until
    // the end of the file, one close; every buffer given back.
    EXPECT_EQ(KTWI_COUNTED(FFOPRD), GetParam() == PartFormat::kText ? 1 : 2);
    EXPECT_GE(KTWI_COUNTED(FFREAD), 2);
    EXPECT_EQ(KTWI_COUNTED(FFCLOS), KTWI_COUNTED(FFOPRD));
    // Without this lower bound the next check would also pass if no buffer had been requested at
    // all.
    EXPECT_GE(KTWI_COUNTED(FMALLO), 1);
    EXPECT_EQ(KTWI_COUNTED(FMALLO), KTWI_COUNTED(FMFREE));
}

INSTANTIATE_TEST_SUITE_P(Formats, HostClientFormatTest,
                         ::testing::Values(PartFormat::kText, PartFormat::kBinary),
                         [](const auto& info) {
                             // The text becomes part of the test name, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return info.param == PartFormat::kText ? "Text" : "Binary";
                         });

TEST_F(HostClientTest, SaveWritesTheKernelHeaderThenTheDocumentedRecords) {
    const int part = simkernel::CreatePart();
    simkernel::DefineAttDef("KTWATTRIB_HLDIA", simkernel::kAttClassSingle, {6005},
                            {simkernel::kFieldReal});
    const int hole = simkernel::CreateGroup(part);
    simkernel::SetDoubles(simkernel::AttachAttribute(hole, "KTWATTRIB_HLDIA"), 0, {6.6});
    // Clears what starting the session may have counted, so the numbers at the end belong to this
    // one save.
    ResetCounts();
    ASSERT_TRUE(simkernel::SavePart(part, "hole.xmt_txt", PartFormat::kText).ok());

    const std::string file = ReadFile("hole.xmt_txt", PartFormat::kText);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the file begins with the text.
    EXPECT_EQ(file.rfind("**ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0), 0u);
    EXPECT_NE(file.find("\nGUISE=transmit;\nKEY=hole.xmt_txt;\n"), std::string::npos);
    // Two entities are the part itself and its one group; the part counts as an entity in the
    // file.
    EXPECT_NE(file.find("\n**PART2;\nPART_FORMAT=1;\nENCODING=text;\nENTITIES=2;\n"
                        "DEFINITIONS=1;\n**PART3;\n"),
              std::string::npos);
    // Everything after the line with the end marker is kernel data. The marker's own line is cut
    // off by skipping to the next newline.
    const std::string body = file.substr(file.find("**END_OF_HEADER"));
    const std::string records = body.substr(body.find('\n') + 1);
    // Tags depend on what the run created before, so the expected text is built from the real
    // ones.
    const std::string tag = std::to_string(simkernel::FindAttDefTag("KTWATTRIB_HLDIA"));
    // Lists are written as a count followed by the values: "owners 1 6005" is one owner class,
    // "reals 1 6.6" one real. The part refers to part 0, the group to the tag of its part.
    const std::string expected =
        "SIMKERNEL-PART 1 text part\n"
        "definitions 1\n"
        "definition " +
        tag +
        " name \"KTWATTRIB_HLDIA\" class 5801 named 0 flag 0 reserved 0 "
        "owners 1 6005 fields 1 5902\n"
        "entities 2\n"
        "entity " +
        std::to_string(part) +
        " class 5006 part 0 groupclass 0 bodytype 5604 "
        "members 0 attributes 0\n"
        "entity " +
        std::to_string(hole) + " class 6005 part " + std::to_string(part) +
        " groupclass 1000 bodytype 0 members 0 attributes 1\n"
        "attribute " +
        std::to_string(simkernel::AttributesOf(hole, std::stoi(tag))[0]) + " definition " + tag +
        " fields 1\n"
        "field 0 reals 1 6.6\n";
    // The end record holds the checksum of all record lines before it, taken with plain '\n' line
    // ends. The header is not part of the sum.
    EXPECT_EQ(records, expected + "end " + Hex(Fnv(expected)) + "\n");

    // The records went through the rollback file as scratch storage, which
    // is gone again; one transmit file was written and both were closed.
    EXPECT_EQ(KTWI_COUNTED(FFOPRB), 1);
    EXPECT_EQ(KTWI_COUNTED(FFTELL), 1);
    EXPECT_EQ(KTWI_COUNTED(FFSEEK), 1);
    EXPECT_EQ(KTWI_COUNTED(FFOPWR), 1);
    EXPECT_EQ(KTWI_COUNTED(FFCLOS), 2);
    EXPECT_EQ(KTWI_COUNTED(FMALLO), KTWI_COUNTED(FMFREE));
}

// Stands in for FFOPRB and refuses with status 10 and no usable stream. The save is still expected
// to succeed, by keeping its records in memory.
void NoRollbackFile(const int*, const int*, const int*, int*, int* stream, int* status) {
    *stream = -1;
    *status = 10;
}

TEST_F(HostClientTest, SavingKeepsTheRecordsInMemoryWhenNoRollbackFileIsGranted) {
    const int part = BuildEveryFieldType();
    ASSERT_TRUE(simkernel::SavePart(part, "spooled.xmt", PartFormat::kBinary).ok());
    HostFunctions host = CountedHost();
    host.ffoprb = &NoRollbackFile;
    // The function table can be changed only while no session runs. The part survives the stop, so
    // the same entities with the same tags are saved a second time.
    ASSERT_TRUE(simkernel::StopSession().ok());
    simkernel::ClearCallCounts();
    ASSERT_TRUE(simkernel::RegisterHostFunctions(host).ok());
    ASSERT_TRUE(simkernel::StartSession().ok());
    ASSERT_TRUE(simkernel::SavePart(part, "in_memory.xmt", PartFormat::kBinary).ok());

    // Byte for byte the same but for the key and file name in the header.
    const std::string spooled = ReadFile("spooled.xmt");
    const std::string inMemory = ReadFile("in_memory.xmt");
    // The comparison begins at the end marker because the key lies in the header before it and
    // differs between the two files.
    EXPECT_EQ(spooled.substr(spooled.find("**END_OF_HEADER")),
              inMemory.substr(inMemory.find("**END_OF_HEADER")));
}

TEST_F(HostClientTest, LoadingGivesNewTagsAndReusesAgreeingDefinitions) {
    const int part = BuildEveryFieldType();
    ASSERT_TRUE(simkernel::SavePart(part, "twice.xmt", PartFormat::kText).ok());
    const int definitionsBefore = static_cast<int>(simkernel::AttDefNames().size());
    const int everyType = simkernel::FindAttDefTag("EVERY_TYPE");

    // Both loads happen while the original part is still there, so its tags and definitions are
    // taken and the loader has to work around them.
    const simkernel::LoadResult first = simkernel::LoadPart("twice.xmt");
    const simkernel::LoadResult second = simkernel::LoadPart("twice.xmt");
    ASSERT_TRUE(first.ok() && second.ok()) << first.message << second.message;
    EXPECT_GT(first.part, part);
    EXPECT_GT(second.part, first.part);
    // The session's definitions serve the loaded attributes.
    EXPECT_EQ(static_cast<int>(simkernel::AttDefNames().size()), definitionsBefore);
    EXPECT_EQ(simkernel::FindAttDefTag("EVERY_TYPE"), everyType);
    // Descriptions by position make the three parts comparable, although no tag is shared between
    // them.
    const std::string original = Describe(PartAndEntities(part), false);
    EXPECT_EQ(Describe(PartAndEntities(first.part), false), original);
    EXPECT_EQ(Describe(PartAndEntities(second.part), false), original);
    // No tag of the loaded parts names anything of the original one.
    for (int e : PartAndEntities(second.part)) {
        // Each pair is compared, since position by position a tag reused at another place would go
        // unseen.
        for (int o : PartAndEntities(part)) {
            EXPECT_NE(e, o);
        }
    }
}

TEST_F(HostClientTest, ADefinitionAtOddsWithTheSessionIsRefusedAndNothingLoads) {
    const int part = BuildEveryFieldType();
    ASSERT_TRUE(simkernel::SavePart(part, "odds.xmt", PartFormat::kBinary).ok());
    // The session's own EVERY_TYPE has to go first, so that a definition of the same name with
    // other fields can take its place.
    StartFreshSession();
    // Same name, one field of another type.
    simkernel::DefineAttDef("EVERY_TYPE", simkernel::kAttClassSingle, {6005, 5008, 5006},
                            {simkernel::kFieldInt, simkernel::kFieldInt, simkernel::kFieldString,
                             simkernel::kFieldPosition, simkernel::kFieldDirection,
                             simkernel::kFieldAxis, simkernel::kFieldUString});
    // Definitions are part of the description, so one that was added from the file before the
    // conflict was found would show up in the comparison below.
    const std::string before = DescribeSession();
    const simkernel::LoadResult loaded = simkernel::LoadPart("odds.xmt");
    EXPECT_EQ(loaded.status, simkernel::kAttDefConflict);
    EXPECT_NE(loaded.message.find("'EVERY_TYPE' differs from the session's: field 1 is of type "
                                  "5902 in the file, 5901 in the session"),
              std::string::npos)
        << loaded.message;
    EXPECT_EQ(DescribeSession(), before);
    EXPECT_TRUE(simkernel::Bodies().empty());
}

// ---- Files that cannot be loaded -------------------------------------------------

struct BadFile {
    // Becomes the suffix of the test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Used for saving the good file as well as for reading and writing the edited one, so that
    // line ends are treated alike.
    PartFormat format;
    // Turns the saved file into the bad one (empty: no file at all).
    std::string (*edit)(const std::string& file);
    int status;
    // Just a piece of the expected message; the test looks for it anywhere in the text.
    const char* message;
};

std::size_t RecordsStart(const std::string& file) {
    const std::size_t header = file.find("**END_OF_HEADER");
    // Gives the position after the marker's line. If the marker is missing, both searches return
    // npos, and adding 1 wraps it to 0.
    return file.find('\n', header) + 1;
}

// The text records with a line replaced and the checksum made right again,
// so that only the consistency checks can find the fault.
std::string ReplaceAndReseal(const std::string& file, const std::string& from,
                             const std::string& to) {
    std::string records = file.substr(RecordsStart(file));
    // The old end record is cut off, as it carries the checksum of the unedited records. Searching
    // from the back finds the last one.
    records = records.substr(0, records.rfind("end "));
    const std::size_t at = records.find(from);
    if (at == std::string::npos) {
        // A pattern that no longer matches yields a text that is no part file, so the test fails
        // on its expected message instead of passing with an unedited file.
        return "(pattern not found)";
    }
    records.replace(at, from.size(), to);
    // The sum covers the edited records, so the loader gets past the checksum and has to reject
    // the content itself.
    return file.substr(0, RecordsStart(file)) + records + "end " + Hex(Fnv(records)) + "\n";
}

// Each edit starts from a freshly saved good file and breaks one thing. The statuses keep apart
// files that end too early and files whose content is wrong, so a cut file must not be reported as
// corrupt.
const BadFile kBadFiles[] = {
    {"Missing", PartFormat::kText, nullptr, simkernel::kHostFailure,
     "FFOPRD 'bad.xmt': No such file or directory"},
    {"HeaderOnly", PartFormat::kText,
     [](const std::string& f) { return f.substr(0, f.find("**PART3")); }, simkernel::kTruncatedFile,
     "ends inside its header"},
    {"NoRecords", PartFormat::kText,
     [](const std::string& f) { return f.substr(0, RecordsStart(f)); }, simkernel::kTruncatedFile,
     "holds no part records"},
    {"TextCutAtALine", PartFormat::kText,
     [](const std::string& f) { return f.substr(0, f.find("\nattribute") + 1); },
     simkernel::kTruncatedFile, "before its end record"},
    {"TextCutInALine", PartFormat::kText,
     [](const std::string& f) { return f.substr(0, f.size() - 5); }, simkernel::kTruncatedFile,
     "ends inside a line"},
    {"BinaryCut", PartFormat::kBinary,
     [](const std::string& f) { return f.substr(0, f.size() - 40); }, simkernel::kTruncatedFile,
     "before its end record"},
    {"TextValueChanged", PartFormat::kText,
     [](const std::string& f) {
         std::string g = f;
         // Offset 10 in "reals 8 0.1" is the final digit, so 0.1 becomes 0.2. The line remains
         // valid and as long as before, which leaves the checksum as the one thing that can reveal
         // the change.
         g[g.find("reals 8 0.1") + 10] = '2';
         return g;
     },
     simkernel::kCorruptFile, "checksum mismatch"},
    {"BinaryByteFlipped", PartFormat::kBinary,
     [](const std::string& f) {
         std::string g = f;
         // Flipping a bit changes the byte whatever it held, which writing a chosen value could
         // not promise.
         g[RecordsStart(g) + 60] ^= 0x10;
         return g;
     },
     simkernel::kCorruptFile, "checksum mismatch"},
    {"NotAPartFile", PartFormat::kText, [](const std::string&) { return std::string("hello\n"); },
     simkernel::kCorruptFile, "not a part file of this kernel"},
    {"LaterVersion", PartFormat::kText,
     [](const std::string& f) {
         std::string g = f;
         // Sixteen is the length of the replaced text. The checksum is not made right again, yet
         // the version is what must be reported, so the loader has to look at the version before
         // the sum.
         g.replace(g.find("SIMKERNEL-PART 1"), 16, "SIMKERNEL-PART 2");
         return g;
     },
     simkernel::kUnsupportedVersion, "version 2 is not supported"},
    {"UnknownMember", PartFormat::kText,
     [](const std::string& f) { return ReplaceAndReseal(f, "members 2 ", "members 3 999999 "); },
     simkernel::kCorruptFile, "member 999999"},
    {"SecondSingleAttribute", PartFormat::kText,
     [](const std::string& f) {
         // The face's EVERY_TYPE attribute listed twice under one entity.
         const std::size_t at = f.find("\nattribute", f.find("class 5008"));
         // The cut starts with the newline before the attribute and stops before the newline of
         // the next entity, so the piece has a line end in front and none behind.
         const std::size_t end = f.find("\nentity", at);
         std::string twice = f.substr(at, end - at);
         std::string again = twice;
         // Another id: one digit in front keeps it inside the int range
         // however many tags the run has used.
         again.replace(again.find("attribute ") + 10, 0, "9");
         // The first copy loses its leading newline because the count line already ends with one;
         // the second keeps its own as the separator. The count is raised to 2 as well, so the
         // only thing left to object to is two attributes of a single class.
         std::string g = ReplaceAndReseal(f, "attributes 1\n" + twice.substr(1),
                                          "attributes 2\n" + twice.substr(1) + again);
         return g;
     },
     simkernel::kCorruptFile, "second attribute of class 5801"},
    {"RecordsAfterTheEnd", PartFormat::kText,
     [](const std::string& f) { return f + "entity 5 class 5008\n"; }, simkernel::kCorruptFile,
     "text after the end record"},
};

class BadFileTest : public HostClientTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, GivesAClearErrorAndLeavesTheSessionUnchanged) {
    const BadFile& bad = GetParam();
    const int part = BuildEveryFieldType();
    ASSERT_TRUE(simkernel::SavePart(part, "good.xmt", bad.format).ok());
    // For the row without an edit nothing is written, and bad.xmt does not exist in the fresh
    // directory.
    if (bad.edit != nullptr) {
        WriteFile("bad.xmt", bad.edit(ReadFile("good.xmt", bad.format)), bad.format);
    }
    const std::string before = DescribeSession();
    // Taken after the save, so a difference at the end can come only from the load.
    const std::size_t blocks = simkernel::LiveBlockCount();

    const simkernel::LoadResult loaded = simkernel::LoadPart("bad.xmt");
    EXPECT_EQ(loaded.status, bad.status) << loaded.message;
    EXPECT_EQ(loaded.part, 0);
    EXPECT_NE(loaded.message.find("'bad.xmt'"), std::string::npos) << loaded.message;
    EXPECT_NE(loaded.message.find(bad.message), std::string::npos) << loaded.message;
    EXPECT_EQ(DescribeSession(), before);
    EXPECT_EQ(simkernel::LiveBlockCount(), blocks);
    // The counts run from the start of the session, so this covers the successful save and the
    // refused load together.
    EXPECT_EQ(KTWI_COUNTED(FMALLO), KTWI_COUNTED(FMFREE));
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostClientTest, LoadingAnExplicitFormatReadsABinaryFileAsBinary) {
    const int part = BuildEveryFieldType();
    ASSERT_TRUE(simkernel::SavePart(part, "explicit.xmt", PartFormat::kBinary).ok());
    // The requested format is wrong on purpose. The loader must go by the content and report the
    // format it really found.
    const simkernel::LoadResult loaded = simkernel::LoadPart("explicit.xmt", PartFormat::kText);
    ASSERT_TRUE(loaded.ok()) << loaded.message;
    EXPECT_EQ(loaded.format, PartFormat::kBinary);
    EXPECT_EQ(Describe(PartAndEntities(loaded.part), false),
              Describe(PartAndEntities(part), false));
}

// ---- Saving that cannot be done ----------------------------------------------------

int gWritesLeft = 0;
std::size_t FailingWrite(const void* data, std::size_t size, std::size_t count, std::FILE* f) {
    // Tested before it is lowered: with 2 left, the first two writes pass and the third fails. The
    // counter goes on below zero, so later writes fail too.
    if (gWritesLeft-- <= 0) {
        // Returning 0 items with errno set to ENOSPC is how a write to a full disk looks to the
        // caller.
        errno = ENOSPC;
        return 0;
    }
    // Taken from the default table, because the current one points to this very function and the
    // call would never end.
    return ktwi::platform::DefaultOsCalls().write(data, size, count, f);
}

TEST_F(HostClientTest, ASaveThatFailsReportsWhyAndLeavesNoFile) {
    const int part = BuildEveryFieldType();
    const simkernel::HostResult badKey = simkernel::SavePart(part, " leading", PartFormat::kText);
    EXPECT_EQ(badKey.status, simkernel::kHostFailure);
    // hostStatus carries the number the host function returned, while status tells only that a
    // host function failed.
    EXPECT_EQ(badKey.hostStatus, 1);
    EXPECT_NE(badKey.message.find("FFOPWR reported 1 (invalid file name)"), std::string::npos);

    // With the host's reason in place of its status.
    const simkernel::HostResult noDirectory =
        simkernel::SavePart(part, "no/such/dir/p.xmt", PartFormat::kText);
    EXPECT_EQ(noDirectory.hostStatus, 3);
    EXPECT_NE(noDirectory.message.find("cannot save part " + std::to_string(part) +
                                       " as 'no/such/dir/p.xmt': FFOPWR 'no/such/dir/p.xmt': "),
              std::string::npos)
        << noDirectory.message;
    // The tag is a valid entity but not a part, and only parts can be saved.
    EXPECT_EQ(simkernel::SavePart(simkernel::EntitiesOf(part)[0], "p", PartFormat::kText).status,
              simkernel::kBadTag);

    // The binary transfer fails after the scratch records and the header were
    // written: the half-written file is deleted.
    gWritesLeft = 2;
    // Replaced for this one save only and restored straight after it, so the checks that follow
    // run with the real write.
    ktwi::platform::SetOsCall(&ktwi::platform::OsCalls::write, &FailingWrite);
    const simkernel::HostResult failed = simkernel::SavePart(part, "half.xmt", PartFormat::kBinary);
    ktwi::platform::RestoreDefaultOsCalls();
    EXPECT_EQ(failed.status, simkernel::kHostFailure);
    EXPECT_EQ(failed.hostStatus, 12);
    EXPECT_NE(failed.message.find("FFWRIT 'half.xmt': "), std::string::npos) << failed.message;
    EXPECT_FALSE(std::filesystem::exists("half.xmt"));
    // Buffers must be given back on the failing paths as well; the count covers all the saves
    // above.
    EXPECT_EQ(KTWI_COUNTED(FMALLO), KTWI_COUNTED(FMFREE));
}

TEST_F(HostClientTest, NothingWorksWithoutARegisteredHostOrAStartedSession) {
    const int part = simkernel::CreatePart();
    ASSERT_TRUE(simkernel::StopSession().ok());
    EXPECT_EQ(simkernel::SavePart(part, "p", PartFormat::kText).status, simkernel::kNoSession);
    EXPECT_EQ(simkernel::LoadPart("p").status, simkernel::kNoSession);
    EXPECT_EQ(simkernel::SetMark().status, simkernel::kNoSession);
    EXPECT_EQ(simkernel::StopSession().status, simkernel::kNoSession);

    // Goes further than StopSession: the registered functions are forgotten too, which turns the
    // answer of StartSession from success into kNoHost.
    simkernel::Reset();
    EXPECT_FALSE(simkernel::HostFunctionsRegistered());
    EXPECT_EQ(simkernel::StartSession().status, simkernel::kNoHost);
    HostFunctions incomplete = CountedHost();
    // A single missing function is enough to have the table refused. The message names the service
    // function, not the member of the table.
    incomplete.deltaRead = nullptr;
    const simkernel::HostResult refused = simkernel::RegisterHostFunctions(incomplete);
    EXPECT_EQ(refused.status, simkernel::kBadArgument);
    EXPECT_NE(refused.message.find("FRU_delta_read"), std::string::npos);

    ASSERT_TRUE(simkernel::RegisterHostFunctions(CountedHost()).ok());
    ASSERT_TRUE(simkernel::StartSession().ok());
    EXPECT_EQ(simkernel::StartSession().status, simkernel::kSessionStarted);
    EXPECT_EQ(simkernel::RegisterHostFunctions(CountedHost()).status, simkernel::kSessionStarted);
}

// ---- Rollback -----------------------------------------------------------------------

TEST_F(HostClientTest, RollingBackRestoresTheSessionExactly) {
    const int part = BuildEveryFieldType();
    const std::string atMark = DescribeSession();
    const std::vector<int> groupsAtMark = simkernel::GroupsOf(part);
    const simkernel::MarkResult mark = simkernel::SetMark();
    ASSERT_TRUE(mark.ok()) << mark.message;
    // One mark makes one delta: opened once, written in one or more pieces and closed before
    // SetMark returns.
    EXPECT_EQ(KTWI_COUNTED(FRU_delta_open_for_write), 1);
    EXPECT_GE(KTWI_COUNTED(FRU_delta_write), 1);
    EXPECT_EQ(KTWI_COUNTED(FRU_delta_close), 1);

    // Change everything that can change: new entities, groups, definitions
    // and attributes, a value replaced, a field cleared, an entity deleted,
    // a whole part added.
    const int group = simkernel::GroupsOf(part)[0];
    const int everyType = simkernel::FindAttDefTag("EVERY_TYPE");
    // The first group must carry an EVERY_TYPE attribute, otherwise the index is out of range;
    // BuildEveryFieldType has to keep it that way.
    const int attribute = simkernel::AttributesOf(group, everyType)[0];
    simkernel::SetInts(attribute, 0, {42});
    simkernel::ClearField(attribute, 6);
    simkernel::CreateGroup(part, 5);
    simkernel::DefineAttDef("AFTER_THE_MARK", simkernel::kAttClassSingle, {6005},
                            {simkernel::kFieldInt});
    simkernel::AttachAttribute(group, "AFTER_THE_MARK");
    simkernel::DeleteEntity(simkernel::EntitiesOf(part)[0]);
    simkernel::CreatePart();
    // If the edits had no effect, the comparison after the rollback would prove nothing.
    ASSERT_NE(DescribeSession(), atMark);

    // Set after the changes, so that rolling back to the earlier mark has a later one to discard.
    const simkernel::MarkResult later = simkernel::SetMark();
    ASSERT_TRUE(later.ok());
    ASSERT_TRUE(simkernel::RollBack(mark.mark).ok());
    EXPECT_EQ(DescribeSession(), atMark);
    EXPECT_EQ(simkernel::GroupsOf(part), groupsAtMark);
    EXPECT_EQ(simkernel::FindAttDefTag("AFTER_THE_MARK"), 0);
    EXPECT_EQ(KTWI_COUNTED(FRU_delta_open_for_read), 1);
    // Two closes belong to the deltas written for the marks, the third to the delta read by the
    // rollback.
    EXPECT_EQ(KTWI_COUNTED(FRU_delta_close), 3);

    // The later mark went with what it marked; the mark itself stays.
    EXPECT_EQ(simkernel::Marks(), std::vector<int>{mark.mark});
    EXPECT_EQ(KTWI_COUNTED(FRU_delta_delete), 1);
    EXPECT_EQ(simkernel::RollBack(later.mark).status, simkernel::kUnknownMark);

    // New tags stay new: nothing created after the rollback reuses a tag.
    const int fresh = simkernel::CreatePart();
    // Even a number handed out for the discarded mark is not used again, so an old tag kept
    // somewhere cannot suddenly mean a new entity.
    EXPECT_GT(fresh, later.mark);
    for (int e : PartAndEntities(part)) {
        EXPECT_LT(e, fresh);
    }
    simkernel::DeleteEntity(fresh);
    // A second rollback to the same mark shows that its delta is not used up by being read.
    ASSERT_TRUE(simkernel::RollBack(mark.mark).ok());
    EXPECT_EQ(DescribeSession(), atMark);

    ASSERT_TRUE(simkernel::DropMark(mark.mark).ok());
    // One deletion was for the later mark during the rollback, the other is for this one.
    EXPECT_EQ(KTWI_COUNTED(FRU_delta_delete), 2);
    EXPECT_TRUE(simkernel::Marks().empty());
    EXPECT_EQ(simkernel::RollBack(mark.mark).status, simkernel::kUnknownMark);
    EXPECT_EQ(KTWI_COUNTED(FMALLO), KTWI_COUNTED(FMFREE));
}

TEST_F(HostClientTest, RollingBackUndoesAUserPropertyTheLibraryAdded) {
    int part = simkernel::CreatePart();
    PsWideChar group[] = {'M', 'a', 't', 0};
    PsWideChar nameText[] = {'D', 0};
    PsWideChar valueText[] = {'7', 0};
    PsWideChar* name = nameText;
    PsWideChar* value = valueText;
    // The property is added once before the mark and once after it. The rollback must keep the
    // first and take away only the second.
    ASSERT_TRUE(Ps_MiAttributes::AddUserProperty(part, group, name, value, 2));
    const std::string before = DescribeSession();
    const simkernel::MarkResult mark = simkernel::SetMark();
    ASSERT_TRUE(mark.ok());
    ASSERT_TRUE(Ps_MiAttributes::AddUserProperty(part, group, name, value, 2));
    ASSERT_NE(DescribeSession(), before);
    ASSERT_TRUE(simkernel::RollBack(mark.mark).ok());
    EXPECT_EQ(DescribeSession(), before);
}

TEST_F(HostClientTest, StoppingTheSessionDropsEveryMark) {
    simkernel::CreatePart();
    ASSERT_TRUE(simkernel::SetMark().ok());
    ASSERT_TRUE(simkernel::SetMark().ok());
    ASSERT_TRUE(simkernel::StopSession().ok());
    // Each mark owns one delta, and stopping the session must delete both through the host.
    EXPECT_EQ(KTWI_COUNTED(FRU_delta_delete), 2);
    EXPECT_TRUE(simkernel::Marks().empty());
}

}  // namespace

namespace {

// The switches are globals because the host functions are plain function pointers and cannot carry
// state of their own.
bool gFailMalloc = false;
bool gFailDeltaRead = false;

void MaybeFailingMalloc(int* size, char** block, int* status) {
    if (!gFailMalloc) {
        // Goes directly to FMALLO, not to the counting wrapper, so the FMALLO counter does not
        // move in this test.
        return FMALLO(size, block, status);
    }
    *block = nullptr;
    *status = 15;
}

int MaybeFailingDeltaRead(unsigned key, unsigned count, char* buffer) {
    // The buffer is left untouched on failure. The test expects the same 1082 back as hostStatus,
    // which shows that the kernel passes on the host's number.
    return gFailDeltaRead ? 1082 : FRU_delta_read(key, count, buffer);
}

TEST_F(HostClientTest, HostFailuresWhileLoadingOrRollingBackLeaveTheSessionUnchanged) {
    HostFunctions host = CountedHost();
    host.fmallo = &MaybeFailingMalloc;
    host.deltaRead = &MaybeFailingDeltaRead;
    // Cleared before the new session starts, so that the start, the save and the mark run with
    // working functions.
    gFailMalloc = gFailDeltaRead = false;
    StartFreshSession(host);
    const int part = BuildEveryFieldType();
    ASSERT_TRUE(simkernel::SavePart(part, "p.xmt", PartFormat::kText).ok());
    const simkernel::MarkResult mark = simkernel::SetMark();
    ASSERT_TRUE(mark.ok());
    // Created after the mark, so the rollback at the end has something to undo.
    simkernel::CreatePart();
    const std::string before = DescribeSession();

    gFailMalloc = true;
    const simkernel::LoadResult loaded = simkernel::LoadPart("p.xmt");
    EXPECT_EQ(loaded.status, simkernel::kNoMemory);
    EXPECT_NE(loaded.message.find("FMALLO reported 15"), std::string::npos) << loaded.message;
    // Switched off before the next failure is switched on, so each of the two steps meets a single
    // fault.
    gFailMalloc = false;

    gFailDeltaRead = true;
    const simkernel::HostResult rolledBack = simkernel::RollBack(mark.mark);
    EXPECT_EQ(rolledBack.status, simkernel::kHostFailure);
    EXPECT_EQ(rolledBack.hostStatus, 1082);
    gFailDeltaRead = false;
    EXPECT_EQ(DescribeSession(), before);

    // The delta was closed again and still serves.
    EXPECT_TRUE(simkernel::RollBack(mark.mark).ok());
    // The part created after the mark is gone now, so the description has to differ; equality
    // would mean that the rollback did nothing.
    EXPECT_NE(DescribeSession(), before);
}

}  // namespace
