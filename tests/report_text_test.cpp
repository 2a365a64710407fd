// The report's JSON text under its size limit: a small part that makes a
// large report (a frame naming its rows over and over, each row with many
// zone modifiers) is refused once its report would pass the limit, with
// nothing left behind; at exactly its size it is given whole.
#include "report_text.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "annotation_groups.h"
#include "kernel_test.h"
#include "library_allocation.h"
#include "part_report.h"
#include "pmi/geometric_tolerance.h"

namespace {

// The report's events made into nlohmann-json's document, an independent
// serialisation to compare the text as it goes with.
class NlohmannSink : public pmi_report::ReportSink {
  public:
    void BeginRecord() override { Open(nlohmann::ordered_json::object()); }
    void EndRecord() override { Close(); }
    void BeginList() override { Open(nlohmann::ordered_json::array()); }
    void EndList() override { Close(); }
    void Key(std::string_view key) override { keys_.back().assign(key); }
    void Integer(long long value) override { Add(value); }
    void Real(double value) override {
        if (std::isfinite(value)) {
            Add(value);
        } else {
            Add(std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
        }
    }
    void Flag(bool value) override { Add(value); }
    void Text(std::string_view utf8) override { Add(std::string(utf8)); }

    nlohmann::ordered_json& Root() { return root_; }

  private:
    void Open(nlohmann::ordered_json container) {
        open_.push_back(std::move(container));
        keys_.emplace_back();
    }
    void Close() {
        nlohmann::ordered_json done = std::move(open_.back());
        open_.pop_back();
        keys_.pop_back();
        if (open_.empty()) {
            root_ = std::move(done);
        } else {
            Add(std::move(done));
        }
    }
    void Add(nlohmann::ordered_json value) {
        nlohmann::ordered_json& parent = open_.back();
        if (parent.is_object()) {
            parent[keys_.back()] = std::move(value);
        } else {
            parent.push_back(std::move(value));
        }
    }

    std::vector<nlohmann::ordered_json> open_;
    std::vector<std::string> keys_;
    nlohmann::ordered_json root_;
};

class ReportSizeTest : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        simkernel::SetFindLogEnabled(false);  // a log that only grows
        pmi_report::DefineLibraryDefinitions();
        part_ = simkernel::CreatePart();
        const AnnotationGroups groups(part_);
        std::vector<int> zoneModifiers;
        for (int id = 1000; id < 1040; ++id) {
            groups.ZoneModifier(id, 8, 1, 0.5);
            zoneModifiers.push_back(id);
        }
        for (int id : {21, 22}) {
            const int row = groups.Tagged(id);
            simkernel::SetInts(simkernel::AttachAttribute(
                                   row, AnnotationGroups::Definition(ktwi::kGeomTolRowDefinition)),
                               ktwi::kZoneModifierIdsField, zoneModifiers);
        }
        std::vector<int> rows;
        for (int k = 0; k < 100; ++k) {
            rows.insert(rows.end(), {21, 22});
        }
        const int frame = groups.Tagged(71);
        simkernel::SetInts(simkernel::AttachAttribute(
                               frame, AnnotationGroups::Definition(ktwi::kGeomTolRowsDefinition)),
                           ktwi::kRowIdsField, rows);
    }

    int part_ = 0;
};

TEST_F(ReportSizeTest, IsRefusedPastItsLimitAndGivenWholeAtIt) {
    const std::string whole(pmi_report::WriteReportJson(part_, {}).View());
    EXPECT_GT(whole.size(), 100000u) << "the part makes a large report";
    const std::size_t size = whole.size() + 1;  // with its terminating zero

    char* exact = pmi_report::WriteReportJson(part_, {}, size).Release();
    EXPECT_EQ(std::string(exact), whole);
    pmi_report::FreeReservedBlock(exact);

    for (const std::size_t limit : {size - 1, size / 2, std::size_t(4096), std::size_t(0)}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const std::ptrdiff_t live = library_allocation::LiveBlocks();
        EXPECT_THROW(pmi_report::WriteReportJson(part_, {}, limit), pmi_report::ReportTooLarge);
        ExpectKernelBalanced();
        EXPECT_EQ(library_allocation::LiveBlocks(), live) << "library blocks left behind";
    }
}

// The text as it goes and nlohmann-json's serialisation of the same report
// are the same bytes, here for a report whose records are many.
TEST_F(ReportSizeTest, EqualsNlohmannJsonsSerialisation) {
    const std::string text = pmi_report::ReportPartJson(part_, {});
    NlohmannSink sink;
    sink.BeginRecord();
    sink.Key("report");
    sink.Text(pmi_report::kReportKind);
    sink.Key("version");
    sink.Integer(pmi_report::kReportVersion);
    pmi_report::WriteReportMembers(ktwi::ReadPart(part_, {}), sink);
    sink.EndRecord();
    EXPECT_EQ(text, sink.Root().dump(2) + "\n");
    ExpectKernelBalanced();
}

}  // namespace
