// The few operating-system services that tests use beyond the standard
// library, with each platform's own calls behind one spelling.
#ifndef KTWI_TESTS_TEST_PLATFORM_H
#define KTWI_TESTS_TEST_PLATFORM_H

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>

#include "exports/ps_export.h"
#include "platform/os_calls.h"

namespace test_platform {

// Sets an environment variable of this process; a null value removes it.
inline void SetEnv(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value != nullptr ? value : "");  // "" removes it
#else
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

// Creates a new, empty directory in the temporary directory, its name being
// `prefix` and a random suffix. Empty path when none could be created.
inline std::filesystem::path MakeTempDirectory(const std::string& prefix) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = base / (prefix + std::to_string(random() % 1000000000));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            return candidate;
        }
    }
    return {};
}

// A relative path of the given components, joined with this platform's
// directory separator, as the library builds and reports names.
inline std::string JoinPath(std::initializer_list<const char*> components) {
    std::string path;
    for (const char* component : components) {
        if (!path.empty()) {
            path += ktwi::platform::kDirSeparator;
        }
        path += component;
    }
    return path;
}

// A 16-bit text as a string of the library's character type (char16_t or
// wchar_t), for buffers the library may read or write.
inline std::basic_string<PsWideChar> PsString(const std::u16string& text) {
    return std::basic_string<PsWideChar>(text.begin(), text.end());
}

// A 16-bit text in the library's character type (char16_t or wchar_t),
// living until the end of the full expression:
//   WriteWideName(pair, entity, PsText(u"name"))
class PsText {
  public:
    PsText(const char16_t* text) {  // NOLINT: converts like the literal it stands for
        if (text != nullptr) {
            text_ = PsString(text);
        }
    }
    operator const PsWideChar*() const { return text_.c_str(); }  // NOLINT

  private:
    std::basic_string<PsWideChar> text_;
};

}  // namespace test_platform

#endif  // KTWI_TESTS_TEST_PLATFORM_H
