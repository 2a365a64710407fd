// The report's JSON text under its size limit: a small part that makes a
// large report (a frame naming its rows over and over, each row with many
// zone modifiers) is refused once its report would pass the limit, with
// nothing left behind; at exactly its size it is given whole.
#include "report_text.h"

#include <string>
#include <vector>

#include "annotation_groups.h"
#include "kernel_test.h"
#include "library_allocation.h"
#include "part_report.h"
#include "pmi/geometric_tolerance.h"
#include "report_json.h"

namespace {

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
        for (int k = 0; k < 100; ++k)
            rows.insert(rows.end(), {21, 22});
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

// The text as it goes and the document tree through nlohmann-json are the
// same bytes, here for a report whose records are many.
TEST_F(ReportSizeTest, EqualsTheDocumentTree) {
    const std::string text = pmi_report::ReportPartJson(part_, {});
    const std::string tree =
        pmi_report::ReportJson(pmi_report::ReportPart(part_, {}), nullptr).dump(2) + "\n";
    EXPECT_EQ(text, tree);
}

}  // namespace
