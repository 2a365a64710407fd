/*
 * Walks two corpora, each a folder or a manifest, as sorted streams of files and merges them into
 * compare jobs, one for each pair of files or leftover file. A key is the relative path without
 * its report or part extension, so files of different formats can meet under one key. A side must
 * be opened before it is read. CorpusPairs then holds one current file per side, takes the smaller
 * key, gathers that key's files from both and queues their jobs. The merge is right only while
 * both sides deliver keys in the order of KeyBefore.
 */
#include "corpus_listing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "file_reports.h"
#include "manifest.h"
#include "part_file.h"
#include "report_reader.h"

namespace pmi_tool {
namespace fs = std::filesystem;
namespace {

// The extensions of the files compared, in the order their files pair up
// when a key has several.
constexpr std::string_view kExtensions[] = {".json", ".xmt_txt", ".xmt_bin"};

// A path's text as the outputs show it, "/" between components; on POSIX
// the name's own bytes.
std::string Text(const fs::path& path) {
#ifdef _WIN32
    // UTF-8 here matches fs::u8path, which turns these texts back into paths.
    return path.generic_u8string();
#else
    return path.generic_string();
#endif
}

// The place of a file name's extension among kExtensions; its count when it
// has none of them (a bare extension, ".json", is a name without one).
std::size_t ExtensionRank(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kExtensions); ++i) {
        const std::string_view e = kExtensions[i];
        // The strict size test rejects a bare extension and also keeps the unsigned subtraction
        // from wrapping. The match is case-sensitive: "a.xmt_txt" gives 1, "a.JSON" gives 3.
        if (name.size() > e.size() && name.substr(name.size() - e.size()) == e) {
            return i;
        }
    }
    return std::size(kExtensions);
}

// A name without its report or part extension.
std::string Stem(std::string_view name) {
    const std::size_t rank = ExtensionRank(name);
    if (rank == std::size(kExtensions)) {
        return std::string(name);
    }
    return std::string(name.substr(0, name.size() - kExtensions[rank].size()));
}

// The pairing key of a relative path: its last component's stem.
std::string KeyOf(const std::string& name) {
    // Only the last component loses its extension: "a/b/part.xmt_txt" has its last slash at 3, so
    // "a/b/" is kept and joined to "part".
    const std::size_t slash = name.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, start) + Stem(std::string_view(name).substr(start));
}

// Walks a folder tree depth first with an explicit stack, listing a folder only when the walk
// reaches it, so memory holds just the open folders' entries.
class DirectorySide : public CorpusSide {
  public:
    DirectorySide(std::string root)
        : root_(std::move(root)), rootPath_(fs::u8path(root_)), rootText_(Text(rootPath_)) {
        // A root such as "/" already ends in a slash and must not get a second one, since names
        // are appended directly.
        if (!rootText_.empty() && rootText_.back() != '/') {
            rootText_ += '/';
        }
    }

    // Lists the root at once, so a bad root fails here rather than as a file in the stream.
    // Without this call the stack is empty and Next reports the end.
    bool Open(std::string& error) {
        Frame top;
        std::string why;
        if (!List(rootPath_, top.children, why)) {
            error = root_ + ": cannot list the folder: " + why;
            return false;
        }
        stack_.push_back(std::move(top));
        return true;
    }

    bool Next(CorpusFile& file) override {
        while (!stack_.empty()) {
            Frame& top = stack_.back();
            if (top.next == top.children.size()) {
                stack_.pop_back();
                continue;
            }
            // `next` moves on before a subfolder is pushed, so the walk resumes at the following
            // entry once that subfolder is popped.
            const Child child = std::move(top.children[top.next++]);
            const std::string prefix = top.relative.empty() ? "" : top.relative + "/";
            const std::string name = prefix + child.name;
            const std::string path = rootText_ + name;
            if (!child.folder) {
                file = {prefix + child.component, name, path, ""};
                return true;
            }
            Frame inner;
            std::string why;
            if (!List(fs::u8path(path), inner.children, why)) {
                // An unreadable subfolder does not stop the walk. It is delivered as an entry
                // whose key ends in "/", which is how Group recognises it.
                file = {name + "/", name, path, path + ": cannot list the folder: " + why};
                return true;
            }
            inner.relative = name;
            stack_.push_back(std::move(inner));  // `top` is not used again
        }
        return false;
    }

  private:
    struct Child {
        std::string component;  // the key's component: a file's stem, a folder's name
        bool folder = false;
        std::string name;
    };
    // One open folder of the walk; `next` is the index of the first child not yet visited.
    struct Frame {
        std::string relative;  // "" for the root
        std::vector<Child> children;
        std::size_t next = 0;
    };

    // The files and folders of a folder, in path order.
    static bool List(const fs::path& folder, std::vector<Child>& children, std::string& why) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        // A failed increment also turns the iterator into the end iterator, so `ec` has to be
        // checked after the loop to tell a failure from a finished listing.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            const std::string name = Text(entry.path().filename());
            // The entry's own type comes with the listing; only a link is
            // followed, to the file it names.
            std::error_code kind;
            const bool link = entry.is_symlink(kind);
            // A link to a folder passes neither test and is left out, so links cannot lead the
            // walk into a cycle.
            if (!link && entry.is_directory(kind)) {
                children.push_back({name, true, name});
            } else if (ExtensionRank(name) < std::size(kExtensions) &&
                       entry.is_regular_file(kind)) {
                children.push_back({Stem(name), false, name});
            }
        }
        if (ec) {
            why = ec.message();
            return false;
        }
        std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
            if (a.component != b.component) {
                return a.component < b.component;
            }
            // With "a.json" beside a folder "a", the file's key "a" must come before "a/x", as
            // KeyBefore orders them.
            if (a.folder != b.folder) {
                return !a.folder;
            }
            return a.name < b.name;
        });
        return true;
    }

    // Declaration order matters: rootPath_ is built from root_, and rootText_ from rootPath_.
    std::string root_;
    fs::path rootPath_;
    std::string rootText_;  // with a "/" at its end
    std::vector<Frame> stack_;
};

// Reads the whole manifest up front, because its entries may come in any order and have to be
// sorted before the merge.
class ManifestSide : public CorpusSide {
  public:
    bool Open(const std::string& manifest, std::string& error) {
        std::vector<std::string> paths;
        if (!ReadManifestFile(manifest, paths, error)) {
            return false;
        }
        const fs::path folder = fs::u8path(manifest).parent_path();
        std::error_code ec;
        const fs::path base =
            fs::absolute(folder.empty() ? fs::path(".") : folder, ec).lexically_normal();
        // Entries are taken relative to the manifest's folder, not the working directory.
        // Normalizing makes different spellings agree: "x/../a.json" and "a.json" both get the
        // name "a.json" and the key "a".
        for (const std::string& listed : paths) {
            const fs::path entry = fs::u8path(listed);
            const fs::path open = entry.is_absolute() ? entry : folder / entry;
            fs::path relative = fs::absolute(open, ec).lexically_normal().lexically_relative(base);
            if (relative.empty()) {  // another volume
                relative = open.lexically_normal().relative_path();
            }
            std::string name = Text(relative);
            while (name.size() > 1 && name.back() == '/') {
                name.pop_back();
            }
            files_.push_back({KeyOf(name), name, Text(open), ""});
        }
        std::sort(files_.begin(), files_.end(), [](const CorpusFile& a, const CorpusFile& b) {
            if (a.key != b.key) {
                return KeyBefore(a.key, b.key);
            }
            return a.name < b.name;
        });
        // Equal names have equal keys, so after the sort duplicates are neighbours and a file
        // listed twice is delivered once.
        files_.erase(
            std::unique(files_.begin(), files_.end(),
                        [](const CorpusFile& a, const CorpusFile& b) { return a.name == b.name; }),
            files_.end());
        return true;
    }

    bool Next(CorpusFile& file) override {
        if (next_ == files_.size()) {
            return false;
        }
        file = std::move(files_[next_++]);
        return true;
    }

  private:
    std::vector<CorpusFile> files_;
    std::size_t next_ = 0;
};

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

}  // namespace

// Folders are recognised through links too, since fs::status follows them. A path that does not
// exist is neither a folder nor a regular file and so counts as a pair file.
CorpusArgument KindOfArgument(const std::string& argument) {
    std::error_code ec;
    const fs::file_status status = fs::status(fs::u8path(argument), ec);
    if (fs::is_directory(status)) {
        return CorpusArgument::kDirectory;
    }
    simkernel::PartFormat format;
    if (fs::is_regular_file(status) && !FormatOfName(argument, format) && !IsJsonFile(argument) &&
        !HasKernelHeader(argument)) {
        return CorpusArgument::kManifest;
    }
    return CorpusArgument::kPairFile;
}

// Whatever is not a folder is read as a manifest, even an argument KindOfArgument calls a pair
// file. On failure the result is null and `error` comes from the side's Open.
std::unique_ptr<CorpusSide> OpenCorpusSide(const std::string& argument, std::string& error) {
    if (KindOfArgument(argument) == CorpusArgument::kDirectory) {
        auto side = std::make_unique<DirectorySide>(argument);
        return side->Open(error) ? std::move(side) : nullptr;
    }
    auto side = std::make_unique<ManifestSide>();
    return side->Open(argument, error) ? std::move(side) : nullptr;
}

// Orders keys as if "/" were smaller than any other character, which keeps a folder's contents
// together. "a/x" comes before "a.b", although "." is the smaller byte. DirectorySide reaches the
// same order by sorting component by component, so the two must change together.
bool KeyBefore(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) {
            continue;
        }
        if (a[i] == '/') {
            return true;
        }
        if (b[i] == '/') {
            return false;
        }
        // Plain char may be signed; the cast keeps non-ASCII bytes in the order std::string
        // comparison uses.
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

// Both cursors are loaded here because Group reads their current files before advancing them.
CorpusPairs::CorpusPairs(std::unique_ptr<CorpusSide> oldSide, std::unique_ptr<CorpusSide> newSide) {
    old_.side = std::move(oldSide);
    new_.side = std::move(newSide);
    old_.Advance();
    new_.Advance();
}

// One key can yield several jobs, so they wait in a queue and are numbered from count_ as they are
// handed out.
bool CorpusPairs::Next(PairJob& job) {
    while (pending_.empty()) {
        if (!old_.has && !new_.has) {
            return false;
        }
        Group();
    }
    job = std::move(pending_.front());
    pending_.pop_front();
    job.index = count_++;
    return true;
}

// Consumes everything both sides have under the smaller current key. Each call advances at least
// one cursor, which is what lets the loop in Next end.
void CorpusPairs::Group() {
    const std::string key = !old_.has                                 ? new_.file.key
                            : !new_.has                               ? old_.file.key
                            : KeyBefore(new_.file.key, old_.file.key) ? new_.file.key
                                                                      : old_.file.key;
    if (!key.empty() && key.back() == '/') {
        // A folder that one side (or both) cannot list: one failed pair, and
        // nothing below it compared.
        PairJob job;
        job.path = key;
        for (Cursor* c : {&old_, &new_}) {
            if (c->has && c->file.key == key) {
                (c == &old_ ? job.oldName : job.newName) = c->file.name;
                job.failure += (job.failure.empty() ? "" : "; ") + c->file.failure;
                c->Advance();
            }
            // The keys below "a/" directly follow it in the sort order, so skipping while the
            // prefix matches drops exactly that subtree.
            while (c->has && StartsWith(c->file.key, key)) {
                c->Advance();
            }
        }
        pending_.push_back(std::move(job));
        return;
    }
    std::vector<CorpusFile> a, b;
    for (auto [cursor, files] : {std::pair{&old_, &a}, std::pair{&new_, &b}}) {
        while (cursor->has && cursor->file.key == key) {
            files->push_back(std::move(cursor->file));
            cursor->Advance();
        }
        // The sides deliver equal keys by name, which puts ".xmt_bin" before ".xmt_txt"; pairing
        // wants the order of kExtensions.
        std::stable_sort(files->begin(), files->end(),
                         [](const CorpusFile& x, const CorpusFile& y) {
                             return ExtensionRank(x.name) < ExtensionRank(y.name);
                         });
    }
    std::vector<bool> pairedA(a.size()), pairedB(b.size());
    // An index equal to the list's size means that side has no file, and its fields in the job
    // stay unset.
    const auto Pair = [&](std::size_t i, std::size_t j) {
        PairJob job;
        job.path = key;
        if (i < a.size()) {
            job.oldName = a[i].name;
            job.oldFile = a[i].file;
            pairedA[i] = true;
        }
        if (j < b.size()) {
            job.newName = b[j].name;
            job.newFile = b[j].file;
            pairedB[j] = true;
        }
        pending_.push_back(std::move(job));
    };
    // The same name first, then by extension, then what is left.
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            if (!pairedB[j] && a[i].name == b[j].name) {
                Pair(i, j);
                break;
            }
        }
    }
    // With old a.json and a.xmt_txt against new a.xmt_txt and a.xmt_bin, the text files are
    // already paired by name, so j steps past 0 and a.json meets a.xmt_bin. j never needs to go
    // back, as everything before it is paired.
    for (std::size_t i = 0, j = 0; i < a.size(); ++i) {
        if (pairedA[i]) {
            continue;
        }
        while (j < b.size() && pairedB[j]) {
            ++j;
        }
        if (j == b.size()) {
            break;
        }
        Pair(i, j);
    }
    // The pass above stops only when one list is used up, so at most one of these last two loops
    // adds jobs.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!pairedA[i]) {
            Pair(i, b.size());
        }
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (!pairedB[j]) {
            Pair(a.size(), j);
        }
    }
}

// Takes the 64-bit FNV-1a hash of the key's bytes, so a key gets the same shard on every run and
// platform, which std::hash does not promise. Shards count from 1: with a count of 4, a remainder
// of 3 gives shard 4. A count of 0 gives shard 1 and avoids dividing by zero.
unsigned ShardOf(std::string_view key, unsigned count) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return count == 0 ? 1 : static_cast<unsigned>(hash % count) + 1;
}

}  // namespace pmi_tool
