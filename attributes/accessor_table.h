// Macros that define exported accessors from rows of an accessor table.
//
// A family lists its accessors once, as an X-macro table of rows
//     X(function, output type, definition name, field, reader)
// and expands it with one of these to define the member functions; its tests
// expand the same table to check every row. The definition is looked up in the
// family's constant definition table at compile time, so a row naming a
// definition the table lacks does not compile.
#ifndef KTWI_ATTRIBUTES_ACCESSOR_TABLE_H
#define KTWI_ATTRIBUTES_ACCESSOR_TABLE_H

#include "attributes/attdef.h"
#include "attributes/readers.h"
#include "exports/ps_mi_attributes.h"

// One value read by a generic reader: Ps_MiAttributes::function(int, Out&).
#define KTWI_DEFINE_FIELD_ACCESSOR(table, function, Out, definition, field, reader)      \
    bool Ps_MiAttributes::function(int entity, Out& out) {                               \
        static constexpr const ::ktwi::AttDefRow& kDefinition =                          \
            ::ktwi::RowNamed(table, definition);                                         \
        return ::ktwi::ReadField<Out>(kDefinition, field, &::ktwi::reader, entity, out); \
    }

// A string: the pointer is set to null before anything else.
#define KTWI_DEFINE_STRING_ACCESSOR(table, function, Char, definition, field, reader)      \
    bool Ps_MiAttributes::function(int entity, Char*& out) {                               \
        out = nullptr;                                                                     \
        static constexpr const ::ktwi::AttDefRow& kDefinition =                            \
            ::ktwi::RowNamed(table, definition);                                           \
        return ::ktwi::ReadField<Char*>(kDefinition, field, &::ktwi::reader, entity, out); \
    }

// A count and the kernel's list: Ps_MiAttributes::function(int, int&, Element*&).
#define KTWI_DEFINE_LIST_ACCESSOR(table, function, Element, definition, field, reader)       \
    bool Ps_MiAttributes::function(int entity, int& count, Element*& list) {                 \
        static constexpr const ::ktwi::AttDefRow& kDefinition =                              \
            ::ktwi::RowNamed(table, definition);                                             \
        return ::ktwi::ReadField<int, Element*>(kDefinition, field, &::ktwi::reader, entity, \
                                                count, list);                                \
    }

// A flag converted from a stored integer by the accessor: written on every
// path, true exactly when the integer (starting at the default) is 1.
#define KTWI_DEFINE_FLAG_ACCESSOR(table, function, definition, field, defaultValue)   \
    bool Ps_MiAttributes::function(int entity, bool& flag) {                          \
        static constexpr const ::ktwi::AttDefRow& kDefinition =                       \
            ::ktwi::RowNamed(table, definition);                                      \
        return ::ktwi::ReadFlagField(kDefinition, field, defaultValue, entity, flag); \
    }

// A second exported name of a one-value accessor: the same function, called
// under the other name.
#define KTWI_DEFINE_SECOND_NAME(function, secondName, Out)   \
    bool Ps_MiAttributes::secondName(int entity, Out& out) { \
        return function(entity, out);                        \
    }

// Row adapters: a source file names its family's definition table as
// KTWI_ACCESSOR_TABLE and expands its X-macro tables with these, e.g.
//     #define KTWI_ACCESSOR_TABLE ktwi::kHoleDefinitions
//     KTWI_HOLE_ACCESSORS(KTWI_FIELD_ROW, KTWI_STRING_ROW, KTWI_FLAG_ROW)
#define KTWI_FIELD_ROW(function, Out, definition, field, reader) \
    KTWI_DEFINE_FIELD_ACCESSOR(KTWI_ACCESSOR_TABLE, function, Out, definition, field, reader)
#define KTWI_STRING_ROW(function, Char, definition, field, reader) \
    KTWI_DEFINE_STRING_ACCESSOR(KTWI_ACCESSOR_TABLE, function, Char, definition, field, reader)
#define KTWI_LIST_ROW(function, Element, definition, field, reader) \
    KTWI_DEFINE_LIST_ACCESSOR(KTWI_ACCESSOR_TABLE, function, Element, definition, field, reader)
#define KTWI_FLAG_ROW(function, definition, field, defaultValue) \
    KTWI_DEFINE_FLAG_ACCESSOR(KTWI_ACCESSOR_TABLE, function, definition, field, defaultValue)
// A field row exported under two names.
#define KTWI_TWO_NAMES_ROW(function, secondName, Out, definition, field, reader) \
    KTWI_FIELD_ROW(function, Out, definition, field, reader)                     \
    KTWI_DEFINE_SECOND_NAME(function, secondName, Out)
// A row whose first column names its shape: FIELD, STRING or LIST.
#define KTWI_SHAPED_ROW(shape, function, Out, definition, field, reader) \
    KTWI_##shape##_ROW(function, Out, definition, field, reader)

#endif  // KTWI_ATTRIBUTES_ACCESSOR_TABLE_H
