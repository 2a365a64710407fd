#include "json_text.h"

#include <nlohmann/json.hpp>

namespace pmi_report {

char* ShortestReal(double value, char* text) {
    // nlohmann-json's own shortest form, so that both writers agree.
    return nlohmann::detail::to_chars(text, text + 64, value);
}

}  // namespace pmi_report
