/*
 * Compares the pairs of two corpora on several threads and writes their results in path order, or
 * merges the JSON summaries of a sharded diff into the outputs of a single run. In a run, a thread
 * takes a pair under the lock, compares it without the lock, in this process or through a worker
 * process, renders the record and leaves it in a map. Whichever thread completes the oldest
 * unwritten pair writes it and the ready pairs that follow. A merge first checks the summaries in
 * full, then reads them again and renders their records by ascending index. The worker's side is a
 * loop that answers one request with one record until its input ends.
 */
#include "corpus_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

#include "corpus_listing.h"
#include "corpus_results.h"
#include "json_writer.h"
#include "pair_record.h"
#include "summary_reader.h"
#include "worker_process.h"

namespace pmi_tool {
namespace fs = std::filesystem;
namespace {

// The same value CorpusTotals::ExitCode gives when a pair failed, so an exit code of 2 covers both
// a failed pair and a run that could not be carried out.
constexpr int kExitError = 2;

// ---- Requests to a worker -------------------------------------------------------------

std::string Request(const PairJob& job, const std::vector<std::string>& families) {
    std::ostringstream text;
    OutputBuffer out(text);
    JsonWriter json(out, JsonLayout::kCompact);
    json.BeginObject();
    json.Key("index");
    json.Integer(static_cast<long long>(job.index));
    // FromRequest reads the same five keys back into the same fields, so a change to this table
    // must be made in both.
    for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"path", &job.path},
                                     {"old", &job.oldName},
                                     {"new", &job.newName},
                                     {"oldFile", &job.oldFile},
                                     {"newFile", &job.newFile}}) {
        json.Key(key);
        json.String(*value);
    }
    json.Key("families");
    json.BeginArray();
    for (const std::string& f : families) {
        json.String(f);
    }
    json.EndArray();
    json.EndObject();
    // What the buffer still holds must reach the stream before its text is copied out.
    out.Flush();
    return text.str();
}

// The reverse of Request. On false, `job` may be partly filled, so the caller must drop it;
// RunDiffWorker ends the worker in that case.
bool FromRequest(const std::string& text, PairJob& job, std::vector<std::string>& families) {
    JsonDocument document;
    std::string error;
    if (!document.Parse(text, error)) {
        return false;
    }
    const JsonValue r = document.root();
    const JsonValue index = r.Find("index");
    if (!index || index.kind() != JsonKind::kInteger) {
        return false;
    }
    job.index = static_cast<std::uint64_t>(index.integer());
    for (const auto& [key, value] : {std::pair<const char*, std::string*>{"path", &job.path},
                                     {"old", &job.oldName},
                                     {"new", &job.newName},
                                     {"oldFile", &job.oldFile},
                                     {"newFile", &job.newFile}}) {
        const JsonValue v = r.Find(key);
        if (!v || v.kind() != JsonKind::kString) {
            return false;
        }
        *value = std::string(v.text());
    }
    families.clear();
    for (const JsonValue f : r.Find("families")) {
        families.emplace_back(f.text());
    }
    return true;
}

// ---- The progress line ---------------------------------------------------------------

class Progress {
  public:
    // Setting last_ one second before the start lets the first Update through the 200 ms limit, so
    // the line appears with the first pair written.
    Progress(std::ostream& err, bool shown, std::uint64_t total)
        : err_(err),
          shown_(shown),
          total_(total),
          start_(Clock::now()),
          last_(start_ - std::chrono::seconds(1)) {}

    // Redraws at most once in 200 ms, which keeps a run of many quick pairs from spending its time
    // on the terminal. Called by the thread that is writing, which no other thread can be at that
    // moment, so no lock is needed here.
    void Update(const CorpusTotals& t, bool force = false) {
        if (!shown_) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (!force && now - last_ < std::chrono::milliseconds(200)) {
            return;
        }
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(t.pairs) / seconds : 0.0;
        // "Differing" takes in the pairs found on one side: of 100 pairs with 90 the same and 2
        // failed, it shows 8.
        std::string line =
            std::to_string(t.pairs) + "/" + std::to_string(total_) + " pairs, " +
            std::to_string(t.pairs - t.of(PairOutcome::kSame) - t.of(PairOutcome::kFailed)) +
            " differing, " + std::to_string(t.of(PairOutcome::kFailed)) + " failed, " +
            std::to_string(static_cast<long long>(rate)) + " pairs/s";
        // With 250 of 1000 pairs done in 50 seconds the rate is 5, so 750 / 5 = 150 seconds
        // remain, shown as "2:30". The total is unsigned and was counted beforehand, and stays 0
        // when that count failed; the comparison keeps the subtraction from wrapping, and no time
        // is shown then.
        if (rate > 0 && total_ >= t.pairs) {
            const long long left = std::llround(static_cast<double>(total_ - t.pairs) / rate);
            char clock[32];
            std::snprintf(clock, sizeof clock, "%lld:%02lld", left / 60, left % 60);
            line += std::string(", ") + clock + " left";
        }
        Show(line);
    }
    void Clear() {
        if (shown_ && width_ > 0) {
            Show("");
        }
    }

  private:
    using Clock = std::chrono::steady_clock;
    // Spaces cover what is left of a longer line before: after 60 characters, a line of 52 gets 8
    // spaces. The closing carriage return puts the cursor back at the start, so that whatever is
    // printed next overwrites the line.
    void Show(const std::string& line) {
        const std::size_t pad = width_ > line.size() ? width_ - line.size() : 0;
        err_ << '\r' << line << std::string(pad, ' ') << '\r' << std::flush;
        width_ = line.size();
    }

    std::ostream& err_;
    bool shown_;
    std::uint64_t total_;
    // Members are initialized in the order declared, and last_ is computed from start_, so start_
    // must stay first.
    Clock::time_point start_, last_;
    std::size_t width_ = 0;
};

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

// ---- The run ---------------------------------------------------------------------------

// The pairs of a shard, taken in path order by the threads of a run. The
// thread that completes the oldest pair not yet written writes it, and every
// pair after it that is ready, while the others go on comparing.
class Run {
  public:
    // Keeps references to its first four arguments, which must outlive the run.
    Run(CorpusPairs& pairs, const CorpusOptions& options, CorpusOutputs& outputs,
        Progress& progress)
        : pairs_(pairs),
          options_(options),
          outputs_(outputs),
          progress_(progress),
          program_(ThisProgram()) {}

    // Compares every pair and writes it; false, with `error`, when an
    // output could not be written or a thread could not go on.
    bool Go(unsigned jobs, std::string& error) {
        // The window bounds how far taking may run ahead of writing, and so how many rendered
        // pairs can pile up behind a slow one.
        window_ = 2 * static_cast<std::size_t>(jobs);
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < jobs; ++i) {
            threads.emplace_back([this] { Slot(); });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        if (!failure_.empty()) {
            error = failure_;
            return false;
        }
        // Catches a stop that carried an empty message, which leaves failure_ empty although pairs
        // were taken and not written.
        if (written_ != taken_) {
            error = "the run stopped before every pair was written";
            return false;
        }
        return true;
    }

  private:
    // The next pair of this shard (under the lock).
    bool Take(PairJob& job) {
        // Pairs of other shards are read and passed over without a sequence number, so the numbers
        // of this shard have no gaps for WriteReady to wait on.
        while (pairs_.Next(job)) {
            if (ShardOf(job.path, options_.shardCount) == options_.shardIndex) {
                return true;
            }
        }
        return false;
    }

    // Runs without the lock. A pair that cannot be compared yields a failed record and the run
    // goes on, whereas an exception ends the run.
    std::string Compare(WorkerProcess& worker, const PairJob& job) {
        std::string record, error;
        // False means that part files are involved, which are refused in this process; the worker
        // is asked for the same pair and loads them (PartFiles::kLoad in RunDiffWorker).
        if (PairRecord(job, options_.families, PartFiles::kRefuse, record)) {
            return record;
        }
        // A part: to this thread's worker process.
        if (!worker.running() && (program_.empty() || !worker.Start(program_, error))) {
            return FailedRecord(job, job.oldFile + " and " + job.newFile + ": " +
                                         (error.empty() ? "no worker process" : error));
        }
        if (!worker.Exchange(Request(job, options_.families), record, error)) {
            return FailedRecord(
                job, job.oldFile + " and " + job.newFile + ": the comparison broke off: " + error);
        }
        return record;
    }

    // Writes the pairs ready in order, with the lock held on entry and exit
    // (released while a pair is written).
    void WriteReady(std::unique_lock<std::mutex>& hold) {
        // While this is set no other thread enters WriteReady, which is what allows outputs_ and
        // progress_ to be used below with the lock released.
        writing_ = true;
        // With written_ at 3 and pairs 3, 4 and 6 ready, this writes 3 and 4 and ends at the
        // missing 5; the thread that completes 5 then writes 5 and 6. A pair added during a write
        // is found by the next lookup, which is made under the lock.
        for (auto next = ready_.find(written_); !stop_ && next != ready_.end();
             next = ready_.find(written_)) {
            // Moved out and erased under the lock, so that the write works on a local while other
            // threads add to the map.
            RenderedPair pair = std::move(next->second);
            ready_.erase(next);
            hold.unlock();
            std::string error;
            const bool written = outputs_.Add(pair, error);
            progress_.Update(outputs_.totals());
            hold.lock();
            ++written_;
            if (!written) {
                Stop(error);
            }
        }
        writing_ = false;
        // written_ has moved on, so threads held back by the window may take pairs again.
        slotsWake_.notify_all();
    }

    // Ends the run with `error` (under the lock).
    void Stop(const std::string& error) {
        // The first error is kept, since later ones may merely follow from it.
        if (failure_.empty()) {
            failure_ = error;
        }
        stop_ = true;
        slotsWake_.notify_all();
    }

    void Slot() {
        // One worker for one thread, so an exchange needs no lock and cannot mix with that of
        // another thread.
        WorkerProcess worker;
        const WantedOutputs wanted = outputs_.wanted();
        std::unique_lock<std::mutex> hold(lock_);
        // An exception that left a thread's function would end the whole program; caught here, it
        // becomes the error that Go returns.
        try {
            for (;;) {
                // With 4 jobs the window is 8: while pair 0 is still being compared, pairs 1 to 7
                // may be taken, and pair 8 waits until pair 0 is written.
                slotsWake_.wait(
                    hold, [this] { return stop_ || exhausted_ || taken_ < written_ + window_; });
                if (stop_ || exhausted_) {
                    break;
                }
                PairJob job;
                if (!Take(job)) {
                    exhausted_ = true;
                    // Threads waiting on the window must wake to see that nothing is left to take.
                    // Pairs still being compared are written by the threads that complete them.
                    slotsWake_.notify_all();
                    break;
                }
                // Numbered under the same hold of the lock as Take, so the numbers follow the
                // order in which the pairs were listed.
                const std::uint64_t sequence = taken_++;
                hold.unlock();
                const std::string record = Compare(worker, job);
                JsonDocument document;
                std::string error;
                RenderedPair rendered;
                // Parsing and rendering are done before the lock is taken again, so they run in
                // parallel; what remains for the writer is to add the finished pieces.
                if (!document.Parse(record, error) ||
                    !RenderPair(document.root(), outputs_.header(), wanted, rendered, error)) {
                    throw std::runtime_error("the record of " + job.path + ": " + error);
                }
                hold.lock();
                ready_.emplace(sequence, std::move(rendered));
                // If a writer is active it will find this pair itself, and if an older pair is
                // missing, the thread that completes that one will write this one too.
                if (!writing_ && sequence == written_) {
                    WriteReady(hold);
                }
            }
        } catch (const std::exception& e) {
            // The exception may have come with the lock held or released, and locking a
            // unique_lock that already owns its mutex would itself throw.
            if (!hold.owns_lock()) {
                hold.lock();
            }
            Stop(e.what());
        }
    }

    CorpusPairs& pairs_;
    const CorpusOptions& options_;
    CorpusOutputs& outputs_;
    Progress& progress_;
    const std::string program_;

    std::mutex lock_;  // guards everything below
    std::condition_variable slotsWake_;
    std::size_t window_ = 2;
    // Pairs handed out and pairs written. written_ is also the sequence number due to be written
    // next, and taken_ stays between written_ and written_ + window_.
    std::uint64_t taken_ = 0, written_ = 0;
    bool exhausted_ = false, stop_ = false, writing_ = false;
    std::string failure_;
    // Rendered pairs waiting for an older one, by sequence number.
    std::map<std::uint64_t, RenderedPair> ready_;
};

// ---- Outputs that must not replace what is compared ------------------------------------

fs::path Canonical(const std::string& path) {
    std::error_code ec;
    // An output need not exist yet: weakly_canonical resolves links in the part of the path that
    // exists and keeps the rest, so two spellings of one place can be compared.
    const fs::path p = fs::weakly_canonical(fs::absolute(fs::u8path(path), ec), ec);
    return p.lexically_normal();
}

// Both paths must have come through Canonical, as they are compared as text. The closing slash
// keeps "/data/old" from counting as the folder of "/data/older/x.json".
bool Inside(const fs::path& path, const fs::path& folder) {
    std::string f = folder.generic_u8string();
    if (f.empty() || f.back() != '/') {
        f += '/';
    }
    return path.generic_u8string().compare(0, f.size(), f) == 0;
}

// Why the outputs cannot be written where they are asked for, or "".
std::string OutputConflict(const std::vector<std::string>& inputs, const OutputFiles& files) {
    std::vector<std::pair<std::string, fs::path>> outputs;
    for (const std::string* f : {&files.json, &files.junit, &files.html}) {
        if (!f->empty()) {
            outputs.emplace_back(*f, Canonical(*f));
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (outputs[i].second == outputs[j].second) {
                return outputs[j].first + ": named for two outputs";
            }
        }
        for (const std::string& input : inputs) {
            const fs::path in = Canonical(input);
            std::error_code ec;
            // For a folder, an output anywhere below it is refused, since it could be taken for a
            // file to compare; for a single file, just that file is.
            if (fs::is_directory(fs::u8path(input), ec) ? Inside(outputs[i].second, in)
                                                        : outputs[i].second == in) {
                return outputs[i].first + ": would be written over or among the files compared (" +
                       input + "); not written";
            }
        }
    }
    return "";
}

// ---- Merge -------------------------------------------------------------------------------

// The top members of a summary, checked.
struct SummaryTop {
    CorpusHeader header;
    std::uint64_t corpusPairs = 0;
};

// Checks the members around the records, first what the file is and its version, so that a foreign
// file is named as such. Families are appended to `top`, which must therefore start out empty.
bool CheckTop(const SummaryReader& reader, const std::string& name, SummaryTop& top,
              JsonValue& totals, std::string& error) {
    const auto& m = reader.members();
    for (const auto& [key, document] : m) {
        static const char* const kKnown[] = {"summary",      "version", "old",   "new",
                                             "onlyFamilies", "shard",   "totals"};
        // C++17 does not let a lambda capture a structured binding by its name, hence the capture
        // with an initializer.
        if (std::find_if(std::begin(kKnown), std::end(kKnown), [&wanted = key](const char* k) {
                return wanted == k;
            }) == std::end(kKnown)) {
            error = name + ": unknown member \"" + key + "\"";
            return false;
        }
    }
    const auto Get = [&m](const char* key) {
        const auto at = m.find(key);
        return at == m.end() ? JsonValue() : at->second.root();
    };
    const JsonValue kind = Get("summary"), version = Get("version"), oldName = Get("old"),
                    newName = Get("new"), families = Get("onlyFamilies"), shard = Get("shard");
    totals = Get("totals");
    if (!kind || kind.kind() != JsonKind::kString || kind.text() != "pmi-tool corpus diff") {
        error =
            name +
            ": not a summary of pmi-tool diff --json (no \"summary\": \"pmi-tool corpus diff\")";
        return false;
    }
    if (!version || version.kind() != JsonKind::kInteger || version.integer() != 1) {
        error = name + ": a summary of another version (this pmi-tool reads version 1)";
        return false;
    }
    const auto Bad = [&](const std::string& what) {
        error = name + ": " + what;
        return false;
    };
    if (!oldName || oldName.kind() != JsonKind::kString || !newName ||
        newName.kind() != JsonKind::kString) {
        return Bad("\"old\" and \"new\" must be strings");
    }
    if (!families || families.kind() != JsonKind::kArray) {
        return Bad("\"onlyFamilies\" must be a list of families");
    }
    for (const JsonValue f : families) {
        // "entities" is a family that a record may name, but not one that this list may hold,
        // though IsKnownFamily accepts it.
        if (f.kind() != JsonKind::kString || !IsKnownFamily(f.text()) || f.text() == "entities") {
            return Bad("\"onlyFamilies\": not a family: " + CompactJson(f));
        }
        top.header.families.emplace_back(f.text());
    }
    const JsonValue index = shard.Find("index"), count = shard.Find("count");
    // RunMerge uses the index to address a list of count + 1 flags, so 1 <= index <= count keeps
    // it in bounds, and the upper limit keeps that list small and the casts to unsigned exact.
    if (!shard || shard.kind() != JsonKind::kObject || shard.size() != 2 || !index || !count ||
        index.kind() != JsonKind::kInteger || count.kind() != JsonKind::kInteger ||
        count.integer() < 1 || count.integer() > 1000000 || index.integer() < 1 ||
        index.integer() > count.integer()) {
        return Bad("\"shard\" must be {\"index\": K, \"count\": N} with 1 <= K <= N");
    }
    const JsonValue corpus = totals.Find("corpusPairs");
    if (!totals || totals.kind() != JsonKind::kObject || !corpus ||
        corpus.kind() != JsonKind::kInteger || corpus.integer() < 0) {
        return Bad("\"totals\" must hold \"corpusPairs\"");
    }
    top.header.oldArgument = std::string(oldName.text());
    top.header.newArgument = std::string(newName.text());
    top.header.shardIndex = static_cast<unsigned>(index.integer());
    top.header.shardCount = static_cast<unsigned>(count.integer());
    top.corpusPairs = static_cast<std::uint64_t>(corpus.integer());
    return true;
}

// The shard a summary says it is, from its "shard" member once read; 0
// while it is not.
unsigned ShardRead(const SummaryReader& reader, unsigned& count) {
    // Asked after each record, while the file is still being read. The index is returned without a
    // check against the count, which CheckTop makes before the summary is accepted; on 0, `count`
    // is left as it was.
    const auto at = reader.members().find("shard");
    if (at == reader.members().end()) {
        return 0;
    }
    const JsonValue index = at->second.root().Find("index"), n = at->second.root().Find("count");
    if (!index || !n || index.kind() != JsonKind::kInteger || n.kind() != JsonKind::kInteger ||
        n.integer() < 1 || n.integer() > 1000000) {
        return 0;
    }
    count = static_cast<unsigned>(n.integer());
    return static_cast<unsigned>(index.integer());
}

// Reads a summary through, checking every record, its place and the totals;
// `seen` marks the pairs of the corpus found so far (in any shard).
bool CheckSummary(const std::string& path, SummaryTop& top, std::vector<bool>& seen, bool first,
                  std::string& error) {
    std::unique_ptr<SummaryReader> reader;
    if (!OpenSummaryFile(path, reader, error)) {
        return false;
    }
    CorpusTotals totals;
    JsonDocument record;
    // Nothing is rendered for output in this pass: RenderPair serves to check the record and to
    // give the numbers that the totals are recomputed from.
    const WantedOutputs none;
    const CorpusHeader header;
    std::uint64_t previous = 0;
    std::size_t count = 0;
    // Records read before the summary said which shard it is (a summary
    // whose members were put in another order): checked at the end.
    std::vector<std::pair<std::uint64_t, std::string>> unchecked;
    const auto Place = [&](std::uint64_t index, const std::string& key, unsigned shard,
                           unsigned shards) {
        // The list grows to the highest index met, so its size minus one is the last pair found in
        // the summaries read so far.
        if (seen.size() <= index) {
            seen.resize(static_cast<std::size_t>(index) + 1, false);
        }
        if (seen[static_cast<std::size_t>(index)]) {
            error =
                path + ": pair " + std::to_string(index) + " (" + key + ") is in another shard too";
            return false;
        }
        if (ShardOf(key, shards) != shard) {
            error = path + ": " + key + " belongs to shard " +
                    std::to_string(ShardOf(key, shards)) + "/" + std::to_string(shards) + ", not " +
                    std::to_string(shard);
            return false;
        }
        seen[static_cast<std::size_t>(index)] = true;
        return true;
    };
    while (reader->Next(record, error)) {
        RenderedPair rendered;
        std::string fault;
        if (!RenderPair(record.root(), header, none, rendered, fault)) {
            error = path + ": pairs[" + std::to_string(count) + "]: " + fault;
            return false;
        }
        // Strictly rising indexes are what RunMerge relies on when it compares just the next
        // record of each summary. The first record is exempt, as `previous` has no value from a
        // record yet.
        if (count > 0 && rendered.index <= previous) {
            error = path + ": pairs[" + std::to_string(count) + "]: not in path order";
            return false;
        }
        previous = rendered.index;
        unsigned shards = 0;
        const unsigned shard = ShardRead(*reader, shards);
        if (shard == 0) {
            unchecked.emplace_back(rendered.index, rendered.path);
        } else if (!Place(rendered.index, rendered.path, shard, shards)) {
            return false;
        }
        totals.Add(rendered);
        ++count;
    }
    // Next returns false at the end and on a fault alike; done() tells them apart, and `error`
    // then holds the fault.
    if (!reader->done()) {
        return false;
    }
    SummaryTop read;
    JsonValue fileTotals;
    if (!CheckTop(*reader, path, read, fileTotals, error)) {
        return false;
    }
    for (const auto& [index, key] : unchecked) {
        if (!Place(index, key, read.header.shardIndex, read.header.shardCount)) {
            return false;
        }
    }
    // Indexes start at 0: in a corpus of 10 pairs, index 10 makes the list 11 long and is refused.
    if (seen.size() > read.corpusPairs) {
        error = path + ": pair " + std::to_string(seen.size() - 1) +
                " is not a pair of the corpus (" + std::to_string(read.corpusPairs) + " pairs)";
        return false;
    }
    // The size of the whole corpus cannot be counted from one shard, so it is taken from the file;
    // the other totals are recomputed and must match.
    totals.corpusPairs = read.corpusPairs;
    JsonDocument recomputed;
    std::string fault;
    if (!recomputed.Parse(totals.Json(), fault) || !SameJson(recomputed.root(), fileTotals)) {
        error = path + ": the totals are not those of its pairs (edited, or cut short?)";
        return false;
    }
    // The first summary sets what the others must agree with. OLD and NEW are compared as text and
    // the families in order, so another spelling of the same path counts as another diff.
    if (first) {
        top = read;
    } else if (read.header.oldArgument != top.header.oldArgument ||
               read.header.newArgument != top.header.newArgument ||
               read.header.families != top.header.families ||
               read.header.shardCount != top.header.shardCount ||
               read.corpusPairs != top.corpusPairs) {
        error = path + ": a shard of another diff (its corpus, options or number of shards differ)";
        return false;
    }
    top.header.shardIndex = read.header.shardIndex;  // of the last one read
    return true;
}

}  // namespace

unsigned DefaultJobs() {
#if defined(__linux__)
    cpu_set_t set;
    // Counts the CPUs this process may run on: confined to 4 of 64, it gets 4 jobs, not 64.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    // hardware_concurrency may return 0 when the number is not known, and a run needs at least one
    // thread.
    return std::max(1u, std::thread::hardware_concurrency());
}

int RunCorpusDiff(const std::string& oldArgument, const std::string& newArgument,
                  const CorpusOptions& options, bool progress, std::ostream& out,
                  std::ostream& err) {
    // Checked first, and both sides are opened before the outputs are begun, so a bad argument is
    // reported before any output is started.
    const std::string conflict = OutputConflict({oldArgument, newArgument}, options.files);
    if (!conflict.empty()) {
        err << "pmi-tool: " << conflict << "\n";
        return kExitError;
    }
    std::string error;
    std::unique_ptr<CorpusSide> oldSide = OpenCorpusSide(oldArgument, error);
    std::unique_ptr<CorpusSide> newSide = oldSide ? OpenCorpusSide(newArgument, error) : nullptr;
    if (!newSide) {
        err << "pmi-tool: " << error << "\n";
        return kExitError;
    }
    const bool shown = progress && !options.quiet && IsTerminal(stderr);
    std::uint64_t total = 0;
    if (shown) {
        // The pairs of the shard, counted first for the time left.
        std::unique_ptr<CorpusSide> a = OpenCorpusSide(oldArgument, error);
        // Counting uses up a CorpusPairs, so the sides are opened a second time for it. If that
        // fails the total stays 0 and the line shows no time left; the run itself is not affected.
        std::unique_ptr<CorpusSide> b = a ? OpenCorpusSide(newArgument, error) : nullptr;
        if (b) {
            CorpusPairs counting(std::move(a), std::move(b));
            for (PairJob job; counting.Next(job);) {
                total += ShardOf(job.path, options.shardCount) == options.shardIndex ? 1 : 0;
            }
        }
    }
    CorpusHeader header{oldArgument, newArgument, options.families, options.shardIndex,
                        options.shardCount};
    CorpusOutputs outputs(header, options.files, out);
    if (!outputs.Begin(error)) {
        err << "pmi-tool: " << error << "\n";
        return kExitError;
    }
    CorpusPairs pairs(std::move(oldSide), std::move(newSide));
    Progress line(err, shown, total);
    Run run(pairs, options, outputs, line);
    const unsigned jobs = options.jobs == 0 ? DefaultJobs() : options.jobs;
    const bool ran = run.Go(jobs, error);
    line.Clear();
    // The count is asked for after Go has succeeded, when the list has been read to its end, pairs
    // of other shards included. After a failed run Finish is not called.
    if (!ran || !outputs.Finish(pairs.count(), error)) {
        err << "pmi-tool: " << error << "\n";
        return kExitError;
    }
    return outputs.totals().ExitCode();
}

int RunMerge(const std::vector<std::string>& summaries, const OutputFiles& files, std::ostream& out,
             std::ostream& err) {
    const std::string conflict = OutputConflict(summaries, files);
    if (!conflict.empty()) {
        err << "pmi-tool: " << conflict << "\n";
        return kExitError;
    }
    // Every summary checked whole before anything is written.
    SummaryTop top;
    std::vector<bool> seen, shards;
    std::string error;
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        if (!CheckSummary(summaries[i], top, seen, i == 0, error)) {
            err << "pmi-tool: " << error << "\n";
            return kExitError;
        }
        if (i == 0) {
            // One flag more than there are shards, so that shard k is at index k and 0 stays
            // unused.
            shards.assign(top.header.shardCount + 1, false);
        }
        // A repeated shard that holds pairs already fails in CheckSummary at its first pair; this
        // catches one without pairs.
        if (shards[top.header.shardIndex]) {
            err << "pmi-tool: " << summaries[i] << ": shard " << top.header.shardIndex << "/"
                << top.header.shardCount << " is given twice\n";
            return kExitError;
        }
        shards[top.header.shardIndex] = true;
    }
    for (unsigned k = 1; k <= top.header.shardCount; ++k) {
        if (!shards[k]) {
            err << "pmi-tool: shard " << k << "/" << top.header.shardCount
                << " is missing: every shard of the diff is needed\n";
            return kExitError;
        }
    }
    // Both tests are needed: of 5 pairs, finding 0 to 3 gives a list of 4 with no gap, while
    // finding 0, 1, 3 and 4 gives a full length with a gap at 2.
    if (seen.size() != top.corpusPairs ||
        std::find(seen.begin(), seen.end(), false) != seen.end()) {
        err << "pmi-tool: the shards do not hold every pair of the corpus\n";
        return kExitError;
    }

    // The records of every shard in path order, as one run writes them.
    CorpusHeader header = top.header;
    // The merged result is presented as shard 1 of 1, the same header values as a run without
    // shards.
    header.shardIndex = header.shardCount = 1;
    CorpusOutputs outputs(header, files, out);
    if (!outputs.Begin(error)) {
        err << "pmi-tool: " << error << "\n";
        return kExitError;
    }
    // One summary being read again, with its next record not yet written. Holding one record for
    // each summary keeps the merge from loading the files whole.
    struct Source {
        std::unique_ptr<SummaryReader> reader;
        JsonDocument record;
        bool has = false;
    };
    std::vector<Source> sources(summaries.size());
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        if (!OpenSummaryFile(summaries[i], sources[i].reader, error)) {
            err << "pmi-tool: " << error << "\n";
            return kExitError;
        }
        sources[i].has = sources[i].reader->Next(sources[i].record, error);
    }
    const WantedOutputs wanted = outputs.wanted();
    for (;;) {
        Source* next = nullptr;
        for (Source& s : sources) {
            // The lowest index among the next records goes first: summaries holding 0, 3 and 1, 2
            // are written as 0, 1, 2, 3. There are no ties, since the check refused an index found
            // twice.
            if (s.has && (next == nullptr || s.record.root().Find("index").integer() <
                                                 next->record.root().Find("index").integer())) {
                next = &s;
            }
        }
        if (next == nullptr) {
            break;
        }
        RenderedPair rendered;
        if (!RenderPair(next->record.root(), header, wanted, rendered, error) ||
            !outputs.Add(rendered, error)) {
            err << "pmi-tool: " << error << "\n";
            return kExitError;
        }
        // The record is replaced here, so this must come after it has been rendered and added.
        next->has = next->reader->Next(next->record, error);
        if (!next->has && !next->reader->done()) {
            err << "pmi-tool: " << error << " (changed since it was checked)\n";
            return kExitError;
        }
    }
    if (!outputs.Finish(top.corpusPairs, error)) {
        err << "pmi-tool: " << error << "\n";
        return kExitError;
    }
    return outputs.totals().ExitCode();
}

int RunDiffWorker() {
    // Must come before the first message is read. From here on standard output carries records to
    // the parent, so nothing else may be printed there.
    UseStandardStreamsForMessages();
    std::string request;
    // The end of the input is the normal way for a worker to finish, with exit code 0.
    while (ReadMessage(stdin, request)) {
        PairJob job;
        std::vector<std::string> families;
        if (!FromRequest(request, job, families)) {
            return 1;
        }
        std::string record;
        // The record is sent back whatever PairRecord returns, since the parent waits for one
        // answer to each request.
        PairRecord(job, families, PartFiles::kLoad, record);
        if (!WriteMessage(stdout, record)) {
            return 1;
        }
    }
    return 0;
}

}  // namespace pmi_tool
