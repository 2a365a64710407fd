// The report's form, written from the values of the C++ layer (ktwi_pmi.hpp)
// into a sink as it goes (the JSON text of KTWI_ReportPart, json_text.h).
// Every key, every cross-reference and every code's meaning is decided here,
// once.
#ifndef KTWI_PMI_REPORT_REPORT_WRITER_H
#define KTWI_PMI_REPORT_REPORT_WRITER_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "pk_kernel.h"
// After the kernel's declarations.
#include "ktwi_pmi.hpp"

namespace pmi_report {

// Receives the report in document order.
class ReportSink {
  public:
    virtual ~ReportSink() = default;
    virtual void BeginRecord() = 0;
    virtual void EndRecord() = 0;
    virtual void BeginList() = 0;
    virtual void EndList() = 0;
    // The key of the next member of the record open.
    virtual void Key(std::string_view key) = 0;
    virtual void Integer(long long value) = 0;
    virtual void Real(double value) = 0;
    virtual void Flag(bool value) = 0;
    virtual void Text(std::string_view utf8) = 0;
};

// The families of the report, in the order they are shown.
struct Family {
    const char* key;    // member of the report's "families" record
    const char* title;  // heading of the text report
};
extern const Family kFamilies[];
extern const std::size_t kFamilyCount;

// Stored ids resolved to the index of the first reported entity that
// carries them: every cross-reference is {"id": n, "entity": index}, no
// "entity" when no reported entity carries n. Entities are added in their
// order, then the references are complete (Complete) before any is written.
class References {
  public:
    void Add(ktwi::StoredId id, std::size_t entity) { ids_.push_back({id.value, entity}); }
    // Sorted by id, the first entity of each id kept.
    void Complete();
    void Write(ktwi::StoredId id, ReportSink& sink) const;

  private:
    struct IdEntity {
        int id;
        std::size_t entity;
    };
    std::vector<IdEntity> ids_;  // no hash nodes for a part of many entities
};

// One entry of "entities": its index, kind, id and label (the 16-bit label,
// else the 8-bit name).
void WriteEntity(std::size_t index, const ktwi::PartEntity& entity, ReportSink& sink);

// The record of one family's value on the entity at `index`:
// {"entity": index, ...what was found}.
template <typename Value>
void WriteFamilyRecord(std::size_t index, const Value& value, const References& references,
                       ReportSink& sink);
// The "text" family holds a text and a flag note of one entity in one record.
void WriteTextRecord(std::size_t index, const ktwi::Text* text, const ktwi::FlagNote* flagNote,
                     const References& references, ReportSink& sink);

// The records of family `family` (an index of kFamilies) that `values`
// holds, as items of the list open.
void WriteFamilyRecords(std::size_t family, const ktwi::PartAnnotations& values,
                        const References& references, ReportSink& sink);

// "entities" and "families" of the report of every value read (members of
// the record open).
void WriteReportMembers(const ktwi::PartAnnotations& annotations, ReportSink& sink);

// A zone-modifier type code as the report gives it: {"code": n, "meaning":
// "..."}, the meaning present for the codes the library itself interprets.
void WriteZoneModifierCode(int type, ReportSink& sink);

}  // namespace pmi_report

#endif  // KTWI_PMI_REPORT_REPORT_WRITER_H
