// Geometric tolerances: the definition handle, the two layouts, row
// resolution, the zone-modifier accessors and their worked examples.
#include <iterator>
#include <map>
#include <string>

#include "case_names.h"
#include "geometric_tolerance_fixture.h"

namespace {

namespace sk = simkernel;
using ktwi::kGeomTol2Name;
using ktwi::kGeomTolName;

// A nonzero status for injected look-up failures; the tests depend only on its being an error.
constexpr int kLookupError = 5;
// Preset for outputs that may have to stay untouched. It differs from every value the fixture's
// rows and flat records hold, and being a whole number it survives the conversion to an integer
// output and back.
constexpr double kUnwritten = -7.0;

// ---- The single-value row accessors, from the family's table -------------------

constexpr int kIndexed = -1;

// One row accessor behind a common signature, so integer and real outputs, with or without a row
// index, can be tested in a single loop.
struct RowValueCase {
    const char* name;
    bool indexed;
    bool (*call)(int entity, int row, double& value);  // value in: the caller's, out: the result
};

// The output starts from the caller's value and is copied back whatever the result, so an accessor
// that writes nothing leaves the preset visible. The leading plus turns the captureless lambda
// into a plain function pointer that the table can store.
#define KTWI_TEST_CALL(Out, ...)              \
    +[](int entity, int row, double& value) { \
        (void)row;                            \
        Out out = static_cast<Out>(value);    \
        const bool result = __VA_ARGS__;      \
        value = static_cast<double>(out);     \
        return result;                        \
    }
#define KTWI_TEST_CASE_Primary(function, Out) \
    {#function, false, KTWI_TEST_CALL(Out, Ps_MiAttributes::function(entity, out))},
// Primary and composite accessors take the same arguments, since neither has a row index. Which
// row they read is stated only in kExpected.
#define KTWI_TEST_CASE_Composite KTWI_TEST_CASE_Primary
#define KTWI_TEST_CASE_Indexed(function, Out) \
    {#function, true, KTWI_TEST_CALL(Out, Ps_MiAttributes::function(entity, row, out))},
// The row word of the table entry is pasted onto the macro name and so picks the call form. The
// field numbers and the kind are ignored here, which keeps a wrong number in the family's table
// from confirming itself.
#define KTWI_TEST_CASE(function, Out, row, rowField, flatField, kind) \
    KTWI_TEST_CASE_##row(function, Out)
const RowValueCase kRowValueCases[] = {KTWI_GEOM_TOL_ROW_VALUE_ACCESSORS(KTWI_TEST_CASE)};
#undef KTWI_TEST_CASE

// What each accessor must read, written out independently of the table.
struct Expected {
    // For an indexed accessor the row comes from the caller, so kIndexed stands here in place of a
    // number.
    int row;                    // 0, 1, or kIndexed
    int rowField;               // field of the row record
    int flatField;              // field of the flat record
    bool zeroedInRows = false;  // written (0) when the row has no record
    bool zeroedInFlat = false;  // written (0) when the flat read fails
};
// The indexed accessors have the flat fields of the primary ones, because a flat record has no
// rows to choose from. Only the three diameter codes write 0 for a row without a record, and only
// GetAttGeomTolRowDiameterModifierType does so after a failed flat read.
const std::map<std::string, Expected> kExpected = {
    {"GetAttGeomTolModDiaType", {0, 0, 2, true}},
    {"GetAttGeomTolTolMagnitude", {0, 1, 3}},
    {"GetAttGeomTolRefinementTol", {0, 2, 4}},
    {"GetAttGeomTolRateUnit1", {0, 3, 5}},
    {"GetAttGeomTolRateUnit2", {0, 4, 6}},
    {"GetAttGeomTolDatumReferenceFrame", {0, 6, 12}},
    {"GetAttGeomTolCompositeDiaType", {1, 0, 14, true}},
    {"GetAttGeomTolCompositeTolMagnitude", {1, 1, 15}},
    {"GetAttGeomTolCompositeTolRateUnit1", {1, 3, 16}},
    {"GetAttGeomTolCompositeTolRateUnit2", {1, 4, 17}},
    {"GetAttGeomTolCompositeDatumReferenceFrame", {1, 6, 19}},
    {"GetAttGeomTolRowDiameterModifierType", {kIndexed, 0, 2, true, true}},
    {"GetAttGeomTolRowTolMagnitude", {kIndexed, 1, 3}},
    {"GetAttGeomTolRowRefinementTol", {kIndexed, 2, 4}},
    {"GetAttGeomTolRowRateUnit1", {kIndexed, 3, 5}},
    {"GetAttGeomTolRowRateUnit2", {kIndexed, 4, 6}},
    {"GetAttGeomTolRowDatumReferenceFrame", {kIndexed, 6, 12}},
};

const Expected& ExpectedOf(const RowValueCase& c) {
    return kExpected.at(c.name);
}

enum class Layout { kRows, kFlat2, kFlat };

std::string LayoutName(const ::testing::TestParamInfo<Layout>& info) {
    switch (info.param) {
        case Layout::kRows:
            return "Rows";
        case Layout::kFlat2:
            return "Flat2";
        case Layout::kFlat:
            return "Flat";
    }
    // Reached only for a value outside the enumerators; it keeps the function from ending without
    // a return.
    return "";
}

class GeomTolLayoutTest : public GeomTolTest, public ::testing::WithParamInterface<Layout> {
  protected:
    // A two-row frame in the layout under test (row groups created out of
    // order, so rows are found by id), plus a bare group.
    int MakeFrame(const std::vector<int>& primaryZoneModifiers = {}) {
        if (GetParam() == Layout::kRows) {
            DefineRowLayout();
            // Id 22 is created first but listed second, so it must come out as row 1 with the
            // values 200, 21 to 24 and 206. Taking rows in order of creation would swap the two.
            Row(22, 1);
            Row(21, 0, primaryZoneModifiers);
            return Frame({21, 22});
        }
        return FlatFrame(DefineFlat(GetParam() == Layout::kFlat2 ? kGeomTol2Name : kGeomTolName));
    }
};

INSTANTIATE_TEST_SUITE_P(Layouts, GeomTolLayoutTest,
                         ::testing::Values(Layout::kRows, Layout::kFlat2, Layout::kFlat),
                         LayoutName);

TEST(GeomTolTable, EveryTableRowHasAnExpectation) {
    EXPECT_EQ(std::size(kRowValueCases), kExpected.size());
    for (const RowValueCase& c : kRowValueCases) {
        // Stops the test on a missing name, because ExpectedOf on the next line would throw for
        // it.
        ASSERT_TRUE(kExpected.count(c.name)) << c.name;
        EXPECT_EQ(c.indexed, ExpectedOf(c).row == kIndexed) << c.name;
    }
}

// In the row layout GetAttGeomTolCompositeTolMagnitude reads field 1 of row 1, 10 * 2 + 1 = 21. In
// a flat record it reads field 15, which holds 15.5.
TEST_P(GeomTolLayoutTest, EveryRowValueComesFromItsRowAndField) {
    const int annotation = MakeFrame();
    for (const RowValueCase& c : kRowValueCases) {
        SCOPED_TRACE(c.name);
        const Expected& e = ExpectedOf(c);
        // Indexed accessors are asked for row 1; the flat layout ignores it.
        const int row = e.row == kIndexed ? 1 : e.row;
        double value = kUnwritten;
        // The index 1 reaches only the indexed accessors; the call wrappers of the others discard
        // it.
        EXPECT_TRUE(c.call(annotation, 1, value));
        EXPECT_DOUBLE_EQ(value, GetParam() == Layout::kRows ? RowValue(row, e.rowField)
                                                            : FlatValue(e.flatField));
        // Asking for row 0 as well shows that the index is really used:
        // GetAttGeomTolRowTolMagnitude gives 21 for row 1 and 11 for row 0.
        if (c.indexed && GetParam() == Layout::kRows) {
            EXPECT_TRUE(c.call(annotation, 0, value));
            EXPECT_DOUBLE_EQ(value, RowValue(0, e.rowField));
        }
        ExpectKernelBalanced();
    }
}

TEST_P(GeomTolLayoutTest, AnnotationWithoutRecordGivesFalseAndNothingWritten) {
    // The frame exists but is not asked. It makes sure that the layout's definitions are in the
    // session, so the false results come from the entity having no record.
    MakeFrame();
    const int bare = sk::CreateGroup(part_);
    for (const RowValueCase& c : kRowValueCases) {
        SCOPED_TRACE(c.name);
        for (int entity : {bare, 0}) {
            double value = kUnwritten;
            EXPECT_FALSE(c.call(entity, 0, value));
            EXPECT_EQ(value, kUnwritten);
        }
    }
    int count = -7;
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolRowCount(bare, count));
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolZoneModifierCount(bare, count));
    EXPECT_EQ(count, -7);
}

// Accessors whose field depends on the layout have to look up this definition before they can
// choose. When that fails they must not fall back to a guess, even on a row-layout frame whose
// record is perfectly readable.
TEST_P(GeomTolLayoutTest, LookupErrorOfTheSecondDefinitionUnderRuleAGivesFalse) {
    const int annotation = MakeFrame();
    sk::InjectFindError(kGeomTol2Name, kLookupError);
    for (const RowValueCase& c : kRowValueCases) {
        SCOPED_TRACE(c.name);
        double value = kUnwritten;
        EXPECT_FALSE(c.call(annotation, 0, value));
        EXPECT_EQ(value, kUnwritten);
    }
    int count = -7;
    double magnitude = kUnwritten;
    // Null presets make an array handed out despite the failure visible in the check on types
    // below.
    PMIZoneModifierType* types = nullptr;
    int* flags = nullptr;
    double* magnitudes = nullptr;
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolRowCount(annotation, count));
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolZoneModifierCount(annotation, count));
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolZoneModifierType(annotation, 0, count));
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolCompositeZoneModifierType(annotation, count));
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolProjectedMagnitude(annotation, magnitude));
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolProfileShift(annotation, magnitude));
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolRowZoneModifiers(annotation, 0, count, types, flags,
                                                                magnitudes));
    EXPECT_EQ(count, -7);
    EXPECT_EQ(magnitude, kUnwritten);
    EXPECT_EQ(types, nullptr);

    // The tolerance type has no layout to choose: the error does not reach it.
    // (In a KTWATTRIB_PMI_GEOM_TOL_2 session the same error also hides that
    // definition from the handle, so the check is made on the row layout.)
    if (GetParam() == Layout::kRows) {
        sk::SetInts(frame_, 1, {4});
        PMIToleranceType type = PMIToleranceTypeNone;
        EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolTolType(annotation, type));
        EXPECT_EQ(type, 4);
    }
}

// The field is the same in all layouts, so this accessor needs no choice of layout. Unlike most
// row values, a failed read overwrites the caller's variable: 42 from the read before becomes 0.
TEST_P(GeomTolLayoutTest, ToleranceTypeIsFieldOneInEveryLayoutAndZeroWhenUnreadable) {
    const int annotation = MakeFrame();
    const int record = GetParam() == Layout::kRows ? frame_ : flat_;
    sk::SetInts(record, 1, {42});
    PMIToleranceType type = PMIToleranceTypeNone;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolTolType(annotation, type));
    EXPECT_EQ(type, 42);
    sk::ClearField(record, 1);
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolTolType(annotation, type));
    EXPECT_EQ(type, 0) << "a failed read writes 0";
}

// The flags sit in fields 2 and 3 of a row-layout record and in fields 11 and 13 of a flat one. A
// stored 2 is a successful read of a flag that is not set, while an empty field is a failed read
// that still writes false.
TEST_P(GeomTolLayoutTest, FlagsAreTrueExactlyForOneAndFalseWhenUnreadable) {
    const int annotation = MakeFrame();
    const bool rows = GetParam() == Layout::kRows;
    const int record = rows ? frame_ : flat_;
    const int allAroundField = rows ? 2 : 11;
    const int compositeField = rows ? 3 : 13;
    struct Case {
        std::vector<int> stored;
        bool result;
        bool flag;
    };
    for (const Case& c : {Case{{1}, true, true}, Case{{2}, true, false}, Case{{}, false, false}}) {
        sk::SetInts(record, allAroundField, c.stored);
        sk::SetInts(record, compositeField, c.stored);
        // Each flag starts as the opposite of what is expected, so the comparison passes only if
        // the accessor wrote it, also when the result is false.
        bool allAround = !c.flag;
        bool composite = !c.flag;
        EXPECT_EQ(Ps_MiAttributes::IsAttGeomTolAllAround(annotation, allAround), c.result);
        EXPECT_EQ(Ps_MiAttributes::IsAttGeomTolComposite(annotation, composite), c.result);
        EXPECT_EQ(allAround, c.flag);
        EXPECT_EQ(composite, c.flag);
    }
}

// A failed look-up differs from an unreadable field: here the presets stay true, whereas an
// unreadable field makes the flag false.
TEST_P(GeomTolLayoutTest, LookupErrorUnderRuleBGivesFalseAndNothingWritten) {
    const int annotation = MakeFrame();
    sk::InjectFindError(kGeomTolName, kLookupError);
    bool allAround = true;
    bool composite = true;
    EXPECT_FALSE(Ps_MiAttributes::IsAttGeomTolAllAround(annotation, allAround));
    EXPECT_FALSE(Ps_MiAttributes::IsAttGeomTolComposite(annotation, composite));
    EXPECT_TRUE(allAround);
    EXPECT_TRUE(composite);
}

TEST_P(GeomTolLayoutTest, RowCountIsTheRowListOrOneForTheFlatLayout) {
    const int annotation = MakeFrame();
    if (GetParam() != Layout::kRows) {
        // A composite flat record also holds values for a second row, yet it must still be counted
        // as one row.
        sk::SetInts(flat_, 13, {1});  // composite, still one frame
    }
    int count = -7;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolRowCount(annotation, count));
    EXPECT_EQ(count, GetParam() == Layout::kRows ? 2 : 1);
}

// ---- Rows that are not there ------------------------------------------------------

// A row the frame does not list is not looked up at all, so no group, not
// even one whose id is 0, stands in for it.
TEST_F(GeomTolTest, RowsOutsideTheFrameAreTrueWithNothingWritten) {
    DefineRowLayout();
    // Bait for a look-up by id 0. Its record holds row 1 values and a zone modifier, so using it
    // for an unlisted row would change the outputs below.
    Row(0, 1, {41});  // a row group whose id is 0
    ZoneModifier(41, 2);
    Row(21, 0);
    const int oneRow = Frame({21});
    const int unresolved = Frame({21, 99});  // row 1 names no group
    struct Case {
        int annotation;
        int index;
    };
    // The pairs cover a negative index, an index past a one-row list, a listed id without a group
    // and an index past a two-row list. Composite accessors ignore the index and always want row
    // 1, which is absent in both frames.
    for (const Case& frame :
         {Case{oneRow, -1}, Case{oneRow, 1}, Case{unresolved, 1}, Case{unresolved, 2}}) {
        for (const RowValueCase& c : kRowValueCases) {
            // Primary accessors read row 0, which both frames have, so they would rightly write a
            // value.
            if (ExpectedOf(c).row == 0) {
                continue;
            }
            SCOPED_TRACE(std::string(c.name) + " index " + std::to_string(frame.index));
            double value = kUnwritten;
            // A row that is not there is no error: the result is true and the caller's preset
            // stays. Even the diameter codes are left alone, unlike for a row group that exists
            // without a row record.
            EXPECT_TRUE(c.call(frame.annotation, frame.index, value));
            EXPECT_EQ(value, kUnwritten);
        }
        int count = -7;
        PMIZoneModifierType* types = nullptr;
        int* flags = nullptr;
        double* magnitudes = nullptr;
        EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolRowZoneModifiers(
            frame.annotation, frame.index, count, types, flags, magnitudes));
        // This accessor does write in the same situation: the count becomes 0, so a caller looping
        // over it does nothing.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(types, nullptr);
        ExpectKernelBalanced();
    }
}

// Lies between a missing row and an unreadable one. The group is found, so the diameter codes are
// set to 0, but with no record to read the other outputs keep their presets, and the result is
// still true.
TEST_F(GeomTolTest, RowGroupWithoutRowRecordWritesOnlyTheZeroedCodes) {
    DefineRowLayout();
    Row(21, 0);
    Tagged(22);  // found by id, but carries no row record
    const int annotation = Frame({21, 22});
    for (const RowValueCase& c : kRowValueCases) {
        const Expected& e = ExpectedOf(c);
        if (e.row == 0) {
            continue;
        }
        SCOPED_TRACE(c.name);
        double value = kUnwritten;
        EXPECT_TRUE(c.call(annotation, 1, value));
        EXPECT_EQ(value, e.zeroedInRows ? 0.0 : kUnwritten);
    }
}

TEST_F(GeomTolTest, FlatRecordWithoutValuesGivesFalse) {
    const int annotation = sk::CreateGroup(part_);
    // The record is attached without setting a field, so every read fails. The result is false for
    // all accessors, and only GetAttGeomTolRowDiameterModifierType has put 0 in its output by
    // then.
    flat_ = sk::AttachAttribute(annotation, DefineFlat(kGeomTol2Name));
    for (const RowValueCase& c : kRowValueCases) {
        SCOPED_TRACE(c.name);
        double value = kUnwritten;
        EXPECT_FALSE(c.call(annotation, 0, value));
        EXPECT_EQ(value, ExpectedOf(c).zeroedInFlat ? 0.0 : kUnwritten);
    }
}

TEST_F(GeomTolTest, UnreadableRowListGivesFalse) {
    DefineRowLayout();
    Row(21, 0);
    const int annotation = Frame({21});
    // An unreadable list must not pass for an empty one. A frame that merely lacks the row gives
    // true with nothing written, whereas here the caller has to learn that the read failed.
    sk::InjectError(sk::Fn::ATTRIB_ask_ints, 20, 0, 1);  // the row-list read
    double magnitude = kUnwritten;
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolTolMagnitude(annotation, magnitude));
    EXPECT_EQ(magnitude, kUnwritten);
}

// ---- Definitions and the geometric-tolerance handle ---------------------------------

void ExpectMatchesRow(const ktwi::AttDefRow& row) {
    // Compares what the simulated session holds with the library's own definition row: class,
    // owners, and the types and names of the fields in order.
    const sk::AttDefInfo* def = sk::AttDefNamed(row.name);
    // A fatal assertion leaves only this helper, before the null pointer is used below; the
    // calling test goes on.
    ASSERT_NE(def, nullptr) << row.name;
    EXPECT_EQ(def->attClass, row.attClass);
    EXPECT_EQ(def->owners, std::vector<int>(row.owners));
    // Types and names are gathered in two lists because the simulated kernel reports them that
    // way. Their order matters, as accessors address fields by position.
    std::vector<int> types;
    std::vector<std::string> names;
    for (const ktwi::FieldSpec& field : row.fields) {
        types.push_back(field.type);
        names.push_back(field.name);
    }
    EXPECT_EQ(def->fieldTypes, types);
    EXPECT_EQ(def->fieldNames, names);
    EXPECT_TRUE(def->named);
}

TEST_F(GeomTolTest, EmptySessionGetsTheRowLayoutDefinitionsOnlyWhereNeeded) {
    const int bare = sk::CreateGroup(part_);
    double value = kUnwritten;
    // A read on a group with no attribute is enough to create the frame definition. The accessor
    // still gives false, and it stops before it needs the row definition.
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolTolMagnitude(bare, value));
    ExpectMatchesRow(ktwi::kGeomTolRowsDefinition);
    EXPECT_EQ(sk::AttDefNamed("KTWATTRIB_PMI_GEOMTOLROW"), nullptr)
        << "single-value readers add the row definition only after reading a frame";
    EXPECT_EQ(sk::AttDefNamed(kGeomTol2Name), nullptr);
    EXPECT_EQ(sk::AttDefNamed(kGeomTolName), nullptr);

    int count = 0;
    // The zone-modifier accessor needs all three definitions of the row layout, so it adds the two
    // that are still absent, even though this group has no frame.
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolZoneModifierCount(bare, count));
    ExpectMatchesRow(ktwi::kGeomTolRowDefinition);
    ExpectMatchesRow(ktwi::kZoneModifierDefinition);

    // With the counters cleared, a second identical call must find the definitions and create
    // none; otherwise each read would add to the session.
    sk::ClearCallCounts();
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolZoneModifierCount(bare, count));
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 0);
}

TEST_F(GeomTolTest, FlatSessionCreatesNothing) {
    // One legacy definition is enough to settle the session's layout. The row-layout definition
    // must not be added beside it, not even by the accessor that would otherwise create all three.
    DefineFlat(kGeomTolName);
    const int bare = sk::CreateGroup(part_);
    int count = 0;
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolZoneModifierCount(bare, count));
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 0);
    EXPECT_EQ(sk::AttDefNamed("KTWATTRIB_PMI_GEOM_TOL_3"), nullptr);
}

TEST_F(GeomTolTest, LookupErrorOfTheRowLayoutDefinitionGivesFalseAndCreatesNothing) {
    DefineRowLayout();
    Row(21, 0);
    const int annotation = Frame({21});
    // Gives the frame a readable tolerance type, so the false result below can only come from the
    // failing look-up.
    sk::SetInts(frame_, 1, {3});
    sk::InjectFindError("KTWATTRIB_PMI_GEOM_TOL_3", kLookupError);
    sk::ClearCallCounts();
    PMIToleranceType type = PMIToleranceTypeNone;
    int count = -7;
    bool flag = true;
    PsWideChar* note = nullptr;
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolTolType(annotation, type));
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolRowCount(annotation, count));
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolZoneModifierCount(annotation, count));
    EXPECT_FALSE(Ps_MiAttributes::IsAttGeomTolAllAround(annotation, flag));
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolNote(annotation, note));
    EXPECT_EQ(type, PMIToleranceTypeNone);
    EXPECT_EQ(count, -7);
    EXPECT_TRUE(flag);
    EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 0);
    // Five accessors were called and the log holds five entries, so each one gave up at its first
    // look-up instead of trying the legacy names.
    EXPECT_EQ(sk::FindLog(), std::vector<std::string>(5, "KTWATTRIB_PMI_GEOM_TOL_3"))
        << "nothing else is looked up";
}

// The flat definitions' look-ups: an error gives false with nothing written
// and nothing created, whichever accessor asks, as an error on the row
// layout's name does.
TEST_F(GeomTolTest, LookupErrorOfAFlatDefinitionGivesFalseAndCreatesNothing) {
    for (const char* failing : {kGeomTol2Name, kGeomTolName}) {
        SCOPED_TRACE(failing);
        // The record always belongs to KTWATTRIB_PMI_GEOM_TOL, while the failing name changes. In
        // the first pass the fault therefore hits a definition that the record does not even use,
        // and the accessors must still refuse.
        const int annotation = FlatFrame(DefineFlat(kGeomTolName));
        sk::SetInts(flat_, 11, {1});
        sk::InjectFindError(failing, kLookupError);
        PMIToleranceType type = PMIToleranceTypeNone;
        bool flag = false;
        double magnitude = kUnwritten;
        PsWideChar* note = nullptr;
        EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolTolType(annotation, type));
        EXPECT_FALSE(Ps_MiAttributes::IsAttGeomTolAllAround(annotation, flag));
        EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolTolMagnitude(annotation, magnitude));
        EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolNote(annotation, note));
        EXPECT_EQ(type, PMIToleranceTypeNone);
        EXPECT_FALSE(flag);
        EXPECT_EQ(magnitude, kUnwritten);
        EXPECT_EQ(note, nullptr);
        // A failed look-up says nothing about whether the flat definition exists. Taking it for
        // "not there" would add the row layout to a session of flat records.
        EXPECT_EQ(sk::AttDefNamed("KTWATTRIB_PMI_GEOM_TOL_3"), nullptr);
        // Once the fault is gone the same record reads as 1, so the failures left no lasting state
        // behind.
        sk::ClearFaults();
        EXPECT_TRUE(Ps_MiAttributes::IsAttGeomTolAllAround(annotation, flag));
        EXPECT_TRUE(flag);
        ExpectKernelBalanced();
    }
}

TEST_F(GeomTolTest, SessionHoldingBothLayoutsReadsRowRecordsAsRows) {
    DefineRowLayout();
    DefineFlat(kGeomTol2Name);
    Row(22, 1);
    Row(21, 0);
    const int annotation = Frame({21, 22});
    // Makes a mix-up visible: read with flat field numbers the magnitude would come from field 3,
    // where this record holds the flag, instead of from row 0, whose field 1 is 11.
    sk::SetInts(frame_, 3, {1});  // "Composite": the flat layout's magnitude field
    double magnitude = kUnwritten;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolTolMagnitude(annotation, magnitude));
    EXPECT_EQ(magnitude, RowValue(0, 1));
    int count = 0;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolRowCount(annotation, count));
    EXPECT_EQ(count, 2);
    bool composite = false;
    EXPECT_TRUE(Ps_MiAttributes::IsAttGeomTolComposite(annotation, composite));
    EXPECT_TRUE(composite);
}

// ---- Zone modifiers, row layout -------------------------------------------------------

struct CountCase {
    // The zone-modifier types of row 0 in list order, and the count that the accessor must report
    // for them.
    std::vector<int> types;
    int count;
};

class ZoneModifierCountTest : public GeomTolTest,
                              public ::testing::WithParamInterface<CountCase> {};

// The types 8, 10, 1, 2, 3 lose two entries and give 3. An empty list gives 0, which is raised to
// 2. Type 9 is counted, so 9, 1, 2 gives 3.
TEST_P(ZoneModifierCountTest, LeavesOutTypesEightAndTenAndNeverReportsFewerThanTwo) {
    DefineRowLayout();
    Row(21, 0, ZoneModifiers(40, GetParam().types));
    const int annotation = Frame({21});
    int count = -7;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolZoneModifierCount(annotation, count));
    EXPECT_EQ(count, GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, ZoneModifierCountTest,
                         ::testing::Values(CountCase{{}, 2}, CountCase{{8, 1, 2}, 2},
                                           CountCase{{1, 2, 3, 4}, 4},
                                           CountCase{{8, 10, 1, 2, 3}, 3}, CountCase{{9, 1, 2}, 3}),
                         [](const ::testing::TestParamInfo<CountCase>& info) {
                             std::string name = "Types";
                             for (const int type : info.param.types) {
                                 name += "_" + ktwi_test::CaseName(type);
                             }
                             return name;
                         });

// Id 99 names no group, so there is no list to count. The minimum of 2 applies here too, and the
// result is true.
TEST_F(GeomTolTest, ZoneModifierCountWithoutPrimaryRowIsTwo) {
    DefineRowLayout();
    const int annotation = Frame({99});
    int count = -7;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolZoneModifierCount(annotation, count));
    EXPECT_EQ(count, 2);
}

// The index runs over the stored list, not over the entries that the count includes. For types 8,
// 1, 2 the count is 2, yet index 2 is valid and gives type 2; a loop up to the count would miss
// it.
TEST_F(GeomTolTest, ZoneModifierTypeIndexesTheWholeListOfRowZero) {
    DefineRowLayout();
    Row(21, 0, ZoneModifiers(40, {8, 1, 2}));
    Row(22, 0, {0, 99, 40});  // no zone modifier, an id naming no group
    const int annotation = Frame({21});
    const int gaps = Frame({22});
    int count = 0;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolZoneModifierCount(annotation, count));
    EXPECT_EQ(count, 2);
    struct Case {
        int annotation;
        int index;
        int type;
    };
    // Three outcomes share the result true. An index outside the list and an id of 0 write 0, an
    // id without a group writes nothing, so -7 stays, and a resolved id writes its type.
    for (const Case& c : {Case{annotation, 0, 8}, Case{annotation, 1, 1}, Case{annotation, 2, 2},
                          Case{annotation, 3, 0}, Case{annotation, -1, 0}, Case{gaps, 0, 0},
                          Case{gaps, 1, -7}, Case{gaps, 2, 8}}) {
        int type = -7;
        EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolZoneModifierType(c.annotation, c.index, type));
        EXPECT_EQ(type, c.type) << "index " << c.index;
    }
}

// Walking row 0, id 99 has no group and 40 has flag 0, so both are passed over. 41, of type 10,
// gives the profile shift 0.2 and 42, of type 8, the projected magnitude 0.3. 43 would also be a
// profile shift, but comes too late.
TEST_F(GeomTolTest, ProfileShiftAndProjectedMagnitudeTakeTheFirstFlaggedModifier) {
    DefineRowLayout();
    ZoneModifier(40, 9, 0, 0.7);  // profile shift without a magnitude
    ZoneModifier(41, 10, 1, 0.2);
    ZoneModifier(42, 8, 1, 0.3);
    ZoneModifier(43, 9, 1, 0.9);
    Row(21, 0, {99, 40, 41, 42, 43});
    Row(22, 0, {43});
    const int annotation = Frame({21});
    const int withoutProjected = Frame({22});
    double shift = kUnwritten;
    double projected = kUnwritten;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolProfileShift(annotation, shift));
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolProjectedMagnitude(annotation, projected));
    EXPECT_DOUBLE_EQ(shift, 0.2);
    EXPECT_DOUBLE_EQ(projected, 0.3);
    // The variable still holds 0.3 from the call above, so reading 0.0 proves that the accessor
    // writes a zero when the row has no modifier of type 8.
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolProjectedMagnitude(withoutProjected, projected));
    EXPECT_EQ(projected, 0.0);
}

// The first id of row 1 decides. If it names a group, that type is the answer; if it names none,
// the first type 1, 2 or 3 in row 0 is taken instead.
TEST_F(GeomTolTest, CompositeZoneModifierTypeFallsBackToRowZero) {
    DefineRowLayout();
    ZoneModifiers(40, {8, 2, 5});  // 40, 41, 42
    Row(21, 0, {99, 40, 41});      // row 0: types 8 then 2
    Row(22, 1, {77, 42});          // row 1: first id names no group
    Row(23, 1, {42});              // row 1: first id of type 5
    Row(24, 1, {0, 42});           // row 1: first id 0
    Row(25, 0, {40});              // row 0 without a type 1, 2 or 3
    const int fallback = Frame({21, 22});
    const int direct = Frame({21, 23});
    const int zeroId = Frame({21, 24});
    const int oneRow = Frame({21});
    const int noCandidate = Frame({25, 22});
    struct Case {
        int annotation;
        int type;
    };
    // In the first frame id 77 has no group, so row 0 is walked: 99 is absent, 40 is type 8, 41
    // gives 2. An id of 0 or a missing row 1 gives 0 without that fallback. In the last frame row
    // 0 offers only type 8, so nothing is written.
    for (const Case& c : {Case{fallback, 2}, Case{direct, 5}, Case{zeroId, 0}, Case{oneRow, 0},
                          Case{noCandidate, -7}}) {
        int type = -7;
        EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolCompositeZoneModifierType(c.annotation, type));
        EXPECT_EQ(type, c.type);
    }
}

TEST_F(GeomTolTest, RowZoneModifiersWalkTheRowAndZeroWhatDoesNotResolve) {
    DefineRowLayout();
    ZoneModifier(40, 8, 1, 0.3);
    ZoneModifier(41, 2, 5, 1.5);
    ZoneModifier(42, 4, 0, 9.0);  // no magnitude: 0.0 whatever is stored
    Tagged(43);                   // a group without a zone-modifier record
    Row(21, 0, {});
    // Six ids for six different outcomes: a full modifier, id 0, an id without a group, a flag
    // other than 1, a flag of 0, and a group without a zone-modifier record.
    Row(22, 1, {40, 0, 99, 41, 42, 43});
    const int annotation = Frame({21, 22});

    int count = -7;
    PMIZoneModifierType* types = nullptr;
    int* flags = nullptr;
    double* magnitudes = nullptr;
    // Has to stop the test on failure, because the arrays are read below up to the count.
    ASSERT_TRUE(Ps_MiAttributes::GetAttGeomTolRowZoneModifiers(annotation, 1, count, types, flags,
                                                               magnitudes));
    ASSERT_EQ(count, 6);
    // The arrays keep one element per listed id, so positions match the row's list even where
    // nothing resolves; such places hold 0 in all three. The flag is passed on as stored, 5 for id
    // 41, and its magnitude 1.5 is kept because the flag is not 0.
    const std::vector<int> expectedTypes = {8, 0, 0, 2, 4, 0};
    const std::vector<int> expectedFlags = {1, 0, 0, 5, 0, 0};
    const std::vector<double> expectedMagnitudes = {0.3, 0.0, 0.0, 1.5, 0.0, 0.0};
    EXPECT_EQ(std::vector<int>(types, types + count), expectedTypes);
    EXPECT_EQ(std::vector<int>(flags, flags + count), expectedFlags);
    EXPECT_EQ(std::vector<double>(magnitudes, magnitudes + count), expectedMagnitudes);
    // The caller owns the three arrays and releases each of them separately. The call also sets
    // the pointer to null, which lets the same variables be used again for row 0 below.
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(types));
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(flags));
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(magnitudes));
    EXPECT_EQ(types, nullptr);
    EXPECT_TRUE(Ps_MiAttributes::ReleaseMemoryOf(types)) << "null stays null";
    ExpectKernelBalanced();

    // Row 0 lists none: count 0, no arrays.
    count = -7;
    // With an empty list there is nothing to release afterwards: the result is true and the
    // pointers stay null.
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolRowZoneModifiers(annotation, 0, count, types, flags,
                                                               magnitudes));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(types, nullptr);
    EXPECT_EQ(flags, nullptr);
    EXPECT_EQ(magnitudes, nullptr);
}

// A zone-modifier id of 0 names no zone modifier: it is never looked up, so
// a group whose id is 0 does not stand in for it.
TEST_F(GeomTolTest, ZoneModifierIdZeroIsNeverLookedUp) {
    DefineRowLayout();
    ZoneModifier(0, 8, 1, 0.5);  // would count as projected, magnitude 0.5
    ZoneModifier(41, 2);
    ZoneModifier(42, 3);
    // Id 0 stands first in both rows, where using the group of that id would affect each accessor
    // called below.
    Row(21, 0, {0, 41, 42});
    Row(22, 1, {0, 41});
    const int annotation = Frame({21, 22});

    int count = -7;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolZoneModifierCount(annotation, count));
    // The list counts as types 0, 2 and 3. Had the group with id 0 been used, its type 8 would
    // have been left out and the count would be 2.
    EXPECT_EQ(count, 3) << "id 0 counts as type 0";
    int type = -7;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolZoneModifierType(annotation, 0, type));
    EXPECT_EQ(type, 0);
    double magnitude = kUnwritten;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolProjectedMagnitude(annotation, magnitude));
    // The bait group holds a flagged 0.5 of type 8, so anything but 0.0 means that it was looked
    // up.
    EXPECT_EQ(magnitude, 0.0);
    type = -7;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolCompositeZoneModifierType(annotation, type));
    // Nor does the accessor fall back to row 0, which could offer type 2; only an id that names no
    // group leads there.
    EXPECT_EQ(type, 0) << "row 1's first id is 0";

    PMIZoneModifierType* types = nullptr;
    int* flags = nullptr;
    double* magnitudes = nullptr;
    ASSERT_TRUE(Ps_MiAttributes::GetAttGeomTolRowZoneModifiers(annotation, 0, count, types, flags,
                                                               magnitudes));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<int>(types, types + count), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(std::vector<int>(flags, flags + count), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(std::vector<double>(magnitudes, magnitudes + count),
              (std::vector<double>{0.0, 0.0, 0.0}));
    Ps_MiAttributes::ReleaseMemoryOf(types);
    Ps_MiAttributes::ReleaseMemoryOf(flags);
    Ps_MiAttributes::ReleaseMemoryOf(magnitudes);
}

// ---- Records that are there but cannot be read ------------------------------------

// A row record, or a zone-modifier record, that cannot be read, or a
// definition the session cannot be asked for, makes the accessor that needs
// it false, with nothing written: no preset stands in for the stored value.
TEST_F(GeomTolTest, RowRecordThatCannotBeReadGivesFalseAndWritesNothing) {
    DefineRowLayout();
    Row(21, 0);
    // A record without values differs from no record at all: the latter gives true and zeroed
    // codes, the former false and no write, not even for the diameter codes.
    sk::AttachAttribute(Tagged(22), rowDef_);  // a row record holding no values
    const int annotation = Frame({21, 22});
    for (const RowValueCase& c : kRowValueCases) {
        if (ExpectedOf(c).row == 0) {
            // Row 0 is intact, so the primary accessors have nothing to fail on in this first
            // half.
            continue;
        }
        SCOPED_TRACE(c.name);
        double value = kUnwritten;
        EXPECT_FALSE(c.call(annotation, 1, value));
        EXPECT_EQ(value, kUnwritten);
        value = kUnwritten;
        if (c.indexed) {
            EXPECT_TRUE(c.call(annotation, 0, value)) << "row 0 is readable";
        }
    }
    // The session cannot be asked for the row definition.
    sk::InjectFindError("KTWATTRIB_PMI_GEOMTOLROW", kLookupError);
    // No accessor is skipped this time. Without the row definition no row record can be found, so
    // the readable row 0 fails as well.
    for (const RowValueCase& c : kRowValueCases) {
        SCOPED_TRACE(c.name);
        double value = kUnwritten;
        EXPECT_FALSE(c.call(annotation, 0, value));
        EXPECT_EQ(value, kUnwritten);
    }
}

// The six zone-modifier accessors on a frame, each reporting its result and
// whether it wrote its output.
struct ZoneModifierProbe {
    const char* name;
    bool (*call)(int annotation, bool& written);
};

// The order of the entries is fixed: the ok list of each UnreadableZoneModifier is matched to them
// by position.
const ZoneModifierProbe kZoneModifierProbes[] = {
    {"Count",
     [](int a, bool& written) {
         int count = -7;
         const bool ok = Ps_MiAttributes::GetAttGeomTolZoneModifierCount(a, count);
         written = count != -7;
         return ok;
     }},
    {"Type",
     [](int a, bool& written) {
         int type = -7;
         const bool ok = Ps_MiAttributes::GetAttGeomTolZoneModifierType(a, 0, type);
         written = type != -7;
         return ok;
     }},
    {"ProjectedMagnitude",
     [](int a, bool& written) {
         double magnitude = kUnwritten;
         const bool ok = Ps_MiAttributes::GetAttGeomTolProjectedMagnitude(a, magnitude);
         written = magnitude != kUnwritten;
         return ok;
     }},
    {"ProfileShift",
     [](int a, bool& written) {
         double shift = kUnwritten;
         const bool ok = Ps_MiAttributes::GetAttGeomTolProfileShift(a, shift);
         written = shift != kUnwritten;
         return ok;
     }},
    {"CompositeType",
     [](int a, bool& written) {
         int type = -7;
         const bool ok = Ps_MiAttributes::GetAttGeomTolCompositeZoneModifierType(a, type);
         written = type != -7;
         return ok;
     }},
    {"RowZoneModifiers",
     [](int a, bool& written) {
         int count = -7;
         PMIZoneModifierType* types = nullptr;
         int* flags = nullptr;
         double* magnitudes = nullptr;
         const bool ok =
             Ps_MiAttributes::GetAttGeomTolRowZoneModifiers(a, 0, count, types, flags, magnitudes);
         // Either sign counts as written: a changed count or an array handed out. On the failing
         // path both must be absent.
         written = count != -7 || types != nullptr;
         // Releases whatever was handed out, so the balance check after each probe holds on both
         // paths; after a failure these pointers are still null.
         Ps_MiAttributes::ReleaseMemoryOf(types);
         Ps_MiAttributes::ReleaseMemoryOf(flags);
         Ps_MiAttributes::ReleaseMemoryOf(magnitudes);
         return ok;
     }},
};

struct UnreadableZoneModifier {
    const char* name;
    // Receives the tag of the one zone-modifier record. The look-up cases ignore it and inject a
    // fault for a definition name instead.
    void (*spoil)(int zoneModifierRecord);
    std::vector<bool> ok;  // per probe, in kZoneModifierProbes order
};

// GoogleTest finds this overload by its name and prints the case with it; otherwise a failing case
// would be shown as raw bytes.
void PrintTo(const UnreadableZoneModifier& c, std::ostream* os) {
    *os << c.name;
}

class GeomTolUnreadableZoneModifierTest
    : public GeomTolTest,
      public ::testing::WithParamInterface<UnreadableZoneModifier> {};

TEST_P(GeomTolUnreadableZoneModifierTest, FailsWhereTheRecordIsNeeded) {
    const UnreadableZoneModifier& c = GetParam();
    DefineRowLayout();
    const int group = ZoneModifier(40, 2, 1, 0.5);
    // Both rows list the same modifier, so the composite accessor meets it as row 1's first id and
    // the others through row 0.
    Row(21, 0, {40});
    Row(22, 1, {40});
    const int annotation = Frame({21, 22});
    // The damage is done after the frame is complete and before the first accessor call, so every
    // case starts from the same valid data.
    c.spoil(sk::AttributesOf(group, zoneModifierDef_)[0]);
    for (std::size_t i = 0; i < std::size(kZoneModifierProbes); ++i) {
        const ZoneModifierProbe& probe = kZoneModifierProbes[i];
        SCOPED_TRACE(probe.name);
        bool written = false;
        // A missing type field fails all six probes. A missing flag fails only the two magnitude
        // accessors and the row walk, though the modifier has type 2 and is neither projected nor
        // a profile shift; count and type accessors do not need the flag.
        EXPECT_EQ(probe.call(annotation, written), c.ok[i]);
        // In the readable case the magnitude probes count as written too: no modifier matches, so
        // they write 0.0 over the preset.
        EXPECT_EQ(written, c.ok[i]) << "written exactly when true";
        ExpectKernelBalanced();
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Records, GeomTolUnreadableZoneModifierTest, ::testing::Values(
    UnreadableZoneModifier{"Readable", [](int) {},
                           {true, true, true, true, true, true}},
    UnreadableZoneModifier{"TypeNeverSet", [](int record) { sk::ClearField(record, 0); },
                           {false, false, false, false, false, false}},
    UnreadableZoneModifier{"MagnitudeFlagNeverSet", [](int record) { sk::ClearField(record, 1); },
                           {true, true, false, false, true, false}},
    UnreadableZoneModifier{"ZoneModifierLookupError",
                           [](int) { sk::InjectFindError("KTWATTRIB_PMI_ZONEMODIFIER", kLookupError); },
                           {false, false, false, false, false, false}},
    UnreadableZoneModifier{"RowLookupError",
                           [](int) { sk::InjectFindError("KTWATTRIB_PMI_GEOMTOLROW", kLookupError); },
                           {false, false, false, false, false, false}}),
    [](const ::testing::TestParamInfo<UnreadableZoneModifier>& info) { return std::string(info.param.name); });
// clang-format on

// ---- Zone modifiers, flat layout ------------------------------------------------------

TEST_F(GeomTolTest, FlatZoneModifierAccessorsReadTheirFields) {
    const int annotation = FlatFrame(DefineFlat(kGeomTol2Name), {1, 2, 8});
    int count = -7;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolZoneModifierCount(annotation, count));
    // Neither the exclusion of type 8 nor the minimum of 2 follows from the row layout's example
    // here: the codes 1, 2, 8 give 3, where rows would report 2.
    EXPECT_EQ(count, 3) << "every stored code counts";
    int type = -7;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolZoneModifierType(annotation, 2, type));
    EXPECT_EQ(type, 8);
    type = -7;
    // An index past the codes is a failed read in the flat layout: false and nothing written. The
    // row layout answers the same question with true and 0.
    EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolZoneModifierType(annotation, 3, type));
    EXPECT_EQ(type, -7);
    double value = kUnwritten;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolProjectedMagnitude(annotation, value));
    // Field 9 holds 9.5 and field 10 holds 10.5, so swapping the two magnitudes would be noticed.
    EXPECT_EQ(value, FlatValue(9));
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolProfileShift(annotation, value));
    EXPECT_EQ(value, FlatValue(10));
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolCompositeZoneModifierType(annotation, type));
    // The composite type has a field of its own, 18, which holds 1018. There is no walk over rows
    // and no fallback.
    EXPECT_EQ(type, FlatValue(18));
}

// The two stored magnitudes of a flat frame, then the flag and the magnitude that each returned
// element must carry.
struct FlatMagnitudeCase {
    double projected;
    double shift;
    int flag;
    double magnitude;
};

class FlatRowZoneModifiersTest : public GeomTolTest,
                                 public ::testing::WithParamInterface<FlatMagnitudeCase> {};

TEST_P(FlatRowZoneModifiersTest, EveryElementCarriesTheFramesOneMagnitude) {
    const int annotation = FlatFrame(DefineFlat(kGeomTolName), {1, 2, 3});
    sk::SetDoubles(flat_, 9, {GetParam().projected});
    sk::SetDoubles(flat_, 10, {GetParam().shift});
    int count = -7;
    PMIZoneModifierType* types = nullptr;
    int* flags = nullptr;
    double* magnitudes = nullptr;
    // The row index is ignored.
    ASSERT_TRUE(Ps_MiAttributes::GetAttGeomTolRowZoneModifiers(annotation, 5, count, types, flags,
                                                               magnitudes));
    ASSERT_EQ(count, 3);
    for (int j = 0; j < count; ++j) {
        // The codes were stored as 1, 2, 3, so element j must be j + 1. Only the type differs
        // between elements; flag and magnitude repeat.
        EXPECT_EQ(types[j], j + 1);
        EXPECT_EQ(flags[j], GetParam().flag);
        EXPECT_DOUBLE_EQ(magnitudes[j], GetParam().magnitude);
    }
    Ps_MiAttributes::ReleaseMemoryOf(types);
    Ps_MiAttributes::ReleaseMemoryOf(flags);
    Ps_MiAttributes::ReleaseMemoryOf(magnitudes);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, FlatRowZoneModifiersTest,
                         ::testing::Values(FlatMagnitudeCase{0.5, 0.25, 1, 0.5},
                                           FlatMagnitudeCase{0.0, -0.1, 0, -0.1},
                                           FlatMagnitudeCase{-0.3, 0.4, 1, 0.4}),
                         [](const ::testing::TestParamInfo<FlatMagnitudeCase>& info) {
                             // Both magnitudes go into the test name, since GoogleTest requires
                             // the names within a suite to be different.
                             return "Projected" + ktwi_test::CaseName(info.param.projected) +
                                    "Shift" + ktwi_test::CaseName(info.param.shift);
                         });

// A flat magnitude that cannot be read is not taken for 0: false, nothing
// written, whichever of the two fields it is.
TEST_F(GeomTolTest, FlatRowZoneModifiersWithAnUnreadableMagnitudeGiveFalse) {
    const int annotation = FlatFrame(DefineFlat(kGeomTolName), {1, 2});
    // Both fields are written again in each pass, because the pass before has cleared one of them.
    // With field 9 cleared the first read fails; with field 10 cleared the 0.0 in field 9 leads on
    // to the read that fails.
    for (int unreadable : {9, 10}) {
        SCOPED_TRACE(unreadable);
        sk::SetDoubles(flat_, 9, {0.0});  // not positive: field 10 is read too
        sk::SetDoubles(flat_, 10, {0.25});
        sk::ClearField(flat_, unreadable);
        int count = -7;
        PMIZoneModifierType* types = nullptr;
        int* flags = nullptr;
        double* magnitudes = nullptr;
        EXPECT_FALSE(Ps_MiAttributes::GetAttGeomTolRowZoneModifiers(annotation, 0, count, types,
                                                                    flags, magnitudes));
        // The codes themselves are readable, but the count must not be reported without its
        // magnitudes, so all four outputs keep their presets.
        EXPECT_EQ(count, -7);
        EXPECT_EQ(types, nullptr);
        EXPECT_EQ(flags, nullptr);
        EXPECT_EQ(magnitudes, nullptr);
    }
}

TEST_F(GeomTolTest, FlatRowZoneModifiersWithoutCodesAllocateNothing) {
    // The record has no codes, though its field 9 holds a positive 9.5. A magnitude alone yields
    // no element, and an empty list is a success, not a failed read.
    const int annotation = FlatFrame(DefineFlat(kGeomTol2Name));
    int count = -7;
    PMIZoneModifierType* types = nullptr;
    int* flags = nullptr;
    double* magnitudes = nullptr;
    EXPECT_TRUE(Ps_MiAttributes::GetAttGeomTolRowZoneModifiers(annotation, 0, count, types, flags,
                                                               magnitudes));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(types, nullptr);
    EXPECT_EQ(magnitudes, nullptr);
}

}  // namespace
