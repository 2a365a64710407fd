/*
 * Gives callers one release call for every accessor output, nulling the caller's pointer only once
 * the memory has been given back.
 */
#include "exports/ps_mi_attributes.h"

#include "attributes/readers.h"
#include "attributes/returned_memory.h"

// The class has no data members, so there is no state to copy.
Ps_MiAttributes& Ps_MiAttributes::operator=(const Ps_MiAttributes&) {
    return *this;
}

Ps_MiAttributes& Ps_MiAttributes::operator=(Ps_MiAttributes&&) {
    return *this;
}

// Wide strings are library copies only, so the kernel is not involved and no refusal can be
// reported.
bool Ps_MiAttributes::ReleaseMemoryOf(PsWideChar*& string) {
    ktwi::FreeWideString(string);
    string = nullptr;
    return true;
}

// Every pointer output: the library's arrays freed by the library, the
// kernel's strings and lists by the kernel.
#define KTWI_RELEASE_RETURNED(Type)                        \
    bool Ps_MiAttributes::ReleaseMemoryOf(Type*& memory) { \
        if (!ktwi::ReleaseReturned(memory))                \
            return false;                                  \
        memory = nullptr;                                  \
        return true;                                       \
    }
// On a refused release the pointer keeps its value, so the caller can still tell which block was
// not freed.
KTWI_RELEASE_RETURNED(int)
KTWI_RELEASE_RETURNED(double)
KTWI_RELEASE_RETURNED(char)
KTWI_RELEASE_RETURNED(PK_VECTOR_s)
KTWI_RELEASE_RETURNED(PMIDatumModifierType)
KTWI_RELEASE_RETURNED(PMIZoneModifierType)
#undef KTWI_RELEASE_RETURNED
