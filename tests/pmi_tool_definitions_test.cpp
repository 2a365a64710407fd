// pmi-tool takes the definitions a fixture does not describe from the library
// itself: it runs every read accessor of its report on no entity, which makes
// the library define what it knows. Every row of every definition table of
// the library must come out of that, exactly as the row gives it, and nothing
// else may.
#include <set>
#include <string>
#include <vector>

#include "attributes/attdef.h"
#include "features/hole_attributes.h"
#include "features/pattern_attributes.h"
#include "features/thread_attributes.h"
#include "kernel_test.h"
#include "mibody/mi_body.h"
#include "mibody/user_properties.h"
#include "part_report.h"
#include "pmi/annotation_display.h"
#include "pmi/datums.h"
#include "pmi/dimension_attributes.h"
#include "pmi/geometric_tolerance.h"
#include "pmi/modified_datums.h"
#include "pmi/zone_modifiers.h"

namespace {

using ktwi::AttDefRow;

std::vector<const AttDefRow*> LibraryRows() {
    std::vector<const AttDefRow*> rows;
    auto Add = [&rows](const auto& table) {
        for (const AttDefRow& row : table) {
            rows.push_back(&row);
        }
    };
    Add(ktwi::kHoleDefinitions);
    Add(ktwi::kThreadDefinitions);
    Add(ktwi::kPatternDefinitions);
    Add(ktwi::kDimensionDefinitions);
    Add(ktwi::kDatumDefinitions);
    Add(ktwi::kGeomTolDefinitions);
    Add(ktwi::kAnnotationDisplayDefinitions);
    Add(ktwi::kMiBodyDefinitions);
    Add(ktwi::kUserPropertyDefinitions);
    rows.push_back(&ktwi::kModifiedDatumDefinition);
    rows.push_back(&ktwi::kZoneModifierDefinition);
    return rows;
}

class PmiToolDefinitionsTest : public KernelTest {};

TEST_F(PmiToolDefinitionsTest, RunningTheReportOnNoEntityDefinesEveryRowOfTheLibrary) {
    pmi_report::DefineLibraryDefinitions();
    std::set<std::string> expected;
    for (const AttDefRow* row : LibraryRows()) {
        const std::string name = ktwi::MapAttDefName(row->name);
        expected.insert(name);
        const simkernel::AttDefInfo* def = simkernel::AttDefNamed(name);
        ASSERT_NE(def, nullptr) << name << " was not defined";
        EXPECT_EQ(def->attClass, row->attClass) << name;
        EXPECT_EQ(def->owners, std::vector<int>(row->owners)) << name;
        EXPECT_EQ(def->named, row->IsNamed()) << name;
        std::vector<int> types;
        std::vector<std::string> names;
        for (const ktwi::FieldSpec& field : row->fields) {
            types.push_back(field.type);
            if (field.name != nullptr) {
                names.push_back(field.name);
            }
        }
        EXPECT_EQ(def->fieldTypes, types) << name;
        EXPECT_EQ(def->fieldNames, names) << name;
    }
    // Nothing beyond the tables, and no entity or attribute either.
    for (const std::string& name : simkernel::AttDefNames()) {
        EXPECT_EQ(expected.count(name), 1u) << name << " is in no table of the library";
    }
    EXPECT_TRUE(simkernel::Bodies().empty());
}

}  // namespace
