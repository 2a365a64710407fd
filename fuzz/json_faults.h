// What nlohmann-json, the independent reader of the JSON fuzz targets, sees
// as a text's first fault: its own errors, and the nesting, repeated keys
// and integers that it takes but pmi-tool's document parser refuses.
#ifndef KTWI_FUZZ_JSON_FAULTS_H
#define KTWI_FUZZ_JSON_FAULTS_H

#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace fuzz {

enum class Fault { kNone, kSyntax, kOverflow, kDepth, kDuplicate };

// The first fault of a text, from nlohmann-json's parse events.
class FirstFault : public nlohmann::json_sax<nlohmann::json> {
  public:
    // `depth`: the deepest nesting the parser takes.
    explicit FirstFault(std::size_t depth) : limit_(depth) {}

    Fault fault = Fault::kNone;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t v) override {
        if (v > static_cast<number_unsigned_t>(std::numeric_limits<long long>::max())) {
            Note(Fault::kOverflow);
        }
        return true;
    }
    bool number_float(number_float_t, const string_t& text) override {
        // An integer too large for 64 bits, which it reads as a real.
        if (text.find_first_of(".eE") == string_t::npos) {
            Note(Fault::kOverflow);
        }
        return true;
    }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        Open();
        keys_.emplace_back();
        return true;
    }
    bool key(string_t& k) override {
        if (!keys_.back().insert(k).second) {
            Note(Fault::kDuplicate);
        }
        return true;
    }
    bool end_object() override {
        keys_.pop_back();
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        Open();
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        Note(e.id == 406 ? Fault::kOverflow : Fault::kSyntax);
        return false;
    }

  private:
    void Note(Fault f) {
        if (fault == Fault::kNone) {
            fault = f;
        }
    }
    void Open() {
        if (++depth_ > limit_) {
            Note(Fault::kDepth);
        }
    }

    std::size_t limit_;
    std::size_t depth_ = 0;
    std::vector<std::set<std::string>> keys_;
};

}  // namespace fuzz

#endif  // KTWI_FUZZ_JSON_FAULTS_H
