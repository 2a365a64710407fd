/*
 * Writes the report in two passes over the entities: the first writes the entity list and collects
 * the ids, the second reads one entity's values at a time and spreads them over one text per
 * family. A family's list has to be contiguous in the document, so these texts are kept apart
 * until the end and then moved in. All of them draw on one SizeBudget, so buffered family records
 * count against the limit as soon as they are written.
 */
#include "report_text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "json_text.h"
#include "part_report.h"

namespace pmi_report {

// The caller must fill all `size` bytes, since size_ counts them from here on.
char* TextBlock::Room(std::size_t size) {
    block_.Commit(size_ + size);
    char* at = block_.Data() + size_;
    size_ += size;
    return at;
}

void TextBlock::Append(const char* data, std::size_t size) {
    budget_->Take(size);
    AppendTaken(data, size);
}

// Takes nothing from the budget: MoveTo brings bytes that TextPieces::Append has already taken,
// and they would count twice.
void TextBlock::AppendTaken(const char* data, std::size_t size) {
    if (size > 0) {
        std::memcpy(Room(size), data, size);
    }
}

void TextBlock::Fill(std::size_t count, char c) {
    budget_->Take(count);
    std::memset(Room(count), c, count);
}

void TextBlock::Terminate() {
    budget_->Take(1);
    *Room(1) = '\0';
    // The zero stays in the block but outside size_, so View leaves it out and Release adds it
    // back with size_ + 1.
    --size_;
}

void TextPieces::Append(const char* data, std::size_t size) {
    budget_->Take(size);
    // The last piece is filled up before another is made: 5000 bytes into an empty text give one
    // piece of 4096 and one of 904.
    while (size > 0) {
        if (pieces_.empty() || pieces_.back().used == kPieceSize) {
            pieces_.push_back({std::unique_ptr<char[]>(new char[kPieceSize]), 0});
        }
        Piece& piece = pieces_.back();
        const std::size_t n = std::min(size, kPieceSize - piece.used);
        std::memcpy(piece.data.get() + piece.used, data, n);
        piece.used += n;
        data += n;
        size -= n;
    }
}

void TextPieces::Fill(std::size_t count, char c) {
    char spaces[64];
    std::memset(spaces, c, sizeof spaces);
    while (count > 0) {
        const std::size_t n = std::min(count, sizeof spaces);
        // Append takes the bytes from the budget, so Fill must not take them as well.
        Append(spaces, n);
        count -= n;
    }
}

namespace {

// The depth of a family's records: the document, "families", the list.
constexpr std::size_t kFamilyRecordDepth = 3;

// The family writers write whole lists, so values left over from one entity would be written again
// with the next.
void ForgetValues(ktwi::PartAnnotations& values) {
    ktwi::pmi_detail::ForEachRow(ktwi::pmi_detail::Families(),
                                 [&](const auto& family) { (values.*family.list).clear(); });
}

}  // namespace

ReportText WriteReportJson(int part, const std::vector<int>& listed, std::size_t limit) {
    SizeBudget budget(limit);
    TextBlock out(budget, limit);
    JsonTextSink<TextBlock> sink(out);
    sink.BeginRecord();
    sink.Key("report");
    sink.Text(kReportKind);
    sink.Key("version");
    sink.Integer(kReportVersion);

    // The entities with their names first: a cross-reference names the
    // first entity that carries its id, wherever it is.
    ktwi::PartAnnotations values;
    values.part = part;
    values.entities = ktwi::PartEntities(part, listed);
    References references;
    sink.Key("entities");
    sink.BeginList();
    for (std::size_t i = 0; i < values.entities.size(); ++i) {
        ktwi::PartEntity& entity = values.entities[i];
        ktwi::ReadNames(entity);
        if (entity.id) {
            references.Add(*entity.id, i);
        }
        WriteEntity(i, entity, sink);
        entity.label.reset();  // written; only the tag and the id are needed
        entity.name.reset();
    }
    sink.EndList();
    references.Complete();

    // Then entity by entity, every family in turn, each family's records
    // into text of its own; an entity's values are dropped once written.
    std::vector<TextPieces> families;
    std::vector<JsonTextSink<TextPieces>> familySinks;
    families.reserve(kFamilyCount);  // the sinks hold on to them
    familySinks.reserve(kFamilyCount);
    for (std::size_t f = 0; f < kFamilyCount; ++f) {
        families.emplace_back(budget);
        familySinks.emplace_back(families.back(), kFamilyRecordDepth);
    }
    for (std::size_t i = 0; i < values.entities.size(); ++i) {
        ktwi::ReadEntity(values, i);
        for (std::size_t f = 0; f < kFamilyCount; ++f) {
            WriteFamilyRecords(f, values, references, familySinks[f]);
        }
        ForgetValues(values);
        values.entities[i].label.reset();
        values.entities[i].name.reset();
    }

    sink.Key("families");
    sink.BeginRecord();
    for (std::size_t f = 0; f < kFamilyCount; ++f) {
        sink.Key(kFamilies[f].key);
        // The family sinks start at depth 3, so their records are already indented by 6 spaces and
        // fit in unchanged; ListOf adds the brackets, the closing one at 4 spaces.
        sink.ListOf(families[f].Empty(), [&] { families[f].MoveTo(out); });
    }
    sink.EndRecord();
    sink.EndRecord();
    out.Append('\n');
    out.Terminate();
    return ReportText(std::move(out));
}

}  // namespace pmi_report
