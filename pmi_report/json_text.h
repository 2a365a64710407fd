// The report as JSON text, written as it comes: two spaces of indentation
// per level, members in the order given, the form of nlohmann-json's
// dump(2) with non-ASCII text kept as UTF-8, so that the report is the same
// bytes as pmi-tool, which writes JSON in that form, writes it again.
#ifndef KTWI_PMI_REPORT_JSON_TEXT_H
#define KTWI_PMI_REPORT_JSON_TEXT_H

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "report_writer.h"

namespace pmi_report {

// A real as the report writes it, into a buffer of at least 64 characters
// (returns its end): the shortest text that reads back as the same double,
// in nlohmann-json's form ("1.0" for a whole number). Only finite values;
// the sink writes the others as text.
char* ShortestReal(double value, char* text);

// Writes into Out, which appends: Append(const char*, size), Append(char),
// Fill(count, char).
template <typename Out>
class JsonTextSink : public ReportSink {
  public:
    // A document of its own.
    explicit JsonTextSink(Out& out) : out_(out) {}
    // Items of a list that is open `depth` levels deep in a document written
    // elsewhere (the list's own level counted); the first item follows the
    // list's opening bracket.
    JsonTextSink(Out& out, std::size_t depth) : out_(out), filled_(depth, true) {
        filled_.back() = false;
    }

    void BeginRecord() override { Open('{'); }
    void EndRecord() override { Close('}'); }
    void BeginList() override { Open('['); }
    void EndList() override { Close(']'); }
    void Key(std::string_view key) override {
        BeforeValue();
        Quoted(key);
        out_.Append(": ", 2);
        afterKey_ = true;
    }
    void Integer(long long value) override {
        BeforeValue();
        char text[24];
        const char* end = std::to_chars(text, text + sizeof text, value).ptr;
        out_.Append(text, static_cast<std::size_t>(end - text));
    }
    void Real(double value) override {
        if (!std::isfinite(value)) {
            // JSON has no number for these; the text says which it was.
            Text(std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
            return;
        }
        BeforeValue();
        char text[64];
        const char* end = ShortestReal(value, text);
        out_.Append(text, static_cast<std::size_t>(end - text));
    }
    void Flag(bool value) override {
        BeforeValue();
        out_.Append(value ? "true" : "false", value ? 4 : 5);
    }
    void Text(std::string_view utf8) override {
        BeforeValue();
        Quoted(utf8);
    }

    // A list whose items `emit` appends as they were written by a sink of
    // the list's depth (nothing for an empty list).
    template <typename Emit>
    void ListOf(bool empty, Emit emit) {
        BeforeValue();
        out_.Append('[');
        if (!empty) {
            emit();
            NewLine();
        }
        out_.Append(']');
    }

  private:
    void NewLine() {
        out_.Append('\n');
        out_.Fill(2 * filled_.size(), ' ');
    }
    // Before a value: the separator and indentation of a list item or of a
    // member's key; nothing after a key.
    void BeforeValue() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (filled_.empty()) {
            return;  // the document itself
        }
        if (filled_.back()) {
            out_.Append(',');
        }
        filled_.back() = true;
        NewLine();
    }
    void Open(char bracket) {
        BeforeValue();
        out_.Append(bracket);
        filled_.push_back(false);
    }
    void Close(char bracket) {
        const bool filled = filled_.back();
        filled_.pop_back();
        if (filled) {
            NewLine();
        }
        out_.Append(bracket);
    }
    void Quoted(std::string_view utf8) {
        static const char kHex[] = "0123456789abcdef";
        out_.Append('"');
        std::size_t plain = 0;  // characters before `i` not yet appended
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(utf8[i]);
            const char* escape = c == '"'    ? "\\\""
                                 : c == '\\' ? "\\\\"
                                 : c == '\b' ? "\\b"
                                 : c == '\f' ? "\\f"
                                 : c == '\n' ? "\\n"
                                 : c == '\r' ? "\\r"
                                 : c == '\t' ? "\\t"
                                             : nullptr;
            if (escape == nullptr && c >= 0x20) {
                continue;
            }
            out_.Append(utf8.data() + plain, i - plain);
            plain = i + 1;
            if (escape != nullptr) {
                out_.Append(escape, 2);
            } else {
                const char code[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out_.Append(code, sizeof code);
            }
        }
        out_.Append(utf8.data() + plain, utf8.size() - plain);
        out_.Append('"');
    }

    Out& out_;
    std::vector<bool> filled_;  // per open record or list: holds something
    bool afterKey_ = false;
};

// Appends to a std::string.
struct StringOut {
    std::string& text;
    void Append(const char* data, std::size_t size) { text.append(data, size); }
    void Append(char c) { text += c; }
    void Fill(std::size_t count, char c) { text.append(count, c); }
};

}  // namespace pmi_report

#endif  // KTWI_PMI_REPORT_JSON_TEXT_H
