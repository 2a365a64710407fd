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

// The format a file name's extension announces; false when it has neither.
bool FormatOfName(const std::string& name, simkernel::PartFormat& format);

// The names the part lookup of an argument tries, in order: the argument,
// then with the text, then with the binary extension.
std::vector<std::string> PartFileCandidates(const std::string& argument);

// The part file (or JSON report) a command-line argument names: the argument itself when it is
// a file, else the argument with the text, then the binary extension. False,
// with a message that names the argument and what was tried, when none is a
// file.
bool FindPartFile(const std::string& argument, std::string& file, std::string& error);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_PMI_TOOL_PART_FILE_H
