#include "part_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string_view>
#include <utility>

#include "host_client.h"

namespace simkernel::detail {
namespace {

// Written as plain text in both encodings, so Decode can recognise the file and learn its encoding
// before it touches the body.
constexpr char kMagicWord[] = "SIMKERNEL-PART";
constexpr char kBinaryEnd[4] = {'E', 'N', 'D', '!'};
// The marker's 4 bytes plus an 8-byte checksum. Decode finds the binary end record by counting
// these 12 bytes back from the end of the file.
constexpr std::size_t kBinaryEndSize = 4 + 8;

// Field kinds of the format, one per group of field types.
enum FieldKind : std::uint8_t {
    // These numbers are stored as the kind byte in front of each binary field, so changing one
    // makes existing binary files unreadable.
    kUnset = 0,
    kInts = 1,
    kReals = 2,
    kVectors = 3,
    kString = 4,
    kUString = 5,
};

// The three vector types share one kind. An unknown type also lands there while records are being
// decoded; CheckDefinitions runs afterwards and refuses the image.
FieldKind KindOfType(int type) {
    switch (type) {
        case kFieldInt:
            return kInts;
        case kFieldReal:
            return kReals;
        case kFieldString:
            return kString;
        case kFieldUString:
            return kUString;
        default:
            return kVectors;
    }
}

// The encoder writes these words and ReadTextField compares against them, so both directions share
// one spelling.
const char* KindWord(FieldKind kind) {
    switch (kind) {
        case kInts:
            return "ints";
        case kReals:
            return "reals";
        case kVectors:
            return "vectors";
        case kString:
            return "string";
        case kUString:
            return "ustring";
        default:
            return "unset";
    }
}

// Copies the bit pattern instead of converting the value, so negative zero and the payload of a
// NaN survive the trip through a file.
std::uint64_t BitsOf(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

double DoubleOf(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Fills the text from its last digit back to the first and keeps leading zeros: 255 gives
// 00000000000000ff. The fixed width and lower case matter because Decode compares checksums as
// text.
std::string Hex64(std::uint64_t v) {
    char text[17];
    for (int i = 15; i >= 0; --i) {
        text[i] = "0123456789abcdef"[v & 0xF];
        v >>= 4;
    }
    text[16] = 0;
    return text;
}

std::string IntText(long long v) {
    char text[24];
    // to_chars ignores the locale, so no digit grouping can slip into a record. The longest value,
    // the most negative long long, takes 20 characters and fits.
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

// Shortest text that reads back as the same double; NaNs keep their bits.
std::string RealText(double v) {
    if (std::isnan(v)) {
        return "nan:" + Hex64(BitsOf(v));
    }
    char text[40];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

void AppendHexEscape(std::string& out, char kind, unsigned value, int digits) {
    out += '\\';
    out += kind;
    for (int i = digits - 1; i >= 0; --i) {
        out += "0123456789ABCDEF"[(value >> (4 * i)) & 0xF];
    }
}

// Anything outside printable ASCII becomes a two-digit escape, including line feeds, so a record
// stays on one line whatever the string holds. Spaces stay as they are, which is why the reader
// cannot split a line at spaces alone.
std::string Quote8(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            AppendHexEscape(out, 'x', c, 2);
        }
    }
    return out + "\"";
}

std::string Quote16(const std::u16string& s) {
    std::string out = "\"";
    for (char16_t c : s) {
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            AppendHexEscape(out, 'u', c, 4);
        }
    }
    return out + "\"";
}

}  // namespace

// Takes the running sum and returns the new one, so data may be fed in pieces: summing "ab" equals
// summing "a" and passing the result on for "b". Decode uses this to add each text line and its
// line feed separately.
std::uint64_t Checksum(std::uint64_t sum, const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        sum ^= static_cast<unsigned char>(data[i]);
        sum *= 1099511628211ull;
    }
    return sum;
}

// ---- Encoding -----------------------------------------------------------------

void RecordEncoder::Text(const std::string& line) {
    // The line must not contain a line feed itself; strings get theirs escaped by Quote8 and
    // Quote16 before they arrive here.
    sink_.Append(line.data(), line.size());
    sink_.Append("\n", 1);
}

void RecordEncoder::U8(std::uint8_t v) {
    const char c = static_cast<char>(v);
    sink_.Append(&c, 1);
}

void RecordEncoder::U32(std::uint32_t v) {
    char bytes[4];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    sink_.Append(bytes, 4);
}

void RecordEncoder::I32(std::int32_t v) {
    U32(static_cast<std::uint32_t>(v));
}

void RecordEncoder::U64(std::uint64_t v) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    sink_.Append(bytes, 8);
}

// The length goes in front instead of a terminator, so a string may contain zero bytes.
void RecordEncoder::Bytes(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    sink_.Append(s.data(), s.size());
}

// Stays a text line even when the body is binary. A binary snapshot begins with the magic word,
// the format version, then "binary session", separated by single spaces as LineReader demands.
void RecordEncoder::Magic(ImageKind kind) {
    Text(std::string(kMagicWord) + " " + IntText(kPartFormatVersion) +
         (encoding_ == Encoding::kText ? " text" : " binary") +
         (kind == ImageKind::kPart ? " part" : " session"));
}

// Promises the number of Definition calls that must follow; the decoders read exactly that many
// records and then expect the entities heading.
void RecordEncoder::DefinitionsHeading(std::size_t count) {
    if (encoding_ == Encoding::kText) {
        Text("definitions " + IntText(static_cast<long long>(count)));
    } else {
        U32(static_cast<std::uint32_t>(count));
    }
}

void RecordEncoder::Definition(int id, const AttDefInfo& def) {
    if (encoding_ == Encoding::kText) {
        std::string line = "definition " + IntText(id) + " name " + Quote8(def.name) + " class " +
                           IntText(def.attClass) + " named " + (def.named ? "1" : "0") + " flag " +
                           IntText(def.flag) + " reserved " + std::to_string(def.reserved) +
                           " owners " + IntText(static_cast<long long>(def.owners.size()));
        for (int owner : def.owners) {
            line += " " + IntText(owner);
        }
        line += " fields " + IntText(static_cast<long long>(def.fieldTypes.size()));
        for (std::size_t i = 0; i < def.fieldTypes.size(); ++i) {
            line += " " + IntText(def.fieldTypes[i]);
            if (def.named) {
                line += " " + Quote8(def.fieldNames[i]);
            }
        }
        Text(line);
        return;
    }
    I32(id);
    Bytes(def.name);
    I32(def.attClass);
    U8(def.named ? 1 : 0);
    U8(static_cast<std::uint8_t>(def.flag));
    U64(def.reserved);
    U32(static_cast<std::uint32_t>(def.owners.size()));
    for (int owner : def.owners) {
        I32(owner);
    }
    U32(static_cast<std::uint32_t>(def.fieldTypes.size()));
    for (std::size_t i = 0; i < def.fieldTypes.size(); ++i) {
        I32(def.fieldTypes[i]);
        if (def.named) {
            Bytes(def.fieldNames[i]);
        }
    }
}

void RecordEncoder::EntitiesHeading(std::size_t count) {
    if (encoding_ == Encoding::kText) {
        Text("entities " + IntText(static_cast<long long>(count)));
    } else {
        U32(static_cast<std::uint32_t>(count));
    }
}

void RecordEncoder::Field(int type, const detail::Field& field) {
    const FieldKind kind = field.set ? KindOfType(type) : kUnset;
    if (encoding_ == Encoding::kText) {
        std::string text = KindWord(kind);
        switch (kind) {
            case kInts:
                text += " " + IntText(static_cast<long long>(field.ints.size()));
                for (int v : field.ints) {
                    text += " " + IntText(v);
                }
                break;
            case kReals:
                text += " " + IntText(static_cast<long long>(field.reals.size()));
                for (double v : field.reals) {
                    text += " " + RealText(v);
                }
                break;
            case kVectors:
                text += " " + IntText(static_cast<long long>(field.vectors.size()));
                for (const PK_VECTOR_s& v : field.vectors) {
                    text += " " + RealText(v.x) + " " + RealText(v.y) + " " + RealText(v.z);
                }
                break;
            case kString:
                text += " " + Quote8(field.text);
                break;
            case kUString:
                text += " " + Quote16(field.utext);
                break;
            default:
                break;
        }
        sink_.Append(text.data(), text.size());
        return;
    }
    U8(kind);
    switch (kind) {
        case kInts:
            U32(static_cast<std::uint32_t>(field.ints.size()));
            for (int v : field.ints) {
                I32(v);
            }
            break;
        case kReals:
            U32(static_cast<std::uint32_t>(field.reals.size()));
            for (double v : field.reals) {
                U64(BitsOf(v));
            }
            break;
        case kVectors:
            U32(static_cast<std::uint32_t>(field.vectors.size()));
            for (const PK_VECTOR_s& v : field.vectors) {
                U64(BitsOf(v.x));
                U64(BitsOf(v.y));
                U64(BitsOf(v.z));
            }
            break;
        case kString:
            Bytes(field.text);
            break;
        case kUString:
            U32(static_cast<std::uint32_t>(field.utext.size()));
            for (char16_t c : field.utext) {
                const char bytes[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
                sink_.Append(bytes, 2);
            }
            break;
        default:
            break;
    }
}

void RecordEncoder::EntityWithAttributes(int id, const Entity& entity, const State& state) {
    if (encoding_ == Encoding::kText) {
        std::string line = "entity " + IntText(id) + " class " + IntText(entity.classToken) +
                           " part " + IntText(entity.part) + " groupclass " +
                           IntText(entity.groupClass) + " bodytype " + IntText(entity.bodyType) +
                           " members " + IntText(static_cast<long long>(entity.members.size()));
        for (int member : entity.members) {
            line += " " + IntText(member);
        }
        line += " attributes " + IntText(static_cast<long long>(entity.attribs.size()));
        Text(line);
    } else {
        I32(id);
        I32(entity.classToken);
        I32(entity.part);
        I32(entity.groupClass);
        I32(entity.bodyType);
        U32(static_cast<std::uint32_t>(entity.members.size()));
        for (int member : entity.members) {
            I32(member);
        }
        U32(static_cast<std::uint32_t>(entity.attribs.size()));
    }
    for (int tag : entity.attribs) {
        const Attribute& attribute = state.attribs.at(tag);
        const AttDefInfo& def = state.attdefs.at(attribute.attdef);
        if (encoding_ == Encoding::kText) {
            Text("attribute " + IntText(tag) + " definition " + IntText(attribute.attdef) +
                 " fields " + IntText(static_cast<long long>(attribute.fields.size())));
        } else {
            I32(tag);
            I32(attribute.attdef);
            U32(static_cast<std::uint32_t>(attribute.fields.size()));
        }
        for (std::size_t i = 0; i < attribute.fields.size(); ++i) {
            if (encoding_ == Encoding::kText) {
                const std::string head = "field " + IntText(static_cast<long long>(i)) + " ";
                sink_.Append(head.data(), head.size());
            }
            Field(def.fieldTypes[i], attribute.fields[i]);
            if (encoding_ == Encoding::kText) {
                sink_.Append("\n", 1);
            }
        }
    }
}

// The checksum must cover everything written before this record, the magic line included. In the
// text form that means each line together with its line feed; in the binary form, all bytes up to
// the marker.
void RecordEncoder::End(std::uint64_t checksum) {
    if (encoding_ == Encoding::kText) {
        Text("end " + Hex64(checksum));
    } else {
        sink_.Append(kBinaryEnd, sizeof kBinaryEnd);
        U64(checksum);
    }
}

// ---- Decoding -----------------------------------------------------------------
namespace {

// Carries a failure from deep inside the readers up to Decode, which catches it and turns it into
// an Outcome, so the readers need no error returns.
struct DecodeError {
    int status;
    std::string message;
};

// For content that is present but wrong, as opposed to Truncated, which reports a file whose end
// is missing. Callers can tell the two apart by status.
[[noreturn]] void Corrupt(const std::string& message) {
    throw DecodeError{kCorruptFile, message};
}

[[noreturn]] void Truncated(const std::string& message) {
    throw DecodeError{kTruncatedFile, message};
}

// The tokens of one text line: words, numbers and quoted strings separated
// by single spaces.
class LineReader {
  public:
    // Keeps a view, so the file's bytes must outlive the reader. The number counts from 1 and
    // appears in error messages.
    LineReader(std::string_view line, int number) : line_(line), number_(number) {}

    [[noreturn]] void Fail(const std::string& what) const {
        Corrupt("line " + std::to_string(number_) + ": " + what);
    }

    bool AtEnd() const { return pos_ >= line_.size(); }

    void ExpectEnd() const {
        if (!AtEnd()) {
            Fail("unexpected text after the record: '" + std::string(line_.substr(pos_)) + "'");
        }
    }

    std::string_view Token(const char* what) {
        if (AtEnd()) {
            Fail(std::string("ends where ") + what + " was expected");
        }
        if (pos_ > 0) {
            if (line_[pos_] != ' ') {
                Fail("expected a space before " + std::string(what));
            }
            ++pos_;
        }
        const std::size_t start = pos_;
        while (pos_ < line_.size() && line_[pos_] != ' ') {
            ++pos_;
        }
        if (pos_ == start) {
            Fail(std::string("empty token where ") + what + " was expected");
        }
        return line_.substr(start, pos_ - start);
    }

    void Word(const char* word) {
        const std::string_view t = Token(word);
        if (t != word) {
            Fail("expected '" + std::string(word) + "', found '" + std::string(t) + "'");
        }
    }

    std::string_view AnyWord() { return Token("a record name"); }

    template <typename T>
    T Integer(const char* what) {
        const std::string_view t = Token(what);
        T v{};
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
            Fail("'" + std::string(t) + "' is not a valid " + what);
        }
        return v;
    }

    int Int(const char* what) { return Integer<int>(what); }

    // A count of items that each take at least `tokensEach` more tokens.
    std::size_t Count(const char* what, std::size_t tokensEach) {
        const long long n = Integer<long long>(what);
        if (n < 0) {
            Fail(std::string("negative ") + what);
        }
        if (tokensEach > 0 && static_cast<std::size_t>(n) > RemainingTokens() / tokensEach) {
            Fail(std::string(what) + " " + std::to_string(n) + " exceeds what the line holds");
        }
        return static_cast<std::size_t>(n);
    }

    double Real() {
        const std::string_view t = Token("a real");
        if (t.substr(0, 4) == "nan:") {
            std::uint64_t bits = 0;
            const std::string_view hex = t.substr(4);
            const auto r = std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
            const double v = DoubleOf(bits);
            if (hex.size() != 16 || r.ec != std::errc() || r.ptr != hex.data() + hex.size() ||
                !std::isnan(v)) {
                Fail("'" + std::string(t) + "' is not a valid NaN");
            }
            return v;
        }
        double v = 0.0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || std::isnan(v)) {
            Fail("'" + std::string(t) + "' is not a valid real");
        }
        return v;
    }

    // A quoted string; 16-bit units when wide, else bytes.
    std::u16string Quoted(bool wide, const char* what) {
        if (AtEnd()) {
            Fail(std::string("ends where ") + what + " was expected");
        }
        if (line_[pos_] != ' ') {
            Fail("expected a space before " + std::string(what));
        }
        ++pos_;
        if (pos_ >= line_.size() || line_[pos_] != '"') {
            Fail(std::string("expected a quoted ") + what);
        }
        ++pos_;
        std::u16string out;
        while (true) {
            if (pos_ >= line_.size()) {
                Fail(std::string("unterminated ") + what);
            }
            const char c = line_[pos_++];
            if (c == '"') {
                break;
            }
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
                Fail(std::string("character outside printable ASCII in ") + what);
            }
            if (c != '\\') {
                out += static_cast<char16_t>(c);
                continue;
            }
            if (pos_ >= line_.size()) {
                Fail(std::string("unterminated escape in ") + what);
            }
            const char e = line_[pos_++];
            if (e == '"' || e == '\\') {
                out += static_cast<char16_t>(e);
                continue;
            }
            const int digits = e == 'x' && !wide ? 2 : e == 'u' && wide ? 4 : 0;
            if (digits == 0 || pos_ + digits > line_.size()) {
                Fail(std::string("bad escape in ") + what);
            }
            unsigned value = 0;
            const auto r =
                std::from_chars(line_.data() + pos_, line_.data() + pos_ + digits, value, 16);
            if (r.ec != std::errc() || r.ptr != line_.data() + pos_ + digits) {
                Fail(std::string("bad escape in ") + what);
            }
            pos_ += digits;
            out += static_cast<char16_t>(value);
        }
        if (pos_ < line_.size() && line_[pos_] != ' ') {
            Fail(std::string("text directly after ") + what);
        }
        return out;
    }

    std::string Quoted8(const char* what) {
        const std::u16string units = Quoted(false, what);
        std::string out;
        out.reserve(units.size());
        for (char16_t c : units) {
            out += static_cast<char>(c);
        }
        return out;
    }

  private:
    std::size_t RemainingTokens() const {
        // Each token has one space in front, so counting spaces counts tokens. Spaces inside
        // quoted strings are counted too, which makes this an upper bound; a count that slips
        // through still fails when the line runs out.
        return static_cast<std::size_t>(std::count(line_.begin() + pos_, line_.end(), ' '));
    }

    std::string_view line_;
    int number_;
    std::size_t pos_ = 0;
};

// Reads one field of the given type from the rest of a text line.
detail::Field ReadTextField(LineReader& in, int type) {
    detail::Field field;
    const std::string_view kindWord = in.AnyWord();
    if (kindWord == "unset") {
        return field;
    }
    const FieldKind kind = KindOfType(type);
    if (kindWord != KindWord(kind)) {
        in.Fail("field of type " + std::to_string(type) + " holds '" + std::string(kindWord) +
                "', expected '" + KindWord(kind) + "' or 'unset'");
    }
    field.set = true;
    switch (kind) {
        case kInts: {
            const std::size_t n = in.Count("integer count", 1);
            for (std::size_t i = 0; i < n; ++i) {
                field.ints.push_back(in.Int("integer"));
            }
            break;
        }
        case kReals: {
            const std::size_t n = in.Count("real count", 1);
            for (std::size_t i = 0; i < n; ++i) {
                field.reals.push_back(in.Real());
            }
            break;
        }
        case kVectors: {
            const std::size_t n = in.Count("vector count", 3);
            for (std::size_t i = 0; i < n; ++i) {
                PK_VECTOR_s v;
                v.x = in.Real();
                v.y = in.Real();
                v.z = in.Real();
                field.vectors.push_back(v);
            }
            break;
        }
        case kString:
            field.text = in.Quoted8("string");
            break;
        default:
            field.utext = in.Quoted(true, "16-bit string");
            break;
    }
    return field;
}

const AttDefInfo* DefinitionOf(const std::map<int, const AttDefInfo*>& defs, int id) {
    auto it = defs.find(id);
    return it == defs.end() ? nullptr : it->second;
}

// Decodes the records of lines 1 to the last before the end line.
void DecodeText(const std::vector<std::string_view>& lines, std::size_t endLine, Image& image) {
    std::size_t next = 1;  // line 0 is the magic line
    auto Line = [&](const char* what) {
        if (next >= endLine) {
            Corrupt("line " + std::to_string(next + 1) + ": the records end before " +
                    std::string(what));
        }
        const int number = static_cast<int>(next + 1);
        return LineReader(lines[next++], number);
    };

    LineReader heading = Line("the definitions");
    heading.Word("definitions");
    const std::size_t nDefs = heading.Count("definition count", 0);
    heading.ExpectEnd();
    std::map<int, const AttDefInfo*> defsById;
    for (std::size_t d = 0; d < nDefs; ++d) {
        LineReader in = Line("its last definition");
        in.Word("definition");
        AttDefInfo def;
        def.tag = in.Int("definition id");
        in.Word("name");
        def.name = in.Quoted8("definition name");
        in.Word("class");
        def.attClass = in.Int("class");
        in.Word("named");
        const int named = in.Int("named flag");
        if (named != 0 && named != 1) {
            in.Fail("named must be 0 or 1");
        }
        def.named = named == 1;
        in.Word("flag");
        const int flag = in.Int("flag");
        if (flag < 0 || flag > 255) {
            in.Fail("flag out of range");
        }
        def.flag = static_cast<unsigned>(flag);
        in.Word("reserved");
        def.reserved = in.Integer<unsigned long long>("reserved word");
        in.Word("owners");
        const std::size_t nOwners = in.Count("owner count", 1);
        for (std::size_t i = 0; i < nOwners; ++i) {
            def.owners.push_back(in.Int("owner class"));
        }
        in.Word("fields");
        const std::size_t nFields = in.Count("field count", def.named ? 2 : 1);
        for (std::size_t i = 0; i < nFields; ++i) {
            def.fieldTypes.push_back(in.Int("field type"));
            if (def.named) {
                def.fieldNames.push_back(in.Quoted8("field name"));
            }
        }
        in.ExpectEnd();
        image.definitions.push_back(std::move(def));
    }
    for (const AttDefInfo& def : image.definitions) {
        defsById.emplace(def.tag, &def);
    }

    LineReader entitiesHeading = Line("the entities");
    entitiesHeading.Word("entities");
    const std::size_t nEntities = entitiesHeading.Count("entity count", 0);
    entitiesHeading.ExpectEnd();
    for (std::size_t e = 0; e < nEntities; ++e) {
        LineReader in = Line("its last entity");
        in.Word("entity");
        ImageEntity entity;
        entity.id = in.Int("entity id");
        in.Word("class");
        entity.classToken = in.Int("class");
        in.Word("part");
        entity.part = in.Int("part id");
        in.Word("groupclass");
        entity.groupClass = in.Int("group class");
        in.Word("bodytype");
        entity.bodyType = in.Int("body type");
        in.Word("members");
        const std::size_t nMembers = in.Count("member count", 1);
        for (std::size_t i = 0; i < nMembers; ++i) {
            entity.members.push_back(in.Int("member id"));
        }
        in.Word("attributes");
        const std::size_t nAttributes = in.Count("attribute count", 0);
        in.ExpectEnd();
        for (std::size_t a = 0; a < nAttributes; ++a) {
            LineReader head = Line("the attributes of its last entity");
            head.Word("attribute");
            ImageAttribute attribute;
            attribute.id = head.Int("attribute id");
            head.Word("definition");
            attribute.definition = head.Int("definition id");
            head.Word("fields");
            const std::size_t nFields = head.Count("field count", 0);
            head.ExpectEnd();
            const AttDefInfo* def = DefinitionOf(defsById, attribute.definition);
            if (def == nullptr) {
                head.Fail("definition " + std::to_string(attribute.definition) + " is not defined");
            }
            if (nFields != def->fieldTypes.size()) {
                head.Fail("definition '" + def->name + "' has " +
                          std::to_string(def->fieldTypes.size()) + " fields, not " +
                          std::to_string(nFields));
            }
            for (std::size_t f = 0; f < nFields; ++f) {
                LineReader in2 = Line("the fields of its last attribute");
                in2.Word("field");
                if (in2.Int("field index") != static_cast<int>(f)) {
                    in2.Fail("field " + std::to_string(f) + " expected");
                }
                attribute.fields.push_back(ReadTextField(in2, def->fieldTypes[f]));
                in2.ExpectEnd();
            }
            entity.attributes.push_back(std::move(attribute));
        }
        image.entities.push_back(std::move(entity));
    }
    if (next != endLine) {
        Corrupt("line " + std::to_string(next + 1) + ": records after the last entity (" +
                std::to_string(nEntities) + " announced)");
    }
}

// Little-endian reader over the binary body.
class ByteReader {
  public:
    // The offset lets the reader start in the middle of the file while error messages still give
    // positions counted from the file's first byte. It must not exceed size, or the subtractions
    // below would wrap.
    ByteReader(const char* data, std::size_t size, std::size_t offset)
        : data_(data), size_(size), pos_(offset) {}

    [[noreturn]] void Fail(const std::string& what) const {
        Corrupt("byte " + std::to_string(pos_) + ": " + what);
    }

    void Need(std::size_t n, const char* what) const {
        if (n > size_ - pos_) {
            Fail(std::string("the records end inside ") + what);
        }
    }

    std::uint8_t U8(const char* what) {
        Need(1, what);
        return static_cast<std::uint8_t>(data_[pos_++]);
    }

    std::uint32_t U32(const char* what) {
        Need(4, what);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
        }
        pos_ += 4;
        return v;
    }

    std::int32_t I32(const char* what) { return static_cast<std::int32_t>(U32(what)); }

    std::uint64_t U64(const char* what) {
        Need(8, what);
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
        }
        pos_ += 8;
        return v;
    }

    // A count of items of at least `bytesEach` bytes each.
    std::size_t Count(const char* what, std::size_t bytesEach) {
        const std::uint32_t n = U32(what);
        if (bytesEach > 0 && n > (size_ - pos_) / bytesEach) {
            Fail(std::string(what) + " " + std::to_string(n) + " exceeds the bytes left");
        }
        return n;
    }

    std::string Bytes(const char* what) {
        // Counting one byte per character already proves that the whole string is present, so the
        // copy below needs no check of its own.
        const std::size_t n = Count(what, 1);
        std::string s(data_ + pos_, n);
        pos_ += n;
        return s;
    }

    std::size_t Position() const { return pos_; }

  private:
    const char* data_;
    std::size_t size_;
    std::size_t pos_;
};

detail::Field ReadBinaryField(ByteReader& in, int type) {
    detail::Field field;
    const std::uint8_t kind = in.U8("a field kind");
    if (kind == kUnset) {
        return field;
    }
    const FieldKind expected = KindOfType(type);
    if (kind != expected) {
        in.Fail("field of type " + std::to_string(type) + " holds kind " + std::to_string(kind) +
                ", expected " + std::to_string(expected) + " or 0");
    }
    field.set = true;
    switch (expected) {
        case kInts: {
            const std::size_t n = in.Count("an integer count", 4);
            for (std::size_t i = 0; i < n; ++i) {
                field.ints.push_back(in.I32("an integer"));
            }
            break;
        }
        case kReals: {
            const std::size_t n = in.Count("a real count", 8);
            for (std::size_t i = 0; i < n; ++i) {
                field.reals.push_back(DoubleOf(in.U64("a real")));
            }
            break;
        }
        case kVectors: {
            const std::size_t n = in.Count("a vector count", 24);
            for (std::size_t i = 0; i < n; ++i) {
                PK_VECTOR_s v;
                v.x = DoubleOf(in.U64("a vector"));
                v.y = DoubleOf(in.U64("a vector"));
                v.z = DoubleOf(in.U64("a vector"));
                field.vectors.push_back(v);
            }
            break;
        }
        case kString:
            field.text = in.Bytes("a string");
            break;
        default: {
            const std::size_t n = in.Count("a 16-bit string length", 2);
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned lo = in.U8("a 16-bit string");
                const unsigned hi = in.U8("a 16-bit string");
                field.utext += static_cast<char16_t>(lo | (hi << 8));
            }
            break;
        }
    }
    return field;
}

void DecodeBinary(const char* data, std::size_t size, std::size_t offset, Image& image) {
    ByteReader in(data, size, offset);
    const std::size_t nDefs = in.Count("the definition count", 4);
    std::map<int, const AttDefInfo*> defsById;
    for (std::size_t d = 0; d < nDefs; ++d) {
        AttDefInfo def;
        def.tag = in.I32("a definition id");
        def.name = in.Bytes("a definition name");
        def.attClass = in.I32("a class");
        const std::uint8_t named = in.U8("the named flag");
        if (named > 1) {
            in.Fail("named flag must be 0 or 1");
        }
        def.named = named == 1;
        def.flag = in.U8("the flag");
        def.reserved = in.U64("the reserved word");
        const std::size_t nOwners = in.Count("an owner count", 4);
        for (std::size_t i = 0; i < nOwners; ++i) {
            def.owners.push_back(in.I32("an owner class"));
        }
        const std::size_t nFields = in.Count("a field count", def.named ? 8 : 4);
        for (std::size_t i = 0; i < nFields; ++i) {
            def.fieldTypes.push_back(in.I32("a field type"));
            if (def.named) {
                def.fieldNames.push_back(in.Bytes("a field name"));
            }
        }
        image.definitions.push_back(std::move(def));
    }
    for (const AttDefInfo& def : image.definitions) {
        defsById.emplace(def.tag, &def);
    }

    const std::size_t nEntities = in.Count("the entity count", 28);
    for (std::size_t e = 0; e < nEntities; ++e) {
        ImageEntity entity;
        entity.id = in.I32("an entity id");
        entity.classToken = in.I32("a class");
        entity.part = in.I32("a part id");
        entity.groupClass = in.I32("a group class");
        entity.bodyType = in.I32("a body type");
        const std::size_t nMembers = in.Count("a member count", 4);
        for (std::size_t i = 0; i < nMembers; ++i) {
            entity.members.push_back(in.I32("a member id"));
        }
        const std::size_t nAttributes = in.Count("an attribute count", 12);
        for (std::size_t a = 0; a < nAttributes; ++a) {
            ImageAttribute attribute;
            attribute.id = in.I32("an attribute id");
            attribute.definition = in.I32("a definition id");
            const std::size_t nFields = in.Count("a field count", 1);
            const AttDefInfo* def = DefinitionOf(defsById, attribute.definition);
            if (def == nullptr) {
                in.Fail("definition " + std::to_string(attribute.definition) + " is not defined");
            }
            if (nFields != def->fieldTypes.size()) {
                in.Fail("definition '" + def->name + "' has " +
                        std::to_string(def->fieldTypes.size()) + " fields, not " +
                        std::to_string(nFields));
            }
            for (std::size_t f = 0; f < nFields; ++f) {
                attribute.fields.push_back(ReadBinaryField(in, def->fieldTypes[f]));
            }
            entity.attributes.push_back(std::move(attribute));
        }
        image.entities.push_back(std::move(entity));
    }
    if (in.Position() != size) {
        in.Fail("bytes after the last entity");
    }
}

// ---- Consistency of a decoded image --------------------------------------------

void CheckDefinitions(const Image& image) {
    std::set<std::string> names;
    for (const AttDefInfo& def : image.definitions) {
        const std::string what = "definition " + std::to_string(def.tag) + " ('" + def.name + "')";
        if (def.tag <= 0) {
            Corrupt(what + ": id must be positive");
        }
        if (def.name.empty()) {
            Corrupt(what + ": empty name");
        }
        if (!names.insert(def.name).second) {
            Corrupt(what + ": name defined twice");
        }
        if (!IsAttClass(def.attClass)) {
            Corrupt(what + ": attribute class " + std::to_string(def.attClass) + " is not valid");
        }
        for (int owner : def.owners) {
            if (owner <= 0) {
                Corrupt(what + ": owner class " + std::to_string(owner) + " is not valid");
            }
        }
        for (int type : def.fieldTypes) {
            if (!IsFieldType(type)) {
                Corrupt(what + ": field type " + std::to_string(type) + " is not valid");
            }
        }
        if (!def.named && (def.flag != 0 || def.reserved != 0)) {
            Corrupt(what + ": flag and reserved word are only for named definitions");
        }
    }
}

void CheckEntities(const Image& image) {
    std::set<int> ids;
    auto Claim = [&](int id, const std::string& what) {
        if (id <= 0) {
            Corrupt(what + ": id must be positive");
        }
        if (!ids.insert(id).second) {
            Corrupt(what + ": id " + std::to_string(id) + " is used twice");
        }
    };
    for (const AttDefInfo& def : image.definitions) {
        Claim(def.tag, "definition " + std::to_string(def.tag));
    }

    std::map<int, const ImageEntity*> byId;
    for (const ImageEntity& e : image.entities) {
        Claim(e.id, "entity " + std::to_string(e.id));
        byId.emplace(e.id, &e);
    }
    std::map<int, const AttDefInfo*> defs;
    for (const AttDefInfo& def : image.definitions) {
        defs.emplace(def.tag, &def);
    }

    if (image.kind == ImageKind::kPart) {
        if (image.entities.empty()) {
            Corrupt("the file holds no part");
        }
        const ImageEntity& part = image.entities.front();
        if (part.classToken != kClassBody || part.part != 0) {
            Corrupt("entity " + std::to_string(part.id) + ": the first entity must be the part");
        }
    }
    for (const ImageEntity& e : image.entities) {
        const std::string what = "entity " + std::to_string(e.id);
        const bool isPart = e.classToken == kClassBody;
        if (e.classToken <= 0) {
            Corrupt(what + ": class " + std::to_string(e.classToken) + " is not valid");
        }
        if (isPart) {
            if (e.part != 0) {
                Corrupt(what + ": a part belongs to no part");
            }
            if (image.kind == ImageKind::kPart && &e != &image.entities.front()) {
                Corrupt(what + ": a part file holds one part");
            }
        } else if (e.part != 0 || e.classToken == kClassGroup) {
            auto owner = byId.find(e.part);
            if (owner == byId.end() || owner->second->classToken != kClassBody) {
                Corrupt(what + ": part " + std::to_string(e.part) + " is not a part of the file");
            }
        }
        if (image.kind == ImageKind::kPart && !isPart && e.part != image.entities.front().id) {
            Corrupt(what + ": belongs to another part than the file's");
        }
        if (e.classToken != kClassGroup && (e.groupClass != 0 || !e.members.empty())) {
            Corrupt(what + ": only groups have a group class and members");
        }
        if (!isPart && e.bodyType != 0) {
            Corrupt(what + ": only parts have a body type");
        }
        std::set<int> members;
        for (int m : e.members) {
            auto member = byId.find(m);
            if (member == byId.end() || member->second->part != e.part) {
                Corrupt(what + ": member " + std::to_string(m) + " is not an entity of its part");
            }
            if (!members.insert(m).second) {
                Corrupt(what + ": member " + std::to_string(m) + " is listed twice");
            }
        }
        std::set<int> single;
        for (const ImageAttribute& a : e.attributes) {
            const std::string whatA = "attribute " + std::to_string(a.id);
            Claim(a.id, whatA);
            const AttDefInfo* def = defs.at(a.definition);
            if (def->attClass == kAttClassSingle && !single.insert(a.definition).second) {
                Corrupt(whatA + ": entity " + std::to_string(e.id) +
                        " has a second attribute of class 5801 definition '" + def->name + "'");
            }
        }
    }
}

// How a definition of the file differs from the session's, or "".
std::string Difference(const AttDefInfo& file, const AttDefInfo& session) {
    if (file.attClass != session.attClass) {
        return "class " + std::to_string(file.attClass) + " in the file, " +
               std::to_string(session.attClass) + " in the session";
    }
    if (file.owners != session.owners) {
        return "the owner classes differ";
    }
    if (file.fieldTypes.size() != session.fieldTypes.size()) {
        return std::to_string(file.fieldTypes.size()) + " fields in the file, " +
               std::to_string(session.fieldTypes.size()) + " in the session";
    }
    for (std::size_t i = 0; i < file.fieldTypes.size(); ++i) {
        if (file.fieldTypes[i] != session.fieldTypes[i]) {
            return "field " + std::to_string(i) + " is of type " +
                   std::to_string(file.fieldTypes[i]) + " in the file, " +
                   std::to_string(session.fieldTypes[i]) + " in the session";
        }
    }
    if (file.named != session.named) {
        return file.named ? "the file names its fields, the session does not"
                          : "the session names its fields, the file does not";
    }
    for (std::size_t i = 0; i < file.fieldNames.size(); ++i) {
        if (file.fieldNames[i] != session.fieldNames[i]) {
            return "field " + std::to_string(i) + " is named \"" + file.fieldNames[i] +
                   "\" in the file, \"" + session.fieldNames[i] + "\" in the session";
        }
    }
    if (file.flag != session.flag || file.reserved != session.reserved) {
        return "the flag or the reserved word differ";
    }
    return "";
}

}  // namespace

Outcome Decode(const char* data, std::size_t size, Image& image) {
    image = Image{};
    try {
        // The magic line: word, version, encoding, kind.
        if (size == 0) {
            Truncated("the file holds no part records");
        }
        const char* eol = static_cast<const char*>(std::memchr(data, '\n', size));
        std::string_view magic(data, eol != nullptr ? static_cast<std::size_t>(eol - data) : size);
        if (!magic.empty() && magic.back() == '\r') {
            magic.remove_suffix(1);
        }
        const std::size_t wordLength = sizeof kMagicWord - 1;
        if (magic.substr(0, wordLength) != kMagicWord) {
            Corrupt("not a part file of this kernel (no \"" + std::string(kMagicWord) + "\" line)");
        }
        if (eol == nullptr) {
            Truncated("the file ends inside its first line");
        }
        LineReader first(magic, 1);
        first.Word(kMagicWord);
        const int version = first.Int("format version");
        if (version != kPartFormatVersion) {
            throw DecodeError{kUnsupportedVersion,
                              "part format version " + std::to_string(version) +
                                  " is not supported (this kernel reads version " +
                                  std::to_string(kPartFormatVersion) + ")"};
        }
        const std::string_view encoding = first.AnyWord();
        if (encoding != "text" && encoding != "binary") {
            first.Fail("unknown encoding '" + std::string(encoding) + "'");
        }
        image.encoding = encoding == "text" ? Encoding::kText : Encoding::kBinary;
        const std::string_view kind = first.AnyWord();
        if (kind != "part" && kind != "session") {
            first.Fail("unknown content '" + std::string(kind) + "'");
        }
        image.kind = kind == "part" ? ImageKind::kPart : ImageKind::kSession;
        first.ExpectEnd();
        const std::size_t bodyStart = static_cast<std::size_t>(eol - data) + 1;

        if (image.encoding == Encoding::kText) {
            // Lines without their line ends (a carriage return before the line
            // feed is dropped, so files that passed through a text-mode copy
            // read the same); the checksum covers each line and one line feed.
            if (data[size - 1] != '\n') {
                Truncated("the file ends inside a line (truncated)");
            }
            std::vector<std::string_view> lines;
            std::size_t start = 0;
            for (std::size_t i = 0; i < size; ++i) {
                if (data[i] != '\n') {
                    continue;
                }
                std::string_view line(data + start, i - start);
                if (!line.empty() && line.back() == '\r') {
                    line.remove_suffix(1);
                }
                lines.push_back(line);
                start = i + 1;
            }
            std::size_t endLine = lines.size();
            for (std::size_t i = lines.size(); i-- > 1;) {
                if (lines[i].substr(0, 4) == "end ") {
                    endLine = i;
                    break;
                }
            }
            if (endLine == lines.size()) {
                Truncated("the file ends before its end record (truncated)");
            }
            if (endLine != lines.size() - 1) {
                Corrupt("line " + std::to_string(endLine + 2) + ": text after the end record");
            }
            std::uint64_t sum = kChecksumStart;
            for (std::size_t i = 0; i < endLine; ++i) {
                sum = Checksum(sum, lines[i].data(), lines[i].size());
                sum = Checksum(sum, "\n", 1);
            }
            LineReader end(lines[endLine], static_cast<int>(endLine + 1));
            end.Word("end");
            const std::string_view stored = end.Token("a checksum");
            end.ExpectEnd();
            if (stored != Hex64(sum)) {
                Corrupt("checksum mismatch: the file is corrupt (stored " + std::string(stored) +
                        ", computed " + Hex64(sum) + ")");
            }
            DecodeText(lines, endLine, image);
        } else {
            if (size < bodyStart + kBinaryEndSize ||
                std::memcmp(data + size - kBinaryEndSize, kBinaryEnd, sizeof kBinaryEnd) != 0) {
                Truncated("the file ends before its end record (truncated)");
            }
            const std::size_t bodyEnd = size - kBinaryEndSize;
            ByteReader tail(data, size, bodyEnd + sizeof kBinaryEnd);
            const std::uint64_t stored = tail.U64("the checksum");
            const std::uint64_t sum = Checksum(kChecksumStart, data, bodyEnd);
            if (stored != sum) {
                Corrupt("checksum mismatch: the file is corrupt (stored " + Hex64(stored) +
                        ", computed " + Hex64(sum) + ")");
            }
            DecodeBinary(data, bodyEnd, bodyStart, image);
        }
        CheckDefinitions(image);
        CheckEntities(image);
    } catch (const DecodeError& e) {
        image = Image{};
        return {e.status, e.message, 0};
    } catch (const std::bad_alloc&) {
        image = Image{};
        return {kNoMemory, "no memory to read the file's records", 0};
    }
    return {};
}

// ---- Applying -------------------------------------------------------------------
namespace {

struct TagsExhausted {};

int Need(int tag) {
    if (tag == 0) {
        throw TagsExhausted{};
    }
    return tag;
}

}  // namespace

Outcome ApplyPart(const Image& image) {
    State& s = St();
    // The definitions first: those the session holds must agree.
    std::map<int, int> defTags;  // file id -> session tag, for definitions the session holds
    for (const AttDefInfo& def : image.definitions) {
        auto it = s.attdefByName.find(def.name);
        if (it == s.attdefByName.end()) {
            continue;
        }
        const std::string difference = Difference(def, s.attdefs.at(it->second));
        if (!difference.empty()) {
            return {kAttDefConflict,
                    "definition '" + def.name + "' differs from the session's: " + difference, 0};
        }
        defTags.emplace(def.tag, it->second);
    }

    std::vector<int> newDefs;
    int part = 0;
    try {
        for (const AttDefInfo& def : image.definitions) {
            if (defTags.count(def.tag) != 0) {
                continue;
            }
            AttDefInfo copy = def;
            const int tag = Need(AddAttDef(std::move(copy)));
            newDefs.push_back(tag);
            defTags.emplace(def.tag, tag);
        }
        std::map<int, int> tags;  // file id -> new tag
        const ImageEntity& partImage = image.entities.front();
        part = Need(AddEntity(kClassBody, 0));
        FindEntity(part)->bodyType = partImage.bodyType;
        tags.emplace(partImage.id, part);
        for (std::size_t i = 1; i < image.entities.size(); ++i) {
            const ImageEntity& e = image.entities[i];
            const int tag = e.classToken == kClassGroup ? Need(AddGroup(part, e.groupClass, {}))
                                                        : Need(AddEntity(e.classToken, part));
            tags.emplace(e.id, tag);
        }
        for (const ImageEntity& e : image.entities) {
            const int owner = tags.at(e.id);
            std::vector<int> members;
            for (int m : e.members) {
                members.push_back(tags.at(m));
            }
            FindEntity(owner)->members = std::move(members);
            for (const ImageAttribute& a : e.attributes) {
                const AttDefInfo& def = *FindAttDef(defTags.at(a.definition));
                const int tag = Need(AddAttribute(owner, def));
                FindAttribute(tag)->fields = a.fields;
            }
        }
    } catch (...) {
        // Take back what was added; the session is as it was.
        if (part != 0) {
            DeleteEntityAndContents(part);
        }
        for (int tag : newDefs) {
            s.attdefByName.erase(s.attdefs.at(tag).name);
            s.attdefs.erase(tag);
        }
        return {kNoMemory, "no memory or no tags left for the part's records", 0};
    }
    return {0, "", part};
}

Outcome RestoreSession(const Image& image) {
    if (image.kind != ImageKind::kSession) {
        return {kCorruptFile, "not a session snapshot", 0};
    }
    try {
        std::map<int, Entity> entities;
        std::map<int, AttDefInfo> attdefs;
        std::unordered_map<std::string_view, int> byName;
        std::map<int, Attribute> attribs;
        for (const AttDefInfo& def : image.definitions) {
            // The key views the name held by the map's node, which never moves.
            const auto stored = attdefs.emplace(def.tag, def).first;
            byName.emplace(std::string_view(stored->second.name), def.tag);
        }
        for (const ImageEntity& e : image.entities) {
            Entity entity;
            entity.classToken = e.classToken;
            entity.part = e.part;
            entity.groupClass = e.groupClass;
            entity.bodyType = e.bodyType;
            entity.members = e.members;
            for (const ImageAttribute& a : e.attributes) {
                Attribute attribute;
                attribute.owner = e.id;
                attribute.attdef = a.definition;
                attribute.fields = a.fields;
                attribs.emplace(a.id, std::move(attribute));
                entity.attribs.push_back(a.id);
            }
            entities.emplace(e.id, std::move(entity));
        }
        // A part's groups in creation (tag) order, as the session keeps them.
        for (auto& [tag, entity] : entities) {
            if (entity.classToken == kClassGroup) {
                entities.at(entity.part).groups.push_back(tag);
            }
        }
        State& s = St();
        std::swap(s.entities, entities);
        std::swap(s.attdefs, attdefs);
        std::swap(s.attdefByName, byName);
        std::swap(s.attribs, attribs);
    } catch (...) {
        return {kNoMemory, "no memory to restore the session", 0};
    }
    return {};
}

std::vector<int> PartEntities(int part) {
    std::vector<int> tags{part};
    for (const auto& [tag, e] : St().entities) {
        if (e.part == part && tag != part) {
            tags.push_back(tag);
        }
    }
    return tags;
}

}  // namespace simkernel::detail
