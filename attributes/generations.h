// Families stored under generations of definitions: a newer definition that
// replaced an older one under a new name (KTWATTRIB_PMI_DIMENSION_2 after
// KTWATTRIB_PMI_DIMENSION, ...). Parts written at different times carry
// records of different generations, and an assembly loads them into one
// kernel session, so a session may hold several generations at once.
//
// Each group is read in the layout of the newest record it carries: the
// record is looked for under the newest generation the session holds and,
// when the group carries none, under each older generation the session holds,
// newest first. Only the newest generation is ever created, and only when the
// session holds none of them.
#ifndef KTWI_ATTRIBUTES_GENERATIONS_H
#define KTWI_ATTRIBUTES_GENERATIONS_H

#include <cstddef>
#include <initializer_list>

#include "attributes/attdef.h"
#include "attributes/readers.h"

namespace ktwi {

// What a family makes of a look-up by name that reports an error.
enum class LookupErrors {
    kIgnored,     // taken as a definition the session does not hold
    kEndTheRead,  // the read ends: false, nothing written, nothing created
};

// The generations of one family, newest first. Generation 0 is the newest,
// the one the library creates; the others are only ever looked up.
struct DefinitionGenerations {
    const AttDefRow& newest;
    std::initializer_list<const char*> older;  // newest first
    LookupErrors newestErrors;
    LookupErrors olderErrors;

    constexpr int Count() const { return 1 + static_cast<int>(older.size()); }
    constexpr const char* Name(int generation) const {
        return generation == 0 ? newest.name : older.begin()[generation - 1];
    }
    constexpr LookupErrors ErrorsOf(int generation) const {
        return generation == 0 ? newestErrors : olderErrors;
    }
};

constexpr int kMaxGenerations = 3;

// What the look-up of one generation's name found.
enum class GenerationState {
    kNotAsked,
    kHeld,    // the session holds the definition
    kAbsent,  // it does not
    kError,   // the look-up reported an error (what that means is the family's)
};

// The group's record of the newest generation it carries.
struct GenerationRecord {
    PK_ATTRIB_t attrib = 0;
    int generation = 0;
};

// The generations of one family during one accessor call. Each name is looked
// up at most once per call.
class GenerationLookup {
  public:
    explicit GenerationLookup(const DefinitionGenerations& family) : family_(family) {}
    GenerationLookup(const GenerationLookup&) = delete;
    GenerationLookup& operator=(const GenerationLookup&) = delete;

    // The look-up of one generation's name, made on the first ask.
    GenerationState Find(int generation) {
        const GenerationState state = states_[generation];
        return state != GenerationState::kNotAsked ? state : LookUp(generation);
    }
    bool LookupFailed(int generation) { return Find(generation) == GenerationState::kError; }

    // The generation a read starts from: the newest the session holds, newest
    // first; when it holds none, the newest is created. False, with nothing
    // created, when a look-up error ends the read, or when there is no
    // definition to read under (a create that gave none).
    bool Select();
    int Selected() const { return selected_; }

    // The group's record of the newest generation it carries, from the
    // selected generation on: the first-attribute query under the selected
    // definition, then one under each older definition the session holds
    // while the group carries none. kAbsent when it carries no record (or
    // nothing was selected), kFailed when a look-up error ends the read.
    // The first-attribute queries' statuses are not consulted.
    RecordState FindRecordOn(int group, GenerationRecord& record);

  private:
    GenerationState LookUp(int generation);
    // Whether a look-up error of the generation ends the read.
    bool ErrorEndsTheRead(int generation) const {
        return family_.ErrorsOf(generation) == LookupErrors::kEndTheRead;
    }

    const DefinitionGenerations& family_;
    AttDefHandle handles_[kMaxGenerations];
    GenerationState states_[kMaxGenerations] = {};
    int selected_ = -1;
};

// Defined here, inline: the look-up runs in every accessor of these families
// with the family a constant, so each accessor gets its loops folded (what
// that saves: CONTRIBUTING.md, Benchmarks).
inline GenerationState GenerationLookup::LookUp(int generation) {
    GenerationState& state = states_[generation];
    AttDefHandle& handle = handles_[generation];
    handle.tag = 0;
    if (FindAttDef(family_.Name(generation), handle) != 0) {
        handle.tag = 0;
        state = GenerationState::kError;
    } else {
        state = handle ? GenerationState::kHeld : GenerationState::kAbsent;
    }
    return state;
}

inline bool GenerationLookup::Select() {
    for (int generation = 0; generation < family_.Count(); ++generation) {
        const GenerationState state = Find(generation);
        if (state == GenerationState::kHeld) {
            selected_ = generation;
            return true;
        }
        if (state == GenerationState::kError && ErrorEndsTheRead(generation)) {
            return false;
        }
    }
    // The session holds no generation: the newest is defined.
    selected_ = 0;
    CreateAttDefFromRow(family_.newest, handles_[0]);
    states_[0] = handles_[0] ? GenerationState::kHeld : GenerationState::kAbsent;
    return static_cast<bool>(handles_[0]);
}

inline RecordState GenerationLookup::FindRecordOn(int group, GenerationRecord& record) {
    if (selected_ < 0) {
        return RecordState::kAbsent;
    }
    for (int generation = selected_; generation < family_.Count(); ++generation) {
        const GenerationState state = Find(generation);
        if (state == GenerationState::kError && ErrorEndsTheRead(generation)) {
            return RecordState::kFailed;
        }
        if (state != GenerationState::kHeld) {
            continue;
        }
        PK_ATTRIB_t attrib = 0;
        PK_ENTITY_ask_first_attrib(group, handles_[generation].tag, &attrib);
        if (attrib != 0) {
            record.attrib = attrib;
            record.generation = generation;
            return RecordState::kRead;
        }
    }
    return RecordState::kAbsent;
}

// A read of one field of a record already found.
template <typename... Outs>
using RecordFieldReader = bool (*)(PK_ATTRIB_t, int, Outs&...);

// The group's record of the newest generation it carries, for accessors that
// need nothing else of the look-up: false when there is none or a look-up
// error ends the read.
inline bool FindNewestRecord(const DefinitionGenerations& family, int group,
                             GenerationRecord& record) {
    GenerationLookup lookup(family);
    return lookup.Select() && lookup.FindRecordOn(group, record) == RecordState::kRead;
}

// The frame of an accessor that reads one field of the group's record: the
// record found, then `read` on it. False, nothing written, when there is no
// record.
template <typename... Outs>
bool ReadNewestRecordField(const DefinitionGenerations& family, int group, int field,
                           RecordFieldReader<Outs...> read, Outs&... outs) {
    GenerationRecord record;
    return FindNewestRecord(family, group, record) && read(record.attrib, field, outs...);
}

}  // namespace ktwi

#endif  // KTWI_ATTRIBUTES_GENERATIONS_H
