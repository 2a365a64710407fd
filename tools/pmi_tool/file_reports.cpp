#include "file_reports.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host_client.h"
#include "part_file.h"
#include "part_report.h"
#include "session.h"
#include "simkernel.h"

namespace pmi_tool {
namespace fs = std::filesystem;
namespace {

// The first line of the kernel's file header.
constexpr char kHeaderStart[] = "**ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz**";

// Reads `file` whole into `text` when it is a JSON report (its first byte
// other than white space and a byte-order mark is "{"); false, with nothing
// read past its start, for any other file, and with kLoad for a file named
// as a part that cannot be opened (the part load says why). Throws with the system's
// reason when it is not a regular file that can be opened and read.
bool ReadIfReport(const std::string& file, PartFiles parts, std::string& text) {
    const fs::path path = fs::u8path(file);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    std::string why;
    if (status.type() == fs::file_type::not_found) {
        why = std::make_error_code(std::errc::no_such_file_or_directory).message();
    } else if (ec) {
        why = ec.message();
    } else if (fs::is_directory(status)) {
        why = std::make_error_code(std::errc::is_a_directory).message();
    } else if (!fs::is_regular_file(status)) {
        why = "not a regular file";
    }
    if (!why.empty()) {
        throw ToolFailure(file + ": cannot open: " + why);
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A file named as a part is opened by the kernel's load, which names
        // the library's reason (FFOPRD 'p.xmt_txt': Permission denied); any
        // other file, and any where no part may be loaded, the system's here.
        simkernel::PartFormat named = simkernel::PartFormat::kText;
        if (parts == PartFiles::kLoad && FormatOfName(file, named)) {
            return false;
        }
        throw ToolFailure(
            file + ": cannot open: " +
            (errno != 0 ? std::generic_category().message(errno) : "cannot be opened"));
    }
    const auto Failed = [&file](int error) {
        return ToolFailure(file + ": cannot read: " +
                           (error != 0 ? std::generic_category().message(error) : "read error"));
    };
    text.resize(4096);
    errno = 0;
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        throw Failed(errno);
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::size_t at = 0;
    for (int bom = 0; at < text.size(); ++at) {
        const unsigned char u = static_cast<unsigned char>(text[at]);
        if (bom < 3 && (u == 0xEF || u == 0xBB || u == 0xBF)) {
            ++bom;
            continue;
        }
        if (u != ' ' && u != '\t' && u != '\r' && u != '\n') {
            break;
        }
    }
    if (at == text.size() || text[at] != '{') {
        text.clear();
        return false;
    }
    // The rest, in one piece where the size is known.
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size > static_cast<std::streamoff>(text.size())) {
        const std::size_t start = text.size();
        text.resize(static_cast<std::size_t>(size));
        in.seekg(static_cast<std::streamoff>(start));
        errno = 0;
        in.read(&text[start],
                static_cast<std::streamsize>(size) - static_cast<std::streamsize>(start));
        if (in.bad()) {
            throw Failed(errno);
        }
        text.resize(start + static_cast<std::size_t>(in.gcount()));
    }
    return true;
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
    source.file = file;
    std::string text, error;
    if (ReadIfReport(file, parts, text)) {
        Report report;
        source.format = "report";
        if (!ReportFromText(text, file, report, error)) {
            throw ToolFailure(error);
        }
        return report;
    }
    if (parts == PartFiles::kRefuse) {
        throw PartNeedsKernel(file);
    }
    KernelSession session;
    if (!session.ok()) {
        throw ToolFailure(file + ": " + session.error());
    }
    Report report;
    simkernel::PartFormat format = simkernel::PartFormat::kText;
    if (!LoadAndReport(file, report, format, error)) {
        throw ToolFailure(error);
    }
    source.format = FormatWord(format);
    return report;
}

Report ReportOf(const std::string& argument, ReportSource& source) {
    std::string file, error;
    if (!FindPartFile(argument, file, error)) {
        throw ToolFailure(error);
    }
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
