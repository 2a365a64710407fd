// Conversions between the UTF-8 of fixtures and reports and the 16-bit text
// of the kernel and the library.
#ifndef KTWI_PMI_REPORT_TEXT_CODEC_H
#define KTWI_PMI_REPORT_TEXT_CODEC_H

#include <string>

namespace pmi_report {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(const std::u16string& text);
// UTF-8 to UTF-16; false (and nothing useful in out) for invalid UTF-8.
bool Utf16FromUtf8(const std::string& text, std::u16string& out);
// 8-bit kernel text as UTF-8: kept when it is valid UTF-8, else read as Latin-1.
std::string Utf8FromBytes(const std::string& bytes);

}  // namespace pmi_report

#endif  // KTWI_PMI_REPORT_TEXT_CODEC_H
