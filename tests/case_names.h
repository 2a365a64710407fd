// Names of parameterised test cases, built from their values: letters,
// digits and '_' only, so that every case has a stable, readable name in
// the test list and in ctest.
#ifndef KTWI_TESTS_CASE_NAMES_H
#define KTWI_TESTS_CASE_NAMES_H

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace ktwi_test {

// "mesh, 4-char" -> "mesh__4Minus_char": a minus sign becomes "Minus", any
// other character that is not a letter or digit '_'.
inline std::string CaseName(std::string_view text) {
    std::string name;
    for (const char c : text) {
        if (c == '-') {
            name += "Minus";
        } else {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
    }
    return name;
}

// -1 -> "Minus1"
inline std::string CaseName(int value) {
    return CaseName(std::to_string(value));
}

// -0.25 -> "Minus0_25"
inline std::string CaseName(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return CaseName(std::string_view(text));
}

}  // namespace ktwi_test

#endif  // KTWI_TESTS_CASE_NAMES_H
