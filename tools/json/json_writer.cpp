/*
 * Turns a sequence of calls into JSON text, placing commas, line breaks and indentation without
 * holding the document. Values pass through BeforeValue, which looks at keyWritten_ and the count
 * of the innermost entry of levels_ to decide what must separate them from the text before; Open
 * and Close push and pop those entries. The text goes to an OutputBuffer, which needs a Flush at
 * the end. Callers pair each begin with its end and, inside an object, call Key before the value.
 * AppendString does the escaping for both the writer and JsonString.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

// The digits of reals: nlohmann-json's own conversion, so that a report read
// and written again is byte for byte the document its writer gave.
#include <nlohmann/json.hpp>

namespace pmi_tool {
namespace {

// Appends a string's JSON text to `out`.
template <typename Out>
void AppendString(Out& out, std::string_view s) {
    out.Append('"');
    std::size_t plain = 0;  // start of bytes to copy as they are
    std::size_t i = 0;
    auto Flush = [&](std::size_t end) {
        if (end > plain) {
            out.Append(s.substr(plain, end - plain));
        }
    };
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // A well-formed sequence is copied; any other byte becomes U+FFFD.
            std::size_t length = 0;
            // Bounds of the second byte; later bytes take 80 to BF. The narrower ranges reject
            // overlong forms (E0 below A0, F0 below 90), surrogates (ED above 9F) and code points
            // past U+10FFFF (F4 above 8F).
            unsigned low = 0x80, high = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                length = 2;
            } else if (c >= 0xE0 && c <= 0xEF) {
                length = 3;
                low = c == 0xE0 ? 0xA0 : 0x80;
                high = c == 0xED ? 0x9F : 0xBF;
            } else if (c >= 0xF0 && c <= 0xF4) {
                length = 4;
                low = c == 0xF0 ? 0x90 : 0x80;
                high = c == 0xF4 ? 0x8F : 0xBF;
            }
            // The length test comes first, so a sequence cut off by the end of the string is
            // rejected before the loop reads past it.
            bool valid = length > 0 && i + length <= s.size();
            for (std::size_t k = 1; valid && k < length; ++k) {
                const unsigned b = static_cast<unsigned char>(s[i + k]);
                valid = b >= (k == 1 ? low : 0x80) && b <= (k == 1 ? high : 0xBF);
            }
            if (valid) {
                i += length;
                continue;
            }
            // One byte is replaced and the scan resumes at the next, so a cut-off E2 82 gives two
            // U+FFFD: E2 lacks its third byte, and 82 cannot start a sequence.
            Flush(i);
            out.Append("\xEF\xBF\xBD");
            plain = ++i;
            continue;
        }
        Flush(i);
        switch (c) {
            case '"':
                out.Append("\\\"");
                break;
            case '\\':
                out.Append("\\\\");
                break;
            case '\b':
                out.Append("\\b");
                break;
            case '\f':
                out.Append("\\f");
                break;
            case '\n':
                out.Append("\\n");
                break;
            case '\r':
                out.Append("\\r");
                break;
            case '\t':
                out.Append("\\t");
                break;
            default: {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out.Append(escaped);
            }
        }
        plain = ++i;
    }
    Flush(i);
    out.Append('"');
}

// Collects text in a string, for the text forms of single values.
struct StringOut {
    std::string text;
    void Append(std::string_view s) { text.append(s); }
    void Append(char c) { text += c; }
};

}  // namespace

void OutputBuffer::Pass() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
}

void JsonWriter::NewLine(std::size_t depth) {
    if (layout_ == JsonLayout::kCompact) {
        return;
    }
    out_.Append('\n');
    static const std::string spaces(64, ' ');
    // Long indents are made of pieces of the 64 spaces: depth 40 needs 80, written as 64 and 16.
    for (std::size_t n = depth * 2; n > 0;) {
        const std::size_t piece = n < spaces.size() ? n : spaces.size();
        out_.Append(std::string_view(spaces.data(), piece));
        n -= piece;
    }
}

void JsonWriter::BeforeValue() {
    // Key has already counted the member and written its comma and line break, so its value
    // follows directly.
    if (keyWritten_) {
        keyWritten_ = false;
        return;
    }
    if (levels_.empty()) {
        return;
    }
    if (levels_.back().count++ > 0) {
        out_.Append(',');
    }
    NewLine(levels_.size());
}

void JsonWriter::Key(std::string_view key) {
    // Needs an open object: with no level, back() has no element to refer to.
    if (levels_.back().count++ > 0) {
        out_.Append(',');
    }
    NewLine(levels_.size());
    AppendString(out_, key);
    out_.Append(layout_ == JsonLayout::kCompact ? ":" : ": ");
    keyWritten_ = true;
}

void JsonWriter::Open(char bracket) {
    // Runs before the new level is pushed, so that the container counts as a value of its parent.
    BeforeValue();
    out_.Append(bracket);
    levels_.emplace_back();
}

void JsonWriter::Close(char bracket) {
    // Read before the pop discards it. An empty container closes on the same line, as {} or [];
    // otherwise the bracket goes on a new line at the parent's depth.
    const bool empty = levels_.back().count == 0;
    levels_.pop_back();
    if (!empty) {
        NewLine(levels_.size());
    }
    out_.Append(bracket);
}

void JsonWriter::BeginObject() {
    Open('{');
}
void JsonWriter::EndObject() {
    Close('}');
}
void JsonWriter::BeginArray() {
    Open('[');
}
void JsonWriter::EndArray() {
    Close(']');
}

void JsonWriter::Null() {
    BeforeValue();
    out_.Append("null");
}

void JsonWriter::Boolean(bool v) {
    BeforeValue();
    out_.Append(v ? "true" : "false");
}

void JsonWriter::Integer(long long v) {
    BeforeValue();
    // The longest value, -9223372036854775808, takes 20 characters; to_chars adds no terminator,
    // hence the explicit length.
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, v);
    out_.Append(std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
}

void JsonWriter::Real(double v) {
    // Tested before BeforeValue because String calls it too; calling it twice would count the
    // value twice and add a stray comma.
    if (std::isnan(v)) {
        return String("nan");
    }
    if (std::isinf(v)) {
        return String(v > 0 ? "inf" : "-inf");
    }
    BeforeValue();
    out_.Append(JsonReal(v));
}

void JsonWriter::String(std::string_view utf8) {
    BeforeValue();
    AppendString(out_, utf8);
}

void JsonWriter::Value(const JsonValue& v) {
    switch (v.kind()) {
        case JsonKind::kNull:
            return Null();
        case JsonKind::kBoolean:
            return Boolean(v.boolean());
        case JsonKind::kInteger:
            return Integer(v.integer());
        case JsonKind::kReal:
            return Real(v.real());
        case JsonKind::kString:
            return String(v.text());
        case JsonKind::kArray:
            // Nested values recurse, so the depth of the document is also the depth of the call
            // stack.
            BeginArray();
            for (const JsonValue item : v) {
                Value(item);
            }
            return EndArray();
        case JsonKind::kObject:
            BeginObject();
            for (const JsonValue member : v) {
                Key(member.key());
                Value(member);
            }
            return EndObject();
    }
}

std::string CompactJson(const JsonValue& v) {
    std::ostringstream text;
    OutputBuffer out(text);
    JsonWriter(out, JsonLayout::kCompact).Value(v);
    // Without this, text shorter than one piece would still be in the buffer and the result would
    // be empty.
    out.Flush();
    return text.str();
}

std::string JsonString(std::string_view utf8) {
    StringOut out;
    AppendString(out, utf8);
    return out.text;
}

std::string JsonReal(double v) {
    char text[64];
    // Returns the end of the text and writes no terminator, so the length comes from the pointers.
    const char* end = nlohmann::detail::to_chars(text, text + sizeof text, v);
    return std::string(text, static_cast<std::size_t>(end - text));
}

}  // namespace pmi_tool
