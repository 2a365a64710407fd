/*
 * Version of the KTWIParasolidKernel library these headers belong to.
 *
 * While the major version is 0, a new minor version may change the
 * interface: an application runs with the library of the minor version it
 * was built against (the Linux soname carries major and minor). Patch
 * versions keep the interface.
 *
 * The build reads the numbers from this file.
 */
#ifndef KTWI_EXPORTS_KTWI_VERSION_H
#define KTWI_EXPORTS_KTWI_VERSION_H

#define KTWI_VERSION_MAJOR 0
#define KTWI_VERSION_MINOR 1
#define KTWI_VERSION_PATCH 0
#define KTWI_VERSION_STRING "0.1.0"

/* One number that grows with every version: 10000 * major + 100 * minor + patch. */
#define KTWI_VERSION_NUMBER \
    (KTWI_VERSION_MAJOR * 10000 + KTWI_VERSION_MINOR * 100 + KTWI_VERSION_PATCH)

#endif /* KTWI_EXPORTS_KTWI_VERSION_H */
