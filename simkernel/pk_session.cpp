// PK_GROUP_*, PK_PART_*, PK_BODY_* and PK_MEMORY_* calls of the simulated kernel.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel_state.h"

using namespace simkernel;
using namespace simkernel::detail;

namespace {

// Unknown tags and tags of another class both come back as null, so callers need one test and
// report kBadTag for either.
Entity* FindOfClass(int tag, int classToken) {
    Entity* e = FindEntity(tag);
    return e != nullptr && e->classToken == classToken ? e : nullptr;
}

}  // namespace

extern "C" {

PK_ERROR_code_t PK_GROUP_ask_part(PK_GROUP_t group, PK_PART_t* part) {
    return RunCall(Fn::GROUP_ask_part, [&]() -> PK_ERROR_code_t {
        if (part == nullptr) {
            return kBadArgument;
        }
        const Entity* g = FindOfClass(group, kClassGroup);
        if (g == nullptr) {
            return kBadTag;
        }
        *part = g->part;
        return 0;
    });
}

// The caller gets a copy of the part's group list in a kernel block and has to release it with
// PK_MEMORY_free.
PK_ERROR_code_t PK_PART_ask_groups(PK_PART_t part, int* n_groups, PK_GROUP_t** groups) {
    return RunCall(Fn::PART_ask_groups, [&]() -> PK_ERROR_code_t {
        if (n_groups == nullptr || groups == nullptr) {
            return kBadArgument;
        }
        const Entity* p = FindOfClass(part, kClassBody);
        if (p == nullptr) {
            return kBadTag;
        }
        // With no groups there is no allocation: the caller gets count 0 and a null array, and has
        // nothing to release.
        if (p->groups.empty()) {
            *n_groups = 0;
            *groups = nullptr;
            return 0;
        }
        // The block is obtained before either output is written, so running out of memory leaves
        // both as the caller had them.
        void* block = Allocate(p->groups.size() * sizeof(PK_GROUP_t));
        if (block == nullptr) {
            return kNoMemory;
        }
        std::memcpy(block, p->groups.data(), p->groups.size() * sizeof(PK_GROUP_t));
        *n_groups = static_cast<int>(p->groups.size());
        *groups = static_cast<PK_GROUP_t*>(block);
        return 0;
    });
}

PK_ERROR_code_t PK_GROUP_create_from_entities(PK_PART_t part, int group_class, int n_entities,
                                              const PK_ENTITY_t* entities, PK_GROUP_t* group) {
    return RunCall(Fn::GROUP_create_from_entities, [&]() -> PK_ERROR_code_t {
        if (group == nullptr) {
            return kBadArgument;
        }
        if (FindOfClass(part, kClassBody) == nullptr) {
            return kBadTag;
        }
        // A null array is accepted only with a count of 0, which creates a group without members.
        // This test must come before the copy below, which reads n_entities tags.
        if (n_entities < 0 || (n_entities > 0 && entities == nullptr)) {
            return kBadArgument;
        }
        std::vector<int> members(entities, entities + n_entities);
        for (std::size_t i = 0; i < members.size(); ++i) {
            const Entity* e = FindEntity(members[i]);
            if (e == nullptr) {
                return kBadTag;
            }
            // A member must belong directly to this part. The part itself fails here, since its
            // own part field is 0, and so does an entity created without a part.
            if (e->part != part) {
                return kBadArgument;
            }
            // Searches only the tags before position i, so a hit means a repeat. For {7, 9, 7} the
            // search at i = 2 stops at index 0 instead of 2, and the call is refused.
            if (std::find(members.begin(), members.begin() + i, members[i]) !=
                members.begin() + i) {
                return kBadArgument;
            }
        }
        const int tag = AddGroup(part, group_class, std::move(members));
        if (tag == 0) {
            return kNoMemory;
        }
        *group = tag;
        return 0;
    });
}

// Works in stages: argument checks, recording the request, checks of its content, then creation.
// Nothing is created until the whole request has passed, so a refusal needs no cleanup.
PK_ERROR_code_t PK_BODY_create_topology_2(int n_topols, const PK_CLASS_t* classes, int n_relations,
                                          const int* parents, const int* children,
                                          const int* senses,
                                          const PK_BODY_create_topology_2_options_s* options,
                                          PK_BODY_create_topology_2_results_s* results) {
    return RunCall(Fn::BODY_create_topology_2, [&]() -> PK_ERROR_code_t {
        if (results == nullptr || n_topols < 1 || classes == nullptr || n_relations < 0) {
            return kBadArgument;
        }
        if (n_relations > 0 && (parents == nullptr || children == nullptr || senses == nullptr)) {
            return kBadArgument;
        }

        // Keep what was received, for tests to compare with what was meant.
        TopologyRequest request;
        request.classes.assign(classes, classes + n_topols);
        request.parents.assign(parents, parents + n_relations);
        request.children.assign(children, children + n_relations);
        request.senses.assign(senses, senses + n_relations);
        if (options != nullptr) {
            request.hasOptions = true;
            request.version = options->version;
            request.bodyType = options->body_type;
        }
        // Stored before the content checks, so a request refused below can still be inspected,
        // with body 0. A call refused above leaves the earlier record in place.
        State& s = St();
        s.lastTopology = request;

        if (std::count(request.classes.begin(), request.classes.end(), kClassBody) != 1) {
            return kBadArgument;
        }
        for (int c : request.classes) {
            if (c <= 0 || c == kClassGroup) {
                return kBadArgument;
            }
        }
        // Relations are range-checked and recorded, but no entity is built from them. With
        // n_topols = 3, indices 0 to 2 pass and 3 is refused.
        for (int i = 0; i < n_relations; ++i) {
            if (parents[i] < 0 || parents[i] >= n_topols || children[i] < 0 ||
                children[i] >= n_topols) {
                return kBadArgument;
            }
        }

        // The body comes first because the other topologies need its tag as their part.
        const int body = AddEntity(kClassBody, 0);
        if (body == 0) {
            return kNoMemory;
        }
        if (options != nullptr && options->body_type > 0) {
            FindEntity(body)->bodyType = options->body_type;
        }
        // The body's own entry is skipped because it exists already: classes {5006, 5008, 5008}
        // add two faces to it.
        for (int c : request.classes) {
            if (c != kClassBody && AddEntity(c, body) == 0) {
                // Removes the body with the entities added so far, so a failed call leaves no
                // partial topology behind.
                DeleteEntityAndContents(body);
                return kNoMemory;
            }
        }
        // Set only after every entity exists; until then the recorded body stays 0.
        s.lastTopology.body = body;
        results->body = body;
        results->state = 0;
        return 0;
    });
}

PK_ERROR_code_t PK_BODY_ask_type(PK_BODY_t body, int* body_type) {
    return RunCall(Fn::BODY_ask_type, [&]() -> PK_ERROR_code_t {
        if (body_type == nullptr) {
            return kBadArgument;
        }
        const Entity* b = FindOfClass(body, kClassBody);
        if (b == nullptr) {
            return kBadTag;
        }
        *body_type = b->bodyType;
        return 0;
    });
}

PK_ERROR_code_t PK_MEMORY_alloc(size_t n_bytes, void** pointer) {
    return RunCall(Fn::MEMORY_alloc, [&]() -> PK_ERROR_code_t {
        if (pointer == nullptr) {
            return kBadArgument;
        }
        void* p = Allocate(n_bytes);
        if (p == nullptr) {
            return kNoMemory;
        }
        *pointer = p;
        return 0;
    });
}

PK_ERROR_code_t PK_MEMORY_free(void* pointer) {
    return RunCall(Fn::MEMORY_free, [&]() -> PK_ERROR_code_t {
        if (pointer == nullptr) {
            return 0;
        }
        // Release reports whether it recognised the pointer as a live block, which separates a
        // normal free from a foreign one. Null has returned earlier and is not counted as foreign.
        if (Release(pointer)) {
            return 0;
        }
        // Not a block of this kernel (or freed already): counted, left alone.
        ++St().foreignFrees;
        return kBadArgument;
    });
}

}  // extern "C"
