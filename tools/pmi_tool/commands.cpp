#include "commands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <random>
#include <system_error>
#include <vector>

#include "fixture.h"
#include "host_client.h"
#include "part_report.h"
#include "ps_mi_attributes.h"
#include "report_output.h"
#include "session.h"
#include "text_codec.h"

namespace pmi_tool {
namespace fs = std::filesystem;
namespace {

const char* FormatWord(simkernel::PartFormat format) {
    return format == simkernel::PartFormat::kText ? "text" : "binary";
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
        error = saved.message;
        return false;
    }
    return true;
}

// Loads the key in the current session and reports the part; checks that
// the library gave back every kernel block it was handed.
bool LoadAndReport(const std::string& key, Node& report, simkernel::PartFormat& format,
                   std::string& error) {
    const simkernel::LoadResult loaded = simkernel::LoadPart(key);
    if (!loaded.ok()) {
        error = loaded.message;
        return false;
    }
    format = loaded.format;
    report = ReportPart(loaded.part);
    if (OutstandingKernelBlocks() != 0) {
        error = "the library left " + std::to_string(OutstandingKernelBlocks()) +
                " kernel memory blocks outstanding while reporting '" + key + "'";
        return false;
    }
    return true;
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
        text += "    group \"" + (label != nullptr ? label->text() : std::string("")) + "\" (#" +
                std::to_string(group.Find("entity")->integer()) + "):";
        for (const Node& p : group.Find("properties")->items()) {
            const Node* name = p.Find("name");
            const Node* value = p.Find("value");
            text += " " + (name != nullptr ? name->text() : std::string("?")) + "=" +
                    (value != nullptr ? value->text() : std::string("?")) + ";";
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
    const Node before = ReportPart(loaded.part);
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
    const Node after = ReportPart(loaded.part);
    out << "  AddUserProperty(part, \"" << groupName
        << "\", \"AddedByTheDemo\", \"rolled back\", 1) returned " << (added ? "true" : "false")
        << "; the properties now:\n"
        << UserPropertiesText(after);

    const simkernel::HostResult rolledBack = simkernel::RollBack(mark.mark);
    if (!rolledBack.ok()) {
        error = rolledBack.message;
        return false;
    }
    const Node restored = ReportPart(loaded.part);
    out << "  Rolled back to mark " << mark.mark << "; the properties again:\n"
        << UserPropertiesText(restored);
    const bool same = ReportJson(restored) == ReportJson(before);
    out << "  The whole report equals the one before the mark: " << (same ? "yes" : "NO") << "\n";
    const simkernel::HostResult dropped = simkernel::DropMark(mark.mark);
    if (!dropped.ok()) {
        error = dropped.message;
        return false;
    }
    out << "  Mark " << mark.mark << " dropped (its delta deleted).\n";
    if (!added || !same || ReportJson(after) == ReportJson(before)) {
        error = "the rollback did not undo the user property exactly";
        return false;
    }
    return true;
}

}  // namespace

int RunBuild(const std::string& fixture, const std::string& key, bool binary, std::ostream& out,
             std::ostream& err) {
    const simkernel::PartFormat format =
        binary ? simkernel::PartFormat::kBinary : simkernel::PartFormat::kText;
    BuiltPart built;
    std::string error;
    if (!BuildAndSave(fixture, key, format, built, error)) {
        err << "pmi-tool: " << error << "\n";
        return 1;
    }
    out << "built " << (built.title.empty() ? fixture : built.title) << ": " << built.entities
        << " entities, saved as " << FormatWord(format) << " transmit file " << key << "\n";
    return 0;
}

int RunReport(const std::string& key, bool json, std::ostream& out, std::ostream& err) {
    KernelSession session;
    if (!session.ok()) {
        err << "pmi-tool: " << session.error() << "\n";
        return 1;
    }
    Node report;
    simkernel::PartFormat format = simkernel::PartFormat::kText;
    std::string error;
    if (!LoadAndReport(key, report, format, error)) {
        err << "pmi-tool: " << error << "\n";
        return 1;
    }
    if (json) {
        out << ReportJson(report).dump(2) << "\n";
    } else {
        out << ReportText(report, "Part " + key + " (" + FormatWord(format) + " transmit file)");
    }
    return 0;
}

int RunDemo(const std::string& examples, const std::string& output, std::ostream& out,
            std::ostream& err) {
    std::error_code ec;
    std::vector<fs::path> fixtures;
    for (const fs::directory_entry& entry : fs::directory_iterator(examples, ec)) {
        if (entry.path().extension() == ".json")
            fixtures.push_back(fs::absolute(entry.path()));
    }
    if (ec || fixtures.empty()) {
        err << "pmi-tool: no example parts (*.json) in " << examples
            << (ec ? ": " + ec.message() : std::string()) << "\n";
        return 1;
    }
    std::sort(fixtures.begin(), fixtures.end());

    fs::path directory;
    std::string error;
    if (output.empty()) {
        if (!FreshDirectory(directory, error)) {
            err << "pmi-tool: " << error << "\n";
            return 1;
        }
    } else {
        directory = output;
        if (fs::exists(directory, ec) && !fs::is_empty(directory, ec)) {
            err << "pmi-tool: " << output << " exists and is not empty\n";
            return 1;
        }
        fs::create_directories(directory, ec);
        if (ec) {
            err << "pmi-tool: cannot create " << output << ": " << ec.message() << "\n";
            return 1;
        }
    }
    // The kernel's keys are plain names in the demo's own directory, which
    // also takes the kernel's scratch rollback file.
    const fs::path previous = fs::current_path();
    fs::current_path(directory);

    out << "pmi-tool demo: the simulated kernel saves and loads parts through the service layer "
           "of KTWIParasolidKernel, and Ps_MiAttributes reports what they carry.\n"
        << "Example parts: " << fs::absolute(examples).string() << " (" << fixtures.size()
        << ")\nTransmit files: " << directory.string() << "\n\n";

    out << "1. Build each example part and save it as a text and a binary transmit file\n";
    std::vector<std::string> stems;
    for (const fs::path& fixture : fixtures) {
        std::string stem = fixture.stem().string();
        std::transform(stem.begin(), stem.end(), stem.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        BuiltPart built;
        for (const auto format : {simkernel::PartFormat::kText, simkernel::PartFormat::kBinary}) {
            const std::string key =
                stem + (format == simkernel::PartFormat::kText ? ".xmt_txt" : ".xmt_bin");
            if (!BuildAndSave(fixture.string(), key, format, built, error)) {
                err << "pmi-tool: " << error << "\n";
                fs::current_path(previous);
                return 1;
            }
        }
        out << "   " << stem << ": " << built.title << "\n     " << built.entities << " entities; "
            << stem << ".xmt_txt (" << fs::file_size(stem + ".xmt_txt", ec) << " bytes), " << stem
            << ".xmt_bin (" << fs::file_size(stem + ".xmt_bin", ec) << " bytes)\n";
        stems.push_back(stem);
    }

    out << "\n2. Load each file in a fresh kernel session and report what the accessors find\n";
    std::map<std::string, std::size_t> seen;
    std::string rollbackKey;
    for (const std::string& stem : stems) {
        Node textReport, binaryReport;
        simkernel::PartFormat format = simkernel::PartFormat::kText;
        {
            KernelSession session;
            if (!session.ok() || !LoadAndReport(stem + ".xmt_txt", textReport, format, error)) {
                err << "pmi-tool: " << (session.ok() ? error : session.error()) << "\n";
                fs::current_path(previous);
                return 1;
            }
        }
        {
            KernelSession session;
            if (!session.ok() || !LoadAndReport(stem + ".xmt_bin", binaryReport, format, error)) {
                err << "pmi-tool: " << (session.ok() ? error : session.error()) << "\n";
                fs::current_path(previous);
                return 1;
            }
        }
        const bool same = ReportJson(textReport) == ReportJson(binaryReport);
        out << "\n" << ReportText(textReport, "== " + stem + ".xmt_txt ==");
        out << "(" << stem << ".xmt_bin gives " << (same ? "the same report" : "ANOTHER REPORT")
            << "; no kernel memory left outstanding)\n";
        if (!same) {
            err << "pmi-tool: the text and binary files of " << stem << " differ\n";
            fs::current_path(previous);
            return 1;
        }
        const Node& families = *textReport.Find("families");
        for (std::size_t f = 0; f < kFamilyCount; ++f)
            seen[kFamilies[f].key] += families.Find(kFamilies[f].key)->items().size();
        if (rollbackKey.empty() && !families.Find("userProperties")->Empty())
            rollbackKey = stem + ".xmt_txt";
    }

    out << "\n3. Roll back an AddUserProperty\n";
    if (!RollbackDemo(rollbackKey.empty() ? stems.front() + ".xmt_txt" : rollbackKey, out, error)) {
        err << "pmi-tool: " << error << "\n";
        fs::current_path(previous);
        return 1;
    }

    out << "\n4. Families shown\n";
    bool every = true;
    for (std::size_t f = 0; f < kFamilyCount; ++f) {
        const std::size_t n = seen[kFamilies[f].key];
        every = every && n > 0;
        out << "   " << kFamilies[f].title << ": " << n << (n == 1 ? " item\n" : " items\n");
    }
    fs::current_path(previous);
    if (!every) {
        err << "pmi-tool: the example parts do not show every family\n";
        return 1;
    }
    out << "Every family shown. The transmit files stay in " << directory.string() << ".\n";
    return 0;
}

}  // namespace pmi_tool
