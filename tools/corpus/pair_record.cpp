/*
 * Builds the text of one pair's record. Record first settles the pairs that need no comparison (a
 * failure already noted in the job, a name on one side only) and hands the rest to Compared, which
 * gets both reports and diffs them. Exceptions from there become failed records, except
 * PartNeedsKernel, which becomes an empty text and so PairRecord's false. Each kind of record
 * opens through Begin, so index, path and names come in the same order in all of them.
 */
#include "pair_record.h"

#include <new>
#include <sstream>

#include "file_reports.h"
#include "json_writer.h"
#include "part_diff.h"
#include "report_output.h"
#include "report_reader.h"

namespace pmi_tool {
namespace {

// Whether a text is UTF-8 with no control character.
bool Plain(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length == 0 || c > 0xF4 || i + length > text.size()) {
            return false;
        }
        const unsigned char second = static_cast<unsigned char>(text[i + 1]);
        const unsigned low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        const unsigned high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        if (second < low || second > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            const unsigned char b = static_cast<unsigned char>(text[i + k]);
            if (b < 0x80 || b > 0xBF) {
                return false;
            }
        }
        // C1 control characters (U+0080 to U+009F).
        if (c == 0xC2 && second < 0xA0) {
            return false;
        }
        i += length;
    }
    return true;
}

// Opens the record's object and leaves it open: the caller adds the result and closes it. A side
// the pair lacks has an empty name and gets no key.
void Begin(JsonWriter& json, const PairJob& job) {
    json.BeginObject();
    json.Key("index");
    json.Integer(static_cast<long long>(job.index));
    json.Key("path");
    json.String(job.path);
    if (!job.oldName.empty()) {
        json.Key("old");
        json.String(job.oldName);
    }
    if (!job.newName.empty()) {
        json.Key("new");
        json.String(job.newName);
    }
}

}  // namespace

std::string FailedRecord(const PairJob& job, const std::string& error) {
    std::ostringstream text;
    OutputBuffer out(text);
    JsonWriter json(out, JsonLayout::kCompact);
    Begin(json, job);
    json.Key("result");
    json.String("failed");
    json.Key("error");
    json.String(error);
    json.EndObject();
    // The result is taken from the stream, so what the buffer still holds must reach it first.
    out.Flush();
    return text.str();
}

namespace {

std::string Compared(const PairJob& job, const std::vector<std::string>& families,
                     PartFiles parts) {
    // Declared before the reports, so that the sources are destroyed after them.
    ReportSource oldSource, newSource;
    const Report before = ReportOfFile(job.oldFile, oldSource, parts);
    const Report after = ReportOfFile(job.newFile, newSource, parts);
    const std::string oldShown = ShownName(job.oldFile), newShown = ShownName(job.newFile);
    // The differences go to a buffer of their own, because "result" stands before them in the
    // record and is known only once DiffReports has returned its count.
    std::ostringstream differences;
    OutputBuffer out(differences);
    JsonWriter json(out, JsonLayout::kCompact);
    json.BeginArray();
    const std::size_t count = DiffReports(before, after, families, [&](const Difference& d) {
        json.BeginObject();
        WriteDifferenceMembers(json, d);
        json.Key("line");
        json.String(DifferenceLine(d, oldShown, newShown));
        json.EndObject();
    });
    json.EndArray();
    out.Flush();

    std::ostringstream text;
    OutputBuffer record(text);
    JsonWriter head(record, JsonLayout::kCompact);
    Begin(head, job);
    head.Key("result");
    head.String(count == 0 ? "same" : "different");
    if (count != 0) {
        head.Key("differences");
        record.Append(differences.str());  // the value after the key
    }
    // Closed by hand, since the array went into the buffer directly and not through the writer.
    record.Append('}');
    record.Flush();
    return text.str();
}

// The record; "" for a pair with a part file that `parts` refuses.
std::string Record(const PairJob& job, const std::vector<std::string>& families, PartFiles parts) {
    // Tested before the names, so that a job with a failure is reported as failed even when it has
    // one side only.
    if (!job.failure.empty()) {
        return FailedRecord(job, job.failure);
    }
    if (job.oldName.empty() || job.newName.empty()) {
        std::ostringstream text;
        OutputBuffer out(text);
        JsonWriter json(out, JsonLayout::kCompact);
        Begin(json, job);
        json.Key("result");
        json.String(job.oldName.empty() ? "added" : "removed");
        json.EndObject();
        out.Flush();
        return text.str();
    }
    // The order of the handlers matters: bad_alloc is a std::exception, so the general handler
    // must come last. The text of a ToolFailure is used as it stands, while the other two get both
    // file names put before the message.
    try {
        return Compared(job, families, parts);
    } catch (const PartNeedsKernel&) {
        // An empty text cannot be taken for a record, as a record begins with a brace.
        return "";
    } catch (const ToolFailure& f) {
        return FailedRecord(job, f.what());
    } catch (const std::bad_alloc&) {
        return FailedRecord(job, job.oldFile + " and " + job.newFile + ": out of memory");
    } catch (const std::exception& e) {
        return FailedRecord(job, job.oldFile + " and " + job.newFile + ": " + e.what());
    }
}

}  // namespace

bool PairRecord(const PairJob& job, const std::vector<std::string>& families, PartFiles parts,
                std::string& record) {
    record = Record(job, families, parts);
    return !record.empty();
}

// Compared passes both names through here before they go into a difference's line, so a line feed
// in a file name cannot break that line in two.
std::string ShownName(std::string_view name) {
    return Plain(name) ? std::string(name) : Quoted(name);
}

}  // namespace pmi_tool
