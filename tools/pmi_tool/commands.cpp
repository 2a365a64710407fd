/*
 * Carries out the tool's four commands: building a fixture into a transmit file, reporting on a
 * part, comparing two reports, and a demo that chains these steps over a directory of examples.
 * Helpers signal trouble through an error string or an exception; Guarded, wrapped around the work
 * of each command, turns exceptions into a message and an exit code. Builds and the rollback demo
 * open their own KernelSession, which must be ok before the kernel is used. Reports are read
 * completely before output is written, and pass through an OutputBuffer on their way to a stream.
 */
#include "commands.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "file_reports.h"
#include "fixture.h"
#include "host_client.h"
#include "json_document.h"
#include "json_writer.h"
#include "ktwi.h"
#include "part_diff.h"
#include "part_file.h"
#include "part_report.h"
#include "ps_mi_attributes.h"
#include "report_output.h"
#include "report_reader.h"
#include "session.h"
#include "simkernel.h"
#include "text_codec.h"

namespace pmi_tool {
namespace fs = std::filesystem;
using pmi_report::DefineLibraryDefinitions;
using pmi_report::kFamilies;
using pmi_report::kFamilyCount;
using pmi_report::Utf16FromUtf8;
namespace {

// A fault that ends a command; the message names the file.
using Failure = ToolFailure;

// Runs a command's work: a Failure or any other exception becomes a message
// (naming `subject`, the file being worked on, when the exception does not)
// and the exit code `failed`.
template <typename Work>
int Guarded(std::ostream& err, const std::string& subject, int failed, Work work) {
    // The order of the handlers matters: a Failure already names its file and is printed without
    // the subject, and bad_alloc must come before std::exception, its base, to get its own
    // message. When nothing is thrown, the code returned by the work passes through unchanged.
    try {
        return work();
    } catch (const Failure& f) {
        err << "pmi-tool: " << f.what() << "\n";
    } catch (const std::bad_alloc&) {
        err << "pmi-tool: " << subject << ": out of memory\n";
    } catch (const std::exception& e) {
        err << "pmi-tool: " << subject << ": " << e.what() << "\n";
    } catch (...) {
        err << "pmi-tool: " << subject << ": unexpected failure\n";
    }
    return failed;
}

// Restores the current directory when the scope ends.
class CurrentDirectory {
  public:
    // The old directory is stored before the change. If the change throws, the object was never
    // constructed, so no destructor runs and the directory is still the old one.
    explicit CurrentDirectory(const fs::path& directory) : previous_(fs::current_path()) {
        fs::current_path(directory);
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    ~CurrentDirectory() {
        // The error code form does not report failure by throwing, which matters because the
        // destructor may run while another exception unwinds the stack.
        std::error_code ec;
        fs::current_path(previous_, ec);
    }

  private:
    fs::path previous_;
};

// The message of a failed save: the part by its name in the fixture (its
// label, else the fixture's title, else the fixture file), and the operating
// system's reason (KTWI_LastFileError, without the call and the name said
// already) where the library tells one, in place of the kernel's status.
std::string SaveFailure(const JsonValue& fixture, const std::string& fixturePath, int part,
                        const std::string& file, const std::string& kernelMessage) {
    std::string name = "the part of " + fixturePath;
    const JsonValue label = fixture.Find("part").Find("label");
    const JsonValue title = fixture.Find("title");
    if (label && label.kind() == JsonKind::kString) {
        name = "part '" + std::string(label.text()) + "'";
    } else if (title && title.kind() == JsonKind::kString) {
        name = "part '" + std::string(title.text()) + "'";
    }
    // The kernel names the part by its tag: "cannot save part 96 as 'p': ...".
    const std::string kernelPrefix =
        "cannot save part " + std::to_string(part) + " as '" + file + "': ";
    // Searching back from position 0 tests for a prefix. With part 96 and file p, "cannot save
    // part 96 as 'p': disk full" leaves "disk full"; a message of another shape is kept whole.
    std::string reason = kernelMessage.rfind(kernelPrefix, 0) == 0
                             ? kernelMessage.substr(kernelPrefix.size())
                             : kernelMessage;
    const std::string osReason = KTWI_LastFileError();
    // The last "': " ends the quoted file name, and skipping its three characters leaves the
    // system's reason. Without that mark the kernel's reason stands.
    const std::size_t named = osReason.rfind("': ");
    if (named != std::string::npos) {
        reason = osReason.substr(named + 3);
    }
    return "cannot save " + name + " as '" + file + "': " + reason;
}

// Builds a fixture in a fresh session and saves it under the key.
bool BuildAndSave(const std::string& fixturePath, const std::string& key,
                  simkernel::PartFormat format, BuiltPart& built, std::string& error) {
    // Declared outside the session because SaveFailure still reads the label and title from it
    // after the build.
    JsonDocument fixture;
    if (!ReadFixture(fixturePath, fixture, error)) {
        return false;
    }
    KernelSession session;
    if (!session.ok()) {
        error = session.error();
        return false;
    }
    // Comes after the session is known to be ok and before the fixture is built.
    DefineLibraryDefinitions();
    built = BuildFixture(fixture.root(), fixturePath);
    // Part 0 marks a failed build, with the reason in built.error. As built belongs to the caller,
    // its title and entity count remain available after the session here has ended.
    if (built.part == 0) {
        error = built.error;
        return false;
    }
    const simkernel::HostResult saved = simkernel::SavePart(built.part, key, format);
    if (!saved.ok()) {
        error = SaveFailure(fixture.root(), fixturePath, built.part, key, saved.message);
        return false;
    }
    return true;
}

// Whether a file written at `output` would be found by the part lookup of
// `argument` before the file it finds now: the argument itself, or the
// argument with the text extension when the binary file is the one found.
bool Shadows(const std::string& output, const std::string& argument) {
    std::string found, error;
    if (!FindPartFile(argument, found, error)) {
        return false;
    }
    std::error_code ec;
    // Both sides are made absolute and normalized as text, so ./a/../p and p compare equal even
    // though the output file may not exist yet.
    const fs::path out = fs::absolute(fs::u8path(output), ec).lexically_normal();
    for (const std::string& candidate : PartFileCandidates(argument)) {
        // Candidates are taken in lookup order. Reaching the file found now means the output
        // matches nothing ahead of it, so writing it would not change what the argument finds.
        if (candidate == found) {
            return false;
        }
        if (fs::absolute(fs::u8path(candidate), ec).lexically_normal() == out) {
            return true;
        }
    }
    return false;
}

// Writes a report to a file as `write` produces it. A failed write removes
// what it wrote when that is a regular file (never a device such as
// /dev/full).
void WriteFile(const std::string& path, const std::function<void(std::ostream&)>& write) {
    // Cleared so that a value left by an earlier call is not given as the reason for this failure.
    errno = 0;
    std::ofstream file(fs::u8path(path), std::ios::binary | std::ios::trunc);
    const auto Remove = [&path] {
        std::error_code ec;
        if (fs::is_regular_file(fs::u8path(path), ec)) {
            fs::remove(fs::u8path(path), ec);
        }
    };
    try {
        if (file) {
            write(file);
        }
    } catch (...) {
        // Closed before the removal, since Windows does not normally delete a file that is still
        // open. The bare throw then passes on the original exception for Guarded to report.
        file.close();
        Remove();
        throw;
    }
    // Closing writes out what the stream still buffers, so a full disk may show up only here; that
    // is why the state is tested again afterwards.
    if (file) {
        file.close();
    }
    if (!file) {
        const std::string why = errno != 0 ? std::strerror(errno) : "write failed";
        Remove();
        throw Failure(path + ": cannot write the report: " + why);
    }
}

// A directory of its own under the system's temporary directory.
bool FreshDirectory(fs::path& directory, std::string& error) {
    std::random_device random;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        error = "no temporary directory: " + ec.message();
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / ("pmi-tool-demo-" + std::to_string(random() % 1000000));
        // Returns false when the name is taken, and the loop draws another number from 0 to
        // 999999. Because the directory must be newly created, two runs cannot end up sharing one.
        if (fs::create_directory(candidate, ec)) {
            directory = candidate;
            return true;
        }
    }
    error = "cannot create a directory under " + base.string();
    return false;
}

// The user-property family of a report, as text.
std::string UserPropertiesText(const Report& report) {
    std::string text;
    for (const JsonValue group : report.Family("userProperties")) {
        const JsonValue label = group.Find("Label");
        // A group without a label is shown with an empty name, while a property lacking its name
        // or value shows a question mark in that place.
        text += "    group " + Quoted(label ? label.text() : std::string_view()) + " (#" +
                std::to_string(group.Find("entity").integer()) + "):";
        for (const JsonValue p : group.Find("properties")) {
            const JsonValue name = p.Find("name");
            const JsonValue value = p.Find("value");
            text += " " + (name ? Quoted(name.text()) : std::string("?")) + "=" +
                    (value ? Quoted(value.text()) : std::string("?")) + ";";
        }
        text += "\n";
    }
    // Empty text means the family had no groups, since a group without properties still adds its
    // own line.
    return text.empty() ? "    (none)\n" : text;
}

// Whether two reports are the same document.
bool SameReport(const Report& a, const Report& b) {
    return SameJson(a.document.root(), b.document.root());
}

// Takes four steps on one loaded part: report, mark, add a property, roll back, with a further
// report after the addition and after the rollback. The reports are the evidence: the last must
// equal the first, and the middle one must differ. Returns false with the reason in error;
// progress already printed to out stays there.
bool RollbackDemo(const std::string& key, std::ostream& out, std::string& error) {
    KernelSession session;
    if (!session.ok()) {
        error = session.error();
        return false;
    }
    const simkernel::LoadResult loaded = simkernel::LoadPart(key);
    if (!loaded.ok()) {
        error = loaded.message;
        return false;
    }
    // Taken before the mark, as the reference for both comparisons at the end.
    const Report before = ReportOfPart(loaded.part, key);
    out << "  Loaded " << key << "; its user-defined properties:\n" << UserPropertiesText(before);

    const simkernel::MarkResult mark = simkernel::SetMark();
    if (!mark.ok()) {
        error = mark.message;
        return false;
    }
    out << "  Mark " << mark.mark << " set (the session's snapshot is in a rollback delta).\n";

    // The property joins the part's first user-property group, found by its
    // name, or a new group "Demo" when the part has none.
    std::string groupName = "Demo";
    const JsonValue groups = before.Family("userProperties");
    // The emptiness test comes first because begin() may be dereferenced only when there is a
    // group. A first group without a label leaves the name as Demo.
    if (!groups.empty() && (*groups.begin()).Find("Label")) {
        groupName = std::string((*groups.begin()).Find("Label").text());
    }
    std::u16string group;
    if (!Utf16FromUtf8(groupName, group)) {
        group = u"Demo";
    }
    const std::u16string name = u"AddedByTheDemo", value = u"rolled back";
    // Copies the text into arrays of the kernel's character type, which can be changed and, after
    // the next lines, end in a zero.
    std::vector<PsWideChar> g(group.begin(), group.end()), n(name.begin(), name.end()),
        v(value.begin(), value.end());
    g.push_back(0);
    n.push_back(0);
    v.push_back(0);
    // Taken after the zeros are appended, since push_back may move the array and leave an earlier
    // pointer dangling.
    PsWideChar* namePointer = n.data();
    PsWideChar* valuePointer = v.data();
    int part = loaded.part;
    const bool added =
        Ps_MiAttributes::AddUserProperty(part, g.data(), namePointer, valuePointer, 1);
    // Has to be read between the addition and the rollback; it shows whether the addition changed
    // the report at all.
    const Report after = ReportOfPart(loaded.part, key);
    out << "  AddUserProperty(part, \"" << groupName
        << "\", \"AddedByTheDemo\", \"rolled back\", 1) returned " << (added ? "true" : "false")
        << "; the properties now:\n"
        << UserPropertiesText(after);

    const simkernel::HostResult rolledBack = simkernel::RollBack(mark.mark);
    if (!rolledBack.ok()) {
        error = rolledBack.message;
        return false;
    }
    const Report restored = ReportOfPart(loaded.part, key);
    out << "  Rolled back to mark " << mark.mark << "; the properties again:\n"
        << UserPropertiesText(restored);
    const bool same = SameReport(restored, before);
    out << "  The whole report equals the one before the mark: " << (same ? "yes" : "NO") << "\n";
    // The mark is dropped even when the comparison failed; the verdict is given afterwards.
    const simkernel::HostResult dropped = simkernel::DropMark(mark.mark);
    if (!dropped.ok()) {
        error = dropped.message;
        return false;
    }
    out << "  Mark " << mark.mark << " dropped (its delta deleted).\n";
    // All three conditions are needed: if the property was not added, or the report did not
    // change, equal reports before and after would prove nothing about the rollback.
    if (!added || !same || SameReport(after, before)) {
        error = "the rollback did not undo the user property exactly";
        return false;
    }
    return true;
}

}  // namespace

int RunBuild(const std::string& fixture, const std::string& key, bool binary, std::ostream& out,
             std::ostream& err) {
    simkernel::PartFormat format =
        binary ? simkernel::PartFormat::kBinary : simkernel::PartFormat::kText;
    simkernel::PartFormat named = format;
    // The extension in the key can choose the format. KEY.xmt_bin without --binary switches to
    // binary, whereas a text extension with --binary is a contradiction and ends as a usage error
    // before any work is done.
    if (FormatOfName(key, named) && named != format) {
        if (binary) {
            err << "pmi-tool: " << key << ": a binary file takes " << kBinaryPartExtension
                << ", not " << kTextPartExtension << "\n";
            return kExitUsage;
        }
        format = named;  // KEY.xmt_bin asks for binary
    }
    // Computed once the format is settled, since the name depends on it.
    const std::string file = PartFileName(key, format);
    return Guarded(err, fixture, kExitError, [&] {
        BuiltPart built;
        std::string error;
        if (!BuildAndSave(fixture, file, format, built, error)) {
            // Thrown as a Failure so that Guarded prints the message as it is, without putting the
            // fixture's name in front again.
            throw Failure(error);
        }
        out << "built " << (built.title.empty() ? fixture : built.title) << ": " << built.entities
            << " entities, saved as " << FormatWord(format) << " transmit file "
            << WrittenName(file) << "\n";
        return kExitSuccess;
    });
}

int RunReport(const std::string& part, const ReportOptions& options, std::ostream& out,
              std::ostream& err) {
    return Guarded(err, part, kExitError, [&] {
        ReportSource source{part, ""};
        // Read before the output is opened, so a part that cannot be read leaves an existing
        // output file untouched.
        const Report report = ReportOf(part, source);
        const auto Write = [&](std::ostream& stream) {
            OutputBuffer buffer(stream);
            if (options.json) {
                WriteReportJson(report, source, options.families, buffer);
            } else {
                WriteReportText(report, source, options.families, buffer);
            }
            // Hands over the last piece; the buffer's destruction would drop it. Both standard
            // output and WriteFile use this function, so it belongs inside.
            buffer.Flush();
        };
        std::error_code ec;
        if (options.output.empty()) {
            // Compares the files themselves, so another path or a link to the same file is caught
            // too. With the error code form, an output that does not exist yet gives false and the
            // checks go on.
            Write(out);
        } else if (fs::equivalent(fs::u8path(options.output), fs::u8path(source.file), ec)) {
            throw Failure(options.output + ": is the " +
                          (source.format == "report" ? "report" : "part file") +
                          " reported; not overwritten");
        } else if (Shadows(options.output, part)) {
            // Otherwise the same report command, run again, would read this output in place of the
            // part.
            throw Failure(options.output + ": would be found in place of " + source.file +
                          " by 'pmi-tool report " + part + "'; not written");
        } else {
            WriteFile(options.output, Write);
        }
        return kExitSuccess;
    });
}

int RunDiff(const std::string& before, const std::string& after, bool json,
            const std::vector<std::string>& families, std::ostream& out, std::ostream& err) {
    ReportSource sourceBefore{before, ""}, sourceAfter{after, ""};
    Report reportBefore, reportAfter;
    // The two inputs are read under separate guards so that a message names the right one; the
    // second is not read when the first fails. Here kExitSame merely means that the reading
    // succeeded.
    int status = Guarded(err, before, kExitDiffError, [&] {
        reportBefore = ReportOf(before, sourceBefore);
        return kExitSame;
    });
    if (status == kExitSame) {
        status = Guarded(err, after, kExitDiffError, [&] {
            reportAfter = ReportOf(after, sourceAfter);
            return kExitSame;
        });
    }
    if (status != kExitSame) {
        return status;
    }
    return Guarded(err, after, kExitDiffError, [&] {
        OutputBuffer buffer(out);
        DiffWriter writer(buffer, json, sourceBefore, sourceAfter);
        // Differences go to the writer as they are found, and their number decides the exit code:
        // 0 gives 0, 5 gives 1. A fault at this stage gives 2, though some differences may already
        // be written.
        const std::size_t differences = DiffReports(
            reportBefore, reportAfter, families, [&writer](const Difference& d) { writer.Add(d); });
        writer.Finish();
        return differences == 0 ? kExitSame : kExitDifferent;
    });
}

int RunDemo(const std::string& examples, const std::string& output, std::ostream& out,
            std::ostream& err) {
    return Guarded(err, output.empty() ? examples : output, kExitError, [&] {
        std::error_code ec;
        std::vector<fs::path> fixtures;
        for (const fs::directory_entry& entry : fs::directory_iterator(examples, ec)) {
            if (entry.path().extension() == ".json") {
                // Made absolute because the working directory changes before the fixtures are
                // opened.
                fixtures.push_back(fs::absolute(entry.path()));
            }
        }
        // An examples directory that cannot be opened sets ec and gives an empty loop; the
        // system's reason is added to the message in that case.
        if (ec || fixtures.empty()) {
            throw Failure(examples + ": no example parts (*.json)" +
                          (ec ? ": " + ec.message() : std::string()));
        }
        // Directory order is unspecified; sorting keeps the output, and the choice of the file for
        // the rollback, the same from run to run.
        std::sort(fixtures.begin(), fixtures.end());

        fs::path directory;
        std::string error;
        if (output.empty()) {
            if (!FreshDirectory(directory, error)) {
                throw Failure(error);
            }
        } else {
            directory = output;
            // A directory that exists but is empty is accepted, so the demo does not mix its files
            // with others.
            if (fs::exists(directory, ec) && !fs::is_empty(directory, ec)) {
                throw Failure(output + ": exists and is not empty");
            }
            // Returns false for a directory that is already there, which is no error, so ec is
            // tested and not the result.
            fs::create_directories(directory, ec);
            if (ec) {
                throw Failure(output + ": cannot create the directory: " + ec.message());
            }
        }
        // The transmit files are plain names in the demo's own directory,
        // which also takes the kernel's scratch rollback file.
        const CurrentDirectory inside(directory);

        out << "pmi-tool demo: the simulated kernel saves and loads parts through the service "
               "layer of KTWIParasolidKernel, and Ps_MiAttributes reports what they carry.\n"
            << "Example parts: " << fs::absolute(examples).string() << " (" << fixtures.size()
            << ")\nTransmit files: " << directory.string() << "\n\n";

        out << "1. Build each example part and save it as a text and a binary transmit file\n";
        std::vector<std::string> stems;
        for (const fs::path& fixture : fixtures) {
            std::string stem = fixture.stem().string();
            // The cast to unsigned char is required: tolower is undefined for negative values,
            // which a plain char can hold for bytes from 0x80 up.
            std::transform(stem.begin(), stem.end(), stem.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            BuiltPart built;
            // The fixture is built anew for each format, each time in its own session. The title
            // and entity count printed below come from the second, binary build.
            for (const auto format :
                 {simkernel::PartFormat::kText, simkernel::PartFormat::kBinary}) {
                if (!BuildAndSave(fixture.string(), PartFileName(stem, format), format, built,
                                  error)) {
                    throw Failure(error);
                }
            }
            const std::string text = PartFileName(stem, simkernel::PartFormat::kText);
            const std::string binary = PartFileName(stem, simkernel::PartFormat::kBinary);
            out << "   " << stem << ": " << built.title << "\n     " << built.entities
                << " entities; " << text << " (" << fs::file_size(text, ec) << " bytes), " << binary
                << " (" << fs::file_size(binary, ec) << " bytes)\n";
            stems.push_back(stem);
        }

        out << "\n2. Load each file in a fresh kernel session and report what the accessors "
               "find\n";
        std::map<std::string, std::size_t> seen;
        std::string rollbackFile;
        for (const std::string& stem : stems) {
            ReportSource text{PartFileName(stem, simkernel::PartFormat::kText), ""};
            ReportSource binary{PartFileName(stem, simkernel::PartFormat::kBinary), ""};
            const Report textReport = ReportOf(text.file, text);
            const Report binaryReport = ReportOf(binary.file, binary);
            // Compares the report documents, not the sources, so the different file names and
            // formats do not count as a difference.
            const bool same = SameReport(textReport, binaryReport);
            out << "\n";
            OutputBuffer buffer(out);
            WriteReportText(textReport, text, {}, buffer);
            // Must precede the next line, which goes to out directly; otherwise that line would
            // appear ahead of the buffered end of the report.
            buffer.Flush();
            out << "(" << binary.file << " gives " << (same ? "the same report" : "ANOTHER REPORT")
                << "; no kernel memory left outstanding)\n";
            if (!same) {
                throw Failure(text.file + " and " + binary.file + ": the reports differ");
            }
            for (std::size_t f = 0; f < kFamilyCount; ++f) {
                // Counts the text report alone, as the binary one was just found equal; adding
                // both would double the totals.
                seen[kFamilies[f].key] += textReport.Family(kFamilies[f].key).size();
            }
            // Keeps the first file with user properties, so that the rollback demo extends an
            // existing group where there is one.
            if (rollbackFile.empty() && !textReport.Family("userProperties").empty()) {
                rollbackFile = text.file;
            }
        }

        out << "\n3. Roll back an AddUserProperty\n";
        if (rollbackFile.empty()) {
            // No example has user properties, so the first serves, and RollbackDemo uses the group
            // name Demo. The front exists because an empty list of fixtures has already ended the
            // command.
            rollbackFile = PartFileName(stems.front(), simkernel::PartFormat::kText);
        }
        if (!RollbackDemo(rollbackFile, out, error)) {
            throw Failure(rollbackFile + ": " + error);
        }

        out << "\n4. Families shown\n";
        // Cleared by a family with a total of 0, but tested after the loop, so the complete table
        // is printed before the failure is reported.
        bool every = true;
        for (std::size_t f = 0; f < kFamilyCount; ++f) {
            const std::size_t n = seen[kFamilies[f].key];
            every = every && n > 0;
            out << "   " << kFamilies[f].title << ": " << n << (n == 1 ? " item\n" : " items\n");
        }
        if (!every) {
            throw Failure(examples + ": the example parts do not show every family");
        }
        out << "Every family shown. The transmit files stay in " << directory.string() << ".\n";
        return kExitSuccess;
    });
}

}  // namespace pmi_tool
