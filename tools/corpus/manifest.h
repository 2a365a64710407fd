// Manifests: a text file that names the files of one side of a corpus diff,
// one path a line. Lines end in LF or CR LF (one CR before the LF is the
// line's end, not the path's: write CR LF after a path that ends in a CR);
// empty lines are passed over, a
// UTF-8 byte-order mark at the start too; every other byte of a line, spaces
// included, belongs to the path. A line with a zero byte, or longer than
// kMaxManifestLine bytes, is no path: the manifest is refused with its line.
#ifndef KTWI_TOOLS_CORPUS_MANIFEST_H
#define KTWI_TOOLS_CORPUS_MANIFEST_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace pmi_tool {

constexpr std::size_t kMaxManifestLine = 32768;

// The bytes of a manifest as they come: fills `buffer` with at most `size`
// bytes and sets `got` to how many, 0 at the end; false when the read failed,
// with the system's reason in `why`.
using ManifestSource =
    std::function<bool(char* buffer, std::size_t size, std::size_t& got, std::string& why)>;

// A source of the bytes of `text`.
ManifestSource TextSource(std::string text);

// Reads the paths of a manifest from `source` in pieces of `pieceBytes`, in
// the order given. On failure returns false with `error`: "line 3: a zero
// byte (not a text file)", "line 7: longer than 32768 bytes", or the reason
// the source gave.
bool ReadManifest(const ManifestSource& source, std::size_t pieceBytes,
                  std::vector<std::string>& paths, std::string& error);

// The same for the manifest at `path` (a UTF-8 name); `error` names the file.
bool ReadManifestFile(const std::string& path, std::vector<std::string>& paths, std::string& error);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_CORPUS_MANIFEST_H
