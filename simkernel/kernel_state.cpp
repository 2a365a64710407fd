/*
 * Holds the single process-wide state of the simulated kernel and the primitives that read and
 * change it. Entities, attributes, definitions and memory blocks live in tables inside one State
 * object reached through St(), and they refer to each other by integer tag. The Add functions draw
 * a tag from NewTag, store the record and then link it to its owner, with 0 meaning failure.
 * Deletion undoes those links, and ResetSession replaces the whole state while tag numbering
 * carries on.
 */
#include "kernel_state.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace simkernel::detail {

State& St() {
    // Never destroyed, so that calls made while the process exits still work.
    static State* state = new State;
    return *state;
}

// The counter sits outside State, so ResetSession cannot rewind it. INT_MAX is never handed out,
// which keeps the increment from overflowing; from then on each call returns 0.
int NewTag() {
    // Process-wide and never rewound, so no tag names two things.
    static int next = 1;
    if (next == INT_MAX) {
        return 0;
    }
    return next++;
}

// Counts the call whether or not it fails, and writes the status only when it returns true. With
// skip 2 and times 1, two calls pass, the third fails and the fault switches itself off.
bool CountAndInject(Fn fn, int* status) {
    State& s = St();
    const auto i = static_cast<std::size_t>(fn);
    ++s.calls[i];
    Fault& f = s.faults[i];
    if (!f.active) {
        return false;
    }
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    if (f.times == 0) {
        f.active = false;
        return false;
    }
    // A negative times is never counted down, so such a fault keeps firing.
    if (f.times > 0 && --f.times == 0) {
        f.active = false;
    }
    *status = f.status;
    return true;
}

// Only successful allocations use up the budget: with allocsBeforeFailure at 2, two succeed and
// later ones return null. A negative value sets no limit.
void* Allocate(std::size_t n) {
    State& s = St();
    ++s.allocAttempts;
    if (s.allocsBeforeFailure == 0) {
        return nullptr;
    }
    // malloc(0) may return null, which would look like exhausted memory.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) {
        return nullptr;
    }
    try {
        // Release frees only recorded blocks, so one that cannot be recorded is given back at
        // once.
        s.blocks.emplace(p, n);
    } catch (...) {
        std::free(p);
        return nullptr;
    }
    if (s.allocsBeforeFailure > 0) {
        --s.allocsBeforeFailure;
    }
    return p;
}

// The lookup comes before the free, so an unknown or already released pointer yields false and is
// not freed.
bool Release(const void* p) {
    State& s = St();
    auto it = s.blocks.find(p);
    if (it == s.blocks.end()) {
        return false;
    }
    s.blocks.erase(it);
    std::free(const_cast<void*>(p));
    return true;
}

Entity* FindEntity(int tag) {
    auto& m = St().entities;
    auto it = m.find(tag);
    return it == m.end() ? nullptr : &it->second;
}

AttDefInfo* FindAttDef(int tag) {
    auto& m = St().attdefs;
    auto it = m.find(tag);
    return it == m.end() ? nullptr : &it->second;
}

Attribute* FindAttribute(int tag) {
    auto& m = St().attribs;
    auto it = m.find(tag);
    return it == m.end() ? nullptr : &it->second;
}

bool IsVectorType(int token) {
    return token == kFieldPosition || token == kFieldDirection || token == kFieldAxis;
}

bool IsInt(int token) {
    return token == kFieldInt;
}

bool IsReal(int token) {
    return token == kFieldReal;
}

bool IsString(int token) {
    return token == kFieldString;
}

bool IsUString(int token) {
    return token == kFieldUString;
}

bool IsFieldType(int token) {
    return token == kFieldInt || token == kFieldReal || token == kFieldString ||
           token == kFieldUString || IsVectorType(token);
}

bool IsAttClass(int token) {
    return token >= 5801 && token <= 5807;
}

bool MayOwn(const AttDefInfo& def, int classToken) {
    return std::find(def.owners.begin(), def.owners.end(), classToken) != def.owners.end();
}

int AddEntity(int classToken, int part) {
    const int tag = NewTag();
    if (tag == 0) {
        return 0;
    }
    Entity e;
    e.classToken = classToken;
    e.part = part;
    if (classToken == kClassBody) {
        e.bodyType = kBodyTypeDefault;
    }
    St().entities.emplace(tag, std::move(e));
    return tag;
}

int AddGroup(int part, int groupClass, std::vector<int> members) {
    Entity* owner = FindEntity(part);
    if (owner == nullptr) {
        return 0;
    }
    // Make room first so that nothing below can fail half-way.
    owner->groups.reserve(owner->groups.size() + 1);
    const int tag = NewTag();
    if (tag == 0) {
        return 0;
    }
    Entity e;
    e.classToken = kClassGroup;
    e.part = part;
    e.groupClass = groupClass;
    e.members = std::move(members);
    St().entities.emplace(tag, std::move(e));
    owner->groups.push_back(tag);
    return tag;
}

// The new attribute gets one empty field per field type of the definition. MayOwn and HasAttribute
// are not consulted here.
int AddAttribute(int owner, const AttDefInfo& def) {
    Entity* e = FindEntity(owner);
    if (e == nullptr) {
        return 0;
    }
    e->attribs.reserve(e->attribs.size() + 1);
    Attribute a;
    a.owner = owner;
    a.attdef = def.tag;
    a.fields.resize(def.fieldTypes.size());
    const int tag = NewTag();
    if (tag == 0) {
        return 0;
    }
    St().attribs.emplace(tag, std::move(a));
    e->attribs.push_back(tag);
    return tag;
}

int AddAttDef(AttDefInfo def) {
    State& s = St();
    s.attdefByName.reserve(s.attdefByName.size() + 1);
    const int tag = NewTag();
    if (tag == 0) {
        return 0;
    }
    def.tag = tag;
    const auto stored = s.attdefs.emplace(tag, std::move(def)).first;
    try {
        // The key is a view into the stored definition's name, not into the argument, so that name
        // must stay unchanged while the entry exists.
        s.attdefByName.emplace(std::string_view(stored->second.name), tag);
    } catch (...) {
        s.attdefs.erase(tag);
        throw;
    }
    return tag;
}

bool HasAttribute(const Entity& entity, int attdef) {
    const State& s = St();
    for (int a : entity.attribs) {
        auto it = s.attribs.find(a);
        if (it != s.attribs.end() && it->second.attdef == attdef) {
            return true;
        }
    }
    return false;
}

namespace {

void Erase(std::vector<int>& v, int tag) {
    v.erase(std::remove(v.begin(), v.end(), tag), v.end());
}

void DeleteOne(int tag) {
    State& s = St();
    auto it = s.entities.find(tag);
    if (it == s.entities.end()) {
        return;
    }
    for (int a : it->second.attribs) {
        s.attribs.erase(a);
    }
    const int part = it->second.part;
    s.entities.erase(it);
    if (Entity* p = FindEntity(part)) {
        Erase(p->groups, tag);
    }
    // Groups refer to members by tag alone, so every group is searched, whichever part it belongs
    // to.
    for (auto& [t, e] : s.entities) {
        if (e.classToken == kClassGroup) {
            Erase(e.members, tag);
        }
    }
}

}  // namespace

// Tags are collected first because DeleteOne erases from the table being walked. The contents go
// before the entity itself.
void DeleteEntityAndContents(int tag) {
    State& s = St();
    std::vector<int> contents;
    for (const auto& [t, e] : s.entities) {
        if (e.part == tag) {
            contents.push_back(t);
        }
    }
    for (int t : contents) {
        DeleteOne(t);
    }
    DeleteOne(tag);
}

void ResetSession() {
    State& s = St();
    // The table holds raw pointers, so dropping it would not free the blocks.
    for (const auto& [p, n] : s.blocks) {
        std::free(const_cast<void*>(p));
    }
    // Swap with fresh state so that every container gives its memory back.
    State fresh;
    std::swap(s, fresh);
}

}  // namespace simkernel::detail
