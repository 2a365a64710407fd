// The report library in a kernel session that is not the simulated kernel's:
// the test kernel (test_kernel.h) holds the data of each example part, as the
// simulated kernel has it after loading the part's file, and the report the
// library makes there must be the one pmi-tool makes of that file
// (examples/expected). Also the library's contract at its interface.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "ktwi_pmi_report.h"
#include "ps_service.h"
#include "test_kernel.h"

namespace {

using nlohmann::ordered_json;

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A kernel session of the service layer around each test, as a translator
// runs the report: its end forgets the groups the accessors looked up.
class ReportLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        int status = -1;
        FSTART(&status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override {
        int status = -1;
        FSTOP(&status);
        EXPECT_EQ(test_kernel::LiveBlocks(), 0u) << "kernel memory left outstanding";
    }

    // Loads the dump of an example part; its part and listed entities.
    void LoadExample(const std::string& name) {
        const std::string dump = FileText(KTWI_REPORT_DUMP_DIR "/" + name + ".json");
        ASSERT_FALSE(dump.empty()) << "no dump of " << name;
        std::string error;
        ASSERT_TRUE(test_kernel::Load(dump, error)) << error;
        const nlohmann::json parsed = nlohmann::json::parse(dump);
        part_ = parsed.at("part").get<int>();
        listed_ = parsed.at("listed").get<std::vector<int>>();
        groups_ = parsed.at("groups").get<std::vector<int>>();
    }

    // The report of the part with these entities listed, parsed.
    ordered_json Report(const std::vector<int>& entities) {
        char* json = nullptr;
        const int status =
            KTWI_ReportPart(part_, entities.data(), static_cast<int>(entities.size()), &json);
        EXPECT_EQ(status, KTWI_REPORT_OK);
        if (json == nullptr) {
            return nullptr;
        }
        ordered_json report = ordered_json::parse(json);
        KTWI_ReleaseReport(json);
        return report;
    }

    int part_ = 0;
    std::vector<int> listed_, groups_;
};

class ExampleReportTest : public ReportLibraryTest,
                          public ::testing::WithParamInterface<std::string> {};

// Byte for byte: the expected report is pmi-tool's, through its document
// tree and nlohmann-json; the library writes its text as it goes.
TEST_P(ExampleReportTest, EqualsTheReportOfPmiTool) {
    LoadExample(GetParam());
    char* json = nullptr;
    ASSERT_EQ(KTWI_ReportPart(part_, listed_.data(), static_cast<int>(listed_.size()), &json),
              KTWI_REPORT_OK);
    const std::string report = json;
    KTWI_ReleaseReport(json);
    EXPECT_GT(test_kernel::Calls(), 0u) << "the library did not call the test kernel";
    std::string expected = FileText(KTWI_EXAMPLES_DIR "/expected/" + GetParam() + ".json");
    // pmi-tool names the file it read; the library has none.
    const std::size_t source = expected.find("\n  \"source\": {");
    ASSERT_NE(source, std::string::npos);
    expected.erase(source, expected.find("},", source) + 2 - source);
    EXPECT_EQ(report, expected);
}

std::vector<std::string> ExampleNames() {
    std::vector<std::string> names;
    std::stringstream list(KTWI_EXAMPLE_NAMES);
    for (std::string name; std::getline(list, name, ',');) {
        names.push_back(name);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleReportTest, ::testing::ValuesIn(ExampleNames()),
                         [](const auto& info) { return ktwi_test::CaseName(info.param); });

TEST_F(ReportLibraryTest, ReportsTheGroupsOfThePartWhenNothingIsListed) {
    LoadExample("features");
    const ordered_json report = Report({});
    const ordered_json& entities = report.at("entities");
    ASSERT_EQ(entities.size(), groups_.size() + 1);
    EXPECT_EQ(entities[0].at("kind"), "part");
    for (std::size_t i = 1; i < entities.size(); ++i) {
        EXPECT_EQ(entities[i].at("kind"), "group") << i;
    }
    EXPECT_FALSE(report.at("families").at("hole").empty());
}

TEST_F(ReportLibraryTest, ListsEachEntityOnceAndThePartFirst) {
    LoadExample("features");
    std::vector<int> entities = listed_;
    entities.insert(entities.begin(), {0, part_, listed_.front()});
    entities.push_back(listed_.back());
    EXPECT_EQ(Report(entities), Report(listed_));
}

struct ArgumentCase {
    const char* name;
    int part;  // 0: none; 1: the loaded part
    bool entities;
    int count;
    bool json;
    int status;
};

const ArgumentCase kArgumentCases[] = {
    {"NoDocumentPointer", 1, true, 1, false, KTWI_REPORT_BAD_ARGUMENT},
    {"NoPart", 0, true, 1, true, KTWI_REPORT_BAD_ARGUMENT},
    {"NegativeCount", 1, true, -1, true, KTWI_REPORT_BAD_ARGUMENT},
    {"NullListWithCount", 1, false, 2, true, KTWI_REPORT_BAD_ARGUMENT},
    {"NullListWithoutCount", 1, false, 0, true, KTWI_REPORT_OK},
};

class ArgumentTest : public ReportLibraryTest,
                     public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentTest, ReturnsItsCodeAndANullDocumentOnFailure) {
    LoadExample("features");
    const ArgumentCase& c = GetParam();
    char* json = reinterpret_cast<char*>(&part_);  // overwritten either way
    const int status =
        KTWI_ReportPart(c.part == 0 ? 0 : part_, c.entities ? listed_.data() : nullptr, c.count,
                        c.json ? &json : nullptr);
    EXPECT_EQ(status, c.status);
    if (c.json && status != KTWI_REPORT_OK) {
        EXPECT_EQ(json, nullptr);
    }
    if (c.json && status == KTWI_REPORT_OK) {
        ASSERT_NE(json, nullptr);
        EXPECT_TRUE(nlohmann::json::accept(json));
        KTWI_ReleaseReport(json);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, ArgumentTest, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReleaseReportTest, IgnoresNull) {
    KTWI_ReleaseReport(nullptr);
}

}  // namespace
