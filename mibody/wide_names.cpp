#include "mibody/wide_names.h"

#include <cstring>

#include "attributes/readers.h"
#include "mibody/mi_body.h"
#include "platform/os_calls.h"

namespace ktwi {
namespace {

// The kernel's refusal of a second attribute of a one-per-entity definition.
constexpr PK_ERROR_code_t kAttributeAlreadyPresent = 9;

constexpr const AttDefRow& kOwnWideName = RowNamed(kMiBodyDefinitions, "KTWATTRIB_UNICODENAME");

// The one place the environment is read.
const char* EnvironmentValue(const char* name) {
    return ktwi::platform::gOsCalls.getEnv(name);
}

// True unless the variable holds exactly "False" (case-sensitive; a longer
// value beginning with it does not match).
bool SystemNamesFirst() {
    const char* value = EnvironmentValue(kNewSystemAttributesOnlyVariable);
    return value == nullptr || std::strcmp(value, "False") != 0;
}

// Writes the name into the entity's attribute of the definition, creating it,
// or reusing the first existing one when the kernel refuses a second (9).
void WriteNameWith(const AttDefHandle& handle, int entity, const PK_UCHAR_t* text) {
    PK_LOGICAL_t mayOwn = PK_LOGICAL_true;
    PK_ENTITY_may_own_attdef(entity, handle.tag, &mayOwn);
    if (mayOwn != PK_LOGICAL_true) {
        return;
    }
    PK_ATTRIB_t attrib = 0;
    if (PK_ATTRIB_create_empty(entity, handle.tag, &attrib) == kAttributeAlreadyPresent) {
        KernelArray<PK_ATTRIB_t> existing;
        PK_ENTITY_ask_attribs(entity, handle.tag, &existing.count, &existing.data);
        if (existing.Contains(0)) {
            attrib = existing.At(0);
        }
    }
    if (attrib != 0) {
        PK_ATTRIB_set_ustring(attrib, 0, text);
    }
}

}  // namespace

void BuildWideNamePair(WideNamePair& pair) {
    pair = WideNamePair{};
    pair.systemFirst = SystemNamesFirst();
    PK_ATTDEF_find(kSystemWideNameDefinition, &pair.system.tag);
    EnsureAttDef(kOwnWideName, pair.own);
}

bool ReadWideName(const WideNamePair& pair, int entity, PsWideChar*& name) {
    name = nullptr;
    PK_ATTRIB_t attrib = 0;
    if (pair.systemFirst) {
        PK_ERROR_code_t status = 0;
        if (pair.system) {
            status = PK_ENTITY_ask_first_attrib(entity, pair.system.tag, &attrib);
        }
        if (attrib == 0 && pair.own) {
            status = PK_ENTITY_ask_first_attrib(entity, pair.own.tag, &attrib);
        }
        if (status != 0) {
            return false;
        }
    } else if (!pair.own || PK_ENTITY_ask_first_attrib(entity, pair.own.tag, &attrib) != 0) {
        return false;
    }
    if (attrib == 0) {
        return false;
    }
    // A string handed out with an error is no name.
    KernelArray<PK_UCHAR_t> text;
    if (PK_ATTRIB_ask_ustring(attrib, 0, &text.data) != 0 || text.data == nullptr) {
        return false;
    }
    name = DupWideString(text.data);
    return name != nullptr;
}

bool WriteWideName(const WideNamePair& pair, int entity, const PsWideChar* name) {
    const std::vector<PK_UCHAR_t> text = KernelWideText(name);
    if (text.empty()) {
        return false;
    }
    if (pair.system) {
        WriteNameWith(pair.system, entity, text.data());
    }
    if (!pair.systemFirst && pair.own) {
        WriteNameWith(pair.own, entity, text.data());
    }
    return true;
}

std::vector<PK_UCHAR_t> KernelWideText(const PsWideChar* text) {
    std::vector<PK_UCHAR_t> copy;
    if (text == nullptr || text[0] == 0) {
        return copy;
    }
    for (; *text != 0; ++text) {
        copy.push_back(static_cast<PK_UCHAR_t>(*text));
    }
    copy.push_back(0);
    return copy;
}

bool ReadAttPresent(const AttDefHandle& handle, int entity) {
    return FirstAttribute(handle, entity) != 0;
}

}  // namespace ktwi
