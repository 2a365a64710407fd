#include "commands.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "fixture.h"
#include "host_client.h"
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
namespace {

// A fault that ends a command; the message names the file.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs a command's work: a Failure or any other exception becomes a message
// (naming `subject`, the file being worked on, when the exception does not)
// and the exit code `failed`.
template <typename Work>
int Guarded(std::ostream& err, const std::string& subject, int failed, Work work) {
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
    explicit CurrentDirectory(const fs::path& directory) : previous_(fs::current_path()) {
        fs::current_path(directory);
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    ~CurrentDirectory() {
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
std::string SaveFailure(const nlohmann::json& fixture, const std::string& fixturePath, int part,
                        const std::string& file, const std::string& kernelMessage) {
    std::string name = "the part of " + fixturePath;
    const nlohmann::json* label = nullptr;
    if (fixture.contains("part") && fixture["part"].is_object() &&
        fixture["part"].contains("label"))
        label = &fixture["part"]["label"];
    if (label != nullptr && label->is_string())
        name = "part '" + label->get<std::string>() + "'";
    else if (fixture.contains("title") && fixture["title"].is_string())
        name = "part '" + fixture["title"].get<std::string>() + "'";
    // The kernel names the part by its tag: "cannot save part 96 as 'p': ...".
    const std::string kernelPrefix =
        "cannot save part " + std::to_string(part) + " as '" + file + "': ";
    std::string reason = kernelMessage.rfind(kernelPrefix, 0) == 0
                             ? kernelMessage.substr(kernelPrefix.size())
                             : kernelMessage;
    const std::string osReason = KTWI_LastFileError();
    const std::size_t named = osReason.rfind("': ");
    if (named != std::string::npos)
        reason = osReason.substr(named + 3);
    return "cannot save " + name + " as '" + file + "': " + reason;
}

// Builds a fixture in a fresh session and saves it under the key.
bool BuildAndSave(const std::string& fixturePath, const std::string& key,
                  simkernel::PartFormat format, BuiltPart& built, std::string& error) {
    nlohmann::json fixture;
    if (!ReadFixture(fixturePath, fixture, error))
        return false;
    KernelSession session;
    if (!session.ok()) {
        error = session.error();
        return false;
    }
    DefineLibraryDefinitions();
    built = BuildFixture(fixture, fixturePath);
    if (built.part == 0) {
        error = built.error;
        return false;
    }
    const simkernel::HostResult saved = simkernel::SavePart(built.part, key, format);
    if (!saved.ok()) {
        error = SaveFailure(fixture, fixturePath, built.part, key, saved.message);
        return false;
    }
    return true;
}

// The report of a part of the simulated kernel: every entity of the part, in
// creation order, handed to the report.
Node ReportOfPart(int part) {
    return ReportPart(part, simkernel::EntitiesOf(part));
}

// Loads a part file in the current session and reports the part; checks
// that the library gave back every kernel block it was handed.
bool LoadAndReport(const std::string& file, Node& report, simkernel::PartFormat& format,
                   std::string& error) {
    simkernel::PartFormat named = simkernel::PartFormat::kText;
    const simkernel::LoadResult loaded =
        FormatOfName(file, named) ? simkernel::LoadPart(file, named) : simkernel::LoadPart(file);
    if (!loaded.ok()) {
        error = loaded.message;
        return false;
    }
    format = loaded.format;
    report = ReportOfPart(loaded.part);
    if (OutstandingKernelBlocks() != 0) {
        error = "the library left " + std::to_string(OutstandingKernelBlocks()) +
                " kernel memory blocks outstanding while reporting '" + file + "'";
        return false;
    }
    return true;
}

// The report of the part file an argument names, in a kernel session of its
// own, or the JSON report it names.
Node ReportOf(const std::string& argument, ReportSource& source) {
    std::string error;
    if (!FindPartFile(argument, source.file, error))
        throw Failure(error);
    if (IsJsonFile(source.file)) {
        Node report;
        source.format = "report";
        if (!ReadReportFile(source.file, report, source.origin, error))
            throw Failure(error);
        return report;
    }
    KernelSession session;
    if (!session.ok())
        throw Failure(source.file + ": " + session.error());
    Node report;
    simkernel::PartFormat format = simkernel::PartFormat::kText;
    if (!LoadAndReport(source.file, report, format, error))
        throw Failure(error);
    source.format = FormatWord(format);
    return report;
}

// Whether a file written at `output` would be found by the part lookup of
// `argument` before the file it finds now: the argument itself, or the
// argument with the text extension when the binary file is the one found.
bool Shadows(const std::string& output, const std::string& argument) {
    std::string found, error;
    if (!FindPartFile(argument, found, error))
        return false;
    std::error_code ec;
    const fs::path out = fs::absolute(fs::u8path(output), ec).lexically_normal();
    for (const std::string& candidate : PartFileCandidates(argument)) {
        if (candidate == found)
            return false;
        if (fs::absolute(fs::u8path(candidate), ec).lexically_normal() == out)
            return true;
    }
    return false;
}

// Writes a report to a file. A failed write removes what it wrote when that
// is a regular file (never a device such as /dev/full).
void WriteFile(const std::string& path, const std::string& text) {
    errno = 0;
    std::ofstream file(fs::u8path(path), std::ios::binary | std::ios::trunc);
    if (file)
        file << text;
    if (file)
        file.close();
    if (!file) {
        const std::string why = errno != 0 ? std::strerror(errno) : "write failed";
        std::error_code ec;
        if (fs::is_regular_file(fs::u8path(path), ec))
            fs::remove(fs::u8path(path), ec);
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
        if (fs::create_directory(candidate, ec)) {
            directory = candidate;
            return true;
        }
    }
    error = "cannot create a directory under " + base.string();
    return false;
}

// The user-property family of a report, as text.
std::string UserPropertiesText(const Node& report) {
    const Node& found = *report.Find("families")->Find("userProperties");
    std::string text;
    for (const Node& group : found.items()) {
        const Node* label = group.Find("Label");
        text += "    group " + Quoted(label != nullptr ? label->text() : std::string("")) + " (#" +
                std::to_string(group.Find("entity")->integer()) + "):";
        for (const Node& p : group.Find("properties")->items()) {
            const Node* name = p.Find("name");
            const Node* value = p.Find("value");
            text += " " + (name != nullptr ? Quoted(name->text()) : std::string("?")) + "=" +
                    (value != nullptr ? Quoted(value->text()) : std::string("?")) + ";";
        }
        text += "\n";
    }
    return text.empty() ? "    (none)\n" : text;
}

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
    const Node before = ReportOfPart(loaded.part);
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
    const Node& groups = *before.Find("families")->Find("userProperties");
    if (!groups.Empty() && groups.items()[0].Find("Label") != nullptr)
        groupName = groups.items()[0].Find("Label")->text();
    std::u16string group;
    if (!Utf16FromUtf8(groupName, group))
        group = u"Demo";
    const std::u16string name = u"AddedByTheDemo", value = u"rolled back";
    std::vector<PsWideChar> g(group.begin(), group.end()), n(name.begin(), name.end()),
        v(value.begin(), value.end());
    g.push_back(0);
    n.push_back(0);
    v.push_back(0);
    PsWideChar* namePointer = n.data();
    PsWideChar* valuePointer = v.data();
    int part = loaded.part;
    const bool added =
        Ps_MiAttributes::AddUserProperty(part, g.data(), namePointer, valuePointer, 1);
    const Node after = ReportOfPart(loaded.part);
    out << "  AddUserProperty(part, \"" << groupName
        << "\", \"AddedByTheDemo\", \"rolled back\", 1) returned " << (added ? "true" : "false")
        << "; the properties now:\n"
        << UserPropertiesText(after);

    const simkernel::HostResult rolledBack = simkernel::RollBack(mark.mark);
    if (!rolledBack.ok()) {
        error = rolledBack.message;
        return false;
    }
    const Node restored = ReportOfPart(loaded.part);
    out << "  Rolled back to mark " << mark.mark << "; the properties again:\n"
        << UserPropertiesText(restored);
    const bool same = ToJson(restored) == ToJson(before);
    out << "  The whole report equals the one before the mark: " << (same ? "yes" : "NO") << "\n";
    const simkernel::HostResult dropped = simkernel::DropMark(mark.mark);
    if (!dropped.ok()) {
        error = dropped.message;
        return false;
    }
    out << "  Mark " << mark.mark << " dropped (its delta deleted).\n";
    if (!added || !same || ToJson(after) == ToJson(before)) {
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
    if (FormatOfName(key, named) && named != format) {
        if (binary) {
            err << "pmi-tool: " << key << ": a binary file takes " << kBinaryPartExtension
                << ", not " << kTextPartExtension << "\n";
            return kExitUsage;
        }
        format = named;  // KEY.xmt_bin asks for binary
    }
    const std::string file = PartFileName(key, format);
    return Guarded(err, fixture, kExitError, [&] {
        BuiltPart built;
        std::string error;
        if (!BuildAndSave(fixture, file, format, built, error))
            throw Failure(error);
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
        const Node report = SelectFamilies(ReportOf(part, source), options.families);
        const std::string text =
            options.json ? ReportJson(report, source).dump(2) + "\n" : ReportText(report, source);
        std::error_code ec;
        if (options.output.empty()) {
            out << text;
        } else if (fs::equivalent(fs::u8path(options.output), fs::u8path(source.file), ec)) {
            throw Failure(options.output + ": is the " +
                          (source.format == "report" ? "report" : "part file") +
                          " reported; not overwritten");
        } else if (Shadows(options.output, part)) {
            throw Failure(options.output + ": would be found in place of " + source.file +
                          " by 'pmi-tool report " + part + "'; not written");
        } else {
            WriteFile(options.output, text);
        }
        return kExitSuccess;
    });
}

int RunDiff(const std::string& before, const std::string& after, bool json,
            const std::vector<std::string>& families, std::ostream& out, std::ostream& err) {
    ReportSource sourceBefore{before, ""}, sourceAfter{after, ""};
    Node reportBefore, reportAfter;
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
    if (status != kExitSame)
        return status;
    return Guarded(err, after, kExitDiffError, [&] {
        const std::vector<Difference> differences =
            DiffReports(reportBefore, reportAfter, families);
        if (json)
            out << DiffJson(differences, sourceBefore, sourceAfter).dump(2) << "\n";
        else
            out << DiffText(differences, sourceBefore, sourceAfter);
        return differences.empty() ? kExitSame : kExitDifferent;
    });
}

int RunDemo(const std::string& examples, const std::string& output, std::ostream& out,
            std::ostream& err) {
    return Guarded(err, output.empty() ? examples : output, kExitError, [&] {
        std::error_code ec;
        std::vector<fs::path> fixtures;
        for (const fs::directory_entry& entry : fs::directory_iterator(examples, ec)) {
            if (entry.path().extension() == ".json")
                fixtures.push_back(fs::absolute(entry.path()));
        }
        if (ec || fixtures.empty()) {
            throw Failure(examples + ": no example parts (*.json)" +
                          (ec ? ": " + ec.message() : std::string()));
        }
        std::sort(fixtures.begin(), fixtures.end());

        fs::path directory;
        std::string error;
        if (output.empty()) {
            if (!FreshDirectory(directory, error))
                throw Failure(error);
        } else {
            directory = output;
            if (fs::exists(directory, ec) && !fs::is_empty(directory, ec))
                throw Failure(output + ": exists and is not empty");
            fs::create_directories(directory, ec);
            if (ec)
                throw Failure(output + ": cannot create the directory: " + ec.message());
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
            std::transform(stem.begin(), stem.end(), stem.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            BuiltPart built;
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
            const Node textReport = ReportOf(text.file, text);
            const Node binaryReport = ReportOf(binary.file, binary);
            const bool same = ToJson(textReport) == ToJson(binaryReport);
            out << "\n" << ReportText(textReport, text);
            out << "(" << binary.file << " gives " << (same ? "the same report" : "ANOTHER REPORT")
                << "; no kernel memory left outstanding)\n";
            if (!same)
                throw Failure(text.file + " and " + binary.file + ": the reports differ");
            const Node& families = *textReport.Find("families");
            for (std::size_t f = 0; f < kFamilyCount; ++f)
                seen[kFamilies[f].key] += families.Find(kFamilies[f].key)->items().size();
            if (rollbackFile.empty() && !families.Find("userProperties")->Empty())
                rollbackFile = text.file;
        }

        out << "\n3. Roll back an AddUserProperty\n";
        if (rollbackFile.empty())
            rollbackFile = PartFileName(stems.front(), simkernel::PartFormat::kText);
        if (!RollbackDemo(rollbackFile, out, error))
            throw Failure(rollbackFile + ": " + error);

        out << "\n4. Families shown\n";
        bool every = true;
        for (std::size_t f = 0; f < kFamilyCount; ++f) {
            const std::size_t n = seen[kFamilies[f].key];
            every = every && n > 0;
            out << "   " << kFamilies[f].title << ": " << n << (n == 1 ? " item\n" : " items\n");
        }
        if (!every)
            throw Failure(examples + ": the example parts do not show every family");
        out << "Every family shown. The transmit files stay in " << directory.string() << ".\n";
        return kExitSuccess;
    });
}

}  // namespace pmi_tool
