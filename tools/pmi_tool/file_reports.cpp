#include "file_reports.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host_client.h"
#include "part_file.h"
#include "part_report.h"
#include "report_json.h"
#include "session.h"
#include "simkernel.h"

namespace pmi_tool {
namespace fs = std::filesystem;
namespace {

// The first line of the kernel's file header.
constexpr char kHeaderStart[] = "**ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz**";

// Throws with the system's reason when `file` is not a regular file that can
// be opened for reading.
void CheckReadable(const std::string& file) {
    const fs::path path = fs::u8path(file);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    std::string why;
    if (status.type() == fs::file_type::not_found)
        why = std::make_error_code(std::errc::no_such_file_or_directory).message();
    else if (ec)
        why = ec.message();
    else if (fs::is_directory(status))
        why = std::make_error_code(std::errc::is_a_directory).message();
    else if (!fs::is_regular_file(status))
        why = "not a regular file";
    if (why.empty()) {
        errno = 0;
        std::ifstream in(path, std::ios::binary);
        if (in)
            return;
        why = errno != 0 ? std::generic_category().message(errno) : "cannot be opened";
    }
    throw ToolFailure(file + ": cannot open: " + why);
}

// Loads a part file in the current session and reports the part; checks
// that the library gave back every kernel block it was handed.
bool LoadAndReport(const std::string& file, Report& report, simkernel::PartFormat& format,
                   std::string& error) {
    simkernel::PartFormat named = simkernel::PartFormat::kText;
    const simkernel::LoadResult loaded =
        FormatOfName(file, named) ? simkernel::LoadPart(file, named) : simkernel::LoadPart(file);
    if (!loaded.ok()) {
        error = loaded.message;
        return false;
    }
    format = loaded.format;
    report = ReportOfPart(loaded.part, file);
    if (OutstandingKernelBlocks() != 0) {
        error = "the library left " + std::to_string(OutstandingKernelBlocks()) +
                " kernel memory blocks outstanding while reporting '" + file + "'";
        return false;
    }
    return true;
}

}  // namespace

Report ReportOfPart(int part, const std::string& name) {
    Report report;
    std::string error;
    if (!ReportFromText(pmi_report::ReportPartJson(part, simkernel::EntitiesOf(part)), name, report,
                        error)) {
        throw ToolFailure("the report of " + error);
    }
    return report;
}

Report ReportOfFile(const std::string& file, ReportSource& source, PartFiles parts) {
    CheckReadable(file);
    source.file = file;
    std::string error;
    if (IsJsonFile(file)) {
        Report report;
        source.format = "report";
        if (!ReadReportFile(file, report, error))
            throw ToolFailure(error);
        return report;
    }
    if (parts == PartFiles::kRefuse)
        throw ToolFailure(file + ": not a JSON report (it changed while it was compared)");
    KernelSession session;
    if (!session.ok())
        throw ToolFailure(file + ": " + session.error());
    Report report;
    simkernel::PartFormat format = simkernel::PartFormat::kText;
    if (!LoadAndReport(file, report, format, error))
        throw ToolFailure(error);
    source.format = FormatWord(format);
    return report;
}

Report ReportOf(const std::string& argument, ReportSource& source) {
    std::string file, error;
    if (!FindPartFile(argument, file, error))
        throw ToolFailure(error);
    return ReportOfFile(file, source);
}

bool HasKernelHeader(const std::string& file) {
    std::ifstream in(fs::u8path(file), std::ios::binary);
    char start[sizeof kHeaderStart - 1] = {};
    in.read(start, sizeof start);
    return in.gcount() == static_cast<std::streamsize>(sizeof start) &&
           std::memcmp(start, kHeaderStart, sizeof start) == 0;
}

}  // namespace pmi_tool
