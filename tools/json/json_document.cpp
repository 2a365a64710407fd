/*
 * Parses a JSON text in one pass, without recursion, into a flat array of 16-byte entries, and
 * reads values back as positions in that array. JsonDocument::Parse hands a fresh JsonStore to a
 * Parser, whose Run loop alternates between reading a value and handling what follows it, with a
 * stack of frames for the open containers. String contents go into one buffer, and member keys are
 * kept once each, found through a hash table. A Fault thrown inside the parser is caught in Parse,
 * which words the message and leaves an empty document. A JsonValue refers to the store by pointer
 * and index, so it must not outlive that store.
 */
#include "json_document.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

namespace pmi_tool {

// One value of the tape, in document order: a container is followed by its
// values, and knows where they end.
struct JsonEntry {
    std::uint32_t tag;    // kind in the low 3 bits, member key id + 1 above (0: none)
    std::uint32_t count;  // string: its length; array, object: items or members
    std::uint64_t data;   // integer; real's bits; string: offset in `strings`;
                          // array, object: tape index after its last value
};
// As an example, [1,{"a":2}] takes four entries: 0 is the array with count 2 and data 4, 1 the
// integer, 2 the object with count 1 and data 4, 3 the integer 2 with the key "a" in its tag.
static_assert(sizeof(JsonEntry) == 16, "a value takes 16 bytes");

namespace {

constexpr unsigned kKindBits = 3;
constexpr std::uint32_t kKindMask = (1u << kKindBits) - 1;
// Key ids must fit the tag above the kind.
constexpr std::uint32_t kMaxKeys = (0xFFFFFFFFu >> kKindBits) - 1;

JsonKind KindOf(const JsonEntry& e) {
    return static_cast<JsonKind>(e.tag & kKindMask);
}

bool IsContainerKind(JsonKind k) {
    return k == JsonKind::kArray || k == JsonKind::kObject;
}

}  // namespace

// The values of a document. Grown by realloc, which large blocks move by
// remapping their pages rather than by copying: a growing tape never needs
// its old and its new block at once.
class Tape {
  public:
    // Owns its block. Entries are plain data, which realloc may move without constructors; copying
    // is off because two tapes would free the same block.
    Tape() = default;
    Tape(const Tape&) = delete;
    Tape& operator=(const Tape&) = delete;
    ~Tape() { std::free(entries_); }

    // `e` must not refer to an entry of this tape, since Grow may release the block it lies in.
    void push_back(const JsonEntry& e) {
        if (size_ == capacity_) {
            Grow();
        }
        entries_[size_++] = e;
    }
    JsonEntry& operator[](std::size_t i) { return entries_[i]; }
    const JsonEntry& operator[](std::size_t i) const { return entries_[i]; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }

  private:
    // Capacity goes 64, 128, 256 and so on. The member is replaced only after realloc succeeded,
    // so on failure the old block is still owned and gets freed by the destructor.
    void Grow() {
        const std::size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
        void* grown = std::realloc(entries_, capacity * sizeof(JsonEntry));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        entries_ = static_cast<JsonEntry*>(grown);
        capacity_ = capacity;
    }

    JsonEntry* entries_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Entries refer to strings and keys by offset and number, not by pointer, so these buffers may
// move while they grow.
struct JsonStore {
    struct KeyRef {
        std::uint32_t offset;  // in keyText (texts are less than 4 GiB)
        std::uint32_t length;
    };

    Tape tape;
    std::string strings;  // string contents, one after the other
    std::string keyText;  // each distinct member key once
    std::vector<KeyRef> keys;

    const JsonEntry& at(std::uint32_t index) const { return tape[index]; }
    // The tape index after a value and everything inside it.
    std::uint32_t After(std::uint32_t index) const {
        // A container's data is set when it is closed; until then it is 0, and After must not be
        // asked about it.
        const JsonEntry& e = tape[index];
        return IsContainerKind(KindOf(e)) ? static_cast<std::uint32_t>(e.data) : index + 1;
    }
    // Takes a whole tag, so a caller that holds only an id + 1 shifts it left by kKindBits first.
    // The id 0 means a value without a key, such as an array item or the root.
    std::string_view Key(std::uint32_t tag) const {
        const std::uint32_t id = tag >> kKindBits;
        if (id == 0) {
            return {};
        }
        const KeyRef& k = keys[id - 1];
        return std::string_view(keyText.data() + k.offset, k.length);
    }
};

// ---- Values -------------------------------------------------------------------------

JsonKind JsonValue::kind() const {
    return KindOf(store_->at(index_));
}

bool JsonValue::IsContainer() const {
    return IsContainerKind(kind());
}

bool JsonValue::IsNumber() const {
    const JsonKind k = kind();
    return k == JsonKind::kInteger || k == JsonKind::kReal;
}

// Like the other accessors below it does not check the kind; the caller does.
bool JsonValue::boolean() const {
    return store_->at(index_).data != 0;
}

// The parser stored the signed value's bits as unsigned, and the cast back restores negative
// numbers.
long long JsonValue::integer() const {
    return static_cast<long long>(store_->at(index_).data);
}

double JsonValue::real() const {
    // The entry holds the bit pattern of the double; memcpy reads it back without breaking the
    // aliasing rules.
    double v = 0.0;
    const std::uint64_t bits = store_->at(index_).data;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// An integer beyond 2^53 may be rounded here; integer() gives it exactly.
double JsonValue::number() const {
    return kind() == JsonKind::kInteger ? static_cast<double>(integer()) : real();
}

// For strings only: in a container, data is a tape index, not an offset. The view points into the
// store and ends with it.
std::string_view JsonValue::text() const {
    const JsonEntry& e = store_->at(index_);
    return std::string_view(store_->strings.data() + e.data, e.count);
}

std::string_view JsonValue::key() const {
    return store_->Key(store_->at(index_).tag);
}

std::size_t JsonValue::size() const {
    return IsContainer() ? store_->at(index_).count : 0;
}

// Steps over everything inside the value, so iteration visits direct children only: in [[1,2],3]
// it goes from entry 1 to entry 4.
JsonValue::Iterator& JsonValue::Iterator::operator++() {
    index_ = store_->After(index_);
    return *this;
}

// For a scalar, begin and end are the same position, so a loop over it runs zero times.
JsonValue::Iterator JsonValue::begin() const {
    return Iterator(store_, IsContainer() ? index_ + 1 : index_);
}

JsonValue::Iterator JsonValue::end() const {
    return Iterator(store_, IsContainer() ? store_->After(index_) : index_);
}

// Looks through the members one by one, so the cost grows with their number. Within a parsed
// object keys are unique, and the first match is the only one.
JsonValue JsonValue::Find(std::string_view key) const {
    if (!valid() || kind() != JsonKind::kObject) {
        return {};
    }
    for (const JsonValue member : *this) {
        if (member.key() == key) {
            return member;
        }
    }
    return {};
}

// Expects two values of the same kind, as SameJson has made sure; only a's kind is looked at.
bool SameScalar(const JsonValue& a, const JsonValue& b) {
    switch (a.kind()) {
        case JsonKind::kBoolean:
            return a.boolean() == b.boolean();
        case JsonKind::kInteger:
            return a.integer() == b.integer();
        case JsonKind::kReal:
            // NaN counts as equal to NaN here, unlike in C++; 0.0 and -0.0 are equal.
            return a.real() == b.real() || (std::isnan(a.real()) && std::isnan(b.real()));
        case JsonKind::kString:
            return a.text() == b.text();
        // Two nulls have nothing to compare. Containers would also end here, so they must be
        // compared by SameJson.
        default:
            return true;
    }
}

// The order of members counts: {"a":1,"b":2} and {"b":2,"a":1} differ. It recurses once per level
// of nesting, which the parser limits to kMaxJsonDepth.
bool SameJson(const JsonValue& a, const JsonValue& b, JsonNumbers numbers) {
    if (a.kind() != b.kind()) {
        // With kByValue, 1 and 1.0 are the same, compared as doubles. Two integers do not come
        // here and are compared exactly below.
        return numbers == JsonNumbers::kByValue && a.IsNumber() && b.IsNumber() &&
               a.number() == b.number();
    }
    if (a.kind() != JsonKind::kArray && a.kind() != JsonKind::kObject) {
        return SameScalar(a, b);
    }
    if (a.size() != b.size()) {
        return false;
    }
    const bool object = a.kind() == JsonKind::kObject;
    // The sizes are equal, so j cannot run past b's end while i is inside a.
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if ((object && (*i).key() != (*j).key()) || !SameJson(*i, *j, numbers)) {
            return false;
        }
    }
    return true;
}

// ---- The parser ---------------------------------------------------------------------

namespace {

// Raised inside the parser; the document turns it into the error text.
struct Fault {
    std::size_t at;  // byte of the text the fault is at
    std::string what;
    bool syntax;  // a syntax error: "parse error at line L, column C: what"
};

// A value's text in a message, shortened.
std::string Excerpt(std::string_view text) {
    // Longer texts are cut to 37 bytes and three dots, 40 in all; a text of exactly 40 bytes stays
    // whole.
    return text.size() > 40 ? std::string(text.substr(0, 37)) + "..." : std::string(text);
}

// The hash of the key table: SipHash-1-3 under a key drawn once per process,
// so that no text, however its keys were chosen, can make keys collide
// more often than chance and a parse slow down (std::hash has a fixed seed,
// and keys that all collide under it are easily made).
std::uint64_t Rotate(std::uint64_t v, int bits) {
    // `bits` must lie between 1 and 63: a shift of a 64-bit value by 64 is undefined.
    return (v << bits) | (v >> (64 - bits));
}

struct SipKey {
    std::uint64_t k0, k1;
};

SipKey DrawSipKey() {
    SipKey key{0, 0};
    try {
        std::random_device random;
        for (int i = 0; i < 4; ++i) {
            // The shift comes before the xor. Four draws, each moved up by 16 bits, spread the
            // device's output over all 64 bits.
            key.k0 = key.k0 << 16 ^ random();
            key.k1 = key.k1 << 16 ^ random();
        }
    } catch (const std::exception&) {
        // No random device: the time and an address below still differ per run.
    }
    // Where the device gives little, the time and an address mix in.
    key.k0 ^= static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    key.k1 ^= reinterpret_cast<std::uintptr_t>(&key);
    return key;
}

std::size_t KeyHash(std::string_view text) {
    // Drawn at the first call, which C++ makes thread-safe, and then kept. Hashes differ from run
    // to run, so they must not be stored; key ids do not depend on them, being given in order of
    // first appearance.
    static const SipKey key = DrawSipKey();
    std::uint64_t v0 = 0x736f6d6570736575ull ^ key.k0, v1 = 0x646f72616e646f6dull ^ key.k1,
                  v2 = 0x6c7967656e657261ull ^ key.k0, v3 = 0x7465646279746573ull ^ key.k1;
    const auto Round = [&] {
        v0 += v1;
        v1 = Rotate(v1, 13) ^ v0;
        v0 = Rotate(v0, 32);
        v2 += v3;
        v3 = Rotate(v3, 16) ^ v2;
        v0 += v3;
        v3 = Rotate(v3, 21) ^ v0;
        v2 += v1;
        v1 = Rotate(v1, 17) ^ v2;
        v2 = Rotate(v2, 32);
    };
    // The length rounded down to a multiple of 8: 19 bytes give 16, and three are left for the
    // last block.
    const std::size_t whole = text.size() & ~std::size_t(7);
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = 0;
        // The bytes are put together lowest first, so the result does not depend on the machine's
        // byte order.
        for (int b = 7; b >= 0; --b) {
            m = m << 8 | static_cast<unsigned char>(text[i + static_cast<std::size_t>(b)]);
        }
        v3 ^= m;
        Round();
        v0 ^= m;
    }
    // The last block holds the length's low byte on top and the 0 to 7 leftover bytes below. For
    // 19 bytes, bytes 16 to 18 fill bits 0 to 23 and the value 19 fills bits 56 to 63.
    std::uint64_t last = static_cast<std::uint64_t>(text.size()) << 56;
    for (std::size_t b = 0; whole + b < text.size(); ++b) {
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[whole + b])) << (8 * b);
    }
    v3 ^= last;
    Round();
    v0 ^= last;
    // The closing step: three rounds, against one for each block, as the 1-3 in the hash's name
    // says.
    v2 ^= 0xFF;
    Round();
    Round();
    Round();
    return static_cast<std::size_t>(v0 ^ v1 ^ v2 ^ v3);
}

class Parser {
  public:
    Parser(std::string_view text, JsonStore& store) : text_(text), store_(store) {}

    // Open containers live in frames_ rather than on the call stack, so deep nesting takes heap
    // memory only.
    void Run() {
        std::size_t at = 0;
        // A UTF-8 byte order mark is passed over, but only at the very start.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
            at = 3;
        }
        at = SkipSpace(at);
        // State: a value is expected at `at`, or a value has just ended.
        bool valueExpected = true;
        for (;;) {
            if (valueExpected) {
                // Value clears the flag, or leaves it set when it opened a container that is not
                // empty; the loop then goes straight on to the first inner value.
                at = Value(at, valueExpected);
                continue;
            }
            at = SkipSpace(at);
            // With no container open, the top value has ended, and only white space may follow it.
            if (frames_.empty()) {
                if (at != text_.size()) {
                    Syntax(at, "value", "expected end of input");
                }
                return;
            }
            Frame& top = frames_.back();
            // The member before is finished. Without this, a fault at the separator would be
            // reported under that member's key.
            top.key = 0;
            const char close = top.object ? '}' : ']';
            if (at < text_.size() && text_[at] == ',') {
                // After a comma something must follow: {"a":1,} fails in MemberKey, and [1,] fails
                // in Value, which accepts no closing bracket.
                at = SkipSpace(at + 1);
                if (top.object) {
                    at = MemberKey(at);
                }
                valueExpected = true;
            } else if (at < text_.size() && text_[at] == close) {
                // The closed container is now itself a finished value of its parent, so
                // valueExpected stays false and the loop looks for the parent's separator.
                Close();
                ++at;
            } else {
                Syntax(at, top.object ? "object" : "array",
                       top.object ? "expected ',' or '}'" : "expected ',' or ']'");
            }
        }
    }

    // The path to the place the parser is at: the values being read, the
    // next item of the innermost array, the innermost object's key when its
    // value is being read.
    std::string Path() const {
        std::string path;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Frame& f = frames_[i];
            const bool innermost = i + 1 == frames_.size();
            if (!f.object) {
                // Outer arrays have already counted the item being read, hence the - 1; the
                // innermost has not counted the one to come. For a fault at the value of "x" in
                // {"pairs":[1,{"x":?}]}, the array's count is 2 and the path is pairs[1].x.
                path += "[" + std::to_string(innermost ? f.count : f.count - 1) + "]";
            } else if (f.key != 0) {
                if (!path.empty()) {
                    path += ".";
                }
                path += store_.Key(f.key << kKindBits);
            }
        }
        return path;
    }

  private:
    struct Frame {
        // An index rather than a pointer, because the tape may move as it grows.
        std::uint32_t container;   // tape index of the array or object
        std::uint32_t count = 0;   // values begun in it
        std::uint32_t key = 0;     // object: id + 1 of the key whose value is read
        std::uint32_t serial = 0;  // object: its number, for repeated keys
        std::size_t undo = 0;      // object: where its entries of the key marks begin
        bool object = false;
    };

    [[noreturn]] void Syntax(std::size_t at, const char* context,
                             const std::string& expected) const {
        throw Fault{at,
                    std::string("syntax error while parsing ") + context + " - unexpected " +
                        Describe(at) + (expected.empty() ? "" : "; " + expected),
                    true};
    }
    [[noreturn]] void Invalid(std::size_t at, const std::string& what) const {
        throw Fault{at, "syntax error while parsing value - " + what, true};
    }

    // Visible ASCII characters are shown in quotes; a space, a control character or a byte from
    // 0x7F up is shown in hex, as in "byte 0x20".
    std::string Describe(std::size_t at) const {
        if (at >= text_.size()) {
            return "end of input";
        }
        const unsigned char c = static_cast<unsigned char>(text_[at]);
        if (c > 0x20 && c < 0x7F) {
            return std::string("'") + static_cast<char>(c) + "'";
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", c);
        return std::string("byte ") + hex;
    }

    std::size_t SkipSpace(std::size_t at) const {
        while (at < text_.size()) {
            const char c = text_[at];
            // JSON knows only these four as white space; isspace would let more through.
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
                break;
            }
            ++at;
        }
        return at;
    }

    // Appends a value's entry, as the next item or member of the open
    // container.
    std::uint32_t Push(JsonKind kind, std::uint32_t count, std::uint64_t data) {
        std::uint32_t tag = static_cast<std::uint32_t>(kind);
        if (!frames_.empty()) {
            Frame& top = frames_.back();
            ++top.count;
            // For items of an array top.key is 0, so their tag holds the kind alone.
            tag |= top.key << kKindBits;
        }
        store_.tape.push_back({tag, count, data});
        // Fits 32 bits: each value takes at least one byte of the text, whose size Parse limits.
        return static_cast<std::uint32_t>(store_.tape.size() - 1);
    }

    // A value at `at`; `valueExpected` is left true when a container was
    // opened and its first value follows.
    std::size_t Value(std::size_t at, bool& valueExpected) {
        valueExpected = false;
        if (at >= text_.size()) {
            Syntax(at, "value", "expected a value");
        }
        switch (text_[at]) {
            case '{':
            case '[':
                return Open(at, valueExpected);
            case '"': {
                std::uint64_t offset = 0;
                std::uint32_t length = 0;
                // The contents are read before the entry is pushed, so a faulty string leaves no
                // entry behind.
                const std::size_t end = String(at, store_.strings, offset, length);
                Push(JsonKind::kString, length, offset);
                return end;
            }
            case 't':
                return Literal(at, "true", JsonKind::kBoolean, 1);
            case 'f':
                return Literal(at, "false", JsonKind::kBoolean, 0);
            case 'n':
                return Literal(at, "null", JsonKind::kNull, 0);
            default:
                if (text_[at] == '-' || (text_[at] >= '0' && text_[at] <= '9')) {
                    return Number(at);
                }
                Syntax(at, "value", "expected a value");
        }
    }

    std::size_t Open(std::size_t at, bool& valueExpected) {
        const bool object = text_[at] == '{';
        // Checked before anything is pushed: with kMaxJsonDepth containers open, one more is
        // refused.
        if (frames_.size() >= kMaxJsonDepth) {
            throw Fault{at, "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels",
                        false};
        }
        Frame frame;
        // Pushed before the new frame is, so that the container counts as a value of its parent
        // and carries the parent's key. Count and data are 0 until Close fills them in.
        frame.container = Push(object ? JsonKind::kObject : JsonKind::kArray, 0, 0);
        frame.object = object;
        if (object) {
            // Serials start at 1, since 0 in keySerial_ means that no object has given the key
            // yet.
            frame.serial = ++objects_;
            frame.undo = undo_.size();
            openObjects_.push_back(frame.serial);
        }
        frames_.push_back(frame);
        at = SkipSpace(at + 1);
        // An empty container is closed at once, because the loop in Run would demand a value or a
        // key first.
        if (at < text_.size() && text_[at] == (object ? '}' : ']')) {
            Close();
            return at + 1;
        }
        if (object) {
            at = MemberKey(at);
        }
        valueExpected = true;
        return at;
    }

    // Must run after the last inner value is on the tape and before anything else is pushed, as
    // the tape's size becomes the index after the container.
    void Close() {
        const Frame& f = frames_.back();
        JsonEntry& e = store_.tape[f.container];
        e.count = f.count;
        e.data = store_.tape.size();
        if (f.object) {
            // The keys of the object are free again for the enclosing one.
            for (std::size_t i = undo_.size(); i > f.undo; --i) {
                // Gives each replaced key back to the enclosing object that had marked it.
                keySerial_[undo_[i - 1].first] = undo_[i - 1].second;
            }
            undo_.resize(f.undo);
            openObjects_.pop_back();
        }
        // f refers to this frame, so it must not be used after this.
        frames_.pop_back();
    }

    // A member's key and its colon; returns where its value begins.
    std::size_t MemberKey(std::size_t at) {
        if (at >= text_.size() || text_[at] != '"') {
            Syntax(at, "object key", "expected string literal");
        }
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
        const std::size_t keyEnd = String(at, keyScratch_, offset, length);
        const std::uint32_t id = Intern(std::string_view(keyScratch_).substr(offset, length));
        keyScratch_.clear();
        Frame& top = frames_.back();
        // The key's mark carries this object's serial only if this object has already given the
        // key, so a repeat is found without looking through the members.
        if (keySerial_[id] == top.serial) {
            throw Fault{at, "duplicate key \"" + Excerpt(store_.Key((id + 1) << kKindBits)) + "\"",
                        false};
        }
        // The mark of an enclosing object, still open, comes back when this
        // one closes; the mark of a closed object can stay replaced.
        const std::uint32_t previous = keySerial_[id];
        // In {"a":{"a":1},"a":2} the outer object is 1 and the inner 2. The inner "a" replaces
        // mark 1 by 2 and saves 1; closing the inner object restores 1, and the second outer "a"
        // is caught. Without the restore it would pass. Serials grow as objects open, so the list
        // is sorted for the search.
        if (previous != 0 &&
            std::binary_search(openObjects_.begin(), openObjects_.end(), previous)) {
            undo_.emplace_back(id, previous);
        }
        keySerial_[id] = top.serial;
        const std::size_t colon = SkipSpace(keyEnd);
        if (colon >= text_.size() || text_[colon] != ':') {
            Syntax(colon, "object separator", "expected ':'");
        }
        // Set only once the colon is found: a fault before it is reported for the object, not for
        // the member.
        top.key = id + 1;
        return SkipSpace(colon + 1);
    }

    // The id of a key, kept once in the store.
    std::uint32_t Intern(std::string_view key) {
        // With 64 slots the table grows at the first lookup after 48 keys are held. So there is
        // always a free slot, which is what ends the probing loop below for a new key.
        if (slots_.empty() || (store_.keys.size() + 1) * 4 > slots_.size() * 3) {
            Rehash();
        }
        // The number of slots is a power of two, so the mask stands in for a division.
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t held = slots_[slot];
            if (held == 0) {
                // A larger id would not fit above the kind bits of a tag.
                if (store_.keys.size() >= kMaxKeys) {
                    throw Fault{0, "more than " + std::to_string(kMaxKeys) + " distinct keys",
                                false};
                }
                // The offset must be taken before the text is appended.
                store_.keys.push_back({static_cast<std::uint32_t>(store_.keyText.size()),
                                       static_cast<std::uint32_t>(key.size())});
                store_.keyText.append(key);
                // keySerial_ has one place per key and must grow together with store_.keys.
                keySerial_.push_back(0);
                slots_[slot] = static_cast<std::uint32_t>(store_.keys.size());
                return slots_[slot] - 1;
            }
            // Different keys may meet in one run of slots, so the text decides, not the hash.
            if (store_.Key(held << kKindBits) == key) {
                return held - 1;
            }
        }
    }

    static std::size_t Hash(std::string_view key) { return KeyHash(key); }

    // The table at twice its size, once it is three quarters full.
    void Rehash() {
        slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
        const std::size_t mask = slots_.size() - 1;
        // The held keys are distinct, so each one goes to the next free slot without comparing
        // texts. Their ids stay the same, as entries on the tape use them.
        for (std::uint32_t id = 0; id < store_.keys.size(); ++id) {
            std::size_t slot = Hash(store_.Key((id + 1) << kKindBits)) & mask;
            while (slots_[slot] != 0) {
                slot = (slot + 1) & mask;
            }
            slots_[slot] = id + 1;
        }
    }

    std::size_t Literal(std::size_t at, std::string_view word, JsonKind kind, std::uint64_t data) {
        if (text_.compare(at, word.size(), word) != 0) {
            std::size_t end = at;
            // Finds the first byte that differs, so the message points at it: "trux" gives 'trux'
            // with the fault at the x, and "tr" at the end of the text gives 'tr'. In "truex" the
            // word itself passes, and Run then refuses the x.
            while (end < text_.size() && end - at < word.size() && text_[end] == word[end - at]) {
                ++end;
            }
            Invalid(end, "invalid literal; last read: '" +
                             Excerpt(text_.substr(at, end - at + (end < text_.size()))) + "'");
        }
        Push(kind, 0, data);
        return at + word.size();
    }

    std::size_t Digits(std::size_t at) const {
        while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9') {
            ++at;
        }
        return at;
    }

    std::size_t Number(std::size_t start) {
        std::size_t at = start;
        if (text_[at] == '-') {
            ++at;
        }
        auto NeedDigit = [&](std::size_t p) {
            if (p >= text_.size() || text_[p] < '0' || text_[p] > '9') {
                Invalid(p, "invalid number; last read: '" +
                               Excerpt(text_.substr(start, p - start + (p < text_.size()))) + "'");
            }
        };
        NeedDigit(at);
        // A leading zero stands alone: in "012" the number ends after the 0, and the 1 is then
        // refused as an unexpected character.
        at = text_[at] == '0' ? at + 1 : Digits(at);
        bool integer = true;
        if (at < text_.size() && text_[at] == '.') {
            // A point needs a digit on each side: "1." is refused here and ".5" already in Value.
            NeedDigit(at + 1);
            at = Digits(at + 1);
            integer = false;
        }
        if (at < text_.size() && (text_[at] == 'e' || text_[at] == 'E')) {
            ++at;
            if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) {
                ++at;
            }
            NeedDigit(at);
            at = Digits(at);
            integer = false;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + at;
        if (integer) {
            long long v = 0;
            // An integer too large for long long, such as 9223372036854775808, is refused and not
            // turned into a real. from_chars also does not depend on the locale, unlike strtod.
            if (std::from_chars(first, last, v).ec != std::errc()) {
                Overflow(start, at);
            }
            Push(JsonKind::kInteger, 0, static_cast<std::uint64_t>(v));
            return at;
        }
        double v = 0.0;
        // from_chars gives the same error for too large and too small, so the text has to tell
        // which: 1e400 is refused, 1e-400 becomes 0.
        if (std::from_chars(first, last, v).ec != std::errc()) {
            // Out of range: too large is refused, too small is zero.
            if (!Underflows(text_.substr(start, at - start))) {
                Overflow(start, at);
            }
            // The sign is kept, so -1e-400 gives -0.0.
            v = text_[start] == '-' ? -0.0 : 0.0;
        }
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        Push(JsonKind::kReal, 0, bits);
        return at;
    }

    // Whether a number too far from 1 for a double is smaller than the
    // smallest (its decimal exponent negative).
    static bool Underflows(std::string_view number) {
        std::size_t i = number[0] == '-' ? 1 : 0;
        long long magnitude = 0;  // of the first significant digit
        bool significant = false;
        long long integerDigits = 0;
        for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
            significant = significant || number[i] != '0';
            // Digits count from the first that is not zero: 123 has three, which makes its
            // magnitude 2, as in 1.23e2.
            integerDigits += significant ? 1 : 0;
        }
        magnitude = integerDigits - 1;
        if (i < number.size() && number[i] == '.') {
            for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
                // For 0.001e-400 the magnitude starts at -1, the two zeros after the point bring
                // it to -3, and the exponent to -403: too small.
                if (!significant && number[i] == '0') {
                    --magnitude;
                }
                significant = significant || number[i] != '0';
            }
        }
        if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
            ++i;
            const bool negative = i < number.size() && number[i] == '-';
            if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
                ++i;
            }
            long long exponent = 0;
            for (; i < number.size(); ++i) {
                // Number has checked that only digits are left here. The cap keeps an exponent of
                // any length from overflowing.
                exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1000000000);
            }
            magnitude += negative ? -exponent : exponent;
        }
        // The sign is enough because only numbers outside a double's range come here, and those
        // lie far from magnitude 0 on either side.
        return magnitude < 0;
    }

    [[noreturn]] void Overflow(std::size_t start, std::size_t end) const {
        throw Fault{start,
                    "number overflow parsing '" + Excerpt(text_.substr(start, end - start)) + "'",
                    false};
    }

    // A string at `at` (its opening quote), its contents appended to `out`
    // (offset and length set); returns the index after the closing quote.
    std::size_t String(std::size_t at, std::string& out, std::uint64_t& offset,
                       std::uint32_t& length) {
        offset = out.size();
        std::size_t i = at + 1;
        // Runs without escapes are appended in one piece instead of byte by byte.
        std::size_t plain = i;  // start of bytes not yet appended
        for (;;) {
            if (i >= text_.size()) {
                Invalid(i, "invalid string: missing closing quote");
            }
            const unsigned char c = static_cast<unsigned char>(text_[i]);
            if (c == '"') {
                break;
            }
            if (c == '\\') {
                // The run before the backslash goes out first, so that the decoded character lands
                // after it.
                out.append(text_.data() + plain, i - plain);
                i = Escape(i, out);
                plain = i;
                continue;
            }
            if (c < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%04X", c);
                Invalid(i, std::string("invalid string: control character U+") + hex +
                               " must be escaped");
            }
            i = c < 0x80 ? i + 1 : Utf8(i);
        }
        out.append(text_.data() + plain, i - plain);
        // Fits 32 bits because decoding does not lengthen a string: an escape of six bytes gives
        // at most three, and a surrogate pair of twelve gives four.
        length = static_cast<std::uint32_t>(out.size() - offset);
        return i + 1;
    }

    // A UTF-8 sequence of two to four bytes at `at`; returns the index after it.
    std::size_t Utf8(std::size_t at) const {
        // Past the end it gives 0, which is in none of the ranges below, so a sequence cut off by
        // the end of the text is refused without an extra check.
        const auto Byte = [this](std::size_t i) {
            return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0u;
        };
        const unsigned c = Byte(at);
        std::size_t length = 0;
        unsigned low = 0x80, high = 0xBF;  // range of the second byte
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII
        // characters.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // After 0xE0 a lower second byte would be an overlong form of a character that fits
            // two bytes; 0xF0 below has the same rule for three.
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;  // up to U+10FFFF
        } else {
            Invalid(at, "invalid string: ill-formed UTF-8 byte");
        }
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned b = Byte(at + k);
            // Only the second byte has a narrowed range; later ones may be anything from 0x80 to
            // 0xBF.
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
                Invalid(at + k, "invalid string: ill-formed UTF-8 byte");
            }
        }
        return at + length;
    }

    unsigned Hex4(std::size_t at) {
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Past the end the character is '\0', which is no hex digit and leads to the same
            // fault.
            const char c = at + k < text_.size() ? text_[at + k] : '\0';
            unsigned digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else {
                Invalid(at + k, "invalid string: '\\u' must be followed by 4 hex digits");
            }
            // The digits 00E9 give 0, 0, 14 and then 233.
            v = v * 16 + digit;
        }
        return v;
    }

    // An escape at `at` (its backslash), appended to `out`; returns the index
    // after it.
    std::size_t Escape(std::size_t at, std::string& out) {
        const char c = at + 1 < text_.size() ? text_[at + 1] : '\0';
        switch (c) {
            case '"':
            case '\\':
            case '/':
                out += c;
                return at + 2;
            case 'b':
                out += '\b';
                return at + 2;
            case 'f':
                out += '\f';
                return at + 2;
            case 'n':
                out += '\n';
                return at + 2;
            case 'r':
                out += '\r';
                return at + 2;
            case 't':
                out += '\t';
                return at + 2;
            case 'u':
                break;
            default:
                Invalid(at + 1, "invalid string: forbidden character after backslash");
        }
        // The four digits begin two bytes after the backslash, so the whole escape is six bytes
        // long.
        unsigned code = Hex4(at + 2);
        std::size_t end = at + 6;
        if (code >= 0xDC00 && code <= 0xDFFF) {
            Invalid(at, "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            // Hex4 has succeeded, so `end` is at most the text's size; compare would throw for a
            // position beyond it.
            if (text_.compare(end, 2, "\\u") != 0) {
                Invalid(end,
                        "invalid string: surrogate U+D800..U+DBFF must be followed by "
                        "U+DC00..U+DFFF");
            }
            const unsigned low = Hex4(end + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                Invalid(end,
                        "invalid string: surrogate U+D800..U+DBFF must be followed by "
                        "U+DC00..U+DFFF");
            }
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            end += 6;
        }
        // The code point is written as UTF-8 in one to four bytes: U+00E9 becomes C3 A9. U+0000
        // adds a real zero byte, which is kept because strings are stored with their length.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        return end;
    }

    // A view only: the caller's text must stay in place while the parser runs.
    std::string_view text_;
    JsonStore& store_;
    std::vector<Frame> frames_;
    std::string keyScratch_;
    // The key table: open addressing over key ids + 1 (0 free).
    std::vector<std::uint32_t> slots_;
    // Per key, the object (by serial, counted from 1) that last gave it; the
    // serials of the open objects, ascending; the marks of open objects that
    // an inner object replaced, restored when it closes.
    std::vector<std::uint32_t> keySerial_;
    std::vector<std::uint32_t> openObjects_;
    // Pairs of a key id and the serial to put back.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> undo_;
    std::uint32_t objects_ = 0;
};

// " at line L, column C" of a byte of the text.
std::string LineAndColumn(std::string_view text, std::size_t at) {
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
}

}  // namespace

// ---- The document -------------------------------------------------------------------

JsonDocument::JsonDocument() : store_(std::make_unique<JsonStore>()) {}
// The move members and the destructor are defined here, where JsonStore is complete, as unique_ptr
// needs to delete it. A document moved from has no store.
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

JsonValue JsonDocument::root() const {
    // Covers a document that was moved from, one not parsed yet and one whose parse failed.
    if (store_ == nullptr || store_->tape.empty()) {
        return {};
    }
    return JsonValue(store_.get(), 0);
}

bool JsonDocument::Parse(std::string_view text, std::string& error) {
    // Replaces the old store even if this parse fails, so values taken from the document earlier
    // must not be used after the call.
    store_ = std::make_unique<JsonStore>();
    if (text.size() >= kMaxJsonTextBytes) {
        error = "the document is larger than 4 GiB";
        return false;
    }
    Parser parser(text, *store_);
    try {
        parser.Run();
    } catch (const Fault& f) {
        // Asked for before the store is replaced below, because the path reads its keys from
        // there.
        const std::string place = parser.Path();
        error = f.syntax ? "parse error at " + LineAndColumn(text, f.at) + ": " + f.what
                         : f.what + " at " + LineAndColumn(text, f.at);
        if (!place.empty()) {
            error += " (in " + place + ")";
        }
        // The half-filled tape holds containers that were never closed, so it is dropped. Only
        // Fault is caught: a std::bad_alloc passes on to the caller.
        store_ = std::make_unique<JsonStore>();
        return false;
    }
    return true;
}

// Changes the entry in place, so indexes and other values stay as they are. `value` must belong to
// this document.
void JsonDocument::SetReal(JsonValue value, double real) {
    JsonEntry& e = store_->tape[value.index()];
    // A container is left alone: its data tells where its contents end, and overwriting it would
    // break iteration.
    if (IsContainerKind(KindOf(e))) {
        return;
    }
    // The bits above the kind are kept, so the member does not lose its key.
    e.tag = (e.tag & ~kKindMask) | static_cast<std::uint32_t>(JsonKind::kReal);
    e.count = 0;
    std::memcpy(&e.data, &real, sizeof real);
}

// Values do not know their parents, so the path is found from the root down, one level each round.
// The root itself gives "".
std::string JsonDocument::PathOf(JsonValue value) const {
    std::string path;
    const std::uint32_t target = value.index();
    std::uint32_t at = 0;
    while (at != target) {
        const JsonValue container(store_.get(), at);
        const bool object = container.kind() == JsonKind::kObject;
        std::size_t i = 0;
        const std::uint32_t before = at;
        for (const JsonValue child : container) {
            // A child and everything inside it fill one run of the tape, so two comparisons tell
            // whether the target lies there. For entry 3 of [1,{"a":2}] the child at 2 covers 2 to
            // 3, and the result is [1].a.
            if (target >= child.index() && target < store_->After(child.index())) {
                if (object) {
                    path += (path.empty() ? "" : ".") + std::string(child.key());
                } else {
                    path += "[" + std::to_string(i) + "]";
                }
                at = child.index();
                break;
            }
            ++i;
        }
        if (at == before) {
            break;  // not a value of this document
        }
    }
    return path;
}

std::size_t JsonDocument::ValueCount() const {
    return store_->tape.size();
}

// Counts what is reserved rather than what is used, as growth leaves spare room.
std::size_t JsonDocument::MemoryBytes() const {
    return store_->tape.capacity() * sizeof(JsonEntry) + store_->strings.capacity() +
           store_->keyText.capacity() + store_->keys.capacity() * sizeof(JsonStore::KeyRef);
}

TextFileRead ReadTextFile(const std::string& path, std::string& text, std::string& why) {
    // Cleared first, so that a value left by an earlier call is not taken for the reason; if
    // opening sets none, `why` is left as it was.
    errno = 0;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        if (errno != 0) {
            why = std::generic_category().message(errno);
        }
        return TextFileRead::kCannotOpen;
    }
    try {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        // A size of 0 or a failed seek does not prove the source empty: a pipe cannot seek, and
        // some system files report 0. Those are read to the end below.
        if (size > 0 && in) {
            text.resize(static_cast<std::size_t>(size));
            in.read(text.data(), size);
            // The file may have become shorter since it was measured; only the bytes read are
            // kept.
            text.resize(static_cast<std::size_t>(in.gcount()));
        } else {
            // A failed seek leaves the stream in an error state, in which nothing more could be
            // read.
            in.clear();
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    } catch (const std::ios_base::failure& e) {
        // The standard library reports some read errors by throwing.
        why = e.what();
        return TextFileRead::kCannotRead;
    }
    // Only bad() counts as a read error; reaching the end early sets other flags, and the text
    // read so far is accepted.
    return in.bad() ? TextFileRead::kCannotRead : TextFileRead::kRead;
}

}  // namespace pmi_tool
