#include "json_text.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace pmi_report {

void JsonTextSink::NewLine() {
    out_ += '\n';
    out_.append(2 * filled_.size(), ' ');
}

void JsonTextSink::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (filled_.empty())
        return;  // the document itself
    if (filled_.back())
        out_ += ',';
    filled_.back() = true;
    NewLine();
}

void JsonTextSink::Open(char bracket) {
    BeforeValue();
    out_ += bracket;
    filled_.push_back(false);
}

void JsonTextSink::Close(char bracket) {
    const bool filled = filled_.back();
    filled_.pop_back();
    if (filled)
        NewLine();
    out_ += bracket;
}

void JsonTextSink::Key(std::string_view key) {
    BeforeValue();
    Quoted(key);
    out_ += ": ";
    afterKey_ = true;
}

void JsonTextSink::Integer(long long value) {
    BeforeValue();
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out_.append(text, end);
}

void JsonTextSink::Real(double value) {
    if (!std::isfinite(value)) {
        Text(std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
        return;
    }
    BeforeValue();
    AppendReal(value, out_);
}

void JsonTextSink::Flag(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
}

void JsonTextSink::Text(std::string_view utf8) {
    BeforeValue();
    Quoted(utf8);
}

void JsonTextSink::Quoted(std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    out_ += '"';
    for (const char c : utf8) {
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                if (u < 0x20) {
                    out_ += "\\u00";
                    out_ += kHex[u >> 4];
                    out_ += kHex[u & 0xF];
                } else {
                    out_ += c;
                }
        }
    }
    out_ += '"';
}

void AppendReal(double value, std::string& out) {
    char text[64];
    // nlohmann-json's own shortest form, so that both writers agree.
    char* const end = nlohmann::detail::to_chars(text, text + sizeof text, value);
    out.append(text, end);
}

}  // namespace pmi_report
