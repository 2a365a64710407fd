/*
 * Releases strings and arrays through the library's own deallocation functions; the assignments
 * change nothing.
 */
#include "exports/ps_mi_attributes.h"

#include "attributes/readers.h"

// The class has no instance data to copy.
Ps_MiAttributes& Ps_MiAttributes::operator=(const Ps_MiAttributes&) {
    return *this;
}

Ps_MiAttributes& Ps_MiAttributes::operator=(Ps_MiAttributes&&) {
    return *this;
}

bool Ps_MiAttributes::ReleaseMemoryOf(PsWideChar*& string) {
    ktwi::FreeWideString(string);
    // The reference parameter clears the caller's own pointer, which would otherwise dangle.
    string = nullptr;
    return true;
}

bool Ps_MiAttributes::ReleaseMemoryOf(int*& array) {
    ktwi::FreeLibraryArray(array);
    return true;
}

bool Ps_MiAttributes::ReleaseMemoryOf(double*& array) {
    ktwi::FreeLibraryArray(array);
    return true;
}
