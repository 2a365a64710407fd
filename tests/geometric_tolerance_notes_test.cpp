// Geometric-tolerance notes: the note marker, the note fields of each
// definition and the note parts of KTWATTRIB_PMI_GEOM_TOL.
#include <iterator>
#include <map>
#include <string>

#include "geometric_tolerance_fixture.h"
#include "pmi/geometric_tolerance_notes.h"

namespace {

namespace sk = simkernel;
using ktwi::kGeomTol2Name;
using ktwi::kGeomTolName;

// Eight UTF-16 units that divide the upper note from the main note within one stored string. The
// match has to be complete: a text holding only the first seven units is ordinary note text, as
// the last case of the marker test shows.
const std::u16string kMarker = u"\u25A0\u25BA!%^@\u25BA\u25A0";
const std::u16string kSep = u"\u25C6";

// What a note accessor gave: its result, and the text (the copy released).
struct Note {
    // The accessor's return value is kept apart from whether it gave a text, because
    // GetAttGeomTolNote can return true and still hand out null.
    bool result;
    bool null;
    std::u16string text;
};

using NoteAccessor = bool (*)(int, PsWideChar*&);

// Runs one accessor and takes over the string it hands out: the text is copied into the Note and
// the original released, so a test can check the kernel balance straight afterwards.
Note Call(NoteAccessor accessor, int entity) {
    PsWideChar unowned[] = {u'x', 0};
    PsWideChar* text = unowned;  // must be replaced, never released
    // Braced initialisers are evaluated from left to right, so the accessor has replaced the
    // pointer before the null check and the copy look at it. Plain function arguments would not
    // give that order.
    Note note{accessor(entity, text), text == nullptr, Text(text)};
    EXPECT_NE(text, unowned) << "the result is set to null first";
    // An accessor that left the pointer alone would otherwise have a stack array released here.
    // The expectation above has already recorded that failure.
    if (text != unowned) {
        Ps_MiAttributes::ReleaseMemoryOf(text);
    }
    return note;
}

void ExpectNote(const Note& note, const std::u16string& text) {
    EXPECT_TRUE(note.result);
    EXPECT_FALSE(note.null);
    EXPECT_EQ(note.text, text);
}

// The form for "no note": false and a null pointer together. A present but empty main note is not
// this form, since it returns true with null.
void ExpectNone(const Note& note) {
    EXPECT_FALSE(note.result);
    EXPECT_TRUE(note.null);
}

// The note-part accessors, from the family's table, with what each must read
// (written out independently of the table): the offset from the first note
// field, and the part of KTWATTRIB_PMI_GEOM_TOL field 20.
struct PartCase {
    const char* name;
    NoteAccessor call;
};
// Turns each entry of the family's accessor list into its name as a string and its address. The
// selector is dropped, so the expected places come from kPlaces alone.
#define KTWI_TEST_PART(function, selector) {#function, &Ps_MiAttributes::function},
const PartCase kPartCases[] = {KTWI_GEOM_TOL_NOTE_PART_ACCESSORS(KTWI_TEST_PART)};
#undef KTWI_TEST_PART

struct PartPlace {
    int offset;
    int part;
};
// The two numberings disagree, so neither can be computed from the other: the lower note is field
// offset 1 but part 4, and the prefix note is offset 4 but part 6, behind the suffix note as part
// 5.
const std::map<std::string, PartPlace> kPlaces = {
    {"GetAttGeomTolUpperNote", {0, 1}},  {"GetAttGeomTolLowerNote", {1, 4}},
    {"GetAttGeomTolBeforeNote", {2, 2}}, {"GetAttGeomTolAfterNote", {3, 3}},
    {"GetAttGeomTolPrefixNote", {4, 6}}, {"GetAttGeomTolSuffixNote", {5, 5}},
};

class GeomTolNotesTest : public GeomTolTest {
  protected:
    // A frame of the row layout (first note field 5) or of
    // KTWATTRIB_PMI_GEOM_TOL_2 (first note field 20); record_ is its record.
    int NoteFrame(bool rows) {
        // Sets record_ and firstNote_ together, so a test can write notes as firstNote_ + offset
        // without knowing the layout. The after note, offset 3, lands in field 8 of a row-layout
        // record and in field 23 of a flat one.
        if (rows) {
            DefineRowLayout();
            const int annotation = Frame({});
            record_ = frame_;
            firstNote_ = 5;
            return annotation;
        }
        const int annotation = FlatFrame(DefineFlat(kGeomTol2Name));
        record_ = flat_;
        firstNote_ = 20;
        return annotation;
    }

    // A frame of KTWATTRIB_PMI_GEOM_TOL whose field 20 holds the text.
    int SplitFrame(const std::u16string& text) {
        const int annotation = FlatFrame(DefineFlat(kGeomTolName));
        sk::SetUString(flat_, 20, text);
        return annotation;
    }

    // The texts of the parts as accessor name -> text.
    std::map<std::string, Note> Parts(int annotation) {
        std::map<std::string, Note> parts;
        for (const PartCase& c : kPartCases) {
            parts[c.name] = Call(c.call, annotation);
        }
        return parts;
    }

    // Both members stay 0 until NoteFrame runs. SplitFrame leaves them alone and writes through
    // flat_ instead.
    int record_ = 0;
    int firstNote_ = 0;
};

class NoteFieldsTest : public GeomTolNotesTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Layouts, NoteFieldsTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Rows" : "Flat2");
                         });

// Equal sizes plus a hit for each name keep the two tables in step. Without this, kPlaces.at in
// the tests below would throw for an accessor newly added to the family's list.
TEST(GeomTolNotesTable, EveryPartAccessorHasAPlace) {
    EXPECT_EQ(std::size(kPartCases), kPlaces.size());
    for (const PartCase& c : kPartCases) {
        EXPECT_TRUE(kPlaces.count(c.name)) << c.name;
    }
}

// With two markers in "one", "two", "three", the split is at the second: the upper note keeps the
// first marker inside its text and the main note is "three". Without a marker the whole text is
// the main note and there is no upper note.
TEST_P(NoteFieldsTest, MarkerSeparatesUpperFromMainNoteAndOnlyTheLastCounts) {
    struct Case {
        std::u16string stored;
        bool hasUpper;
        std::u16string upper;
        bool hasMain;  // GetAttGeomTolNote is true in every case; the text may be null
        std::u16string main;
    };
    const Case cases[] = {
        {u"upper" + kMarker + u"main", true, u"upper", true, u"main"},
        {kMarker + u"M", false, u"", true, u"M"},
        {u"U" + kMarker, true, u"U", false, u""},
        {u"one" + kMarker + u"two" + kMarker + u"three", true, u"one" + kMarker + u"two", true,
         u"three"},
        {u"X", false, u"", true, u"X"},
        {u"", false, u"", false, u""},
        {u"\u25A0\u25BA!%^@\u25BA", false, u"", true, u"\u25A0\u25BA!%^@\u25BA"},  // 7 of 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored.begin(), c.stored.end()));
        // Each case gets its own annotation and record, so a text stored for the case before it
        // cannot show through.
        const int annotation = NoteFrame(GetParam());
        sk::SetUString(record_, firstNote_, c.stored);
        const Note upper = Call(&Ps_MiAttributes::GetAttGeomTolUpperNote, annotation);
        const Note main = Call(&Ps_MiAttributes::GetAttGeomTolNote, annotation);
        if (c.hasUpper) {
            ExpectNote(upper, c.upper);
        } else {
            ExpectNone(upper);
        }
        // True even where nothing follows the marker or the stored string is empty; only the
        // pointer is null then. A field that was never set gives false instead, which
        // EmptyOrMissingFieldGivesFalseAndNull checks.
        EXPECT_TRUE(main.result);
        EXPECT_EQ(main.null, !c.hasMain);
        EXPECT_EQ(main.text, c.main);
        ExpectKernelBalanced();
    }
}

TEST_P(NoteFieldsTest, EachPartHasItsOwnField) {
    const int annotation = NoteFrame(GetParam());
    // Gives every offset a different text, such as "text 3" for offset 3, so an accessor reading a
    // neighbouring field is caught.
    auto text = [](int offset) { return u"text " + std::u16string(1, u'0' + offset); };
    for (int offset = 1; offset <= 5; ++offset) {
        sk::SetUString(record_, firstNote_ + offset, text(offset));
    }
    // Offset 0 serves two accessors, the upper note and the main note. The marker has to be there,
    // or the whole text would count as main note and the upper note would be missing.
    sk::SetUString(record_, firstNote_, text(0) + kMarker + u"main");
    for (const PartCase& c : kPartCases) {
        SCOPED_TRACE(c.name);
        ExpectNote(Call(c.call, annotation), text(kPlaces.at(c.name).offset));
    }
    ExpectNote(Call(&Ps_MiAttributes::GetAttGeomTolNote, annotation), u"main");
}

TEST_P(NoteFieldsTest, EmptyOrMissingFieldGivesFalseAndNull) {
    const int annotation = NoteFrame(GetParam());
    sk::SetUString(record_, firstNote_ + 3, u"");  // after note empty, the others never set
    for (const PartCase& c : kPartCases) {
        SCOPED_TRACE(c.name);
        ExpectNone(Call(c.call, annotation));
    }
    ExpectNone(Call(&Ps_MiAttributes::GetAttGeomTolNote, annotation));
}

// The stored order is upper, before, after, lower, suffix, prefix, which are parts 1 to 6 in
// kPlaces. It differs from the field order of the other definitions, where lower comes second.
TEST_F(GeomTolNotesTest, SplitFieldHoldsTheSixPartsInItsOwnOrder) {
    const int annotation =
        SplitFrame(u"U" + kSep + u"B" + kSep + u"A" + kSep + u"L" + kSep + u"S" + kSep + u"P");
    const std::map<std::string, std::u16string> expected = {
        {"GetAttGeomTolUpperNote", u"U"},  {"GetAttGeomTolBeforeNote", u"B"},
        {"GetAttGeomTolAfterNote", u"A"},  {"GetAttGeomTolLowerNote", u"L"},
        {"GetAttGeomTolSuffixNote", u"S"}, {"GetAttGeomTolPrefixNote", u"P"},
    };
    for (const auto& [name, note] : Parts(annotation)) {
        SCOPED_TRACE(name);
        ExpectNote(note, expected.at(name));
    }
}

TEST_F(GeomTolNotesTest, EmptyPartsVanishAndLaterPartsMoveUp) {
    // Splitting gives "", "U", "", "A", "". Dropping the empty pieces leaves U as part 1 and A as
    // part 2, so A is returned as the before note and parts 3 to 6 do not exist.
    const int annotation = SplitFrame(kSep + u"U" + kSep + kSep + u"A" + kSep);
    std::map<std::string, Note> parts = Parts(annotation);
    ExpectNote(parts["GetAttGeomTolUpperNote"], u"U");
    ExpectNote(parts["GetAttGeomTolBeforeNote"], u"A");
    ExpectNone(parts["GetAttGeomTolAfterNote"]);
    ExpectNone(parts["GetAttGeomTolLowerNote"]);
    ExpectNone(parts["GetAttGeomTolSuffixNote"]);
    ExpectNone(parts["GetAttGeomTolPrefixNote"]);
}

TEST_F(GeomTolNotesTest, PartsAfterTheSixthAreNeverReturned) {
    std::u16string stored = u"p1";
    // Builds p1 to p8. The six accessors must return p1 to p6 by their part number, for example p4
    // for the lower note; p7 and p8 belong to none of them.
    for (char16_t i = u'2'; i <= u'8'; ++i) {
        stored += kSep + u"p" + std::u16string(1, i);
    }
    const int annotation = SplitFrame(stored);
    for (const auto& [name, note] : Parts(annotation)) {
        SCOPED_TRACE(name);
        ExpectNote(note, u"p" + std::u16string(1, u'0' + kPlaces.at(name).part));
    }
}

TEST_F(GeomTolNotesTest, MainNoteOfTheSplitFieldIsWhatFollowsItsMarker) {
    // Two splits work on one string here: the marker cuts off the main note, and the separator
    // ends the upper note at U. A KTWATTRIB_PMI_GEOM_TOL_2 record would return U, separator and B
    // together as its upper note.
    const int annotation = SplitFrame(u"U" + kSep + u"B" + kMarker + u"main");
    ExpectNote(Call(&Ps_MiAttributes::GetAttGeomTolNote, annotation), u"main");
    ExpectNote(Call(&Ps_MiAttributes::GetAttGeomTolUpperNote, annotation), u"U");
}

TEST_F(GeomTolNotesTest, SplitFieldNeverSetGivesFalse) {
    const int annotation = FlatFrame(DefineFlat(kGeomTolName));
    for (const auto& [name, note] : Parts(annotation)) {
        SCOPED_TRACE(name);
        ExpectNone(note);
    }
}

TEST_F(GeomTolNotesTest, NoAttributeOrLookupErrorGivesFalseAndNull) {
    const int annotation = NoteFrame(true);
    sk::SetUString(record_, 5, u"U" + kMarker + u"M");
    const int bare = sk::CreateGroup(part_);
    // A group without a tolerance attribute and the entity 0 must look the same to the caller. The
    // annotation with notes exists meanwhile, so a result taken from the wrong entity would show.
    for (int entity : {bare, 0}) {
        for (const PartCase& c : kPartCases) {
            ExpectNone(Call(c.call, entity));
        }
        ExpectNone(Call(&Ps_MiAttributes::GetAttGeomTolNote, entity));
    }
    // The look-up of KTWATTRIB_PMI_GEOM_TOL that chooses the note fields fails.
    sk::InjectFindError(kGeomTolName, 5);
    ExpectNone(Call(&Ps_MiAttributes::GetAttGeomTolUpperNote, annotation));
    ExpectNone(Call(&Ps_MiAttributes::GetAttGeomTolNote, annotation));
    // Status 0 removes the fault. Reading M afterwards proves that the two failures above came
    // from the look-up and not from the frame.
    sk::InjectFindError(kGeomTolName, 0);
    ExpectNote(Call(&Ps_MiAttributes::GetAttGeomTolNote, annotation), u"M");
}

// A note field whose read reports an error is taken as holding no string,
// even when the kernel hands one out: false and null, and the kernel's
// string is released. The same texts read without the error are there.
TEST_F(GeomTolNotesTest, StringReadReportingAnErrorIsNoString) {
    for (const char* layout : {"rows", "flat 2", "flat"}) {
        SCOPED_TRACE(layout);
        SetUp();  // a session holding this one layout
        const std::string kind = layout;
        int annotation = 0;
        if (kind == "flat") {
            annotation = SplitFrame(u"U" + kSep + u"B" + kSep + u"A" + kSep + u"L" + kSep + u"S" +
                                    kSep + u"P" + kMarker + u"M");
        } else {
            annotation = NoteFrame(kind == "rows");
            // All six fields get a text with content on both sides of the marker, so each
            // accessor, the upper and main note included, has something to return before the error
            // is injected.
            for (int field = firstNote_; field <= firstNote_ + 5; ++field) {
                sk::SetUString(record_, field, u"U" + kMarker + u"M");
            }
        }
        for (const PartCase& c : kPartCases) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(Call(c.call, annotation).result);
            // The status stays in force until it is set back to 0, so it is cleared after each
            // accessor; the next one must first succeed without it.
            sk::InjectStringReadStatus(sk::kBadIndex);
            ExpectNone(Call(c.call, annotation));
            sk::InjectStringReadStatus(0);
            ExpectKernelBalanced();
        }
        ExpectNote(Call(&Ps_MiAttributes::GetAttGeomTolNote, annotation), u"M");
        sk::InjectStringReadStatus(sk::kBadIndex);
        ExpectNone(Call(&Ps_MiAttributes::GetAttGeomTolNote, annotation));
        sk::InjectStringReadStatus(0);
        ExpectKernelBalanced();
    }
}

TEST_F(GeomTolNotesTest, SessionHoldingBothFlatDefinitionsReadsEachRecordByItsOwnFields) {
    // Only the definition is added; no record uses it. Its presence in the session must not make
    // the accessors split field 20 of a KTWATTRIB_PMI_GEOM_TOL_2 record by separators.
    DefineFlat(kGeomTolName);
    const int annotation = NoteFrame(false);  // a KTWATTRIB_PMI_GEOM_TOL_2 record
    sk::SetUString(record_, 20, u"U" + kSep + u"B" + kMarker + u"M");
    // Field 22 is the before note of this definition, first note field 20 plus offset 2. Splitting
    // field 20 instead would give "B".
    sk::SetUString(record_, 22, u"before");
    ExpectNote(Call(&Ps_MiAttributes::GetAttGeomTolBeforeNote, annotation), u"before");
    ExpectNote(Call(&Ps_MiAttributes::GetAttGeomTolUpperNote, annotation), u"U" + kSep + u"B");
    ExpectNote(Call(&Ps_MiAttributes::GetAttGeomTolNote, annotation), u"M");
}

}  // namespace
