// The kernel's side of the host-function contract: registration, session,
// part saving and loading, and rollback marks, all through the registered
// host functions.
#include "host_client.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "kernel_state.h"
#include "part_file.h"

namespace simkernel {

using detail::ByteSink;
using detail::Encoding;
using detail::ImageKind;
using detail::RecordEncoder;

namespace {

// These codes go to the host functions or come back from them, so they must agree with the values
// the host uses. They can't be renumbered on this side alone.
constexpr int kGuiseRollback = 1;
constexpr int kGuiseTransmit = 4;
constexpr int kCloseKeep = 1;
constexpr int kCloseDelete = 2;
constexpr int kEndOfFile = 4;
constexpr int kFileNotFound = 2;
constexpr std::size_t kChunk = 64 * 1024;   // one transfer to or from a file
// A delta call takes its length as unsigned, while buffer sizes are std::size_t, so snapshots
// travel in pieces of at most 1 GiB. One of 1.5 GiB takes two calls.
constexpr unsigned kDeltaPiece = 1u << 30;  // one transfer to or from a delta
constexpr std::size_t kMagicProbe = 4096;   // what is read to see the encoding
// Negative, to keep it apart from the host's own codes. SinkFailure turns it into a message of its
// own instead of looking it up as a host status.
constexpr int kSpoolMismatch = -1;          // the rollback file does not hold what was spooled

// Ties the mark number that callers use to the key under which the host keeps its delta.
struct MarkRecord {
    int mark = 0;
    unsigned key = 0;
};

// The marks stand in the order they were set, which RollBack relies on when it drops the later
// ones. nextMark isn't put back by a stop or a reset, so a number given out earlier isn't used
// again in the same process.
struct Client {
    bool registered = false;
    HostFunctions host;
    bool started = false;
    std::vector<MarkRecord> marks;
    int nextMark = 1;
};

Client& C() {
    // Never destroyed, like the kernel state.
    static Client* client = new Client;
    return *client;
}

// Supplies the wording when the host gives no reason of its own. A code without a case here still
// gives a message, but one that says the status is unknown.
const char* ServiceStatusText(int status) {
    switch (status) {
        case 1:
            return "invalid file name";
        case 2:
            return "file not found";
        case 3:
            return "file cannot be created";
        case 4:
            return "end of file";
        case 10:
            return "too many open files, or the file cannot be created";
        case 12:
            return "write failed";
        case 13:
            return "read error";
        case 14:
            return "close failed";
        case 15:
            return "no memory";
        case 99:
            return "session not started, bad stream or no memory";
        case 565:
            return "bad delta key or state";
        case 901:
            return "no memory for the delta";
        case 1082:
            return "read past the end of the delta";
        default:
            return "unknown status";
    }
}

// A hostStatus of 0 means that the failure was found on the kernel's side and no host code belongs
// to it.
HostResult Fail(int status, std::string message, int hostStatus = 0) {
    HostResult r;
    r.status = status;
    r.hostStatus = hostStatus;
    r.message = std::move(message);
    return r;
}

// The host's reason for the failure of `function`, or "" when it tells none
// (or tells one of another call).
std::string HostReason(const char* function) {
    // lastFileError is optional at registration, so the pointer is tested as well as the text it
    // returns.
    const char* (*reason)() = C().host.lastFileError;
    const std::string text = reason != nullptr && reason() != nullptr ? reason() : "";
    const std::size_t n = std::strlen(function);
    // The text must begin with the function's name followed by a blank or a colon. For FFREAD,
    // "FFREAD: disk" is taken and "FFREADX: disk" is not. The size test comes first so that
    // text[n] is a character of the text.
    const bool ofThisCall =
        text.size() > n && text.compare(0, n, function) == 0 && (text[n] == ' ' || text[n] == ':');
    return ofThisCall ? text : "";
}

// Puts the host's own reason after `what` if it has one for this call. Otherwise the message is
// built from the code: FFREAD with 13 gives "FFREAD reported 13 (read error)". The code itself
// also goes into hostStatus.
HostResult HostFail(const char* function, int hostStatus, const std::string& what) {
    const std::string reason = HostReason(function);
    return Fail(
        kHostFailure,
        what + ": " +
            (!reason.empty() ? reason
                             : function + std::string(" reported ") + std::to_string(hostStatus) +
                                   " (" + ServiceStatusText(hostStatus) + ")"),
        hostStatus);
}

// A result of another kind carrying the same failure.
template <typename Result>
Result As(HostResult failure) {
    Result result;
    // Assigns the HostResult base alone, so Result must derive from it. Its further members, such
    // as a part or a mark, keep their defaults.
    static_cast<HostResult&>(result) = std::move(failure);
    return result;
}

// Registered and started, or why not.
HostResult Ready() {
    // Registration is tested first, so the message names the earliest step that the caller has
    // left out.
    if (!C().registered) {
        return Fail(kNoHost, "no host functions registered");
    }
    if (!C().started) {
        return Fail(kNoSession, "the kernel session is not started");
    }
    return {};
}

// A growable byte buffer in memory of the host's FMALLO.
class HostBuffer : public ByteSink {
  public:
    // Keeps a reference to the host functions, which must stay in place until the destructor has
    // given the block back through FMFREE.
    explicit HostBuffer(const HostFunctions& host) : host_(host) {}
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    ~HostBuffer() override { Free(); }

    // A failure sticks: after one failed Reserve, later bytes are dropped. An encoder can
    // therefore write a whole image and its caller test Failed() once at the end.
    void Append(const char* data, std::size_t n) override {
        if (n == 0 || !Reserve(size_ + n)) {
            return;
        }
        std::memcpy(data_ + size_, data, n);
        size_ += n;
    }

    // Makes room for n bytes in total, not for n more. The contents are kept but the block may
    // move, so pointers taken from Data() or End() before the call must be fetched again.
    bool Reserve(std::size_t n) {
        if (failed_) {
            return false;
        }
        if (n <= capacity_) {
            return true;
        }
        // FMALLO takes its size as an int, so a larger request fails here without a call. It gets
        // 15, the host's code for no memory.
        if (n > static_cast<std::size_t>(INT_MAX)) {
            failed_ = true;
            status_ = 15;
            return false;
        }
        // Doubling keeps the number of copies low while a buffer grows. A full block of 65,536
        // bytes that needs 65,636 becomes one of 131,072, and the 4,096 of a first probe still
        // gets 65,536. When the doubled size no longer fits an int, exactly n is asked for.
        std::size_t want = std::max<std::size_t>({n, capacity_ * 2, kChunk});
        if (want > static_cast<std::size_t>(INT_MAX)) {
            want = n;
        }
        int size = static_cast<int>(want);
        char* block = nullptr;
        int status = 0;
        host_.fmallo(&size, &block, &status);
        // A null block counts as a failure even with status 0, and is then reported as no memory.
        // The old block and its contents stay until the destructor.
        if (status != 0 || block == nullptr) {
            failed_ = true;
            status_ = status != 0 ? status : 15;
            return false;
        }
        if (size_ > 0) {
            std::memcpy(block, data_, size_);
        }
        // Frees the old block only after its bytes have been copied. Free() resets the pointer and
        // the capacity but not size_, which therefore still counts the copied bytes.
        Free();
        data_ = block;
        capacity_ = want;
        return true;
    }

    // Keeps the block for further use, and keeps an earlier failure too.
    void Clear() { size_ = 0; }
    // Counts in n bytes written in place after Reserve.
    void Commit(std::size_t n) { size_ += n; }
    char* Data() { return data_; }
    // The place for the next bytes. Readers fill it directly after a Reserve and then call Commit.
    char* End() { return data_ + size_; }
    std::size_t Size() const { return size_; }
    bool Failed() const { return failed_; }
    int Status() const { return status_; }

  private:
    void Free() {
        if (data_ == nullptr) {
            return;
        }
        // capacity_ is the size that was asked of FMALLO, so the host gets the same number back.
        int size = static_cast<int>(capacity_);
        int status = 0;
        host_.fmfree(&size, &data_, &status);
        data_ = nullptr;
        capacity_ = 0;
    }

    const HostFunctions& host_;
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    bool failed_ = false;
    int status_ = 0;
};

// Why a sink failed: the host function and its status, or no memory.
struct SinkError {
    // Null means that nothing has failed. The sinks stop working once it is set, so it tells the
    // first failure. The pointer is kept as it is, so it has to be a string literal.
    const char* function = nullptr;
    int status = 0;
};

// An open stream of the host, closed on every way out.
class HostFile {
  public:
    HostFile(const HostFunctions& host, int guise) : host_(host), guise_(guise) {}
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    ~HostFile() { Close(closeAction_); }

    int* StreamOut() { return &stream_; }
    int Stream() const { return stream_; }
    int Guise() const { return guise_; }
    // To be called once the host's open has reported 0. A stream number of 0 or less still counts
    // as not open, and Close then does nothing.
    void Opened() { open_ = stream_ > 0; }
    bool IsOpen() const { return open_; }
    // What the destructor does: keep the file, or delete it (files being written).
    void CloseWith(int action) { closeAction_ = action; }

    int Close(int action) {
        if (!open_) {
            return 0;
        }
        // Cleared before the call, so FFCLOS runs once per opened stream even if it fails. After
        // an explicit Close the destructor has nothing left to do.
        open_ = false;
        int status = 0;
        host_.ffclos(&guise_, &stream_, &action, &status);
        return status;
    }

    // Writes all of the bytes; the host's status.
    int Write(const char* data, std::size_t size) {
        // Sends 150,000 bytes as 65,536, 65,536 and 18,928. Size 0 makes no host call and
        // succeeds. After a failure the chunks before it remain in the file, so the caller must
        // give the file up.
        while (size > 0) {
            const int length = static_cast<int>(std::min<std::size_t>(size, kChunk));
            int status = 0;
            host_.ffwrit(&guise_, &stream_, &length, data, &status);
            if (status != 0) {
                return status;
            }
            data += length;
            size -= static_cast<std::size_t>(length);
        }
        return 0;
    }

    // Reads up to maxLength bytes (a line of a text file); status 4 at the end.
    int Read(char* buffer, int maxLength, int& count) {
        int status = 0;
        // Zeroed first, so that count is 0 if a failing call doesn't set it.
        count = 0;
        host_.ffread(&guise_, &stream_, &maxLength, buffer, &count, &status);
        return status;
    }

  private:
    const HostFunctions& host_;
    int guise_;
    int stream_ = -1;
    bool open_ = false;
    // Stays 0 for files being read and for the rollback file; SavePart changes it for the file it
    // writes.
    int closeAction_ = 0;
};

// The transmit file being written: bytes are gathered in a host buffer and
// written in chunks; the checksum runs over every byte in file order.
class TransmitSink : public ByteSink {
  public:
    TransmitSink(const HostFunctions& host, HostFile& file) : buffer_(host), file_(file) {}

    void Append(const char* data, std::size_t n) override {
        if (error_.function != nullptr) {
            return;
        }
        // Summed before buffering, so Sum() includes bytes that haven't reached the file yet.
        // SavePart relies on this when it takes the sum without flushing first.
        sum_ = detail::Checksum(sum_, data, n);
        buffer_.Append(data, n);
        if (buffer_.Failed()) {
            error_ = {"FMALLO", buffer_.Status()};
            return;
        }
        // A write is started once 64 KiB have gathered. A smaller rest stays in memory until Flush
        // is called, which the destructor does not do.
        if (buffer_.Size() >= kChunk) {
            Flush();
        }
    }

    void Flush() {
        if (error_.function != nullptr || buffer_.Size() == 0) {
            return;
        }
        const int status = file_.Write(buffer_.Data(), buffer_.Size());
        if (status != 0) {
            error_ = {"FFWRIT", status};
        }
        // Emptied after a failed write as well; error_ is set by then, and later calls return at
        // once.
        buffer_.Clear();
    }

    std::uint64_t Sum() const { return sum_; }
    const SinkError& Error() const { return error_; }

  private:
    HostBuffer buffer_;
    HostFile& file_;
    std::uint64_t sum_ = detail::kChecksumStart;
    SinkError error_;
};

// Scratch storage for the records of a part while its definitions are
// gathered: the rollback file, or memory when the host grants none.
class Spool : public ByteSink {
  public:
    explicit Spool(const HostFunctions& host)
        : host_(host), file_(host, kGuiseRollback), buffer_(host) {
        const int guise = kGuiseRollback;
        const int firstSize = 0;
        const int secondSize = static_cast<int>(kChunk);
        int granted = 0;
        int status = 0;
        host_.ffoprb(&guise, &firstSize, &secondSize, &granted, file_.StreamOut(), &status);
        // A refused rollback file is no error. file_ stays closed, OnFile() stays false, and the
        // records gather in buffer_ instead.
        if (status == 0) {
            file_.Opened();
        }
    }

    bool OnFile() const { return file_.IsOpen(); }

    void Append(const char* data, std::size_t n) override {
        if (error_.function != nullptr) {
            return;
        }
        buffer_.Append(data, n);
        // Counts the bytes handed in, whether in the file or still in buffer_. Finish and CopyTo
        // compare the file with this number.
        spooled_ += n;
        if (buffer_.Failed()) {
            error_ = {"FMALLO", buffer_.Status()};
            return;
        }
        // Without a file nothing is flushed, and buffer_ grows until it holds the records of the
        // whole part.
        if (OnFile() && buffer_.Size() >= kChunk) {
            FlushToFile();
        }
    }

    // Ends the writing: the spooled bytes must all be in the file.
    void Finish() {
        if (!OnFile() || error_.function != nullptr) {
            return;
        }
        // The rest in buffer_ has to reach the file now, because CopyTo clears that buffer and
        // reads into it. Finish must therefore run after the last Append and before CopyTo.
        FlushToFile();
        if (error_.function != nullptr) {
            return;
        }
        int position = -1;
        int status = 0;
        const int guise = kGuiseRollback;
        const int stream = file_.Stream();
        // After the last write the file position must equal spooled_. This finds bytes lost by a
        // host whose writes had all reported success.
        host_.fftell(&guise, &stream, &position, &status);
        if (status != 0) {
            error_ = {"FFTELL", status};
        } else if (position < 0 || static_cast<std::size_t>(position) != spooled_) {
            error_ = {"FFTELL", kSpoolMismatch};
        }
    }

    // Copies everything spooled to the sink, from the start.
    void CopyTo(TransmitSink& out) {
        if (error_.function != nullptr) {
            return;
        }
        if (!OnFile()) {
            // Without a file the buffer still holds everything, so one Append passes it on.
            out.Append(buffer_.Data(), buffer_.Size());
            return;
        }
        const int guise = kGuiseRollback;
        const int stream = file_.Stream();
        const int start = 0;
        int status = 0;
        // The stream stands at its end after writing, so it is put back to 0 before reading.
        host_.ffseek(&guise, &stream, &start, &status);
        if (status != 0) {
            error_ = {"FFSEEK", status};
            return;
        }
        buffer_.Clear();
        if (!buffer_.Reserve(kChunk)) {
            error_ = {"FMALLO", buffer_.Status()};
            return;
        }
        std::size_t copied = 0;
        while (true) {
            int count = 0;
            // Reads into the start of buffer_, over the previous chunk. That is possible because
            // out.Append copies the bytes or writes them out before it returns. A read may return
            // less than a full chunk; the loop ends at status 4.
            status = file_.Read(buffer_.Data(), static_cast<int>(kChunk), count);
            if (status == kEndOfFile) {
                break;
            }
            if (status != 0) {
                error_ = {"FFREAD", status};
                return;
            }
            // A failure of `out` isn't noticed here: out ignores the further bytes and SavePart
            // asks for its error afterwards.
            out.Append(buffer_.Data(), static_cast<std::size_t>(count));
            copied += static_cast<std::size_t>(count);
        }
        // The second check of the rollback file, this time on what could be read back. Too few or
        // too many bytes both fail, so a damaged spool isn't saved as a complete part.
        if (copied != spooled_) {
            error_ = {"FFREAD", kSpoolMismatch};
        }
    }

    const SinkError& Error() const { return error_; }

  private:
    void FlushToFile() {
        const int status = file_.Write(buffer_.Data(), buffer_.Size());
        if (status != 0) {
            error_ = {"FFWRIT", status};
        }
        buffer_.Clear();
    }

    const HostFunctions& host_;
    HostFile file_;  // deleted by the host when closed
    HostBuffer buffer_;
    std::size_t spooled_ = 0;
    SinkError error_;
};

// Needs an error that is set, since function goes to strcmp. A failed FMALLO becomes kNoMemory, a
// spool mismatch gets its own text, and the rest goes through HostFail for the host's reason.
HostResult SinkFailure(const SinkError& error, const std::string& what) {
    if (std::strcmp(error.function, "FMALLO") == 0) {
        return Fail(kNoMemory,
                    what + ": no memory for the kernel's buffer (FMALLO reported " +
                        std::to_string(error.status) + ")",
                    error.status);
    }
    if (error.status == kSpoolMismatch) {
        return Fail(kHostFailure, what + ": " + error.function +
                                      " found the rollback file not holding what was written");
    }
    return HostFail(error.function, error.status, what);
}

// ---- Loading --------------------------------------------------------------------

// Opens the key for reading with a format code, header skipped.
int OpenForReading(HostFile& file, const std::string& key, int format) {
    const int guise = kGuiseTransmit;
    const int length = static_cast<int>(key.size());
    const int headerFlag = 1;
    int status = 0;
    // The key is passed as a pointer and a length. The stream counts as open only after status 0.
    C().host.ffoprd(&guise, &format, key.data(), &length, &headerFlag, file.StreamOut(), &status);
    if (status == 0) {
        file.Opened();
    }
    return status;
}

// The encoding a file's first line announces, or none when it is no part file.
bool AnnouncedFormat(const char* data, std::size_t size, int& format) {
    // If the bytes hold no newline, all of them are taken as the line. The encoding word needs a
    // blank on both sides, so one standing at the very end isn't recognised. When the answer is
    // false, `format` is unchanged.
    const char* eol = static_cast<const char*>(std::memchr(data, '\n', size));
    const std::string line(data, eol != nullptr ? static_cast<std::size_t>(eol - data) : size);
    if (line.rfind("SIMKERNEL-PART ", 0) != 0) {
        return false;
    }
    if (line.find(" binary ") != std::string::npos) {
        format = static_cast<int>(PartFormat::kBinary);
        return true;
    }
    if (line.find(" text ") != std::string::npos) {
        format = static_cast<int>(PartFormat::kText);
        return true;
    }
    return false;
}

// Reads the rest of the file into the buffer.
HostResult ReadRest(HostFile& file, HostBuffer& buffer, const std::string& what) {
    while (true) {
        // Room for a full chunk is made before End() is taken, because Reserve may move the block.
        // The bytes of the first probe stay in front, so the buffer ends up holding the whole
        // file.
        if (!buffer.Reserve(buffer.Size() + kChunk)) {
            return SinkFailure({"FMALLO", buffer.Status()}, what);
        }
        int count = 0;
        const int status = file.Read(buffer.End(), static_cast<int>(kChunk), count);
        if (status == kEndOfFile) {
            return {};
        }
        if (status != 0) {
            return HostFail("FFREAD", status, what);
        }
        buffer.Commit(static_cast<std::size_t>(count));
    }
}

// Opens the key with a format code and reads it whole. A file that announces
// the other encoding is opened again with that format, so that a binary file
// is never read through the text path.
LoadResult ReadPartFile(const std::string& key, int format, int fallbackFormat,
                        HostBuffer& buffer) {
    LoadResult result;
    const std::string what = "cannot read part file '" + key + "'";
    // The second pass is for a file in the other encoding. LoadPart(key) opens as text; if the
    // first line announces binary, the stream is closed and the key is opened once more as binary.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HostFile file(C().host, kGuiseTransmit);
        int status = OpenForReading(file, key, format);
        // Only a missing file leads to the fallback; other failures are reported for the format
        // asked for. `format` changes along with it, since the announcement is compared with the
        // format that was really opened.
        if (status == kFileNotFound && fallbackFormat != 0) {
            format = fallbackFormat;
            status = OpenForReading(file, key, format);
        }
        // Spent after the first opening, so the second pass looks under the announced format
        // alone.
        fallbackFormat = 0;
        if (status != 0) {
            // End of file while opening means that the header was cut off. That is a fault of the
            // file's contents, so it isn't reported as a host failure.
            HostResult r = status == kEndOfFile
                               ? Fail(kTruncatedFile, what + ": it ends inside its header", status)
                               : HostFail("FFOPRD", status, what);
            return As<LoadResult>(r);
        }
        // Both passes share the buffer, so the probe of the first must not stay in front of the
        // second's bytes.
        buffer.Clear();
        // The first line, or the first bytes, tell the encoding.
        if (!buffer.Reserve(kMagicProbe)) {
            return As<LoadResult>(SinkFailure({"FMALLO", buffer.Status()}, what));
        }
        int count = 0;
        status = file.Read(buffer.End(), static_cast<int>(kMagicProbe), count);
        if (status != 0 && status != kEndOfFile) {
            return As<LoadResult>(HostFail("FFREAD", status, what));
        }
        if (status == 0) {
            buffer.Commit(static_cast<std::size_t>(count));
        }
        // Starts as the current format, so a file whose first line isn't recognised is not opened
        // again. Decode then judges its contents.
        int announced = format;
        if (AnnouncedFormat(buffer.Data(), buffer.Size(), announced) && announced != format &&
            attempt == 0) {
            format = announced;
            continue;  // the file is closed on the way round
        }
        // If the probe already met the end, the file has no contents after its header. The buffer
        // stays empty and there is nothing more to read.
        if (status == 0) {
            HostResult r = ReadRest(file, buffer, what);
            if (!r.ok()) {
                return As<LoadResult>(r);
            }
        }
        // Closed here rather than by the destructor, which would drop the status.
        status = file.Close(0);
        if (status != 0) {
            return As<LoadResult>(HostFail("FFCLOS", status, what));
        }
        result.format = static_cast<PartFormat>(format);
        return result;
    }
    return As<LoadResult>(Fail(kCorruptFile, what + ": its encoding changes between readings"));
}

LoadResult LoadPartWith(const std::string& key, int format, int fallbackFormat) {
    LoadResult result;
    HostResult ready = Ready();
    if (!ready.ok()) {
        return As<LoadResult>(ready);
    }
    // A key of 1024 characters passes, one of 1025 is refused before any host call. SavePart has
    // the same limit, and the two should stay alike.
    if (key.size() > 1024 || key.find('\0') != std::string::npos) {
        return As<LoadResult>(Fail(kBadArgument, "invalid key '" + key + "'"));
    }
    HostBuffer buffer(C().host);
    result = ReadPartFile(key, format, fallbackFormat, buffer);
    if (!result.ok()) {
        return result;
    }
    detail::Image image;
    // The file is read and decoded completely before ApplyPart touches the kernel state, so a
    // failed read or a file that can't be decoded adds nothing to it.
    detail::Outcome outcome = detail::Decode(buffer.Data(), buffer.Size(), image);
    // Part files and session snapshots share one encoding, so Decode can accept either. A snapshot
    // describes a whole session and is meant for RestoreSession, so it is refused here.
    if (outcome.status == 0 && image.kind != ImageKind::kPart) {
        outcome = {kCorruptFile, "it holds a session snapshot, not a part", 0};
    }
    if (outcome.status == 0) {
        outcome = detail::ApplyPart(image);
    }
    if (outcome.status != 0) {
        return As<LoadResult>(
            Fail(outcome.status, "cannot load part file '" + key + "': " + outcome.message));
    }
    result.part = outcome.part;
    return result;
}

// ---- Marks ------------------------------------------------------------------------

// Deletes the deltas of the marks from index `from` on.
void DropMarksFrom(std::size_t from) {
    Client& c = C();
    // The deltas are deleted while the records still hold their keys. `from` may equal the number
    // of marks, as when RollBack goes to the newest one, and then nothing happens.
    for (std::size_t i = from; i < c.marks.size(); ++i) {
        c.host.deltaDelete(c.marks[i].key);
    }
    c.marks.resize(std::min(from, c.marks.size()));
}

}  // namespace

namespace detail {

void ResetHostClient() {
    Client& c = C();
    // The deltas and the session are given up while the host functions are still registered, since
    // the lines below forget them. A failure of FSTOP is ignored and the client is reset in any
    // case.
    if (c.started) {
        DropMarksFrom(0);
        int status = 0;
        c.host.fstop(&status);
    }
    c.started = false;
    c.registered = false;
    c.host = HostFunctions{};
    c.marks.clear();
}

}  // namespace detail

// ---- Registration and session -------------------------------------------------

HostResult RegisterHostFunctions(const HostFunctions& host) {
    // The marks of a running session have their deltas with the host registered now. Another host
    // wouldn't know their keys, so StopSession has to come first.
    if (C().started) {
        return Fail(kSessionStarted, "host functions cannot change while the session runs");
    }
    // One row per function that must be present; a new required function needs a row here.
    // lastFileError is left out on purpose, as HostReason copes without it. If one is missing, an
    // earlier registration stays in force.
    const std::pair<const char*, bool> members[] = {
        {"FSTART", host.fstart != nullptr},
        {"FSTOP", host.fstop != nullptr},
        {"FMALLO", host.fmallo != nullptr},
        {"FMFREE", host.fmfree != nullptr},
        {"FFOPRD", host.ffoprd != nullptr},
        {"FFOPWR", host.ffopwr != nullptr},
        {"FFOPRB", host.ffoprb != nullptr},
        {"FFREAD", host.ffread != nullptr},
        {"FFWRIT", host.ffwrit != nullptr},
        {"FFSEEK", host.ffseek != nullptr},
        {"FFTELL", host.fftell != nullptr},
        {"FFCLOS", host.ffclos != nullptr},
        {"FRU_delta_open_for_write", host.deltaOpenForWrite != nullptr},
        {"FRU_delta_write", host.deltaWrite != nullptr},
        {"FRU_delta_close", host.deltaClose != nullptr},
        {"FRU_delta_open_for_read", host.deltaOpenForRead != nullptr},
        {"FRU_delta_read", host.deltaRead != nullptr},
        {"FRU_delta_delete", host.deltaDelete != nullptr},
    };
    for (const auto& [name, present] : members) {
        if (!present) {
            return Fail(kBadArgument, std::string("host function ") + name + " is missing");
        }
    }
    C().host = host;
    C().registered = true;
    return {};
}

bool HostFunctionsRegistered() {
    return C().registered;
}

HostResult StartSession() {
    Client& c = C();
    if (!c.registered) {
        return Fail(kNoHost, "no host functions registered");
    }
    if (c.started) {
        return Fail(kSessionStarted, "the kernel session is already started");
    }
    int status = 0;
    c.host.fstart(&status);
    if (status != 0) {
        return HostFail("FSTART", status, "cannot start the kernel session");
    }
    // Set after FSTART has succeeded, so a failed start can simply be tried again.
    c.started = true;
    return {};
}

HostResult StopSession() {
    HostResult ready = Ready();
    if (!ready.ok()) {
        return ready;
    }
    Client& c = C();
    // The deltas go while the host's session still runs. After that the session counts as stopped
    // even when FSTOP reports a failure, and StartSession may be called again.
    DropMarksFrom(0);
    c.started = false;
    int status = 0;
    c.host.fstop(&status);
    if (status != 0) {
        return HostFail("FSTOP", status, "cannot stop the kernel session");
    }
    return {};
}

bool SessionStarted() {
    return C().started;
}

// ---- Parts --------------------------------------------------------------------------

HostResult SavePart(int part, const std::string& key, PartFormat format) {
    HostResult ready = Ready();
    if (!ready.ok()) {
        return ready;
    }
    if (format != PartFormat::kBinary && format != PartFormat::kText) {
        return Fail(kBadArgument, "unknown part format");
    }
    if (key.size() > 1024 || key.find('\0') != std::string::npos) {
        return Fail(kBadArgument, "invalid key '" + key + "'");
    }
    const detail::Entity* body = detail::FindEntity(part);
    // A body that belongs to another part is refused too: only a top-level one can be saved.
    if (body == nullptr || body->classToken != kClassBody || body->part != 0) {
        return Fail(kBadTag, std::to_string(part) + " is not a part");
    }

    const std::string what = "cannot save part " + std::to_string(part) + " as '" + key + "'";
    const HostFunctions& host = C().host;
    const detail::State& state = detail::St();
    const Encoding encoding = format == PartFormat::kText ? Encoding::kText : Encoding::kBinary;
    try {
        // Walk the part once: its records go to scratch storage while the
        // definitions they use are gathered, since those come first in the file.
        const std::vector<int> entities = detail::PartEntities(part);
        std::set<int> definitions;
        Spool spool(host);
        RecordEncoder records(encoding, spool);
        for (int tag : entities) {
            const detail::Entity& entity = state.entities.at(tag);
            for (int attribute : entity.attribs) {
                // The set keeps a definition once however many attributes use it, and orders them
                // by tag. Its size is the count in the header and in the definitions heading.
                definitions.insert(state.attribs.at(attribute).attdef);
            }
            records.EntityWithAttributes(tag, entity, state);
        }
        spool.Finish();
        // Tested before FFOPWR, so a failure while spooling leaves no transmit file behind.
        if (spool.Error().function != nullptr) {
            return SinkFailure(spool.Error(), what);
        }

        HostFile file(host, kGuiseTransmit);
        // For a binary part with 12 entities and 3 definitions this ends in
        // "ENCODING=binary;ENTITIES=12;DEFINITIONS=3;". It goes to FFOPWR directly and not through
        // TransmitSink, so the checksum doesn't cover it.
        const std::string header =
            "PART_FORMAT=" + std::to_string(detail::kPartFormatVersion) +
            ";ENCODING=" + (encoding == Encoding::kText ? "text" : "binary") +
            ";ENTITIES=" + std::to_string(entities.size()) +
            ";DEFINITIONS=" + std::to_string(definitions.size()) + ";";
        const int guise = kGuiseTransmit;
        const int formatCode = static_cast<int>(format);
        const int keyLength = static_cast<int>(key.size());
        const int headerLength = static_cast<int>(header.size());
        int status = 0;
        host.ffopwr(&guise, &formatCode, key.data(), &keyLength, header.data(), &headerLength,
                    file.StreamOut(), &status);
        if (status != 0) {
            return HostFail("FFOPWR", status, what);
        }
        file.Opened();
        // From here on each early return, and a bad_alloc too, destroys `file` and so closes it
        // with the delete action. A half-written part is not kept.
        file.CloseWith(kCloseDelete);  // until it is complete

        TransmitSink out(host, file);
        // Must have the same encoding as the encoder that filled the spool, because the spooled
        // records are copied unchanged into the middle of this output.
        RecordEncoder writer(encoding, out);
        writer.Magic(ImageKind::kPart);
        writer.DefinitionsHeading(definitions.size());
        for (int tag : definitions) {
            writer.Definition(tag, state.attdefs.at(tag));
        }
        writer.EntitiesHeading(entities.size());
        // The records have to follow their heading directly, and their number must be the one
        // written there.
        spool.CopyTo(out);
        if (spool.Error().function != nullptr) {
            return SinkFailure(spool.Error(), what);
        }
        // The sum is taken before End adds its own record, so it covers everything from the magic
        // line to the last entity.
        writer.End(out.Sum());
        // The last bytes, often less than a full chunk, are still in memory. They must be written
        // and the error tested before the file is closed with the keep action.
        out.Flush();
        if (out.Error().function != nullptr) {
            return SinkFailure(out.Error(), what);
        }
        // Replaces the delete action set above. If this close fails, the stream already counts as
        // closed and the destructor doesn't try again.
        status = file.Close(kCloseKeep);
        if (status != 0) {
            return HostFail("FFCLOS", status, what);
        }
    } catch (const std::bad_alloc&) {
        // Comes from the kernel's own containers and strings. A shortage in the host's memory
        // doesn't throw; it arrives through the errors of the sinks.
        return Fail(kNoMemory, what + ": no memory");
    }
    return {};
}

LoadResult LoadPart(const std::string& key) {
    // Looks for the key as text first and as binary if there is no such file. The format really
    // used is returned in the result.
    return LoadPartWith(key, static_cast<int>(PartFormat::kText),
                        static_cast<int>(PartFormat::kBinary));
}

LoadResult LoadPart(const std::string& key, PartFormat format) {
    if (format != PartFormat::kBinary && format != PartFormat::kText) {
        LoadResult result;
        return As<LoadResult>(Fail(kBadArgument, "unknown part format"));
    }
    // With 0 there is no fallback, so a file missing under this format is an error. The encoding
    // announced in the file is still followed, and result.format may differ from the format asked
    // for.
    return LoadPartWith(key, static_cast<int>(format), 0);
}

// ---- Rollback -----------------------------------------------------------------------

MarkResult SetMark() {
    MarkResult result;
    HostResult ready = Ready();
    if (!ready.ok()) {
        return As<MarkResult>(ready);
    }
    Client& c = C();
    const detail::State& state = detail::St();
    const std::string what = "cannot set a mark";
    try {
        HostBuffer snapshot(c.host);
        char lengthBytes[8] = {};
        snapshot.Append(lengthBytes, sizeof lengthBytes);  // filled in below
        RecordEncoder encoder(Encoding::kBinary, snapshot);
        encoder.Magic(ImageKind::kSession);
        encoder.DefinitionsHeading(state.attdefs.size());
        for (const auto& [tag, def] : state.attdefs) {
            encoder.Definition(tag, def);
        }
        encoder.EntitiesHeading(state.entities.size());
        for (const auto& [tag, entity] : state.entities) {
            encoder.EntityWithAttributes(tag, entity, state);
        }
        // After a failure the buffer may hold fewer than 8 bytes or no block at all, so neither
        // the pointer nor the size minus 8 could be used.
        if (!snapshot.Failed()) {
            encoder.End(
                detail::Checksum(detail::kChecksumStart, snapshot.Data() + 8, snapshot.Size() - 8));
        }
        if (snapshot.Failed()) {
            return As<MarkResult>(SinkFailure({"FMALLO", snapshot.Status()}, what));
        }
        // The delta: the length of the snapshot, then the snapshot.
        const std::uint64_t length = snapshot.Size() - 8;
        // Writes the length with its lowest byte first, whatever the machine's byte order. A
        // length of 300 (0x12C) gives 0x2C, 0x01 and six zeros. RollBack puts it together in the
        // same order.
        for (int i = 0; i < 8; ++i) {
            snapshot.Data()[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
        }

        // Taken but not yet counted on: a failed attempt leaves nextMark alone, and the next
        // SetMark uses the same number.
        const int mark = c.nextMark;
        unsigned key = 0;
        int status = c.host.deltaOpenForWrite(mark, &key);
        if (status != 0) {
            return As<MarkResult>(HostFail("FRU_delta_open_for_write", status, what));
        }
        std::size_t done = 0;
        while (status == 0 && done < snapshot.Size()) {
            const unsigned piece =
                static_cast<unsigned>(std::min<std::size_t>(snapshot.Size() - done, kDeltaPiece));
            status = c.host.deltaWrite(key, piece, snapshot.Data() + done);
            done += piece;
        }
        const char* failed = status != 0 ? "FRU_delta_write" : nullptr;
        // The delta is closed even after a failed write, and the write's status is the one
        // reported. An incomplete delta is then deleted, since no mark would lead to it.
        const int closeStatus = c.host.deltaClose(key);
        if (failed == nullptr && closeStatus != 0) {
            failed = "FRU_delta_close";
            status = closeStatus;
        }
        if (failed != nullptr) {
            c.host.deltaDelete(key);
            return As<MarkResult>(HostFail(failed, status, what));
        }
        c.marks.push_back({mark, key});
        ++c.nextMark;
        result.mark = mark;
    } catch (const std::bad_alloc&) {
        return As<MarkResult>(Fail(kNoMemory, what + ": no memory"));
    }
    return result;
}

HostResult RollBack(int mark) {
    HostResult ready = Ready();
    if (!ready.ok()) {
        return ready;
    }
    Client& c = C();
    auto it = std::find_if(c.marks.begin(), c.marks.end(),
                           [mark](const MarkRecord& m) { return m.mark == mark; });
    if (it == c.marks.end()) {
        return Fail(kUnknownMark, "no mark " + std::to_string(mark));
    }
    const std::size_t index = static_cast<std::size_t>(it - c.marks.begin());
    const unsigned key = it->key;
    const std::string what = "cannot roll back to mark " + std::to_string(mark);
    try {
        int status = c.host.deltaOpenForRead(key);
        if (status != 0) {
            return HostFail("FRU_delta_open_for_read", status, what);
        }
        HostBuffer snapshot(c.host);
        char lengthBytes[8] = {};
        status = c.host.deltaRead(key, sizeof lengthBytes, lengthBytes);
        std::uint64_t length = 0;
        for (int i = 0; i < 8; ++i) {
            // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over
            // the higher bytes of the length. If the read failed, the length isn't used, because
            // the steps below test status first.
            length |= static_cast<std::uint64_t>(static_cast<unsigned char>(lengthBytes[i]))
                      << (8 * i);
        }
        // The whole length is reserved at once, so the pieces can be read straight into place
        // without the block moving. This way out needs its own close, as the delta is open.
        if (status == 0 && !snapshot.Reserve(static_cast<std::size_t>(length))) {
            c.host.deltaClose(key);
            return SinkFailure({"FMALLO", snapshot.Status()}, what);
        }
        while (status == 0 && snapshot.Size() < length) {
            const unsigned piece = static_cast<unsigned>(
                std::min<std::uint64_t>(length - snapshot.Size(), kDeltaPiece));
            status = c.host.deltaRead(key, piece, snapshot.End());
            if (status == 0) {
                snapshot.Commit(piece);
            }
        }
        // Closed before either status is judged, so a failed read doesn't leave the delta open. If
        // both fail, the read is reported.
        const int closeStatus = c.host.deltaClose(key);
        if (status != 0) {
            return HostFail("FRU_delta_read", status, what);
        }
        if (closeStatus != 0) {
            return HostFail("FRU_delta_close", closeStatus, what);
        }

        detail::Image image;
        detail::Outcome outcome = detail::Decode(snapshot.Data(), snapshot.Size(), image);
        // The session is replaced only after the snapshot has been decoded without error.
        if (outcome.status == 0) {
            outcome = detail::RestoreSession(image);
        }
        if (outcome.status != 0) {
            return Fail(outcome.status, what + ": " + outcome.message);
        }
    } catch (const std::bad_alloc&) {
        return Fail(kNoMemory, what + ": no memory");
    }
    // The later marks belong to a course of events that has been undone. The mark itself stays and
    // can be rolled back to again: with marks 1, 2 and 3, RollBack(1) leaves 1, and the next new
    // mark is 4. A failure above returns with the marks untouched.
    DropMarksFrom(index + 1);
    return {};
}

HostResult DropMark(int mark) {
    HostResult ready = Ready();
    if (!ready.ok()) {
        return ready;
    }
    Client& c = C();
    auto it = std::find_if(c.marks.begin(), c.marks.end(),
                           [mark](const MarkRecord& m) { return m.mark == mark; });
    if (it == c.marks.end()) {
        return Fail(kUnknownMark, "no mark " + std::to_string(mark));
    }
    // Copied first, because erasing the record invalidates the iterator. The mark is gone even if
    // the host then fails to delete its delta. Other marks aren't affected, since each delta holds
    // a full snapshot.
    const unsigned key = it->key;
    c.marks.erase(it);
    const int status = c.host.deltaDelete(key);
    if (status != 0) {
        return HostFail("FRU_delta_delete", status, "cannot drop mark " + std::to_string(mark));
    }
    return {};
}

std::vector<int> Marks() {
    std::vector<int> marks;
    // Oldest first, which is also ascending order, since new marks are appended with growing
    // numbers.
    for (const MarkRecord& m : C().marks) {
        marks.push_back(m.mark);
    }
    return marks;
}

}  // namespace simkernel
