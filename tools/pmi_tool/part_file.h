// How pmi-tool names the transmit files it writes and finds the one a
// command line names. Files carry the kernel's long-scheme extensions:
// KEY.xmt_txt for text, KEY.xmt_bin for binary.
#ifndef KTWI_TOOLS_PMI_TOOL_PART_FILE_H
#define KTWI_TOOLS_PMI_TOOL_PART_FILE_H

#include <string>
#include <vector>

#include "host_client.h"

namespace pmi_tool {

extern const char kTextPartExtension[];    // ".xmt_txt"
extern const char kBinaryPartExtension[];  // ".xmt_bin"

const char* FormatWord(simkernel::PartFormat format);  // "text" or "binary"

// The file that build and demo write for a key: the key with the extension
// of the format appended, unless it ends in that extension already.
std::string PartFileName(const std::string& key, simkernel::PartFormat format);

// The name under which the service layer writes a file named `name`
// (FFOPWR, ps_service.h): the letters A-Z of its last component in lower
// case. (On a volume of the short naming scheme it writes them in upper case;
// names are not case-sensitive there, and the lower-case name finds them.)
std::string WrittenName(const std::string& name);

// The format a file name's extension announces; false when it has neither.
bool FormatOfName(const std::string& name, simkernel::PartFormat& format);

// The names the part lookup of an argument tries, in order: the argument,
// then with the text, then with the binary extension, each as given and then
// as the service layer writes it (WrittenName), where that differs.
std::vector<std::string> PartFileCandidates(const std::string& argument);

// The part file (or JSON report) a command-line argument names: the first of
// its candidates that is a file, so that a key finds the file build and the
// kernel's own saves wrote for it. False, with a message that names the
// argument and what was tried, when none is a file.
bool FindPartFile(const std::string& argument, std::string& file, std::string& error);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_PART_FILE_H
