// JSON documents written as they are produced, to a stream, in the layout of
// pmi-tool's documents: indented by two spaces, "key": value, or compact
// (no white space) for values quoted in messages and on one line.
//
// Numbers and strings are written exactly as the report's documents have
// always been: reals in the shortest form that reads back the same (with
// ".0" or an exponent, so that they stay reals), reals that are not finite
// as the strings "nan", "inf" and "-inf"; strings as UTF-8 with quote,
// backslash and control characters escaped (\b \f \n \r \t, \u00XX for the
// others), bytes that are not UTF-8 replaced by U+FFFD.
#ifndef KTWI_TOOLS_JSON_JSON_WRITER_H
#define KTWI_TOOLS_JSON_JSON_WRITER_H

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "json_document.h"

namespace pmi_tool {

// Text written to a stream in pieces of about 64 KiB: the output of a large
// report or diff is never held whole. Flush() hands over the rest; a buffer
// destroyed unflushed drops what it holds.
class OutputBuffer {
  public:
    explicit OutputBuffer(std::ostream& out) : out_(out) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void Append(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= kPiece) {
            Pass();
        }
    }
    void Append(char c) {
        buffer_ += c;
        if (buffer_.size() >= kPiece) {
            Pass();
        }
    }
    void Flush() { Pass(); }

  private:
    static constexpr std::size_t kPiece = 64 * 1024;
    void Pass();

    std::ostream& out_;
    std::string buffer_;
};

enum class JsonLayout { kIndented, kCompact };

class JsonWriter {
  public:
    JsonWriter(OutputBuffer& out, JsonLayout layout) : out_(out), layout_(layout) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The next member's key; its value follows.
    void Key(std::string_view key);

    void Null();
    void Boolean(bool v);
    void Integer(long long v);
    void Real(double v);
    void String(std::string_view utf8);
    // A value of a document, with everything inside it.
    void Value(const JsonValue& v);

  private:
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);
    void NewLine(std::size_t depth);

    struct Level {
        std::size_t count = 0;  // values (members) written in it
    };
    OutputBuffer& out_;
    JsonLayout layout_;
    std::vector<Level> levels_;
    bool keyWritten_ = false;
};

// A value as compact JSON text: {"id":1,"entity":2}.
std::string CompactJson(const JsonValue& v);
// A string as JSON text, quoted and escaped.
std::string JsonString(std::string_view utf8);
// A real as JSON writes it: 6.0, 0.1, 1e+20 (finite reals only).
std::string JsonReal(double v);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_JSON_JSON_WRITER_H
