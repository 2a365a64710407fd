/*
 * Finds which of a family's definitions the session holds, and the newest record a group carries
 * under them. Select must run before FindRecordOn, which starts at the generation Select chose.
 * Both ask through Find, whose cached states and handles spare a second look-up of the same name.
 */
#include "attributes/generations.h"

namespace ktwi {

GenerationState GenerationLookup::LookUp(int generation) {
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

bool GenerationLookup::Select() {
    for (int generation = 0; generation < family_.Count(); ++generation) {
        const GenerationState state = Find(generation);
        if (state == GenerationState::kHeld) {
            selected_ = generation;
            return true;
        }
        if (state == GenerationState::kError && ErrorEndsTheRead(generation))
            return false;
    }
    // The session holds no generation: the newest is defined.
    selected_ = 0;
    CreateAttDefFromRow(family_.newest, handles_[0]);
    // Replaces the cached look-up result, so FindRecordOn sees the definition just created and not
    // its earlier absence.
    states_[0] = handles_[0] ? GenerationState::kHeld : GenerationState::kAbsent;
    return static_cast<bool>(handles_[0]);
}

RecordState GenerationLookup::FindRecordOn(int group, GenerationRecord& record) {
    if (selected_ < 0)
        return RecordState::kAbsent;
    for (int generation = selected_; generation < family_.Count(); ++generation) {
        const GenerationState state = Find(generation);
        if (state == GenerationState::kError && ErrorEndsTheRead(generation))
            return RecordState::kFailed;
        if (state != GenerationState::kHeld)
            continue;
        // Starts at 0 because the query's status is ignored and a nonzero tag is the only sign of
        // a record.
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

}  // namespace ktwi
