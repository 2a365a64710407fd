// Dimension notes: the split of the concatenated note, the choice of layout
// on every call, the seven notes and the two alpha-numeric values.
#include <string>
#include <vector>

#include "field_samples.h"
#include "kernel_test.h"
#include "pmi/dimension_attributes.h"
#include "pmi/dimension_notes.h"
#include "test_platform.h"

namespace {

namespace sk = simkernel;

constexpr char16_t kSeparator = u'\u25C6';

// The text with every 'S' replaced by the separator.
std::u16string Joined(const std::u16string& pattern) {
    std::u16string text = pattern;
    for (char16_t& c : text) {
        if (c == u'S') {
            c = kSeparator;
        }
    }
    return text;
}

// Pieces P0 ... P(n-1) joined by separators.
std::u16string PiecesText(int n) {
    std::u16string text;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            text.push_back(kSeparator);
        }
        text += u"P" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    }
    return text;
}

std::u16string Piece(int i) {
    return u"P" + std::u16string(1, static_cast<char16_t>(u'0' + i));
}

// ---- Split ---------------------------------------------------------------------

struct SplitCase {
    const char* name;
    std::u16string text;  // 'S' stands for the separator
    std::vector<std::u16string> pieces;
};

class NoteSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(NoteSplitTest, SplitsAtEverySeparator) {
    std::vector<std::u16string> pieces;
    for (const ktwi::WideString& piece :
         ktwi::SplitConcatenatedNote(test_platform::PsString(Joined(GetParam().text)))) {
        pieces.emplace_back(piece.begin(), piece.end());
    }
    EXPECT_EQ(pieces, GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NoteSplitTest,
    ::testing::Values(SplitCase{"Empty", u"", {}}, SplitCase{"NoSeparator", u"A b", {u"A b"}},
                      SplitCase{"Two", u"ASB", {u"A", u"B"}},
                      SplitCase{"LeadingSeparator", u"SA", {u"", u"A"}},
                      SplitCase{"OnlySeparator", u"S", {u""}},
                      SplitCase{"AdjacentSeparators", u"ASSB", {u"A", u"", u"B"}},
                      SplitCase{"OneTrailingAddsNothing", u"ASBS", {u"A", u"B"}},
                      SplitCase{"TwoTrailingAddOneEmpty", u"ASBSS", {u"A", u"B", u""}},
                      SplitCase{"NotTrimmedOrLimited",
                                u" a SbSSSSSSSSSc ",
                                {u" a ", u"b", u"", u"", u"", u"", u"", u"", u"", u"", u"c "}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// ---- Accessors -----------------------------------------------------------------

using TextAccessor = bool (*)(int, PsWideChar*&);

// The nine accessors with their legacy piece and their current field.
struct TextRow {
    const char* name;
    TextAccessor get;
    int piece;
    int field;
    bool alphaNumeric;
};

const TextRow kTexts[] = {
    {"Prefix", &Ps_MiAttributes::GetAttDimensionPrefixNote, 0, 15, false},
    {"Suffix", &Ps_MiAttributes::GetAttDimensionSuffixNote, 1, 16, false},
    {"Before", &Ps_MiAttributes::GetAttDimensionBeforeNote, 2, 13, false},
    {"Upper", &Ps_MiAttributes::GetAttDimensionUpperNote, 3, 11, false},
    {"After", &Ps_MiAttributes::GetAttDimensionAfterNote, 4, 14, false},
    {"Lower", &Ps_MiAttributes::GetAttDimensionLowerNote, 5, 12, false},
    {"FakeDim", &Ps_MiAttributes::GetAttDimensionFakeDimAlphaNumericVal, 6, 22, true},
    {"HoleCallout", &Ps_MiAttributes::GetAttDimensionHoleCalloutAlphaNumericVal, 7, 21, true},
    {"Below", &Ps_MiAttributes::GetAttDimensionBelowNote, 8, 17, false},
};

// What an accessor answered: the result and the text (the copy is released).
struct Answer {
    bool ok;
    std::u16string text;
};

Answer Ask(const TextRow& row, int group) {
    PsWideChar* text = samples::CallerText();
    const bool ok = row.get(group, text);
    if (text == samples::CallerText()) {
        ADD_FAILURE() << row.name << ": the caller's pointer was not overwritten";
        return {ok, u""};
    }
    EXPECT_EQ(ok, text != nullptr) << row.name << ": a text exactly when true";
    Answer answer{ok, Text(text)};
    Ps_MiAttributes::ReleaseMemoryOf(text);
    return answer;
}

class DimensionNotesTest : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        part_ = sk::CreatePart();
        group_ = sk::CreateGroup(part_);
    }

    int DefineLegacy() {
        std::vector<int> types;
        for (const ktwi::FieldSpec& field : ktwi::kDimensionDefinition.fields) {
            if (types.size() < 11) {
                types.push_back(field.type);
            }
        }
        return sk::DefineAttDef("KTWATTRIB_PMI_DIMENSION", 5801, {6005}, types);
    }
    int DefineCurrent() {
        ktwi::AttDefHandle handle;
        ktwi::CreateAttDefFromRow(ktwi::kDimensionDefinition, handle);
        return handle.tag;
    }
    // A current attribute whose separate fields all hold text.
    int CurrentAttribute(int group, const std::u16string& concatenated) {
        const int attrib = sk::AttachAttribute(group, "KTWATTRIB_PMI_DIMENSION_2");
        samples::FillFields(attrib);
        sk::SetUString(attrib, 10, concatenated);
        return attrib;
    }
    int LegacyAttribute(int group, const std::u16string& concatenated) {
        const int attrib = sk::AttachAttribute(group, "KTWATTRIB_PMI_DIMENSION");
        sk::SetUString(attrib, 10, concatenated);
        return attrib;
    }

    // Each text is its piece of a concatenated note of `pieces` pieces, or
    // nothing when the note is too short.
    void ExpectPiecesOf(int group, int pieces, bool alphaNumericToo = true) {
        for (const TextRow& row : kTexts) {
            SCOPED_TRACE(row.name);
            const Answer answer = Ask(row, group);
            const bool expected = row.piece < pieces && (alphaNumericToo || !row.alphaNumeric);
            EXPECT_EQ(answer.ok, expected);
            if (expected) {
                EXPECT_EQ(answer.text, Piece(row.piece));
            }
        }
        ExpectKernelBalanced();
    }

    void ExpectNoText(int group) {
        for (const TextRow& row : kTexts) {
            SCOPED_TRACE(row.name);
            EXPECT_FALSE(Ask(row, group).ok);
        }
        ExpectKernelBalanced();
    }

    int part_ = 0;
    int group_ = 0;
};

TEST_F(DimensionNotesTest, TextRowsMatchTheDocumentedPiecesAndFields) {
    for (const TextRow& row : kTexts) {
        SCOPED_TRACE(row.name);
        bool found = false;
        for (const ktwi::DimensionTextRow& text : ktwi::kDimensionTexts) {
            if (text.piece != row.piece) {
                continue;
            }
            found = true;
            EXPECT_EQ(text.currentField, row.field);
            EXPECT_EQ(text.piecesNeeded, row.piece + 1);
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(DimensionNotesTest, LegacyNineTextsArePiecesOfTheConcatenatedNote) {
    DefineLegacy();
    LegacyAttribute(group_, PiecesText(9));
    ExpectPiecesOf(group_, 9);
    EXPECT_EQ(sk::AttDefNamed("KTWATTRIB_PMI_DIMENSION_2"), nullptr);
}

TEST_F(DimensionNotesTest, LegacyShortTextsLackTheLaterPieces) {
    DefineLegacy();
    const int attrib = LegacyAttribute(group_, PiecesText(4));
    ExpectPiecesOf(group_, 4);

    // Eight pieces and one trailing separator: still eight.
    sk::SetUString(attrib, 10, PiecesText(8) + kSeparator);
    ExpectPiecesOf(group_, 8);
}

TEST_F(DimensionNotesTest, LegacyEmptyPiecesGiveNothing) {
    DefineLegacy();
    const int attrib = LegacyAttribute(group_, Joined(u"SP1SSP3"));
    const Answer prefix = Ask(kTexts[0], group_);
    EXPECT_FALSE(prefix.ok);
    EXPECT_EQ(Ask(kTexts[1], group_).text, u"P1");
    EXPECT_FALSE(Ask(kTexts[2], group_).ok) << "empty piece between separators";
    EXPECT_EQ(Ask(kTexts[3], group_).text, u"P3");

    // Eight pieces and two trailing separators: an empty ninth piece.
    sk::SetUString(attrib, 10, PiecesText(8) + kSeparator + kSeparator);
    EXPECT_FALSE(Ask(kTexts[8], group_).ok);
    EXPECT_EQ(Ask(kTexts[7], group_).text, u"P7");
}

TEST_F(DimensionNotesTest, LegacyEmptyOrMissingNoteGivesNothing) {
    DefineLegacy();
    const int attrib = LegacyAttribute(group_, u"");
    ExpectNoText(group_);
    sk::ClearField(attrib, 10);
    ExpectNoText(group_);
    ExpectNoText(sk::CreateGroup(part_));
    ExpectNoText(0);
}

// A current record is read from its separate fields, "NoteOldConcatenated"
// ignored, whether or not the session also holds the legacy definition.
TEST_F(DimensionNotesTest, CurrentRecordReadsItsSeparateFieldsInEitherSession) {
    for (bool legacyToo : {false, true}) {
        SCOPED_TRACE(legacyToo ? "session holding both definitions" : "current definition only");
        sk::Reset();
        part_ = sk::CreatePart();
        group_ = sk::CreateGroup(part_);
        if (legacyToo) {
            DefineLegacy();
        }
        DefineCurrent();
        CurrentAttribute(group_, PiecesText(9));
        sk::ClearCallCounts();
        for (const TextRow& row : kTexts) {
            SCOPED_TRACE(row.name);
            const Answer answer = Ask(row, group_);
            EXPECT_TRUE(answer.ok);
            EXPECT_EQ(answer.text, samples::Text(row.field));
        }
        EXPECT_EQ(sk::CallCount(sk::Fn::ATTDEF_create_2), 0);
        ExpectNoText(sk::CreateGroup(part_));
    }
}

TEST_F(DimensionNotesTest, CurrentLayoutEmptyFieldGivesNothing) {
    DefineCurrent();
    const int attrib = CurrentAttribute(group_, PiecesText(9));
    for (const TextRow& row : kTexts) {
        sk::SetUString(attrib, row.field, u"");
    }
    ExpectNoText(group_);
}

// In a session holding both definitions, a group that carries only a legacy
// record: every text is split out of it, as in a session holding only the
// legacy definition.
TEST_F(DimensionNotesTest, BothDefinitionsALegacyOnlyGroupIsSplit) {
    DefineLegacy();
    DefineCurrent();
    LegacyAttribute(group_, PiecesText(8));
    ExpectPiecesOf(group_, 8);
}

// A group carrying records of both definitions: the current record is read,
// in its own layout, for the alpha-numeric values too.
TEST_F(DimensionNotesTest, BothDefinitionsACurrentRecordWinsOverALegacyOne) {
    DefineLegacy();
    DefineCurrent();
    CurrentAttribute(group_, PiecesText(4));
    LegacyAttribute(group_, PiecesText(9));
    for (const TextRow& row : kTexts) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Ask(row, group_).text, samples::Text(row.field));
    }
    // A current record whose value field is empty gives nothing; the legacy
    // record of the same group does not stand in for it.
    const int other = sk::CreateGroup(part_);
    const int attrib = CurrentAttribute(other, PiecesText(9));
    sk::SetUString(attrib, 21, u"");
    LegacyAttribute(other, PiecesText(9));
    EXPECT_FALSE(Ask(kTexts[7], other).ok);
    ExpectKernelBalanced();
}

TEST_F(DimensionNotesTest, LegacyDefinitionArrivingLaterLeavesCurrentRecordsAlone) {
    DefineCurrent();
    CurrentAttribute(group_, PiecesText(9));
    EXPECT_EQ(Ask(kTexts[3], group_).text, samples::Text(11));
    DefineLegacy();  // a part written earlier brings it in
    EXPECT_EQ(Ask(kTexts[3], group_).text, samples::Text(11));
    EXPECT_EQ(Ask(kTexts[7], group_).text, samples::Text(21));
}

TEST_F(DimensionNotesTest, EmptySessionGainsTheCurrentDefinition) {
    ExpectNoText(group_);
    samples::ExpectDefinitionMatches(ktwi::kDimensionDefinition);
    EXPECT_EQ(sk::AttDefNamed("KTWATTRIB_PMI_DIMENSION"), nullptr);
}

// A string read that reports an error is no text in either layout, even
// when the kernel hands a string out; the kernel's string is released.
TEST_F(DimensionNotesTest, StringReadReportingAnErrorIsNoText) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy layout" : "current layout");
        sk::Reset();
        part_ = sk::CreatePart();
        group_ = sk::CreateGroup(part_);
        if (legacy) {
            DefineLegacy();
            LegacyAttribute(group_, PiecesText(9));
        } else {
            DefineCurrent();
            CurrentAttribute(group_, PiecesText(9));
        }
        for (const TextRow& row : kTexts) {
            EXPECT_TRUE(Ask(row, group_).ok) << row.name;
        }
        sk::InjectStringReadStatus(sk::kBadIndex);
        ExpectNoText(group_);
    }
}

TEST_F(DimensionNotesTest, FailedKernelReadsGiveNothing) {
    DefineCurrent();
    CurrentAttribute(group_, PiecesText(9));
    sk::InjectError(sk::Fn::ATTRIB_ask_ustring, sk::kNoMemory);
    ExpectNoText(group_);
    DefineLegacy();
    LegacyAttribute(sk::CreateGroup(part_), PiecesText(9));
    ExpectNoText(group_);
    ExpectNoText(sk::GroupsOf(part_).back());
    sk::Reset();
    sk::InjectError(sk::Fn::ATTDEF_create_2, sk::kNoMemory);
    ExpectNoText(sk::CreateGroup(sk::CreatePart()));  // no definition at all
}

}  // namespace
