/*
 * Turns the values read from a part into calls on a ReportSink, which alone decides the output
 * format. The field tables drive it: ValueWriter walks the table of a value type, the kind of each
 * row picks a Row overload, and that one writes the key and hands the field to a Write overload,
 * which comes back to the tables for nested values. References has to be filled with Add and
 * closed with Complete before records are written, because Write looks ids up by bisection. A
 * caller can write family by family for one entity at a time, or a whole PartAnnotations with
 * WriteReportMembers.
 */
#include "report_writer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "text_codec.h"

namespace pmi_report {

// The position of a family here is the index WriteFamilyRecords takes, and kFamilyWriters has to
// follow the same order. The static_assert below compares only the lengths, so two swapped entries
// would compile and put records under the wrong key.
const Family kFamilies[] = {
    {"hole", "Hole features"},
    {"thread", "Thread features"},
    {"pattern", "Pattern features"},
    {"dimension", "Dimensions and their notes"},
    {"datum", "Datums"},
    {"datumTarget", "Datum targets"},
    {"datumReferenceFrame", "Datum reference frames"},
    {"datumReference", "Datum references"},
    {"geometricTolerance", "Geometric tolerances"},
    {"display", "Display and leaders"},
    {"text", "Texts and flag notes"},
    {"roughness", "Surface roughness"},
    {"miBody", "MI body, names, tags and marks"},
    {"userProperties", "User-defined properties"},
};
const std::size_t kFamilyCount = sizeof kFamilies / sizeof kFamilies[0];

// Call once after the last Add and before the first Write. Id 7 on entity 2, id 3 on entity 4 and
// id 7 on entity 9 become the two pairs 3 to 4 and 7 to 2.
void References::Complete() {
    // Stable: among entities of one id the first stays first.
    std::stable_sort(ids_.begin(), ids_.end(),
                     [](const IdEntity& a, const IdEntity& b) { return a.id < b.id; });
    // unique drops only neighbours that are equal, so it relies on the sort above, and it keeps
    // the first of each run.
    ids_.erase(std::unique(ids_.begin(), ids_.end(),
                           [](const IdEntity& a, const IdEntity& b) { return a.id == b.id; }),
               ids_.end());
}

void References::Write(ktwi::StoredId id, ReportSink& sink) const {
    sink.BeginRecord();
    sink.Key("id");
    sink.Integer(id.value);
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), id.value,
                                     [](const IdEntity& a, int value) { return a.id < value; });
    // lower_bound stops at the first id that is not smaller, which may be a different one: a
    // search for 5 among 3 and 7 stops at 7. Without the equality test the reference would name
    // the wrong entity.
    if (it != ids_.end() && it->id == id.value) {
        sink.Key("entity");
        sink.Integer(static_cast<long long>(it->entity));
    }
    sink.EndRecord();
}

// Takes a plain int because both zone modifier and datum modifier types are passed to it; both are
// compared with the zone modifier constants. A code without a meaning here is written as its
// number alone.
void WriteZoneModifierCode(int type, ReportSink& sink) {
    sink.BeginRecord();
    sink.Key("code");
    sink.Integer(type);
    // The codes the library itself gives a meaning (PMIZoneModifierType).
    const char* meaning = type == PMIZoneModifierProjected      ? "projected"
                          : type == PMIZoneModifierProfileShift ? "profile shift"
                          : type == PMIZoneModifierProfileShiftUncounted
                              ? "profile shift, not counted"
                              : nullptr;
    if (meaning != nullptr) {
        sink.Key("meaning");
        sink.Text(meaning);
    }
    sink.EndRecord();
}

namespace {

namespace rows = ktwi::rows;

// The member of a field: the accessor's name without its prefix
// ("GetAttHoleDiameter" -> "HoleDiameter"); a field no accessor fills by
// itself is named by its member.
std::string_view KeyOf(const char* accessor) {
    // The longer prefix has to be tried first: "Get" also matches "GetAttHoleDiameter" and would
    // leave "AttHoleDiameter". The result points into the accessor's own characters, so it is
    // valid only as long as they are.
    for (const char* prefix : {"GetAtt", "IsAtt", "Get"}) {
        const std::size_t n = std::strlen(prefix);
        if (std::strncmp(accessor, prefix, n) == 0) {
            return accessor + n;
        }
    }
    return accessor;
}

// One value of a field: scalars as they are, stored ids resolved, zone
// modifier and datum modifier codes with their meaning, texts as UTF-8.
class ValueWriter {
  public:
    ValueWriter(const References& references, ReportSink& sink)
        : references_(references), sink_(sink) {}

    // The unnamed bool gives the overloads one call form, so that Put and the list overloads can
    // pass the reference flag without knowing the type. Only stored ids act on it.
    void Write(int v, bool = false) { sink_.Integer(v); }
    void Write(double v, bool = false) { sink_.Real(v); }
    void Write(bool v, bool = false) { sink_.Flag(v); }
    // The row of the table decides: a reference becomes a record with the id and the entity it
    // resolves to, another stored id stays a bare integer.
    void Write(ktwi::StoredId id, bool reference) {
        if (reference) {
            references_.Write(id, sink_);
        } else {
            sink_.Integer(id.value);
        }
    }
    void Write(const ktwi::Vector& v, bool = false) {
        sink_.BeginList();
        sink_.Real(v.x);
        sink_.Real(v.y);
        sink_.Real(v.z);
        sink_.EndList();
    }
    void Write(const std::u16string& text, bool = false) { sink_.Text(Utf8FromUtf16(text)); }
    void Write(const std::string& bytes, bool = false) { sink_.Text(Utf8FromBytes(bytes)); }
    void Write(PMIZoneModifierType type, bool = false) { WriteZoneModifierCode(type, sink_); }
    void Write(PMIDatumModifierType type, bool = false) { WriteZoneModifierCode(type, sink_); }
    // These two types are written as the bare number, without the record that modifier codes get.
    void Write(PMIToleranceType type, bool = false) { sink_.Integer(type); }
    void Write(PMIDiameterModifierType type, bool = false) { sink_.Integer(type); }
    template <typename T, std::size_t N>
    void Write(const std::array<T, N>& items, bool reference = false) {
        // The flag goes on to each item, so an array of references is resolved item by item.
        sink_.BeginList();
        for (const T& item : items) {
            Write(item, reference);
        }
        sink_.EndList();
    }
    template <typename T>
    void Write(const std::vector<T>& items, bool reference = false) {
        sink_.BeginList();
        for (const T& item : items) {
            Write(item, reference);
        }
        sink_.EndList();
    }
    template <typename Type>
    void Write(const ktwi::ZoneModifier<Type>& z, bool = false) {
        // The three members are written without a test, so a magnitude of zero shows up too.
        sink_.BeginRecord();
        sink_.Key("type");
        WriteZoneModifierCode(z.type, sink_);
        sink_.Key("magnitudeFlag");
        sink_.Integer(z.magnitudeFlag);
        sink_.Key("magnitude");
        sink_.Real(z.magnitude);
        sink_.EndRecord();
    }
    void Write(const ktwi::UserProperty& property, bool = false) {
        // Name, value and type are optional one by one; what is not set is left out by Put.
        sink_.BeginRecord();
        Put("name", property.name);
        Put("value", property.value);
        Put("type", property.type);
        sink_.EndRecord();
    }
    // A record of a table: its fields' members.
    template <typename Value, typename = decltype(ktwi::Fields<Value>::Table())>
    void Write(const Value& value, bool = false) {
        // The defaulted template parameter removes this overload for types without a field table.
        // Members leads back to Write through Row, so tables may nest.
        sink_.BeginRecord();
        Members(value);
        sink_.EndRecord();
    }

    template <typename T>
    void Put(std::string_view key, const std::optional<T>& value, bool reference = false) {
        // The test comes before the key, since a key without a value would break the document. A
        // member left out thus means not set, while a zero, a false or an empty list that is set
        // gets written.
        if (!value) {
            return;
        }
        sink_.Key(key);
        Write(*value, reference);
    }

    template <typename Value>
    void Members(const Value& value) {
        // Writes into the record the caller has open and opens none itself, which lets
        // WriteTextRecord put two values into one record. Members come out in the order of the
        // table's rows.
        ktwi::pmi_detail::ForEachRow(ktwi::Fields<Value>::Table(),
                                     [&](const auto& row) { Row(row, value); });
    }

  private:
    template <typename Value, typename Member, typename Out, bool kIndexed>
    void Row(const rows::One<Value, Member, Out, kIndexed>& row, const Value& value) {
        Put(KeyOf(row.accessor), value.*row.field, row.reference);
        // A field may name a second accessor; the same value is then written again under that
        // accessor's key.
        if (row.also != nullptr) {
            Put(KeyOf(row.also), value.*row.field, row.reference);
        }
    }
    template <typename Value, typename Member, typename Element>
    void Row(const rows::List<Value, Member, Element>& row, const Value& value) {
        Put(KeyOf(row.accessor), value.*row.field, row.reference);
    }
    template <typename Value>
    void Row(const rows::Mark<Value>& row, const Value& value) {
        // A mark that is not set leaves no member, so its absence stands for false.
        if (value.*row.field) {
            sink_.Key(KeyOf(row.accessor));
            sink_.Flag(true);
        }
    }
    template <typename Value>
    void Row(const rows::Pair<Value>& row, const Value& value) {
        Put(KeyOf(row.accessor), value.*row.field);
    }
    template <typename Value, typename Nested>
    void Row(const rows::Record<Value, Nested>& row, const Value& value) {
        // A nested record is no optional, so emptiness is tested here, before the key is written.
        if (ktwi::pmi_detail::IsEmpty(value.*row.field)) {
            return;
        }
        sink_.Key(row.member);
        Write(value.*row.field);
    }
    template <typename Value, typename Type>
    void Row(const rows::ZoneModifiers<Value, Type>& row, const Value& value) {
        Put(KeyOf(row.accessor), value.*row.field);
    }
    template <typename Value>
    void Row(const rows::Index<Value>& row, const Value& value) {
        // Written without a test, so index 0 appears like the others.
        sink_.Key(row.member);
        sink_.Integer(value.*row.field);
    }
    template <typename Value, typename Element>
    void Row(const rows::Indexed<Value, Element>& row, const Value& value) {
        // The field is a plain container, which Put does not take, so an empty one is left out
        // here.
        if ((value.*row.field).empty()) {
            return;
        }
        sink_.Key(row.member);
        Write(value.*row.field);
    }
    template <typename Value, std::size_t N>
    void Row(const rows::Texts<Value, N>& row, const Value& value) {
        // Texts become a record keyed by slot number, not a list, so that gaps stay visible: with
        // slots 0 and 2 set, the members are "0" and "2".
        if (ktwi::pmi_detail::HoldsNothing(value.*row.field)) {
            return;
        }
        sink_.Key(KeyOf(row.accessor));
        sink_.BeginRecord();
        for (std::size_t i = 0; i < N; ++i) {
            // The key is a temporary string that lives until Put returns, so a sink has to use it
            // within Key and must not keep the view.
            Put(std::to_string(i), (value.*row.field)[i]);
        }
        sink_.EndRecord();
    }
    template <typename Value>
    void Row(const rows::ZoneModifierTypes<Value>& row, const Value& value) {
        if ((value.*row.field).empty()) {
            return;
        }
        sink_.Key(KeyOf(row.accessor));
        Write(value.*row.field);
    }
    template <typename Value>
    void Row(const rows::Properties<Value>& row, const Value& value) {
        Put(row.member, value.*row.field);
    }

    // Both are borrowed, so a ValueWriter must not outlive them; the functions below use it as a
    // temporary within one statement.
    const References& references_;
    ReportSink& sink_;
};

template <typename Value>
void WriteRecordOf(std::size_t index, const Value* value, const References& references,
                   ReportSink& sink) {
    sink.Key("entity");
    sink.Integer(static_cast<long long>(index));
    // Null leaves just the entity's index, which happens for an entity with a flag note but no
    // text.
    if (value != nullptr) {
        ValueWriter(references, sink).Members(*value);
    }
}

// The records of the family lists of PartAnnotations ("text" holds two of
// them, merged by entity).
template <typename Value>
void WriteRecords(const std::vector<ktwi::Annotation<Value>>& annotations,
                  const References& references, ReportSink& sink) {
    for (const ktwi::Annotation<Value>& a : annotations) {
        WriteFamilyRecord(a.entity, a.value, references, sink);
    }
}

// Merges two lists that must both be in ascending order of entity. Texts on 1 and 4 with notes on
// 4 and 6 give three records: 1 with its text, 4 with both, 6 with its note.
void WriteTextRecords(const ktwi::PartAnnotations& annotations, const References& references,
                      ReportSink& sink) {
    auto text = annotations.texts.begin();
    auto note = annotations.flagNotes.begin();
    while (text != annotations.texts.end() || note != annotations.flagNotes.end()) {
        // Both tests use <=, so equal entities are taken from both lists and share a record. While
        // either list has items left at least one test holds, so each turn advances and the loop
        // ends.
        const bool takeText = text != annotations.texts.end() &&
                              (note == annotations.flagNotes.end() || text->entity <= note->entity);
        const bool takeNote = note != annotations.flagNotes.end() &&
                              (text == annotations.texts.end() || note->entity <= text->entity);
        const std::size_t entity = takeText ? text->entity : note->entity;
        WriteTextRecord(entity, takeText ? &text->value : nullptr,
                        takeNote ? &note->value : nullptr, references, sink);
        if (takeText) {
            ++text;
        }
        if (takeNote) {
            ++note;
        }
    }
}

// The records of each family of kFamilies, in its order.
template <auto kList>
void WriteListOf(const ktwi::PartAnnotations& annotations, const References& references,
                 ReportSink& sink) {
    // The list is a template argument, so each instance is a plain function with the one signature
    // the table below holds.
    WriteRecords(annotations.*kList, references, sink);
}

using ktwi::PartAnnotations;
using FamilyWriter = void (*)(const PartAnnotations&, const References&, ReportSink&);
const FamilyWriter kFamilyWriters[] = {
    &WriteListOf<&PartAnnotations::holeFeatures>,
    &WriteListOf<&PartAnnotations::threadFeatures>,
    &WriteListOf<&PartAnnotations::patternFeatures>,
    &WriteListOf<&PartAnnotations::dimensions>,
    &WriteListOf<&PartAnnotations::datums>,
    &WriteListOf<&PartAnnotations::datumTargets>,
    &WriteListOf<&PartAnnotations::datumReferenceFrames>,
    &WriteListOf<&PartAnnotations::datumReferences>,
    &WriteListOf<&PartAnnotations::geometricTolerances>,
    &WriteListOf<&PartAnnotations::displays>,
    &WriteTextRecords,
    &WriteListOf<&PartAnnotations::roughnesses>,
    &WriteListOf<&PartAnnotations::miNames>,
    &WriteListOf<&PartAnnotations::userProperties>,
};
static_assert(sizeof kFamilyWriters / sizeof kFamilyWriters[0] ==
                  sizeof kFamilies / sizeof kFamilies[0],
              "a writer per family");

}  // namespace

void WriteEntity(std::size_t index, const ktwi::PartEntity& entity, ReportSink& sink) {
    sink.BeginRecord();
    sink.Key("index");
    sink.Integer(static_cast<long long>(index));
    sink.Key("kind");
    sink.Text(entity.kind == ktwi::EntityKind::kPart    ? "part"
              : entity.kind == ktwi::EntityKind::kGroup ? "group"
                                                        : "entity");
    if (entity.id) {
        sink.Key("id");
        sink.Integer(entity.id->value);
    }
    // The label goes before the name, and either is written under "label"; an entity with neither
    // has no such member.
    if (entity.label) {
        sink.Key("label");
        sink.Text(Utf8FromUtf16(*entity.label));
    } else if (entity.name) {
        sink.Key("label");
        sink.Text(Utf8FromBytes(*entity.name));
    }
    sink.EndRecord();
}

template <typename Value>
void WriteFamilyRecord(std::size_t index, const Value& value, const References& references,
                       ReportSink& sink) {
    sink.BeginRecord();
    WriteRecordOf(index, &value, references, sink);
    sink.EndRecord();
}

void WriteTextRecord(std::size_t index, const ktwi::Text* text, const ktwi::FlagNote* flagNote,
                     const References& references, ReportSink& sink) {
    // The entity's index is written once, then the text's members, then the note's. The two tables
    // must not share a key, since JsonTextSink does not check for repeated ones.
    sink.BeginRecord();
    WriteRecordOf(index, text, references, sink);
    if (flagNote != nullptr) {
        ValueWriter(references, sink).Members(*flagNote);
    }
    sink.EndRecord();
}

// The template's body is in this source file, so a value type that other files pass to
// WriteFamilyRecord needs a line here, or their link fails. Text and FlagNote have none because
// WriteTextRecord writes them.
#define KTWI_FAMILY_RECORD(Value)                                                 \
    template void WriteFamilyRecord<ktwi::Value>(std::size_t, const ktwi::Value&, \
                                                 const References&, ReportSink&);
KTWI_FAMILY_RECORD(HoleFeature)
KTWI_FAMILY_RECORD(ThreadFeature)
KTWI_FAMILY_RECORD(PatternFeature)
KTWI_FAMILY_RECORD(Dimension)
KTWI_FAMILY_RECORD(Datum)
KTWI_FAMILY_RECORD(DatumTarget)
KTWI_FAMILY_RECORD(DatumReferenceFrame)
KTWI_FAMILY_RECORD(DatumReference)
KTWI_FAMILY_RECORD(GeometricTolerance)
KTWI_FAMILY_RECORD(Display)
KTWI_FAMILY_RECORD(Roughness)
KTWI_FAMILY_RECORD(MiNames)
KTWI_FAMILY_RECORD(UserProperties)
#undef KTWI_FAMILY_RECORD

void WriteFamilyRecords(std::size_t family, const ktwi::PartAnnotations& values,
                        const References& references, ReportSink& sink) {
    // The index is not checked and must be below kFamilyCount. Only the records are written; the
    // list around them is the caller's to open and close.
    kFamilyWriters[family](values, references, sink);
}

// Needs a record already open in the sink. The whole entity list is gone through before the first
// family, so a reference can name an entity that comes later than its own.
void WriteReportMembers(const ktwi::PartAnnotations& annotations, ReportSink& sink) {
    References references;
    sink.Key("entities");
    sink.BeginList();
    for (std::size_t i = 0; i < annotations.entities.size(); ++i) {
        const ktwi::PartEntity& entity = annotations.entities[i];
        if (entity.id) {
            references.Add(*entity.id, i);
        }
        WriteEntity(i, entity, sink);
    }
    sink.EndList();
    references.Complete();

    sink.Key("families");
    sink.BeginRecord();
    for (std::size_t f = 0; f < kFamilyCount; ++f) {
        // A family without records still gets its key, with an empty list.
        sink.Key(kFamilies[f].key);
        sink.BeginList();
        WriteFamilyRecords(f, annotations, references, sink);
        sink.EndList();
    }
    sink.EndRecord();
}

}  // namespace pmi_report
