/*
 * Implements the dimension accessors of Ps_MiAttributes, which read stored PMI values from a
 * group's attributes. Two macros turn the accessor tables into methods that pass a field number
 * and a reader to ReadDimensionField, which picks the newest record and reads from it. The
 * precision methods write -1.0 before that call. Line end points bypass this path and have their
 * own definition and reader.
 */
#include "pmi/dimension_attributes.h"

#include "attributes/accessor_table.h"

namespace ktwi {

bool ReadRealAt(PK_ATTRIB_t attrib, int field, int element, double& value) {
    return PK_ATTRIB_ask_nth_double(attrib, field, element, &value) == 0;
}

bool ReadLineExtremities(const AttDefHandle& handle, int entity, int field, PK_VECTOR_s& first,
                         PK_VECTOR_s& second) {
    const PK_ATTRIB_t attrib = FirstAttribute(handle, entity);
    if (attrib == 0) {
        return false;
    }
    KernelArray<PK_VECTOR_s> points;
    // Only a read that succeeded gives end points, and only the elements the
    // kernel handed out are read; an array handed back with an error is
    // released unread.
    if (!ReadList(attrib, field, points)) {
        return false;
    }
    // A successful read can still give a short list, so each index is checked before it is used.
    if (points.Contains(0)) {
        first = points.data[0];
    }
    if (points.Contains(1)) {
        second = points.data[1];
    }
    // With one stored point this is false although first has already been overwritten, so callers
    // must test the result before using either point.
    return points.Contains(1);
}

}  // namespace ktwi

// The same field number serves both generations, so a table row may only name fields 0 to 10,
// which legacy records share.
#define KTWI_DIMENSION_FIELD(function, Out, field, reader)                          \
    bool Ps_MiAttributes::function(int group, Out& out) {                           \
        return ::ktwi::ReadDimensionField<Out>(field, &::ktwi::reader, group, out); \
    }
KTWI_DIMENSION_FIELD_ACCESSORS(KTWI_DIMENSION_FIELD)
#undef KTWI_DIMENSION_FIELD

#define KTWI_DIMENSION_PRECISION(function, element)                                           \
    bool Ps_MiAttributes::function(int group, double& precision) {                            \
        precision = ::ktwi::kMissingPrecision;                                                \
        return ::ktwi::ReadDimensionField<double>(::ktwi::kDimensionPrecisionField,           \
                                                  &::ktwi::ReadRealElementOf<element>, group, \
                                                  precision);                                 \
    }
KTWI_DIMENSION_PRECISION_ACCESSORS(KTWI_DIMENSION_PRECISION)
#undef KTWI_DIMENSION_PRECISION

bool Ps_MiAttributes::GetAttDimensionLineExtremities(int group, PK_VECTOR_s& first,
                                                     PK_VECTOR_s& second) {
    // The generation choice plays no part here, as the end points are not in the dimension record.
    return ::ktwi::ReadField<PK_VECTOR_s, PK_VECTOR_s>(::ktwi::kDimensionExtremitiesDefinition, 0,
                                                       &::ktwi::ReadLineExtremities, group, first,
                                                       second);
}
