// Feature control frames in the simulated kernel, in both layouts.
//
// Row layout: an annotation group with a KTWATTRIB_PMI_GEOM_TOL_3 record
// listing row ids; row groups and zone-modifier groups, each found by the id
// of its KTWATTRIB_TAG attribute. Flat layout: an annotation group with one
// record of a legacy definition (KTWATTRIB_PMI_GEOM_TOL_2 or
// KTWATTRIB_PMI_GEOM_TOL), defined by the test as stored files define it.
//
// The group lookup caches a part's groups at its first use, so a test creates
// every group before its first accessor call.
#ifndef KTWI_TESTS_GEOMETRIC_TOLERANCE_FIXTURE_H
#define KTWI_TESTS_GEOMETRIC_TOLERANCE_FIXTURE_H

#include <string>
#include <vector>

#include "attributes/attdef.h"
#include "kernel_test.h"
#include "mibody/mi_body.h"
#include "pmi/geometric_tolerance.h"
#include "pmi/zone_modifiers.h"

class GeomTolTest : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        part_ = simkernel::CreatePart();
        tagDef_ = Define(ktwi::RowNamed(ktwi::kMiBodyDefinitions, "KTWATTRIB_TAG"));
    }

    // A definition as the library creates it.
    static int Define(const ktwi::AttDefRow& row) {
        ktwi::AttDefHandle handle;
        ktwi::EnsureAttDef(row, handle);
        return handle.tag;
    }

    // The definitions of the row layout.
    void DefineRowLayout() {
        rowsDef_ = Define(ktwi::kGeomTolRowsDefinition);
        rowDef_ = Define(ktwi::kGeomTolRowDefinition);
        zoneModifierDef_ = Define(ktwi::kZoneModifierDefinition);
    }

    // A legacy flat definition: 26 fields of the types the layout reads
    // (fields 0 and 8, never read, as integers and reals). Defined once.
    static int DefineFlat(const std::string& name) {
        if (const int tag = simkernel::FindAttDefTag(name)) {
            return tag;
        }
        return simkernel::DefineAttDef(
            name, 5801, {6005},
            {5901, 5901, 5901, 5902, 5902, 5902, 5902, 5901, 5902, 5902, 5902, 5901, 5901,
             5901, 5901, 5902, 5902, 5902, 5901, 5901, 5910, 5910, 5910, 5910, 5910, 5910});
    }

    // A group of the part carrying the id.
    int Tagged(int id) {
        const int group = simkernel::CreateGroup(part_);
        simkernel::SetInts(simkernel::AttachAttribute(group, tagDef_), 0, {id});
        return group;
    }

    // A zone-modifier group.
    int ZoneModifier(int id, int type, int flag = 0, double magnitude = 0.0) {
        const int group = Tagged(id);
        const int record = simkernel::AttachAttribute(group, zoneModifierDef_);
        simkernel::SetInts(record, 0, {type});
        simkernel::SetInts(record, 1, {flag});
        simkernel::SetDoubles(record, 2, {magnitude});
        return group;
    }

    // Zone-modifier groups of ids base, base + 1, ... with these types; their
    // ids.
    std::vector<int> ZoneModifiers(int base, const std::vector<int>& types) {
        std::vector<int> ids;
        for (int type : types) {
            ZoneModifier(base, type);
            ids.push_back(base++);
        }
        return ids;
    }

    // The value the fixture stores in field `field` of row `row`'s record:
    // integers 100, 106 (row 0), 200, 206 (row 1); reals 11 to 14, 21 to 24.
    static double RowValue(int row, int field) {
        return field == 0 || field == 6 ? 100.0 * (row + 1) + field : 10.0 * (row + 1) + field;
    }

    // A row group of that id with a row record holding RowValue(values, f)
    // and the zone-modifier ids.
    int Row(int id, int values, const std::vector<int>& zoneModifiers = {}) {
        const int group = Tagged(id);
        const int record = simkernel::AttachAttribute(group, rowDef_);
        simkernel::SetInts(record, 0, {static_cast<int>(RowValue(values, 0))});
        for (int field = 1; field <= 4; ++field) {
            simkernel::SetDoubles(record, field, {RowValue(values, field)});
        }
        simkernel::SetInts(record, 5, zoneModifiers);
        simkernel::SetInts(record, 6, {static_cast<int>(RowValue(values, 6))});
        return group;
    }

    // An annotation group with a row-layout record listing the row ids;
    // frame_ is its record.
    int Frame(const std::vector<int>& rowIds) {
        const int annotation = simkernel::CreateGroup(part_);
        frame_ = simkernel::AttachAttribute(annotation, rowsDef_);
        simkernel::SetInts(frame_, 4, rowIds);
        return annotation;
    }

    // The value the fixture stores in field `field` of a flat record:
    // integers 1000 + field, reals field + 0.5.
    static double FlatValue(int field) {
        const bool real =
            (field >= 3 && field <= 6) || field == 9 || field == 10 || (field >= 15 && field <= 17);
        return real ? field + 0.5 : 1000.0 + field;
    }

    // An annotation group with a flat record of that definition holding
    // FlatValue in fields 1 to 19 and the zone-modifier codes in field 7;
    // flat_ is its record.
    int FlatFrame(int definition, const std::vector<int>& codes = {}) {
        const int annotation = simkernel::CreateGroup(part_);
        flat_ = simkernel::AttachAttribute(annotation, definition);
        for (int field = 1; field <= 19; ++field) {
            if (field == 7 || field == 8) {
                continue;
            }
            const double value = FlatValue(field);
            if (value >= 1000.0) {
                simkernel::SetInts(flat_, field, {static_cast<int>(value)});
            } else {
                simkernel::SetDoubles(flat_, field, {value});
            }
        }
        simkernel::SetInts(flat_, 7, codes);
        return annotation;
    }

    int part_ = 0;
    int tagDef_ = 0;
    int rowsDef_ = 0;
    int rowDef_ = 0;
    int zoneModifierDef_ = 0;
    int frame_ = 0;
    int flat_ = 0;
};

#endif  // KTWI_TESTS_GEOMETRIC_TOLERANCE_FIXTURE_H
