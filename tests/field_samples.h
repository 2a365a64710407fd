// Helpers for table-driven accessor tests: a value distinct for every field
// of an attribute (by the field's type), so a test can tell which field an
// accessor read; sentinels for outputs that must stay untouched; and the
// comparison of a session's definition with its constant row.
#ifndef KTWI_TESTS_FIELD_SAMPLES_H
#define KTWI_TESTS_FIELD_SAMPLES_H

#include <string>
#include <vector>

#include "attributes/attdef.h"
#include "kernel_test.h"

namespace samples {

// List fields hold two values; single-value readers take the first.
inline int Int(int field, int element = 0) {
    return 100 * (element + 1) + field;
}
inline double Real(int field, int element = 0) {
    return field + 0.5 - 0.25 * element;
}
inline PK_VECTOR_s Vector(int field, int element = 0) {
    return {field + 0.0, field + 0.1, field + 0.2 + element};
}
inline std::u16string Text(int field) {
    std::u16string text = u"F";
    for (char c : std::to_string(field)) {
        text.push_back(static_cast<char16_t>(c));
    }
    return text;
}

// Fills every field of the attribute with its samples.
inline void FillFields(int attrib) {
    const simkernel::AttDefInfo* def = simkernel::AttDef(simkernel::AttributeDefinition(attrib));
    ASSERT_NE(def, nullptr);
    for (int f = 0; f < static_cast<int>(def->fieldTypes.size()); ++f) {
        switch (def->fieldTypes[static_cast<std::size_t>(f)]) {
            case simkernel::kFieldInt:
                simkernel::SetInts(attrib, f, {Int(f), Int(f, 1)});
                break;
            case simkernel::kFieldReal:
                simkernel::SetDoubles(attrib, f, {Real(f), Real(f, 1)});
                break;
            case simkernel::kFieldUString:
                simkernel::SetUString(attrib, f, Text(f));
                break;
            case simkernel::kFieldString:
                simkernel::SetString(attrib, f, "text");
                break;
            default:
                simkernel::SetVectors(attrib, f, {Vector(f), Vector(f, 1)});
                break;
        }
    }
}

// The accessor handed out field `field`'s sample (strings are released).
inline void ExpectSample(int field, int value) {
    EXPECT_EQ(value, Int(field));
}
inline void ExpectSample(int field, double value) {
    EXPECT_EQ(value, Real(field));
}
inline void ExpectSample(int field, const PK_VECTOR_s& value) {
    const PK_VECTOR_s expected = Vector(field);
    EXPECT_EQ(value.x, expected.x);
    EXPECT_EQ(value.y, expected.y);
    EXPECT_EQ(value.z, expected.z);
}
inline void ExpectSample(int field, PsWideChar*& value) {
    EXPECT_EQ(::Text(value), Text(field));
    Ps_MiAttributes::ReleaseMemoryOf(value);
}

// Output sentinels: what a caller passed in.
inline PsWideChar* CallerText() {
    static PsWideChar buffer[] = {u'c', u'a', u'l', u'l', u'e', u'r', 0};
    return buffer;
}
template <typename T>
T Untouched();
template <>
inline int Untouched<int>() {
    return -7;
}
template <>
inline double Untouched<double>() {
    return -7.5;
}
template <>
inline PK_VECTOR_s Untouched<PK_VECTOR_s>() {
    return {-7, -7, -7};
}
template <>
inline PsWideChar* Untouched<PsWideChar*>() {
    return CallerText();
}

// After a false answer: values keep the caller's, strings are null.
inline void ExpectUntouched(int value) {
    EXPECT_EQ(value, Untouched<int>());
}
inline void ExpectUntouched(double value) {
    EXPECT_EQ(value, Untouched<double>());
}
inline void ExpectUntouched(const PK_VECTOR_s& value) {
    EXPECT_EQ(value.x, -7);
    EXPECT_EQ(value.y, -7);
    EXPECT_EQ(value.z, -7);
}
inline void ExpectUntouched(PsWideChar* value) {
    EXPECT_EQ(value, nullptr);
}

// The session's definition of the row's name has exactly the row's content.
inline void ExpectDefinitionMatches(const ktwi::AttDefRow& row) {
    SCOPED_TRACE(row.name);
    const simkernel::AttDefInfo* def = simkernel::AttDefNamed(row.name);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->attClass, row.attClass);
    EXPECT_EQ(def->owners, std::vector<int>(row.owners));
    std::vector<int> types;
    std::vector<std::string> names;
    for (const ktwi::FieldSpec& field : row.fields) {
        types.push_back(field.type);
        names.push_back(field.name != nullptr ? field.name : "");
    }
    EXPECT_EQ(def->fieldTypes, types);
    EXPECT_EQ(def->named, row.IsNamed());
    if (row.IsNamed()) {
        EXPECT_EQ(def->fieldNames, names);
    }
}

}  // namespace samples

#endif  // KTWI_TESTS_FIELD_SAMPLES_H
