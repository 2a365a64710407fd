#include "platform/utf16.h"

namespace ktwi::platform {

namespace {

// Reads one code point at in[i]; advances i. Returns false on an unpaired
// surrogate.
bool NextCodePoint(const unsigned short* in, std::size_t& i, unsigned long& cp) {
    const unsigned long unit = in[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // The unit after a high surrogate can be read even at the end of the text: there it is the
        // terminating zero, which fails the range test.
        const unsigned long low = in[i];
        if (low < 0xDC00 || low > 0xDFFF) {
            return false;
        }
        ++i;
        // For example, 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return false;
    }
    cp = unit;
    return true;
}

std::size_t Utf8Length(unsigned long cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// The caller provides room for Utf8Length(cp) bytes; 0x20AC, for example, becomes 0xE2 0x82 0xAC.
void PutUtf8(unsigned long cp, char* out) {
    unsigned char* p = reinterpret_cast<unsigned char*>(out);
    switch (Utf8Length(cp)) {
        case 1:
            p[0] = static_cast<unsigned char>(cp);
            break;
        case 2:
            p[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            p[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
        case 3:
            p[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            p[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            p[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
        default:
            p[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            p[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            p[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            p[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
    }
}

}  // namespace

std::size_t Utf16ToUtf8Prefix(const unsigned short* in, char* out, std::size_t capacity) {
    std::size_t o = 0;
    for (std::size_t i = 0; in[i] != 0;) {
        unsigned long cp = 0;
        const std::size_t at = i;
        if (!NextCodePoint(in, i, cp)) {
            cp = 0xFFFD;
            i = at + 1;
        }
        if (o + Utf8Length(cp) >= capacity) {
            break;
        }
        PutUtf8(cp, out + o);
        o += Utf8Length(cp);
    }
    out[o] = '\0';
    return o;
}

std::size_t Utf16ToUtf8(const unsigned short* in, char* out, std::size_t capacity) {
    std::size_t length = 0;
    if (in != nullptr) {
        for (std::size_t i = 0; in[i] != 0;) {
            unsigned long cp = 0;
            if (!NextCodePoint(in, i, cp)) {
                return kInvalidUtf16;
            }
            length += Utf8Length(cp);
        }
    }
    // Equality is refused too, because the terminating zero needs one byte beyond length.
    if (out == nullptr || capacity <= length) {
        return length;
    }
    std::size_t o = 0;
    if (in != nullptr) {
        for (std::size_t i = 0; in[i] != 0;) {
            unsigned long cp = 0;
            // The result can be ignored: the first pass has already accepted the whole text.
            NextCodePoint(in, i, cp);
            PutUtf8(cp, out + o);
            o += Utf8Length(cp);
        }
    }
    out[o] = '\0';
    return length;
}

}  // namespace ktwi::platform
