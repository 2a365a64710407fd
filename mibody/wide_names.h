// Wide names of entities: read from the kernel's system definition
// "SDL/TYSA_UNAME" or from the library's own KTWATTRIB_UNICODENAME, as the
// environment variable XRN_PARASOLID_NEW_SYS_ATTRIBS_ONLY decides.
#ifndef KTWI_MIBODY_WIDE_NAMES_H
#define KTWI_MIBODY_WIDE_NAMES_H

#include <vector>

#include "attributes/attdef.h"
#include "exports/ps_export.h"

namespace ktwi {

// The kernel's own definition of wide names; only ever looked up, never created.
inline constexpr const char kSystemWideNameDefinition[] = "SDL/TYSA_UNAME";

// Set to exactly "False", names are read from the library's own definition
// only and written to both definitions.
inline constexpr const char kNewSystemAttributesOnlyVariable[] =
    "XRN_PARASOLID_NEW_SYS_ATTRIBS_ONLY";

// The two definitions of wide names, for one call.
struct WideNamePair {
    AttDefHandle own;         // KTWATTRIB_UNICODENAME, found or created
    AttDefHandle system;      // "SDL/TYSA_UNAME" when the session holds it, else 0
    bool systemFirst = true;  // read the system name first, write the system name only
};

// Fills the pair; reads the environment variable anew at every call.
void BuildWideNamePair(WideNamePair& pair);

// The entity's wide name as a library copy (ReleaseMemoryOf), or null. True
// exactly when a non-empty name was read.
bool ReadWideName(const WideNamePair& pair, int entity, PsWideChar*& name);

// Names the entity: the system definition when the entity may carry it (its
// existing attribute reused when it has one), and with systemFirst false also
// the library's own. False, writing nothing, for a null or empty name.
bool WriteWideName(const WideNamePair& pair, int entity, const PsWideChar* name);

// A zero-terminated copy of the text in the kernel's 16-bit unit, for the
// kernel's string writes; empty for a null or empty text.
std::vector<PK_UCHAR_t> KernelWideText(const PsWideChar* text);

// Whether the entity carries an attribute of the handle's definition; false
// for handle 0. No value is read.
bool ReadAttPresent(const AttDefHandle& handle, int entity);

}  // namespace ktwi

#endif  // KTWI_MIBODY_WIDE_NAMES_H
