/*
 * Escapes a text in one pass from left to right, copying what may stand in a document and
 * replacing the rest. ASCII bytes go through a switch; a byte from 0x80 up must start a
 * well-formed UTF-8 sequence, which is then copied or replaced whole. A malformed sequence costs
 * one byte and one U+FFFD, and the scan goes on at the very next byte, so bad input does not hide
 * the text after it.
 */
#include "markup.h"

namespace pmi_tool {

std::string MarkupText(std::string_view text, bool attribute) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                case '\'':
                    out += "&#39;";
                    break;
                case '\t':
                case '\n':
                case '\r':
                    if (attribute) {
                        // c is promoted to int, so to_string gives its number: a tab becomes the
                        // reference to 9, a line feed the one to 10.
                        out += "&#" + std::to_string(c) + ";";
                    } else {
                        out += static_cast<char>(c);
                    }
                    break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        out += kReplacement;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        // A UTF-8 sequence, checked whole (no overlong forms, no surrogates,
        // nothing above U+10FFFF).
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // Bytes 0x80 to 0xC1 have length 0: they are continuation bytes or could only start an
        // overlong form. The size test comes before any read past text[i].
        bool valid = length != 0 && c <= 0xF4 && i + length <= text.size();
        if (valid) {
            const unsigned char second = static_cast<unsigned char>(text[i + 1]);
            // Only the second byte has limits that depend on the first: ED A0 80 would be the
            // surrogate U+D800, so after ED it may not exceed 0x9F.
            const unsigned low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
            const unsigned high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
            valid = second >= low && second <= high;
            for (std::size_t k = 2; valid && k < length; ++k) {
                const unsigned char b = static_cast<unsigned char>(text[i + k]);
                valid = b >= 0x80 && b <= 0xBF;
            }
        }
        if (!valid) {
            out += kReplacement;
            // Only the first byte is given up: C3 28 becomes U+FFFD and then '(', as 28 is looked
            // at again on its own.
            ++i;
            continue;
        }
        // U+FFFE and U+FFFF, which XML does not allow, and the C1 controls
        // (U+0080 to U+009F), which it does, are shown as the replacement.
        const unsigned char second = static_cast<unsigned char>(text[i + 1]);
        if ((length == 3 && c == 0xEF && second == 0xBF &&
             static_cast<unsigned char>(text[i + 2]) >= 0xBE) ||
            (length == 2 && c == 0xC2 && second < 0xA0)) {
            out += kReplacement;
            i += length;
            continue;
        }
        out.append(text.data() + i, length);
        i += length;
    }
    return out;
}

}  // namespace pmi_tool
