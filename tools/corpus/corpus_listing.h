// The pairs of a corpus diff: the files of two sides (a directory, searched
// recursively, or a manifest), each paired with the file of the other side
// at the same relative path, in path order.
//
// A file's pairing key is its relative path ("/" between components) without
// a report or part extension (.json, .xmt_txt, .xmt_bin), so that a report
// and a part of the same stem pair up. Among the files of one key, those of
// the same name pair first, then the rest in the order report, text part,
// binary part; a file left over is only on its side. Path order compares
// keys component by component, bytes as unsigned; a key before the keys
// below it (a file "a.json" before the folder "a/").
//
// Directories: every regular file (or link to one) with a report or part
// extension; folders are searched, links to folders are not followed, other
// files (pipes, devices) are passed over. A folder that cannot be listed is a
// pair of its own that failed (its key the folder's path and "/"), and what
// the other side holds below it is not compared. Memory: the entries of the
// folders being searched, one per level.
//
// Manifests (manifest.h): every path listed, whatever its extension,
// relative to the manifest's folder unless absolute; its relative path is
// the one from the manifest's folder, written as given. Held whole, sorted.
#ifndef KTWI_TOOLS_CORPUS_CORPUS_LISTING_H
#define KTWI_TOOLS_CORPUS_CORPUS_LISTING_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pmi_tool {

// How a command-line argument of diff is taken.
enum class CorpusArgument {
    kDirectory,  // a directory: searched recursively
    kManifest,   // a regular file, neither a JSON report nor a part file (no
                 // kernel header and no part extension): a list of paths
    kPairFile,   // anything else: a part file, a key or a JSON report
};
CorpusArgument KindOfArgument(const std::string& argument);

// One file of a side, or a folder of it that could not be listed.
struct CorpusFile {
    std::string key;      // the pairing key; a folder: its relative path and "/"
    std::string name;     // the relative path ("/" between components)
    std::string file;     // the path to open (the side's argument joined with the name)
    std::string failure;  // a folder that could not be listed: why ("old/sub: cannot list
                          // the folder: Permission denied")
};

// The files of one side in path order.
class CorpusSide {
  public:
    virtual ~CorpusSide() = default;
    // The next file; false at the end.
    virtual bool Next(CorpusFile& file) = 0;
};

// The side an argument names (a directory or a manifest). Null, with
// `error`, when the directory cannot be listed or the manifest read.
std::unique_ptr<CorpusSide> OpenCorpusSide(const std::string& argument, std::string& error);

// Whether key `a` comes before key `b` in path order.
bool KeyBefore(std::string_view a, std::string_view b);

// One pair of the corpus: a file on both sides, on one only, or a folder
// that could not be listed.
struct PairJob {
    std::uint64_t index = 0;       // its place among all pairs of the corpus, from 0
    std::string path;              // the pairing key
    std::string oldName, newName;  // relative paths; "" when not on that side
    std::string oldFile, newFile;  // the paths to open
    std::string failure;           // a folder that could not be listed: why
};

// The pairs of two sides, in path order.
class CorpusPairs {
  public:
    CorpusPairs(std::unique_ptr<CorpusSide> oldSide, std::unique_ptr<CorpusSide> newSide);
    // The next pair; false at the end.
    bool Next(PairJob& job);
    // Pairs handed out so far.
    std::uint64_t count() const { return count_; }

  private:
    struct Cursor {
        std::unique_ptr<CorpusSide> side;
        CorpusFile file;
        bool has = false;
        void Advance() { has = side->Next(file); }
    };
    void Group();

    Cursor old_, new_;
    std::deque<PairJob> pending_;
    std::uint64_t count_ = 0;
};

// The shard of a pair's key among `count` (1 to count): a hash of the key's
// bytes (64-bit FNV-1a), the same on every machine and in every run.
unsigned ShardOf(std::string_view key, unsigned count);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_CORPUS_CORPUS_LISTING_H
