// What the tests of the value layer share: the families and their readers,
// and a comparison of two values field by field.
#ifndef KTWI_TESTS_VALUES_VALUE_CHECKS_H
#define KTWI_TESTS_VALUES_VALUE_CHECKS_H

#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "pk_kernel.h"
// After the kernel's declarations.
#include "ktwi_pmi.hpp"

namespace ktwi_test {

// Every family and its reader, named as the tests name their cases.
template <typename Value>
struct FamilyReader {
    // Used as the name of a parameterised test case, so it must be unique and made of characters
    // GoogleTest accepts.
    const char* name;
    // An empty result means the entity does not carry the family; the sweep then moves on to the
    // next entity.
    std::optional<Value> (*read)(int);
};

// A tuple, since each reader returns a different value type. The position of an entry is also the
// test parameter that selects it.
inline const auto& FamilyReaders() {
    static const auto readers = std::make_tuple(
        FamilyReader<ktwi::HoleFeature>{"HoleFeature", &ktwi::ReadHoleFeature},
        FamilyReader<ktwi::ThreadFeature>{"ThreadFeature", &ktwi::ReadThreadFeature},
        FamilyReader<ktwi::PatternFeature>{"PatternFeature", &ktwi::ReadPatternFeature},
        FamilyReader<ktwi::Dimension>{"Dimension", &ktwi::ReadDimension},
        FamilyReader<ktwi::Datum>{"Datum", &ktwi::ReadDatum},
        FamilyReader<ktwi::DatumTarget>{"DatumTarget", &ktwi::ReadDatumTarget},
        FamilyReader<ktwi::DatumReferenceFrame>{"DatumReferenceFrame",
                                                &ktwi::ReadDatumReferenceFrame},
        FamilyReader<ktwi::DatumReference>{"DatumReference", &ktwi::ReadDatumReference},
        FamilyReader<ktwi::GeometricTolerance>{"GeometricTolerance", &ktwi::ReadGeometricTolerance},
        FamilyReader<ktwi::Display>{"Display", &ktwi::ReadDisplay},
        FamilyReader<ktwi::Text>{"Text", &ktwi::ReadText},
        FamilyReader<ktwi::FlagNote>{"FlagNote", &ktwi::ReadFlagNote},
        FamilyReader<ktwi::Roughness>{"Roughness", &ktwi::ReadRoughness},
        FamilyReader<ktwi::MiNames>{"MiNames", &ktwi::ReadMiNames},
        FamilyReader<ktwi::UserProperties>{"UserProperties", &ktwi::ReadUserProperties});
    return readers;
}

template <typename F>
void ForEachFamily(F&& f) {
    // The comma fold calls f from first to last entry, so callers can count calls to find an
    // index. Each call passes another type, so f must be generic.
    std::apply([&f](const auto&... family) { (f(family), ...); }, FamilyReaders());
}

// Whether a type is a value with a table of its own.
template <typename T, typename = void>
struct HasTable : std::false_type {};
// Chosen only where Fields<T>::Table() is a valid expression; for other types, such as int,
// substitution fails quietly and the false case above remains.
template <typename T>
struct HasTable<T, std::void_t<decltype(ktwi::Fields<T>::Table())>> : std::true_type {};

// Declared early because Same and SameMember call each other for nested values.
template <typename Value>
bool Same(const Value& a, const Value& b);

// Being no template, this overload wins over the generic one for a UserProperty.
inline bool SameMember(const ktwi::UserProperty& a, const ktwi::UserProperty& b) {
    return a.name == b.name && a.value == b.value && a.type == b.type;
}
// Declared before the container overloads, whose bodies need it for elements such as int, where
// argument-dependent lookup finds nothing.
template <typename T>
bool SameMember(const T& a, const T& b);
template <typename T>
bool SameMember(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameMember(a[i], b[i])) {
            return false;
        }
    }
    return true;
}
template <typename T>
bool SameMember(const std::optional<T>& a, const std::optional<T>& b) {
    // Two empty optionals are equal; the values are dereferenced only when both are present.
    return a.has_value() == b.has_value() && (!a || SameMember(*a, *b));
}
template <typename T>
bool SameMember(const T& a, const T& b) {
    // The branch not taken is discarded at compile time, so a type with a table needs no
    // operator==.
    if constexpr (HasTable<T>::value) {
        return Same(a, b);
    } else {
        return a == b;
    }
}

// Two values equal field by field.
template <typename Value>
bool Same(const Value& a, const Value& b) {
    bool same = true;
    ktwi::pmi_detail::ForEachRow(ktwi::Fields<Value>::Table(), [&](const auto& row) {
        // After the first difference the remaining rows are still visited, but no longer compared.
        same = same && SameMember(a.*row.field, b.*row.field);
    });
    return same;
}

}  // namespace ktwi_test

#endif  // KTWI_TESTS_VALUES_VALUE_CHECKS_H
