/*
 * How every library of this project marks what it exports, in one place:
 * KTWI_DLL_EXPORT where a library is built, KTWI_DLL_IMPORT where it is
 * used. Windows exports and imports by __declspec; elsewhere the libraries
 * are built with hidden symbol visibility, and both make an entity visible.
 * Each library's header chooses one of the two by its own build macro.
 */
#ifndef KTWI_EXPORTS_KTWI_DLL_H
#define KTWI_EXPORTS_KTWI_DLL_H

#if defined(_WIN32)
#define KTWI_DLL_EXPORT __declspec(dllexport)
#define KTWI_DLL_IMPORT __declspec(dllimport)
#else
#define KTWI_DLL_EXPORT __attribute__((visibility("default")))
#define KTWI_DLL_IMPORT __attribute__((visibility("default")))
#endif

#endif /* KTWI_EXPORTS_KTWI_DLL_H */
