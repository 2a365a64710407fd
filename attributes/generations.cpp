#include "attributes/generations.h"

namespace ktwi {

GenerationState GenerationLookup::Find(int generation) {
    GenerationState& state = states_[generation];
    if (state != GenerationState::kNotAsked)
        return state;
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

bool GenerationLookup::EndsTheRead(int generation) {
    return Find(generation) == GenerationState::kError &&
           family_.ErrorsOf(generation) == LookupErrors::kEndTheRead;
}

bool GenerationLookup::Select() {
    for (int generation = 0; generation < family_.Count(); ++generation) {
        if (EndsTheRead(generation))
            return false;
        if (Held(generation)) {
            selected_ = generation;
            return true;
        }
    }
    // The session holds no generation: the newest is defined.
    selected_ = 0;
    CreateAttDefFromRow(family_.newest, handles_[0]);
    states_[0] = handles_[0] ? GenerationState::kHeld : GenerationState::kAbsent;
    return static_cast<bool>(handles_[0]);
}

RecordState GenerationLookup::FindRecordOn(int group, GenerationRecord& record) {
    if (selected_ < 0)
        return RecordState::kAbsent;
    for (int generation = selected_; generation < family_.Count(); ++generation) {
        if (EndsTheRead(generation))
            return RecordState::kFailed;
        if (!Held(generation))
            continue;
        const PK_ATTRIB_t attrib = FirstAttribute(handles_[generation], group);
        if (attrib != 0) {
            record.attrib = attrib;
            record.generation = generation;
            return RecordState::kRead;
        }
    }
    return RecordState::kAbsent;
}

}  // namespace ktwi
