// Writes docs/accessors.md: every exported accessor of Ps_MiAttributes with
// the definitions and fields it reads, the element, the kernel read, what it
// hands out and how that is released (the library's own ReturnedMemory
// values: ReleaseMemoryOf relies on the same). Table-driven accessors are
// described from their families' definition and accessor tables, so a change
// of a table changes the page; the accessors whose behaviour is code (layout
// choices, id walks) are described below in rows that name their fields by
// index, their names again taken from the definition tables.
//
// Usage: ktwi_accessor_doc NAMES OUTPUT         writes OUTPUT
//        ktwi_accessor_doc NAMES --check FILE   exit 1 when FILE differs
// NAMES is exports/accessor-names.txt: every name must be described once.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "attributes/returned_memory.h"
#include "features/hole_attributes.h"
#include "pk_kernel.h"
// After the kernel's declarations: the value types and their tables.
#include "features/pattern_attributes.h"
#include "features/thread_attributes.h"
#include "ktwi_pmi.hpp"
#include "mibody/mi_body.h"
#include "mibody/user_properties.h"
#include "mibody/wide_names.h"
#include "pmi/annotation_display.h"
#include "pmi/datum_reference.h"
#include "pmi/datums.h"
#include "pmi/dimension_attributes.h"
#include "pmi/dimension_notes.h"
#include "pmi/geometric_tolerance.h"
#include "pmi/geometric_tolerance_notes.h"
#include "pmi/modified_datums.h"
#include "pmi/zone_modifiers.h"

namespace {

using ktwi::AttDefRow;

// ---- Definitions ------------------------------------------------------------------

struct DefinitionTable {
    // Points at a table defined elsewhere and does not own it; the rows must outlive this struct.
    const AttDefRow* rows;
    std::size_t count;
};

// The array length is deduced from the argument, so adding a row to a definition table needs no
// change here.
template <std::size_t N>
constexpr DefinitionTable TableOf(const AttDefRow (&rows)[N]) {
    return {rows, N};
}

// The definitions whose field names and field counts are known. A definition missing here is still
// printed, but its field indices are neither named nor checked. Single definitions are wrapped as
// tables of one row.
const DefinitionTable kDefinitionTables[] = {
    TableOf(ktwi::kHoleDefinitions),
    TableOf(ktwi::kThreadDefinitions),
    TableOf(ktwi::kPatternDefinitions),
    TableOf(ktwi::kDimensionDefinitions),
    TableOf(ktwi::kDatumDefinitions),
    {&ktwi::kModifiedDatumDefinition, 1},
    {&ktwi::kZoneModifierDefinition, 1},
    TableOf(ktwi::kGeomTolDefinitions),
    TableOf(ktwi::kAnnotationDisplayDefinitions),
    TableOf(ktwi::kMiBodyDefinitions),
    TableOf(ktwi::kUserPropertyDefinitions),
};

// Searches the tables in order and returns the first row of that name. The pointer leads into the
// table itself, so it stays valid and is not to be freed.
const AttDefRow* DefinitionNamed(std::string_view name) {
    for (const DefinitionTable& table : kDefinitionTables) {
        for (std::size_t i = 0; i < table.count; ++i) {
            if (name == table.rows[i].name) {
                return &table.rows[i];
            }
        }
    }
    return nullptr;  // a definition the library only looks up
}

// Stops the tool on a mistake in the tables or the arguments. Exit code 2 keeps this apart from 1,
// which --check returns for a page that is out of date. Functions such as Reader and ValueKind end
// in this call, so it must not return.
[[noreturn]] void Fail(const std::string& what) {
    std::cerr << "ktwi_accessor_doc: " << what << "\n";
    std::exit(2);
}

// `3 "Leaders"` for a named field, `3` otherwise.
std::string FieldText(std::string_view definition, int field) {
    const AttDefRow* row = DefinitionNamed(definition);
    std::string text = std::to_string(field);
    // The definition is not in the tables, so there is no name to add and no range to test; the
    // bare index is the text.
    if (row == nullptr) {
        return text;
    }
    // An index outside the definition ends the run, so a wrong field number cannot reach the page.
    // With three fields, 0 to 2 pass while 3 and -1 fail.
    if (field < 0 || static_cast<std::size_t>(field) >= row->fields.size()) {
        Fail(std::string(definition) + " has no field " + text);
    }
    const ktwi::FieldSpec& described = row->fields.begin()[field];
    if (described.name != nullptr) {
        text += std::string(" \"") + described.name + "\"";
    }
    return text;
}

// ---- Rows of the page ---------------------------------------------------------------

// One definition an accessor uses and the fields it reads of it.
struct Use {
    std::string role;  // "", "legacy", "flat", "row", "zone modifier", ...
    std::string definition;
    std::vector<int> fields;
    std::string note;  // how the fields are used, when it is not plain
};

// One row of the page. The uses keep their order, which becomes the order of lines in the
// Definitions and Fields cells. The memory member defaults to none, so entries that hand out
// nothing to release may leave it off.
struct Entry {
    std::string function;
    std::vector<Use> uses;
    std::string element;
    std::string read;
    std::string output;
    ktwi::ReturnedMemory memory = ktwi::ReturnedMemory::kNone;
};

struct Section {
    std::string title;
    std::vector<Entry> entries;
};

// Filled by the section functions in the order main calls them, which is also the order on the
// page. CheckNames and Page read it afterwards.
std::vector<Section> gSections;

void BeginSection(const std::string& title) {
    gSections.push_back({title, {}});
}

// Adds to the section begun last, so BeginSection must have been called before; with no section,
// back() has nothing to refer to.
void Add(Entry entry) {
    gSections.back().entries.push_back(std::move(entry));
}

// The outputs that are stored ids (the KTWATTRIB_TAG id of another entity),
// not kernel tags; which entity they name.
const std::map<std::string, std::string> kStoredIds = {
    {"GetAttHoleTopFace", "face"},
    {"GetAttThreadBottomLimitFaceTag", "face"},
    {"GetAttThreadLimitFaceTag", "face"},
    {"GetAttPatternFeatureOriginalHole", "group"},
    {"GetAttPatternInstancesGroups", "groups"},
    {"GetAttPMIDimensionFirstEntityTag", "entity"},
    {"GetAttPMIDimensionSecondEntityTag", "entity"},
    {"GetAttDatumTargets", "groups"},
    {"GetAttDatumRefFrameDatumReferenceTags", "groups"},
    {"GetAttDatumRefModifiedDatumTag", "group"},
    {"GetAttDatumRefDatumAnnotTags", "groups"},
    {"GetAttGeomTolDatumReferenceFrame", "group"},
    {"GetAttGeomTolCompositeDatumReferenceFrame", "group"},
    {"GetAttGeomTolRowDatumReferenceFrame", "group"},
    {"GetAttPMILeaderTags", "groups"},
    {"GetAttManfEntity", "entities"},
};

// How one reader function reads: the element it takes and the kernel call, both as the texts that
// go into the table cells.
struct ReaderText {
    const char* reader;
    const char* element;
    const char* read;
};

// Looked up by the reader's name as the accessor tables spell it. A reader newly used in a table
// needs a line here, or Reader ends the run.
constexpr ReaderText kReaders[] = {
    {"ReadAttInt", "0", "`PK_ATTRIB_ask_nth_int`"},
    {"ReadAttIntOrZero", "0", "`PK_ATTRIB_ask_nth_int` (0 when unreadable)"},
    {"ReadAttIsOne", "0", "`PK_ATTRIB_ask_nth_int`"},
    {"ReadAttNonZero", "0", "`PK_ATTRIB_ask_nth_int`"},
    {"ReadAttIsZero", "0", "`PK_ATTRIB_ask_nth_int`"},
    {"ReadAttReal", "0", "`PK_ATTRIB_ask_nth_double`"},
    {"ReadAttVector", "0", "`PK_ATTRIB_ask_nth_vector`"},
    {"ReadAttFirstInt", "first of the list", "`PK_ATTRIB_ask_ints`"},
    {"ReadAttInts", "whole list", "`PK_ATTRIB_ask_ints`"},
    {"ReadAttVectors", "whole list", "`PK_ATTRIB_ask_vectors`"},
    {"ReadAttString", "string", "`PK_ATTRIB_ask_string`"},
    {"ReadAttUString", "string", "`PK_ATTRIB_ask_ustring`"},
    // The same reads of a record already found (the newest generation the
    // group carries).
    {"ReadIntOf", "0", "`PK_ATTRIB_ask_nth_int`"},
    {"ReadRealOf", "0", "`PK_ATTRIB_ask_nth_double`"},
    {"ReadIntsOf", "whole list", "`PK_ATTRIB_ask_ints`"},
    {"ReadUStringOf", "string", "`PK_ATTRIB_ask_ustring`"},
};

// A linear search for an exact match. The reference returned is into the constant table and stays
// valid.
const ReaderText& Reader(std::string_view reader) {
    for (const ReaderText& r : kReaders) {
        if (reader == r.reader) {
            return r;
        }
    }
    Fail("no description of the reader " + std::string(reader));
}

const char kWideString[] = "16-bit string";
// What releasing a 16-bit string takes, from the same template the string rows use, so the rows
// written by hand below cannot drift from the table-driven ones.
constexpr ktwi::ReturnedMemory kWideCopy = ktwi::ReturnedMemoryOfReader<PsWideChar>();

// What an accessor with an output of type Out hands out to release.
template <typename Out>
constexpr ktwi::ReturnedMemory MemoryOf() {
    // A pointer output is something to release, by a rule that depends on what it points to.
    // Outputs returned by value, such as int or double, have none.
    if constexpr (std::is_pointer_v<Out>) {
        return ktwi::ReturnedMemoryOfReader<std::remove_pointer_t<Out>>();
    }
    return ktwi::ReturnedMemory::kNone;
}

// What a one-value accessor hands out, from its output type and reader.
std::string ValueKind(const std::string& function, std::string type, std::string_view reader) {
    // The type is text made from a macro argument, so "PsWideChar *" and "PsWideChar*" may both
    // arrive. Dropping the spaces leaves one spelling to compare.
    type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
    // Tested before the type, because a stored id is otherwise an ordinary integer.
    // GetAttHoleTopFace gives "stored id (of a face)" here and would fall through to "integer"
    // without this lookup.
    const auto id = kStoredIds.find(function);
    if (id != kStoredIds.end()) {
        return "stored id (of a " + id->second + ")";
    }
    if (function == "GetAttTag") {
        return "the entity's own id, which stored ids name";
    }
    if (type == "int") {
        return "integer";
    }
    if (type == "double") {
        return "real";
    }
    if (type == "PK_VECTOR_s") {
        return "vector";
    }
    // The pointer form comes from rows that name the output type, the plain form from string rows
    // that name the character type.
    if (type == "PsWideChar*" || type == "PsWideChar") {
        return kWideString;
    }
    if (type == "char") {
        return "8-bit string";
    }
    if (type == "PMIDiameterModifierType") {
        return "code (`PMIDiameterModifierType`)";
    }
    // For a flag the reader decides the wording, since the readers turn the stored number into
    // true in different ways. A flag read by any other reader falls through to Fail below.
    if (type == "bool") {
        if (reader == "ReadAttIsOne") {
            return "flag: true when stored 1 (else unchanged)";
        }
        if (reader == "ReadAttNonZero") {
            return "flag: stored value != 0";
        }
        if (reader == "ReadAttIsZero") {
            return "flag: stored value == 0";
        }
    }
    // An unknown type stops the tool instead of leaving a vague cell, so a new output type has to
    // be described here first.
    Fail(function + ": no description of the output type " + type);
}

std::string ListKind(const std::string& function, const std::string& element) {
    const auto id = kStoredIds.find(function);
    // Stored ids go first for the same reason as in ValueKind. Among the rest, "int" is described
    // as integers and any other element type as vectors.
    const std::string what = id != kStoredIds.end() ? "stored ids (of " + id->second + ")"
                             : element == "int"     ? "integers"
                                                    : "vectors";
    return "count and list of " + what;
}

// A row of a family's accessor table: one field of one definition.
Entry TableEntry(const std::string& function, const std::string& definition, int field,
                 std::string_view reader, std::string output, ktwi::ReturnedMemory memory) {
    const ReaderText& r = Reader(reader);
    // A table row always has one use with no role, one field and no note; accessors that choose
    // between layouts build their entries by hand instead.
    return {function, {{"", definition, {field}, ""}}, r.element, r.read, std::move(output),
            memory};
}

// For outputs returned by value, which leave nothing to release.
void FieldRow(const char* function, const char* type, const char* definition, int field,
              const char* reader) {
    Add(TableEntry(function, definition, field, reader, ValueKind(function, type, reader),
                   ktwi::ReturnedMemory::kNone));
}

// Differs from FieldRow in the release rule, which the macro works out from the character type.
void StringRow(const char* function, const char* type, const char* definition, int field,
               const char* reader, ktwi::ReturnedMemory memory) {
    Add(TableEntry(function, definition, field, reader, ValueKind(function, type, reader), memory));
}

void ListRow(const char* function, const char* element, const char* definition, int field,
             const char* reader, ktwi::ReturnedMemory memory) {
    Add(TableEntry(function, definition, field, reader, ListKind(function, element), memory));
}

// A flag accessor writes its output even when nothing is read, so the row states the default. A
// defaultValue of 1 gives "true when unread", any other value gives "false".
void FlagRow(const char* function, const char* definition, int field, int defaultValue) {
    Add({function,
         {{"", definition, {field}, ""}},
         "0",
         "`PK_ATTRIB_ask_nth_int`",
         "flag: true when stored 1; always written (" +
             std::string(defaultValue == 1 ? "true" : "false") + " when unread)"});
}

// Documents a second exported name by copying the entry added last, so it must directly follow the
// row of the first name. The copy keeps definition, field and reader the same and adds a remark to
// the output.
void SecondName(const char* function, const char* secondName) {
    Entry second = gSections.back().entries.back();
    // Guards that order: after a row for another accessor, the copy would describe the wrong
    // function.
    if (second.function != function) {
        Fail(std::string(secondName) + " does not follow " + function);
    }
    second.function = secondName;
    second.output += " (the same function as `" + std::string(function) + "`)";
    Add(std::move(second));
}

// ---- The page -------------------------------------------------------------------------

#define DOC_FIELD(function, Out, definition, field, reader) \
    FieldRow(#function, #Out, definition, field, #reader);
// The accessor tables are macros that apply another macro to each row. These DOC_ macros turn the
// row's names into text with #, while the definition and field stay expressions and are evaluated.
// Their parameters must therefore match the table rows in number and order.
#define DOC_STRING(function, Char, definition, field, reader) \
    StringRow(#function, #Char, definition, field, #reader, ktwi::ReturnedMemoryOfReader<Char>());
// Takes the element type twice: as text for the output column and as a type for the release rule.
#define DOC_LIST(function, Element, definition, field, reader) \
    ListRow(#function, #Element, definition, field, #reader,   \
            ktwi::ReturnedMemoryOfReader<Element>());
#define DOC_FLAG(function, definition, field, defaultValue) \
    FlagRow(#function, definition, field, defaultValue);
// Expands to two statements, the plain row and then its copy, which gives SecondName the order it
// asks for.
#define DOC_TWO_NAMES(function, secondName, Out, definition, field, reader) \
    DOC_FIELD(function, Out, definition, field, reader)                     \
    SecondName(#function, #secondName);
// For tables whose rows name their own shape: the first argument is pasted onto DOC_, so FIELD
// selects DOC_FIELD and an unknown shape does not compile.
#define DOC_SHAPED(shape, function, Out, definition, field, reader) \
    DOC_##shape(function, Out, definition, field, reader)
// A mark has no field to read. The empty field list makes Page print the note "presence" in the
// Fields cell by itself.
#define DOC_MARK(function, definition)       \
    Add({#function,                          \
         {{"", definition, {}, "presence"}}, \
         "none",                             \
         "`PK_ENTITY_ask_first_attrib`",     \
         "none: the result says whether the mark is there"});

// Names are taken from the definition tables where those have them, so a renamed definition is
// followed here as well. They are spelled once and shared by the rows below.
const std::string kDimension = ktwi::kDimensionDefinition.name;
const std::string kLegacyDimension = ktwi::kLegacyDimensionName;
const std::string kRows = ktwi::kGeomTolRowsDefinition.name;
const std::string kRow = ktwi::kGeomTolRowDefinition.name;
const std::string kFlat2 = ktwi::kGeomTol2Name;
const std::string kFlat = ktwi::kGeomTolName;
const std::string kZone = ktwi::kZoneModifierDefinition.name;
const std::string kModified = ktwi::kModifiedDatumDefinition.name;
const std::string kCurrentDref = "KTWATTRIB_PMI_DREF_2";
const std::string kLegacyDref = ktwi::kLegacyDatumReferenceName;

// The three feature families are wholly described by their accessor tables. The macro calls carry
// no semicolon because each row expands to complete statements.
void Features() {
    BeginSection("Holes (features/hole_attributes)");
    KTWI_HOLE_ACCESSORS(DOC_FIELD, DOC_STRING, DOC_FLAG)
    BeginSection("Threads (features/thread_attributes)");
    KTWI_THREAD_ACCESSORS(DOC_FIELD, DOC_STRING)
    BeginSection("Patterns (features/pattern_attributes)");
    KTWI_PATTERN_ACCESSORS(DOC_FIELD, DOC_TWO_NAMES, DOC_STRING, DOC_LIST, DOC_FLAG)
}

// The current and the legacy dimension definition are listed with the same field index, so one
// field argument serves both uses.
#define DOC_DIMENSION_FIELD(function, Out, field, reader)                            \
    Add({#function,                                                                  \
         {{"", kDimension, {field}, ""}, {"legacy", kLegacyDimension, {field}, ""}}, \
         Reader(#reader).element,                                                    \
         Reader(#reader).read,                                                       \
         ValueKind(#function, #Out, #reader),                                        \
         MemoryOf<Out>()});
// The element varies while the field is fixed: these accessors read different positions of one
// list of precisions. The argument is printed just as the table spells it.
#define DOC_DIMENSION_PRECISION(function, element)                             \
    Add({#function,                                                            \
         {{"", kDimension, {ktwi::kDimensionPrecisionField}, ""},              \
          {"legacy", kLegacyDimension, {ktwi::kDimensionPrecisionField}, ""}}, \
         #element,                                                             \
         "`PK_ATTRIB_ask_nth_double`",                                         \
         "real (-1.0 written first, kept when none)"});
// The braces give each expansion a scope of its own, so the local row can be declared again by the
// next accessor. The current layout has a field per text, whereas the legacy one keeps the texts
// joined in a single note, so the row names the piece instead.
#define DOC_DIMENSION_TEXT(function, text)                                                       \
    {                                                                                            \
        const ktwi::DimensionTextRow& row = ktwi::DimensionTextRowOf(ktwi::DimensionText::text); \
        Add({#function,                                                                          \
             {{"", kDimension, {row.currentField}, ""},                                          \
              {"legacy",                                                                         \
               kLegacyDimension,                                                                 \
               {ktwi::kDimensionNoteOldConcatenated},                                            \
               "piece " + std::to_string(row.piece) + " of the concatenated note"}},             \
             "string",                                                                           \
             "`PK_ATTRIB_ask_ustring`",                                                          \
             kWideString,                                                                        \
             kWideCopy});                                                                        \
    }

void Dimensions() {
    BeginSection("Dimensions (pmi/dimension_attributes)");
    // Two tables fill this section and a third fills the notes below; the accessor added by hand
    // in between reads two vectors at once, which no row shape covers.
    KTWI_DIMENSION_FIELD_ACCESSORS(DOC_DIMENSION_FIELD)
    KTWI_DIMENSION_PRECISION_ACCESSORS(DOC_DIMENSION_PRECISION)
    Add({"GetAttDimensionLineExtremities",
         {{"", ktwi::kDimensionExtremitiesDefinition.name, {0}, ""}},
         "0 and 1",
         "`PK_ATTRIB_ask_vectors`",
         "two vectors"});
    BeginSection("Dimension notes (pmi/dimension_notes)");
    KTWI_DIMENSION_TEXT_ACCESSORS(DOC_DIMENSION_TEXT)
}

void Datums() {
    // Fields, strings and lists are separate tables because each needs a macro with different
    // parameters. Together they make up one section.
    BeginSection("Datums, datum targets and frames (pmi/datums)");
    KTWI_DATUM_FIELD_ACCESSORS(DOC_FIELD)
    KTWI_DATUM_STRING_ACCESSORS(DOC_STRING)
    KTWI_DATUM_LIST_ACCESSORS(DOC_LIST)

    BeginSection("Datum references (pmi/datum_reference)");
    // Shared by the entries below that start from the list of modified datums, so that they name
    // its field alike.
    const Use ids{"", kCurrentDref, {0}, "modified-datum ids"};
    // Both layouts give the count as the length of a list, but the lists differ: modified-datum
    // ids in the current one, datum ids in the legacy one.
    Add({"GetAttDatumRefModifiedDatumCount",
         {ids, {"legacy", kLegacyDref, {0}, "datum ids"}},
         "length of the list",
         "`PK_ATTRIB_ask_ints`",
         "integer"});
    // The current layout takes one step more: the index selects a modified datum, whose field 0
    // then holds the id. In the legacy layout the index selects that id directly.
    Add({"GetAttDatumRefModifiedDatumTag",
         {ids, {"modified datum", kModified, {0}, ""}, {"legacy", kLegacyDref, {0}, ""}},
         "the index; 0 of the modified datum",
         "`PK_ATTRIB_ask_ints`, `PK_ATTRIB_ask_nth_int`",
         ValueKind("GetAttDatumRefModifiedDatumTag", "int", "ReadAttInt")});
    // The label sits at index 1 in the current definition and at 2 in the legacy one, so the two
    // uses need separate field numbers.
    Add({"GetAttDatumRefLabel",
         {{"", kCurrentDref, {1}, ""}, {"legacy", kLegacyDref, {2}, ""}},
         "string",
         "`PK_ATTRIB_ask_ustring`",
         kWideString,
         kWideCopy});
    // Here field 0 of each listed modified datum is gathered into a new list, so the release rule
    // is the one for datum-reference lists and not one derived from a reader.
    Add({"GetAttDatumRefDatumAnnotTags",
         {ids, {"modified datum", kModified, {0}, "of every id"}, {"legacy", kLegacyDref, {0}, ""}},
         "whole list; 0 of each modified datum",
         "`PK_ATTRIB_ask_ints`, `PK_ATTRIB_ask_nth_int`",
         "count and list of stored ids (of groups)",
         ktwi::kDatumReferenceListMemory});
    // Three steps for the current layout: the list of modified datums, the first zone-modifier id
    // of each, and that zone modifier's type. The legacy definition stores the codes themselves in
    // field 1.
    Add({"GetAttDatumRefDatumModifiers",
         {ids,
          {"modified datum", kModified, {1}, "first zone-modifier id"},
          {"zone modifier", kZone, {0}, ""},
          {"legacy", kLegacyDref, {1}, ""}},
         "whole list; first zone modifier of each",
         "`PK_ATTRIB_ask_ints`, `PK_ATTRIB_ask_nth_int`",
         "count and list of codes",
         ktwi::kDatumReferenceListMemory});
    // Unlike the entry above, this one takes one modified datum and all its zone modifiers, flags
    // and magnitudes included. The legacy layout has codes only, which its note says.
    Add({"GetAttDatumRefModifiedDatumZoneModifiers",
         {ids,
          {"modified datum", kModified, {1}, "zone-modifier ids"},
          {"zone modifier", kZone, {0, 1, 2}, ""},
          {"legacy", kLegacyDref, {1}, "codes only"}},
         "the index; every zone modifier",
         "`PK_ATTRIB_ask_ints`, `PK_ATTRIB_ask_nth_int`, `PK_ATTRIB_ask_nth_double`",
         "count and three arrays: types, magnitude flags, magnitudes",
         ktwi::kDatumReferenceZoneModifierMemory});
}

const char* RowElement(std::string_view row) {
    // The table names the row as a word: Primary is row 0 and Composite row 1. Any other word
    // stands for accessors that take the row index from the caller.
    return row == "Primary" ? "row 0" : row == "Composite" ? "row 1" : "the row index";
}

// A row value is reached through the list of row ids and then read from the row's own group; the
// two flat layouts hold it directly in a field of their own. The read column is chosen by
// comparing the output type as text, so "double" gets the real read and anything else the integer
// read. The reader passed to ValueKind matters for bool outputs only.
#define DOC_GEOM_TOL_ROW_VALUE(function, Out, row, rowField, flatField, kind)        \
    Add({#function,                                                                  \
         {{"", kRows, {ktwi::kRowIdsField}, "row ids"},                              \
          {"row", kRow, {ktwi::rowField}, ""},                                       \
          {"flat", kFlat2, {ktwi::flatField}, ""},                                   \
          {"flat", kFlat, {ktwi::flatField}, ""}},                                   \
         RowElement(#row),                                                           \
         std::string("`PK_ATTRIB_ask_ints`, ") + (std::string(#Out) == "double"      \
                                                      ? "`PK_ATTRIB_ask_nth_double`" \
                                                      : "`PK_ATTRIB_ask_nth_int`"),  \
         ValueKind(#function, #Out, "ReadAttInt")});
// In the current and the newer flat layout the selector is an offset from the first note field.
// The older flat layout has a single note for all parts, so the row gives the part number from the
// library's own split table instead of a field offset.
#define DOC_GEOM_TOL_NOTE_PART(function, selector)                                           \
    Add({#function,                                                                          \
         {{"", kRows, {ktwi::kFirstNoteField + ktwi::selector}, ""},                         \
          {"flat", kFlat2, {ktwi::kFlatFirstNote + ktwi::selector}, ""},                     \
          {"flat",                                                                           \
           kFlat,                                                                            \
           {ktwi::kFlatFirstNote},                                                           \
           "part " + std::to_string(ktwi::kSplitPartOfSelector[ktwi::selector]) +            \
               " of the note"}},                                                             \
         ktwi::selector == ktwi::kUpperNote ? "text before the last note marker" : "string", \
         "`PK_ATTRIB_ask_ustring`",                                                          \
         kWideString,                                                                        \
         kWideCopy});

void GeometricTolerances() {
    BeginSection("Geometric tolerances (pmi/geometric_tolerance)");
    // Builds the three uses of an accessor that reads one field in each layout. Both flat
    // definitions share their field indices, so one list serves the two.
    auto layouts = [](std::vector<int> rows, std::vector<int> flat) {
        return std::vector<Use>{
            {"", kRows, rows, ""}, {"flat", kFlat2, flat, ""}, {"flat", kFlat, flat, ""}};
    };
    // The type has the same field index in all three layouts, which is why one constant appears
    // twice; the two flags below need a separate flat index.
    Add({"GetAttGeomTolTolType", layouts({ktwi::kTolTypeField}, {ktwi::kTolTypeField}), "0",
         "`PK_ATTRIB_ask_nth_int`", "code (`PMIToleranceType`; 0 written when unread)"});
    Add({"IsAttGeomTolAllAround", layouts({ktwi::kAllAroundField}, {ktwi::kFlatAllAround}), "0",
         "`PK_ATTRIB_ask_nth_int`", "flag: true when stored 1"});
    Add({"IsAttGeomTolComposite", layouts({ktwi::kCompositeField}, {ktwi::kFlatComposite}), "0",
         "`PK_ATTRIB_ask_nth_int`", "flag: true when stored 1"});
    // The flat layouts have no row list and count as a single row. Their uses name no field, so
    // the note "always 1" stands alone in the cell.
    Add({"GetAttGeomTolRowCount",
         {{"", kRows, {ktwi::kRowIdsField}, "row ids"},
          {"flat", kFlat2, {}, "always 1"},
          {"flat", kFlat, {}, "always 1"}},
         "length of the list",
         "`PK_ATTRIB_ask_ints`",
         "integer"});
    // The table-driven part of the section. The zone-modifier accessors further down follow ids
    // through several groups and are written out by hand.
    KTWI_GEOM_TOL_ROW_VALUE_ACCESSORS(DOC_GEOM_TOL_ROW_VALUE)

    const auto zoneUses = [](const char* row, std::vector<int> zoneFields, std::vector<int> flat,
                             const char* flatNote) {
        // The whole path of a zone-modifier read: row ids, then the row's zone-modifier ids, then
        // the fields of each zone modifier, with the two flat layouts as alternatives. The row
        // argument becomes the role in front of the second definition.
        return std::vector<Use>{{"", kRows, {ktwi::kRowIdsField}, "row ids"},
                                {row, kRow, {ktwi::kZoneModifierIdsField}, "zone-modifier ids"},
                                {"zone modifier", kZone, zoneFields, ""},
                                {"flat", kFlat2, flat, flatNote},
                                {"flat", kFlat, flat, flatNote}};
    };
    // Count and type need integers alone; the accessors that deliver a magnitude use the longer
    // text with the real read.
    const char zoneReads[] = "`PK_ATTRIB_ask_ints`, `PK_ATTRIB_ask_nth_int`";
    const char zoneRealReads[] =
        "`PK_ATTRIB_ask_ints`, `PK_ATTRIB_ask_nth_int`, `PK_ATTRIB_ask_nth_double`";
    // The count leaves out types 8 and 10 because it follows the filter of the accessor. A row
    // with types 1, 8 and 3 therefore counts 2.
    Add({"GetAttGeomTolZoneModifierCount",
         zoneUses("row 0", {0}, {ktwi::kFlatZoneModifierTypes}, "length of the list"),
         "row 0: every zone modifier but types 8 and 10", zoneReads, "integer"});
    Add({"GetAttGeomTolZoneModifierType",
         zoneUses("row 0", {0}, {ktwi::kFlatZoneModifierTypes}, ""), "the index", zoneReads,
         "code"});
    // Looks for the first zone modifier of type 8 that has a magnitude, so a type 8 without one is
    // passed over. The flat layouts keep this number in a field of its own.
    Add({"GetAttGeomTolProjectedMagnitude",
         zoneUses("row 0", {0, 1, 2}, {ktwi::kFlatProjectedMagnitude}, ""),
         "row 0: first of type 8 with a magnitude", zoneRealReads, "real"});
    // The same search as above for types 9 and 10. Field 1 appears among the zone-modifier fields
    // because it tells whether a magnitude is there.
    Add({"GetAttGeomTolProfileShift", zoneUses("row 0", {0, 1, 2}, {ktwi::kFlatProfileShift}, ""),
         "row 0: first of type 9 or 10 with a magnitude", zoneRealReads, "real"});
    // Falls back from row 1 to row 0, and there accepts types 1 to 3 only. The text spells out the
    // order because the definitions alone do not show it.
    Add({"GetAttGeomTolCompositeZoneModifierType",
         zoneUses("row 1", {0}, {ktwi::kFlatCompositeZoneModifierType}, ""),
         "row 1: first (else row 0: first of type 1 to 3)", zoneReads, "code"});
    // Hands out the complete list of a row, without the filter of the count above. For the flat
    // layouts it is put together from three fields.
    Add({"GetAttGeomTolRowZoneModifiers",
         zoneUses(
             "row", {0, 1, 2},
             {ktwi::kFlatZoneModifierTypes, ktwi::kFlatProjectedMagnitude, ktwi::kFlatProfileShift},
             ""),
         "the row index: every zone modifier", zoneRealReads,
         "count and three arrays: types, magnitude flags, magnitudes",
         ktwi::kRowZoneModifierMemory});

    BeginSection("Geometric tolerance notes (pmi/geometric_tolerance_notes)");
    // Written by hand because this accessor takes the text after the last note marker, while the
    // table-driven parts below take a field or a numbered part.
    Add({"GetAttGeomTolNote",
         {{"", kRows, {ktwi::kFirstNoteField}, ""},
          {"flat", kFlat2, {ktwi::kFlatFirstNote}, ""},
          {"flat", kFlat, {ktwi::kFlatFirstNote}, ""}},
         "text after the last note marker",
         "`PK_ATTRIB_ask_ustring`",
         kWideString,
         kWideCopy});
    KTWI_GEOM_TOL_NOTE_PART_ACCESSORS(DOC_GEOM_TOL_NOTE_PART)
}

void Display() {
    BeginSection("Display, leaders, texts, flag notes, roughness (pmi/annotation_display)");
    // The one family whose table mixes shapes, so each row says which DOC_ macro describes it.
    KTWI_ANNOTATION_DISPLAY_ACCESSORS(DOC_SHAPED)
    Add({"GetAttRoughnessFieldAt",
         {{"",
           ktwi::kRoughnessDefinition.name,
           {ktwi::kFirstRoughnessTextField, ktwi::kFirstRoughnessTextField + 8},
           "index + " + std::to_string(ktwi::kFirstRoughnessTextField)}},
         "string",
         "`PK_ATTRIB_ask_ustring`",
         kWideString,
         kWideCopy});
}

void MiBody() {
    BeginSection("MI body, names and marks (mibody/mi_body)");
    // Fields, lists, strings and marks come from four tables; the label and the body accessor
    // follow by hand, since they choose between definitions or create something.
    KTWI_MI_BODY_FIELD_ACCESSORS(DOC_FIELD)
    KTWI_MI_BODY_LIST_ACCESSORS(DOC_LIST)
    KTWI_MI_BODY_STRING_ACCESSORS(DOC_STRING)
    KTWI_MI_BODY_MARK_ACCESSORS(DOC_MARK)
    Add({"GetAttLabel",
         {{"system",
           ktwi::kSystemWideNameDefinition,
           {0},
           std::string("read first unless ") + ktwi::kNewSystemAttributesOnlyVariable +
               " is \"False\""},
          {"", "KTWATTRIB_UNICODENAME", {0}, ""}},
         "string",
         "`PK_ATTRIB_ask_ustring`",
         kWideString,
         kWideCopy});
    // Listed among readers although it may create the body, so its read column also names the
    // calls that write.
    Add({"GetOrCreateMiBody",
         {{"", "KTWATTRIB_MI_BODY", {0}, "read, and 1 written on a new body"}},
         "0",
         "`PK_ATTRIB_ask_nth_int`; creates: `PK_BODY_create_topology_2`, `PK_ATTRIB_set_ints`",
         "kernel tag of the MI body"});

    BeginSection("User-defined properties (mibody/user_properties)");
    // Three definitions take part in one property: the attribute itself, the group type and the
    // group's name. The list is shared because both exported names below do the same work.
    const std::vector<Use> property = {
        {"", "KTWATTRIB_NOTE_2", {0, 1, 2}, "written"},
        {"group", "KTWATTRIB_GROUP_TYPE", {0}, "read; 9 written on a new group"},
        {"group name", "KTWATTRIB_UNICODENAME", {0}, "read; written on a new group"}};
    // Both entries give the calls that write here, since they read no value for the caller.
    const char writes[] =
        "`PK_ATTRIB_create_empty`, `PK_ATTRIB_set_ustring`, `PK_ATTRIB_set_ints`; creates: "
        "`PK_GROUP_create_from_entities`";
    Add({"AddUserProperty", property, "0", writes, "none: writes the property"});
    Add({"AddUDAValues", property, "0", writes,
         "none: writes the property (the same function as `AddUserProperty`)"});
}

void ReturnedMemory() {
    BeginSection("Returned memory (exports/ps_mi_attributes)");
    // Has no definitions and no element. Page prints a dash for such empty cells, so the row keeps
    // its number of columns.
    Add({"ReleaseMemoryOf",
         {},
         "",
         "none",
         "releases whatever an accessor handed out, whichever side allocated it (seven "
         "overloads)"});
}

// ---- The fields of the value types (ktwi_pmi.hpp) ---------------------------------------

// Per accessor, the fields of the value types that carry what it reads.
std::map<std::string, std::vector<std::string>> gFields;

// Walks the table of a value type and records, under each accessor's name, the path of the member
// it fills. For nested types it calls itself with a longer path.
class FieldCollector {
  public:
    explicit FieldCollector(std::string path) : path_(std::move(path)) {}

    template <typename Value>
    void Table() {
        // Row is chosen by overload on the row's type, so one pass handles plain values, nested
        // records and lists of records.
        ktwi::pmi_detail::ForEachRow(ktwi::Fields<Value>::Table(),
                                     [this](const auto& row) { Row(row); });
    }

  private:
    void Add(const char* accessor, const std::string& member) {
        // Appends instead of assigning, because one accessor may fill members of several value
        // types. With the path "T::" and the member "m" the entry reads T::m, in code quotes.
        gFields[accessor].push_back("`" + path_ + member + "`");
    }
    template <typename Value, typename Member, typename Out, bool kIndexed>
    void Row(const ktwi::rows::One<Value, Member, Out, kIndexed>& row) {
        Add(row.accessor, row.member);
        // A row may name a second accessor that gives the same member. Without this line,
        // CheckNames would report that name as carried by no field.
        if (row.also != nullptr) {
            Add(row.also, row.member);
        }
    }
    // Takes part for row types that have an accessor member and drops out for the others. The
    // overload for One is more specialised and wins over this one, so its second name is not lost.
    template <typename AnyRow>
    auto Row(const AnyRow& row) -> decltype(row.accessor, void()) {
        Add(row.accessor, row.member);
    }
    template <typename Value, typename Nested>
    void Row(const ktwi::rows::Record<Value, Nested>& row) {
        // A nested record adds its member and a dot to the path, so "T::" becomes "T::m." for the
        // members inside.
        FieldCollector(path_ + row.member + ".").Table<Nested>();
    }
    template <typename Value, typename Element>
    void Row(const ktwi::rows::Indexed<Value, Element>& row) {
        // The brackets mark a member that is repeated: the fields inside appear as "T::m[]."
        // followed by their own names.
        FieldCollector(path_ + row.member + "[].").Table<Element>();
    }
    // An index is the position of the record and comes from no accessor. Like the properties row
    // below, it needs an overload that does nothing, or the walk would not compile.
    template <typename Value>
    void Row(const ktwi::rows::Index<Value>&) {}
    template <typename Value>
    void Row(const ktwi::rows::Properties<Value>&) {}

    std::string path_;
};

void CollectFields() {
    // Starts one walk per annotation family. The call to read stands inside decltype, so it is not
    // executed and serves just to name the value type.
    ktwi::pmi_detail::ForEachRow(ktwi::pmi_detail::Families(), [](const auto& family) {
        using Value = typename std::decay_t<decltype(*family.read(0))>;
        FieldCollector(std::string(ktwi::Fields<Value>::kName) + "::").Table<Value>();
    });
}

// The accessors no value type carries: they write, or release.
const std::set<std::string> kNoField = {"AddUserProperty", "AddUDAValues", "GetOrCreateMiBody",
                                        "ReleaseMemoryOf"};

std::string FieldsOf(const std::string& function) {
    // Uses find rather than operator[], which would insert an empty entry for each name asked for.
    const auto found = gFields.find(function);
    if (found == gFields.end()) {
        return "—";
    }
    std::string text;
    for (const std::string& field : found->second) {
        // Several fields share one table cell, separated by HTML line breaks, since a Markdown
        // table row has to stay on one line.
        text += (text.empty() ? "" : "<br>") + field;
    }
    return text;
}

// ---- Markdown ---------------------------------------------------------------------------

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A bar would end the table cell and shift the columns after it, so it is written with a
        // backslash in front.
        out += c == '|' ? std::string("\\|") : std::string(1, c);
    }
    return out;
}

// Builds the page as one string from gSections and gFields, which must be complete by then. It
// depends on nothing else that changes between runs, such as a date, so --check can compare it
// byte for byte.
std::string Page() {
    std::ostringstream md;
    md << "# Accessors: definitions, fields and outputs\n\n"
       << "<!-- Generated by tools/accessor_doc from the definition and accessor tables; do not\n"
       << "     edit. Regenerate: cmake --build --preset default --target accessor_doc -->\n\n"
       << "Every exported member of `Ps_MiAttributes`: the attribute definitions it reads (the\n"
       << "first attribute of each on the entity), the fields of each (index and, for a\n"
       << "definition with field names, its name), the element read, the kernel calls that read\n"
       << "it, and what the accessor hands out. A definition marked *legacy* or *flat* is one\n"
       << "the library only looks up (older parts); its records are read at the field indices\n"
       << "given. *row*, *modified datum* and *zone modifier* definitions are on other groups,\n"
       << "reached through the ids the first definition lists (`KTWI_FindGroupById` in `ktwi.h`\n"
       << "resolves such ids for an application). A *stored id* is the `KTWATTRIB_TAG` id of\n"
       << "another entity, not a kernel tag. Building a test part: the first call of an accessor\n"
       << "(also on entity 0) defines the definitions it names here that the session lacks.\n"
       << "The header `ps_mi_attributes.h` gives each accessor's full contract.\n\n"
       << "Release every output with `ReleaseMemoryOf`: it releases every string and array an\n"
       << "accessor hands out, whichever side allocated it. The column *Release* says whose an\n"
       << "output is; the kernel's may still be released with `PK_MEMORY_free` instead, as\n"
       << "before.\n\n"
       << "The column *Value field* names the field of the C++ value types of `ktwi_pmi.hpp`\n"
       << "(`ktwi::ReadDimension`, `ktwi::ReadGeometricTolerance`, ...) that carries what the\n"
       << "accessor reads (from the tables the readers run on).\n";
    for (const Section& section : gSections) {
        md << "\n## " << section.title << "\n\n"
           << "| Accessor | Definitions | Fields | Element | Kernel read | Output | Release | "
              "Value field |\n"
           << "|---|---|---|---|---|---|---|---|\n";
        // One table row per entry. The definitions and the fields are gathered in step, so line n
        // of one cell belongs to line n of the other.
        for (const Entry& e : section.entries) {
            std::string definitions, fields;
            for (std::size_t i = 0; i < e.uses.size(); ++i) {
                const Use& u = e.uses[i];
                const std::string sep = i == 0 ? "" : "<br>";
                definitions +=
                    sep + (u.role.empty() ? "" : u.role + ": ") + "`" + u.definition + "`";
                std::string f;
                for (std::size_t k = 0; k < u.fields.size(); ++k) {
                    // Looks up the field's name and also checks its index, so a wrong index in a
                    // row written by hand ends the run here.
                    f += (k == 0 ? "" : ", ") + FieldText(u.definition, u.fields[k]);
                }
                if (!u.note.empty()) {
                    // With fields present the note goes in brackets behind them, as in "0 (row
                    // ids)"; without any it stands alone, as in "always 1". Both tests of f are
                    // evaluated before the append, so they agree.
                    f += (f.empty() ? "" : " (") + u.note + (f.empty() ? "" : ")");
                }
                // A dash holds the place of a use with neither field nor note; otherwise the lines
                // of the two cells would no longer match.
                fields += sep + (f.empty() ? "—" : f);
            }
            // Texts pass through Escaped just before they are written, so tables and entries can
            // use a bar without thought.
            md << "| `" << e.function << "` | " << Escaped(definitions.empty() ? "—" : definitions)
               << " | " << Escaped(fields.empty() ? "—" : fields) << " | "
               << Escaped(e.element.empty() ? "—" : e.element) << " | " << Escaped(e.read) << " | "
               << Escaped(e.output) << " | "
               << Escaped(e.memory == ktwi::ReturnedMemory::kNone ? "—"
                                                                  : ktwi::ReleaseRuleText(e.memory))
               << " | " << Escaped(FieldsOf(e.function)) << " |\n";
        }
    }
    return md.str();
}

// Every accessor name described once, and nothing else.
void CheckNames(const std::string& namesFile) {
    std::ifstream in(namesFile);
    if (!in) {
        Fail("cannot read " + namesFile);
    }
    // A set, so a name repeated in the file counts once, and the errors below come in alphabetical
    // order.
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);) {
        // Takes off the carriage return of a file with Windows line ends; otherwise no name would
        // match there.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            names.insert(line);
        }
    }
    std::set<std::string> described;
    for (const Section& section : gSections) {
        for (const Entry& e : section.entries) {
            // The insert reports false when the name is already there, which catches an accessor
            // that stands both in a table and in a hand-written row.
            if (!described.insert(e.function).second) {
                Fail(e.function + " is described twice");
            }
            if (names.count(e.function) == 0) {
                Fail(e.function + " is not in " + namesFile);
            }
        }
    }
    // The other direction: an accessor that was exported but not yet described stops the tool, and
    // with it the generation of the page.
    for (const std::string& name : names) {
        if (described.count(name) == 0) {
            Fail(name + " is not described");
        }
    }
    // An entry of kStoredIds that matches no accessor would have no effect and go unnoticed, for
    // example after a rename, so it is an error.
    for (const auto& id : kStoredIds) {
        if (described.count(id.first) == 0) {
            Fail("stored id of an unknown accessor: " + id.first);
        }
    }
    // Every accessor that reads is carried by a field of a value type, and
    // the value types name no other.
    for (const std::string& name : names) {
        // An accessor that belongs to no value type has to be listed in kNoField by intent;
        // leaving it out of the tables is not enough.
        if (kNoField.count(name) == 0 && gFields.count(name) == 0) {
            Fail(name + " is carried by no field of a value type (ktwi_pmi.hpp)");
        }
    }
    // Catches a misspelled accessor name in a value type's table, which would otherwise just be
    // missing from the page.
    for (const auto& field : gFields) {
        if (names.count(field.first) == 0) {
            Fail("a value field names " + field.first + ", which is no accessor");
        }
    }
}

std::string FileText(const std::string& path) {
    // Binary mode keeps the line ends as they are stored, so the comparison is exact. A file that
    // cannot be opened gives an empty text, which --check then reports as out of date.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    // The checking form has four arguments counting the program's name, the writing form three;
    // anything else prints the usage and returns 2.
    const bool check = argc == 4 && std::string(argv[2]) == "--check";
    if (argc != 3 && !check) {
        std::cerr << "usage: ktwi_accessor_doc NAMES OUTPUT | NAMES --check FILE\n";
        return 2;
    }
    // The fields have to be collected before CheckNames, which compares them with the list of
    // names, and before Page, which prints them.
    CollectFields();
    // These calls fix the order of the sections on the page, so swapping them changes the output
    // and makes an existing page out of date.
    Features();
    Dimensions();
    Datums();
    GeometricTolerances();
    Display();
    MiBody();
    ReturnedMemory();
    // Runs once all sections are in place and before anything is written, so a missing or doubled
    // description leaves the output file untouched.
    CheckNames(argv[1]);
    // The whole text exists before the file is opened. Page may still end the run through Fail,
    // and opening the output first would already have emptied it.
    const std::string page = Page();
    if (check) {
        if (FileText(argv[3]) == page) {
            return 0;
        }
        std::cerr << argv[3] << " is out of date with the definition and accessor tables.\n"
                  << "Regenerate it with: cmake --build --preset default --target accessor_doc\n"
                  << "and commit the result.\n";
        // Returns 1 for a page that differs, while errors of the tool itself return 2, so a build
        // step can tell them apart.
        return 1;
    }
    // Binary mode again, so line ends are the same on every platform and a page written on one
    // passes --check on another.
    std::ofstream out(argv[2], std::ios::binary);
    out << page;
    // Closing writes out what is still buffered, so the test after it also sees a failure that
    // occurs only then, such as a full disk.
    out.close();
    if (!out) {
        std::cerr << "ktwi_accessor_doc: cannot write " << argv[2] << "\n";
        return 2;
    }
    return 0;
}
