/*
 * Reads a summary as a stream, so that its pairs need not all be in memory: Next hands out the
 * elements of "pairs" one by one, while the other top-level members are parsed whole into
 * members_. Peek and Get supply bytes, Capture cuts out the text of one value, JsonDocument checks
 * it, and Advance is the state machine between values. Members that follow "pairs" are read only
 * when Next runs past the last record, so members_ is complete only after Next has returned false
 * with an empty error.
 */
#include "summary_reader.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace pmi_tool {
namespace {

// The -1 that Peek gives at the end is no space, so SkipSpace stops there.
bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

SummaryReader::SummaryReader(ManifestSource source, std::size_t pieceBytes, std::string name)
    : source_(std::move(source)),
      name_(std::move(name)),
      piece_(pieceBytes == 0 ? 1 : pieceBytes, '\0') {}

// Gives the next byte as 0 to 255 without consuming it, or -1 at the end. A failed read also gives
// -1 and is kept in readError_, so callers need only test for the end, and Fail puts the read's
// message in place of theirs. Once ended_ is set the source is not called again.
int SummaryReader::Peek() {
    if (at_ == size_ && !ended_) {
        std::size_t got = 0;
        std::string why;
        if (!source_(piece_.data(), piece_.size(), got, why)) {
            readError_ = "cannot read the summary" + (why.empty() ? "" : ": " + why);
            got = 0;
        }
        at_ = 0;
        size_ = got;
        ended_ = got == 0;
    }
    // Goes through unsigned char, as a byte FF in a signed char would come out as -1 and be taken
    // for the end.
    return at_ < size_ ? static_cast<unsigned char>(piece_[at_]) : -1;
}

int SummaryReader::Get() {
    const int c = Peek();
    if (c != -1) {
        ++at_;
        if (c == '\n') {
            ++line_;
        }
    }
    return c;
}

void SummaryReader::SkipSpace() {
    while (IsSpace(Peek())) {
        Get();
    }
}

// Returns false so that callers can return its result directly. With the state at kDone a later
// Next returns false with an empty error, so the message must be taken from the call that failed;
// done_ is not set here.
bool SummaryReader::Fail(const std::string& what, std::string& error) {
    error = name_ + ": " +
            (readError_.empty() ? "line " + std::to_string(line_) + ": " + what : readError_);
    state_ = State::kDone;
    return false;
}

// Appends a string with its quotes and its escapes as written, ready for the parse. The opening
// quote must be the next byte.
bool SummaryReader::CaptureString(std::string& text, std::string& error) {
    text += static_cast<char>(Get());  // the opening quote
    for (;;) {
        const int c = Get();
        if (c == -1) {
            return Fail("the document ends inside a string", error);
        }
        text += static_cast<char>(c);
        if (c == '"') {
            return true;
        }
        if (c == '\\') {
            const int escaped = Get();
            if (escaped == -1) {
                return Fail("the document ends inside a string", error);
            }
            text += static_cast<char>(escaped);
        }
        // The text may already hold the start of the value around this string, so the limit counts
        // that too.
        if (text.size() >= kMaxJsonTextBytes) {
            return Fail("a value larger than 4 GiB", error);
        }
    }
}

bool SummaryReader::Capture(std::string& text, std::string& error) {
    text.clear();
    int c = Peek();
    if (c == -1) {
        return Fail("expected a value, found the end of the document", error);
    }
    if (c == '"') {
        return CaptureString(text, error);
    }
    if (c == '{' || c == '[') {
        // Brackets are counted without regard to their kind: [1} comes back to depth 0 and is left
        // for the parse to refuse. Strings are taken whole by CaptureString, so a bracket inside
        // one is not counted.
        std::size_t depth = 0;
        for (;;) {
            c = Peek();
            if (c == -1) {
                return Fail("the document ends inside a value", error);
            }
            if (c == '"') {
                if (!CaptureString(text, error)) {
                    return false;
                }
                continue;
            }
            text += static_cast<char>(Get());
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) {
                    return true;
                }
            }
            if (text.size() >= kMaxJsonTextBytes) {
                return Fail("a value larger than 4 GiB", error);
            }
        }
    }
    // A number or a literal: up to the next delimiter; the parse checks it.
    while ((c = Peek()) != -1 && !IsSpace(c) && c != ',' && c != ']' && c != '}' && c != ':') {
        text += static_cast<char>(Get());
        if (text.size() > 4096) {
            return Fail("a number or literal longer than 4096 bytes", error);
        }
    }
    // Happens when a delimiter stands where the value should, as the ']' in [1,] does.
    if (text.empty()) {
        return Fail(std::string("expected a value, found '") + static_cast<char>(c) + "'", error);
    }
    return true;
}

// Moves to the next record and returns true with the reader at its first byte, or returns false at
// the end of the document or on a fault; a message in `error` tells the two apart.
bool SummaryReader::Advance(std::string& error) {
    for (;;) {
        switch (state_) {
            case State::kStart: {
                if (Peek() == 0xEF) {  // a byte-order mark
                    for (const int expected : {0xEF, 0xBB, 0xBF}) {
                        if (Get() != expected) {
                            return Fail("not a JSON document", error);
                        }
                    }
                }
                SkipSpace();
                if (Get() != '{') {
                    return Fail("expected '{' (a summary of pmi-tool diff --json)", error);
                }
                state_ = State::kMembers;
                memberWritten_ = false;
                afterComma_ = false;
                break;
            }
            case State::kMembers: {
                SkipSpace();
                const int c = Peek();
                // When memberWritten_ is set a value has just been passed, and only ',' or '}' may
                // follow. When afterComma_ is set a key must follow, which refuses {"a": 1,}.
                if (memberWritten_) {
                    Get();
                    if (c == ',') {
                        memberWritten_ = false;
                        afterComma_ = true;
                        break;
                    }
                    if (c != '}') {
                        return Fail("expected ',' or '}' after a member", error);
                    }
                    SkipSpace();
                    if (Peek() != -1) {
                        return Fail("text after the end of the document", error);
                    }
                    // The -1 just seen may come from a failed read; without this test the document
                    // would count as properly ended.
                    if (!readError_.empty()) {
                        return Fail("", error);
                    }
                    state_ = State::kDone;
                    done_ = true;
                    return false;
                }
                if (c == '}' && !afterComma_) {
                    // The brace was only peeked at, so the next round finds it again and takes the
                    // branch for the end of the object.
                    memberWritten_ = true;  // an empty object ends like one with members
                    break;
                }
                if (c != '"') {
                    return Fail("expected a member's key", error);
                }
                std::string raw;
                if (!CaptureString(raw, error)) {
                    return false;
                }
                // The key is parsed as a document of its own, so that a malformed one is refused
                // and the name compared is the parsed text, not the raw bytes.
                JsonDocument key;
                std::string fault;
                if (!key.Parse(raw, fault)) {
                    return Fail("a member's key: " + fault, error);
                }
                const std::string name(key.root().text());
                SkipSpace();
                if (Get() != ':') {
                    return Fail("expected ':' after \"" + name + "\"", error);
                }
                SkipSpace();
                // Tested before the value is read. "pairs" is not put into members_, so it needs a
                // flag of its own.
                if (members_.count(name) != 0 || (name == "pairs" && pairsSeen_)) {
                    return Fail("the member \"" + name + "\" is given twice", error);
                }
                if (name == "pairs") {
                    pairsSeen_ = true;
                    if (Get() != '[') {
                        return Fail("expected '[' after \"pairs\"", error);
                    }
                    state_ = State::kPairsFirst;
                    break;
                }
                std::string value;
                if (!Capture(value, error)) {
                    return false;
                }
                JsonDocument document;
                if (!document.Parse(value, fault)) {
                    return Fail(name + ": " + fault, error);
                }
                members_.emplace(name, std::move(document));
                memberWritten_ = true;
                afterComma_ = false;
                break;
            }
            case State::kPairsFirst:
                SkipSpace();
                if (Peek() == ']') {
                    Get();
                    state_ = State::kMembers;
                    memberWritten_ = true;
                    break;
                }
                state_ = State::kPairs;
                return true;
            // After a comma the state is kPairs, where Capture finds no value in a ']', so a
            // trailing comma is refused. In the message records_ has already counted the record
            // just read, hence the - 1.
            case State::kPairsAfter: {
                SkipSpace();
                const int c = Get();
                if (c == ',') {
                    SkipSpace();
                    state_ = State::kPairs;
                    return true;
                }
                if (c != ']') {
                    return Fail(
                        "expected ',' or ']' after pairs[" + std::to_string(records_ - 1) + "]",
                        error);
                }
                state_ = State::kMembers;
                memberWritten_ = true;
                break;
            }
            case State::kPairs:
                return true;
            case State::kDone:
                return false;
        }
    }
}

bool SummaryReader::Next(JsonDocument& record, std::string& error) {
    error.clear();
    if (!Advance(error)) {
        return false;
    }
    const std::size_t line = line_;
    std::string text, fault;
    if (!Capture(text, error)) {
        return false;
    }
    if (!record.Parse(text, fault)) {
        line_ = line;
        return Fail("pairs[" + std::to_string(records_) + "]: " + fault, error);
    }
    ++records_;
    state_ = State::kPairsAfter;
    return true;
}

bool OpenSummaryFile(const std::string& path, std::unique_ptr<SummaryReader>& reader,
                     std::string& error) {
    errno = 0;
    // The stream is shared because the source lives on in the reader after this function returns,
    // and std::function needs a callable that can be copied, which an ifstream cannot.
    auto in = std::make_shared<std::ifstream>(std::filesystem::u8path(path), std::ios::binary);
    if (!*in) {
        error = path + ": cannot open the summary" +
                (errno != 0 ? ": " + std::generic_category().message(errno) : std::string());
        return false;
    }
    ManifestSource source = [in](char* buffer, std::size_t size, std::size_t& got,
                                 std::string& why) {
        // Cleared before the read, so that an error left by an earlier call is not given as the
        // reason.
        errno = 0;
        in->read(buffer, static_cast<std::streamsize>(size));
        got = static_cast<std::size_t>(in->gcount());
        if (in->bad()) {
            why = errno != 0 ? std::generic_category().message(errno) : "read error";
            return false;
        }
        return true;
    };
    // The reader is replaced only here, so a file that cannot be opened leaves the caller's
    // pointer as it was.
    reader = std::make_unique<SummaryReader>(std::move(source), 64 * 1024, path);
    return true;
}

}  // namespace pmi_tool
