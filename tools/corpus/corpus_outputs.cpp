/*
 * Streams each rendered pair of a corpus diff to the text output and to up to three files, and
 * completes those files once the totals are known. Begin opens the files, Add is called once per
 * pair, and Finish closes the documents; the calls must come in that order. JSON goes straight to
 * its output because its totals stand at the end, while JUnit and HTML pairs go to a spool that
 * Assemble later copies between a head and a tail. A null File pointer means that output was not
 * asked for. The destructor cleans up by the finished_ flag, so leaving early after a failure
 * needs no further steps.
 */
#include "corpus_outputs.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "corpus_page.h"
#include "markup.h"
#include "pair_record.h"

namespace pmi_tool {
namespace fs = std::filesystem;
namespace {

// Callers set errno to 0 before the operation they report on, so that a stale value is not named
// as the reason; 0 here means that the stream failed without the system giving one.
std::string SystemReason() {
    return errno != 0 ? std::generic_category().message(errno) : "write failed";
}

// Removes a file written in part: regular files only.
void RemovePartial(const std::string& path) {
    // The error_code overloads report failures of the file system without throwing, which matters
    // because the destructor calls this.
    std::error_code ec;
    if (fs::is_regular_file(fs::u8path(path), ec)) {
        fs::remove(fs::u8path(path), ec);
    }
}

// A hexadecimal SHA-256 digest as the base64 text a content security policy
// names it by.
std::string Base64OfHex(const char* hex) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    // Takes two hex digits per byte; a single digit left at the end is ignored.
    for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
        bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    }
    std::string out;
    // Each group of three bytes gives four characters. A 32-byte digest makes ten full groups and
    // one of two bytes: 40 characters, then three digits and one "=", 44 in all.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // Bytes past the end count as zero, so a short group still fills 24 bits.
            v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // n bytes need n + 1 digits; the places after those are padding. The shifts are 18,
            // 12, 6 and 0.
            out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return out;
}

std::string Count(std::uint64_t n) {
    return std::to_string(n);
}

}  // namespace

// An output file, and for JUnit and HTML the file its pairs are kept in
// until the totals are known.
struct CorpusOutputs::File {
    std::string path;   // the output
    std::string spool;  // "" when the pairs go straight to the output
    // Open on the spool where there is one, otherwise on the output itself.
    std::ofstream stream;
    bool any = false;  // a pair written
};

CorpusOutputs::CorpusOutputs(const CorpusHeader& header, const OutputFiles& files,
                             std::ostream& text)
    : header_(header), names_(files), text_(text) {}

CorpusOutputs::~CorpusOutputs() {
    // Streams are closed before their files are removed. The spool goes in either case, the output
    // only when Finish did not reach its end.
    for (File* f : {json_.get(), junit_.get(), html_.get()}) {
        if (f == nullptr) {
            continue;
        }
        if (f->stream.is_open()) {
            f->stream.close();
        }
        if (!f->spool.empty()) {
            RemovePartial(f->spool);
        }
        if (!finished_) {
            RemovePartial(f->path);
        }
    }
}

WantedOutputs CorpusOutputs::wanted() const {
    // The values are positional, so their order must follow the members of WantedOutputs.
    return {!names_.json.empty(), !names_.junit.empty(), !names_.html.empty()};
}

bool CorpusOutputs::Begin(std::string& error) {
    std::random_device random;
    // An empty path leaves the pointer null, which the other methods read as "not asked for". The
    // File is stored in its member before the stream is opened, so the destructor also sees an
    // output whose opening failed.
    const auto Open = [&](const std::string& path, bool spooled, std::unique_ptr<File>& file) {
        if (path.empty()) {
            return true;
        }
        file = std::make_unique<File>();
        file->path = path;
        std::string target = path;
        if (spooled) {
            // Two values of eight hex digits each fill 16 characters, and the terminator takes the
            // 17th.
            char suffix[17];
            std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
            file->spool = path + ".~pmi-tool-" + suffix;
            target = file->spool;
        }
        errno = 0;
        file->stream.open(fs::u8path(target), std::ios::binary | std::ios::trunc);
        if (!file->stream) {
            error = target + ": cannot write: " + SystemReason();
            // Cleared only after the message was built from the target; the destructor then does
            // not try to remove a spool that was never opened.
            file->spool.clear();
            return false;
        }
        return true;
    };
    if (!Open(names_.json, false, json_) || !Open(names_.junit, true, junit_) ||
        !Open(names_.html, true, html_)) {
        return false;
    }
    if (json_) {
        std::string families;
        for (const std::string& f : header_.families) {
            families += (families.empty() ? "" : ", ") + JsonString(f);
        }
        // The head leaves the "pairs" array open: Add appends the records and Finish writes the
        // closing bracket.
        const std::string head =
            "{\n  \"summary\": \"pmi-tool corpus diff\",\n  \"version\": 1,\n  \"old\": " +
            JsonString(header_.oldArgument) + ",\n  \"new\": " + JsonString(header_.newArgument) +
            ",\n  \"onlyFamilies\": [" + families +
            "],\n  \"shard\": {\"index\": " + Count(header_.shardIndex) +
            ", \"count\": " + Count(header_.shardCount) + "},\n  \"pairs\": [";
        if (!Write(*json_, head, error)) {
            return false;
        }
    }
    return true;
}

bool CorpusOutputs::Write(File& file, const std::string& text, std::string& error) {
    errno = 0;
    file.stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The stream is buffered, so success here does not prove that the bytes are on disk. A late
    // failure shows at a later write or at the close, which is why Finish and Assemble check the
    // stream again after closing it.
    if (!file.stream) {
        error = (file.spool.empty() ? file.path : file.spool) + ": cannot write: " + SystemReason();
        return false;
    }
    return true;
}

bool CorpusOutputs::Add(const RenderedPair& pair, std::string& error) {
    totals_.Add(pair);
    text_.Append(pair.text);
    // The separator goes before a record, not after it, so no comma is left behind the last one:
    // the first record gets only a line break, later ones a comma too.
    if (json_ && !Write(*json_, (json_->any ? ",\n    " : "\n    ") + pair.json, error)) {
        return false;
    }
    if (junit_ && !Write(*junit_, pair.junit, error)) {
        return false;
    }
    if (html_ && !Write(*html_, pair.html, error)) {
        return false;
    }
    for (File* f : {json_.get(), junit_.get(), html_.get()}) {
        if (f != nullptr) {
            f->any = true;
        }
    }
    return true;
}

bool CorpusOutputs::Assemble(File& file, const std::string& head, const std::string& tail,
                             std::string& error) {
    // Closing writes out what is still buffered; the spool must be complete before it is opened
    // again for reading below.
    errno = 0;
    file.stream.close();
    if (!file.stream) {
        error = file.spool + ": cannot write: " + SystemReason();
        return false;
    }
    std::ifstream spool(fs::u8path(file.spool), std::ios::binary);
    std::ofstream out(fs::u8path(file.path), std::ios::binary | std::ios::trunc);
    if (!spool || !out) {
        error = (!spool ? file.spool : file.path) + ": cannot write: " + SystemReason();
        return false;
    }
    out << head;
    // Copies in pieces of 64 KiB, so memory does not grow with the corpus. The loop goes by gcount
    // and not by the state of the spool, because the last short read sets the fail bit although it
    // delivered data: a spool of 100000 bytes gives 65536, then 34464, then 0.
    std::string piece(64 * 1024, '\0');
    while (out) {
        spool.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (spool.gcount() <= 0) {
            break;
        }
        out.write(piece.data(), spool.gcount());
    }
    out << tail;
    out.close();
    // Tests bad() for the spool, since reaching its end normally already sets the fail bit. The
    // output is tested after its close, so that a failed flush counts.
    if (spool.bad() || !out) {
        error = file.path + ": cannot write: " + SystemReason();
        return false;
    }
    return true;
}

std::string CorpusOutputs::JunitHead() const {
    const std::string tests = Count(totals_.pairs);
    // Failures are the different, removed and added pairs; failed ones are counted as errors
    // instead. With 10 pairs, 6 of them same and 1 failed, this gives 3 failures and 1 error.
    const std::string failures =
        Count(totals_.pairs - totals_.of(PairOutcome::kSame) - totals_.of(PairOutcome::kFailed));
    const std::string errors = Count(totals_.of(PairOutcome::kFailed));
    std::string name = "pmi-tool diff " + header_.oldArgument + " " + header_.newArgument;
    if (header_.shardCount > 1) {
        name += " (shard " + Count(header_.shardIndex) + "/" + Count(header_.shardCount) + ")";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"pmi-tool diff\" "
           "tests=\"" +
           tests + "\" failures=\"" + failures + "\" errors=\"" + errors +
           "\">\n  <testsuite name=\"" + MarkupText(name, true) + "\" tests=\"" + tests +
           "\" failures=\"" + failures + "\" errors=\"" + errors + "\" skipped=\"0\">\n";
}

std::string CorpusOutputs::HtmlHead() const {
    const CorpusTotals& t = totals_;
    // The browser hashes the exact text inside the style and script elements. Each constant must
    // therefore stand there alone, without even a line break added, and its digest must change
    // with it, or the policy blocks it.
    std::string h =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'sha256-" +
        Base64OfHex(kCorpusPageStyleSha256) + "'; script-src 'sha256-" +
        Base64OfHex(kCorpusPageScriptSha256) +
        "'\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>PMI differences: " +
        MarkupText(header_.oldArgument) + " and " + MarkupText(header_.newArgument) +
        "</title>\n<style>" + kCorpusPageStyle +
        "</style>\n</head>\n<body>\n"
        "<h1>PMI differences</h1>\n<p class=\"corpus\">pmi-tool diff <span class=\"name\">" +
        MarkupText(header_.oldArgument) + "</span> <span class=\"name\">" +
        MarkupText(header_.newArgument) + "</span>";
    if (header_.shardCount > 1) {
        h += ", shard " + Count(header_.shardIndex) + "/" + Count(header_.shardCount);
    }
    if (!header_.families.empty()) {
        std::string families;
        for (const std::string& f : header_.families) {
            families += (families.empty() ? "" : ", ") + f;
        }
        h += ", families " + MarkupText(families);
    }
    h += "</p>\n<h2>Totals</h2>\n<table class=\"totals\" id=\"totals\">\n";
    // The label is inserted as it is, so callers pass markup that is already escaped, as the two
    // "only in" rows do.
    const auto Row = [&h](const std::string& id, const std::string& label, std::uint64_t n) {
        h += "<tr><th>" + label + "</th><td class=\"n\" id=\"total-" + id + "\">" + Count(n) +
             "</td></tr>\n";
    };
    Row("pairs", "pairs", t.pairs);
    Row("same", "same", t.of(PairOutcome::kSame));
    Row("different", "different", t.of(PairOutcome::kDifferent));
    Row("removed", "only in " + MarkupText(header_.oldArgument), t.of(PairOutcome::kRemoved));
    Row("added", "only in " + MarkupText(header_.newArgument), t.of(PairOutcome::kAdded));
    Row("failed", "failed", t.of(PairOutcome::kFailed));
    Row("differences", "differences", t.differences);
    h += "</table>\n<h2>Differences by family</h2>\n";
    const std::vector<std::string> order = t.FamilyOrder();
    if (order.empty()) {
        h += "<p id=\"family-chart\">No differences.</p>\n";
    } else {
        // Starts at 1 so that the division for the bar width below cannot be by zero.
        std::uint64_t most = 1;
        for (const std::string& f : order) {
            most = std::max(most, t.families.at(f).differences);
        }
        // Each family takes a row of 22 units, with 4 more for the margin at the top: three
        // families make a height of 70.
        const std::size_t height = order.size() * 22 + 4;
        h += "<svg id=\"family-chart\" role=\"img\" aria-label=\"Differences by family\" "
             "width=\"620\" height=\"" +
             Count(height) + "\" viewBox=\"0 0 620 " + Count(height) + "\">\n";
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::uint64_t n = t.families.at(order[i]).differences;
            // The largest family gets 360 units and the others their share, rounded down: 5
            // differences where the most is 40 give 45. At least 1 keeps a tiny share visible. The
            // count is written 6 units after the bar, which starts at 170, hence 176 + width.
            const std::uint64_t width = std::max<std::uint64_t>(1, n * 360 / most);
            h += "<g data-family=\"" + MarkupText(order[i], true) + "\"><text x=\"0\" y=\"" +
                 Count(i * 22 + 16) + "\">" + MarkupText(order[i]) + "</text><rect x=\"170\" y=\"" +
                 Count(i * 22 + 4) + "\" width=\"" + Count(width) + "\" height=\"16\"><title>" +
                 MarkupText(order[i]) + ": " + Count(n) + "</title></rect><text x=\"" +
                 Count(176 + width) + "\" y=\"" + Count(i * 22 + 16) + "\" class=\"count\">" +
                 Count(n) + "</text></g>\n";
        }
        h += "</svg>\n";
    }
    h += "<h2>Pairs</h2>\n<div class=\"filters\">\n<label>Family <select id=\"family-filter\">"
         "<option value=\"\">all families</option>";
    for (const std::string& f : order) {
        h += "<option value=\"" + MarkupText(f, true) + "\">" + MarkupText(f) + " (" +
             Count(t.families.at(f).differences) + ")</option>";
    }
    h += "</select></label>\n";
    for (std::size_t o = 0; o < kOutcomeCount; ++o) {
        const PairOutcome outcome = static_cast<PairOutcome>(o);
        const std::string word(OutcomeWord(outcome));
        // The box for "same" starts unchecked, in step with RenderPair, which marks those sections
        // hidden, and with the number of shown pairs below, which leaves them out. Change the
        // three together.
        h += "<label><input type=\"checkbox\" data-result-filter=\"" + word + "\"" +
             (outcome == PairOutcome::kSame ? "" : " checked") + "> " + word + " (" +
             Count(t.of(outcome)) + ")</label>\n";
    }
    h += "<span>shown: <span id=\"shown-pairs\">" + Count(t.pairs - t.of(PairOutcome::kSame)) +
         "</span> pairs</span>\n</div>\n<div id=\"pairs\">\n";
    return h;
}

bool CorpusOutputs::Finish(std::uint64_t corpusPairs, std::string& error) {
    // Must be set before the totals are written, as both TextLine and Json read it.
    totals_.corpusPairs = corpusPairs;
    text_.Append(totals_.TextLine(header_));
    text_.Flush();
    if (json_) {
        // Without a pair the bracket closes on the same line, giving an empty array.
        const std::string tail = std::string(json_->any ? "\n  ]" : "]") +
                                 ",\n  \"totals\": " + totals_.Json() + "\n}\n";
        errno = 0;
        if (!Write(*json_, tail, error)) {
            return false;
        }
        json_->stream.close();
        if (!json_->stream) {
            error = json_->path + ": cannot write: " + SystemReason();
            return false;
        }
    }
    // The heads are built only here, after the last Add, because they hold the final totals.
    if (junit_ && !Assemble(*junit_, JunitHead(), "  </testsuite>\n</testsuites>\n", error)) {
        return false;
    }
    if (html_ && !Assemble(*html_, HtmlHead(),
                           std::string("</div>\n<script>") + kCorpusPageScript +
                               "</script>\n</body>\n</html>\n",
                           error)) {
        return false;
    }
    // Set only when every output asked for is complete. If a later one fails, the destructor also
    // removes those already finished, so no partial set of results remains.
    finished_ = true;
    return true;
}

}  // namespace pmi_tool
