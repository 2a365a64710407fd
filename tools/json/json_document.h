// JSON documents as pmi-tool and the fixture builder read them: fixtures,
// reports of `pmi-tool report --json` and of KTWI_ReportPart, the report's
// schema.
//
// A purpose-built reader rather than a generic JSON tree (nlohmann-json), for
// what hostile or very large input needs:
//   - memory a small multiple of the text: every value is one 16-byte entry
//     of a flat tape, string contents are kept once in one buffer, and each
//     distinct member key is kept once (CONTRIBUTING.md gives the figures);
//   - time linear in the text: no copies as a document grows, member keys
//     found through a hash table whose hash is keyed afresh in every process
//     (no text can choose keys that collide), a key given twice in an object
//     found where it is given;
//   - no recursion on the input's depth: the parser keeps its open arrays and
//     objects on a list of its own, and refuses a document nested deeper than
//     kMaxJsonDepth;
//   - integers exact in 64 bits, and refused with their place beyond, never
//     wrapped or turned into reals;
//   - every fault named by its line and column and by the path of keys and
//     indices to it: "parse error at line 3, column 39: ... (in entities[0])".
//
// The grammar is RFC 8259 JSON, strictly: UTF-8 text (a byte-order mark at the
// start is passed over), strings of valid UTF-8 with their escapes resolved,
// no comments, nothing after the document but white space.
#ifndef KTWI_TOOLS_JSON_JSON_DOCUMENT_H
#define KTWI_TOOLS_JSON_JSON_DOCUMENT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pmi_tool {

// Arrays and objects nest at most this deep (the document itself is level 1);
// a document nested deeper is refused. The deepest report nests 9 levels, the
// deepest fixture 7.
constexpr std::size_t kMaxJsonDepth = 256;
// Texts of this size or more are refused (the tape's indices are 32 bits).
constexpr std::uint64_t kMaxJsonTextBytes = 0xFFFFFFFFu;

enum class JsonKind : std::uint8_t { kNull, kBoolean, kInteger, kReal, kString, kArray, kObject };

struct JsonStore;

// A value of a document, or no value (a member not found): a handle that
// stays valid while its document lives (also when the document is moved).
class JsonValue {
  public:
    JsonValue() = default;

    bool valid() const { return store_ != nullptr; }
    explicit operator bool() const { return valid(); }

    JsonKind kind() const;
    bool IsContainer() const;       // an array or an object
    bool IsNumber() const;          // an integer or a real
    bool boolean() const;           // of a boolean
    long long integer() const;      // of an integer
    double real() const;            // of a real
    double number() const;          // of an integer or a real
    std::string_view text() const;  // of a string: its UTF-8 bytes, escapes resolved

    // The member's key when this value is a member of an object, else "".
    std::string_view key() const;

    // Arrays and objects: the number of items or members; 0 for the others.
    std::size_t size() const;
    bool empty() const { return size() == 0; }

    // The items of an array or the members of an object, in document order.
    class Iterator {
      public:
        Iterator(const JsonStore* store, std::uint32_t index) : store_(store), index_(index) {}
        JsonValue operator*() const { return JsonValue(store_, index_); }
        Iterator& operator++();
        bool operator!=(const Iterator& other) const { return index_ != other.index_; }

      private:
        const JsonStore* store_;
        std::uint32_t index_;
    };
    Iterator begin() const;
    Iterator end() const;

    // The member of an object with this key (no value when none, or when this
    // is not an object). Linear in the object's members.
    JsonValue Find(std::string_view key) const;

    // Whether the two handles name the same value of the same document.
    bool Is(const JsonValue& other) const {
        return store_ == other.store_ && index_ == other.index_;
    }

    // The place of the value in its document's tape (a position in document
    // order, the root 0).
    std::uint32_t index() const { return index_; }

  private:
    friend class JsonDocument;
    friend struct JsonStore;
    JsonValue(const JsonStore* store, std::uint32_t index) : store_(store), index_(index) {}

    const JsonStore* store_ = nullptr;
    std::uint32_t index_ = 0;
};

// A parsed document. Move-only; values taken from it stay valid across moves.
class JsonDocument {
  public:
    JsonDocument();
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    ~JsonDocument();

    // The document's value; no value before a successful Parse.
    JsonValue root() const;

    // Parses `text` (at most kMaxJsonTextBytes) into this document, replacing
    // what it held. On failure returns false, leaves the document empty and
    // sets `error` to the fault and its place: "parse error at line L, column
    // C: syntax error while parsing object key - unexpected '}'; expected
    // string literal (in entities[0])", "number overflow parsing '1e999' at
    // line L, column C (in ...)" (the column of the number's first byte),
    // "duplicate key \"id\" at line L, column C (in ...)", "nesting deeper than
    // 256 levels at line L, column C (in ...)". Lines and columns count from 1,
    // columns in bytes. Throws only std::bad_alloc.
    bool Parse(std::string_view text, std::string& error);

    // Turns a value into a real (the report's "nan", "inf" and "-inf" texts
    // become the reals they stand for); containers are left alone.
    void SetReal(JsonValue value, double real);

    // The path of keys and indices from the root to a value of this document:
    // "families.hole[0].HoleDiameter"; "" for the root.
    std::string PathOf(JsonValue value) const;

    // Values in the document, and bytes it holds (tape, strings, keys).
    std::size_t ValueCount() const;
    std::size_t MemoryBytes() const;

  private:
    std::unique_ptr<JsonStore> store_;
};

// How SameJson compares an integer with a real.
enum class JsonNumbers {
    kByKind,  // an integer never equals a real
    kByValue  // 3 equals 3.0 (JSON Schema's "const" and "enum")
};

// Whether two values (of any documents) are equal: the same kind, the same
// members in the same order, the same contents; a real equals a real of the
// same value, NaN equals NaN. The keys of `a` and `b` themselves are not
// compared. Recursive on the values' depth (kMaxJsonDepth at most).
bool SameJson(const JsonValue& a, const JsonValue& b, JsonNumbers numbers = JsonNumbers::kByKind);

// Whether two values of one kind are equal as SameJson compares a null, a
// boolean, a number or a string (NaN equals NaN); arrays and objects are not
// looked into (true).
bool SameScalar(const JsonValue& a, const JsonValue& b);

enum class TextFileRead { kRead, kCannotOpen, kCannotRead };

// The bytes of the file at `path` (a UTF-8 name), for Parse: read in one
// piece where the size is known (a regular file), else as they come (a
// pipe). `why` receives the system's words for a failed open or read where
// it gives them.
TextFileRead ReadTextFile(const std::string& path, std::string& text, std::string& why);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_JSON_JSON_DOCUMENT_H
