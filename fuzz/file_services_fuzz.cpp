// The file services driven by arbitrary sequences of session starts and
// stops, opens (by key, by wide name, the rollback file), reads, writes,
// seeks, tells and closes, in a scratch directory. A model of the open files
// checks after every call: at most 32 open, every new file under the lowest
// free stream number, the open-file list as the model says, only documented
// statuses, and the statuses that the stream's kind fixes; after every call
// that fails, KTWI_LastFileError is text of that call (or empty). Header text
// is long enough to take several pieces of a line, and reads and writes reach
// past the 16 KiB a text read takes from a file at a time. At the end nothing
// stays open or allocated.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exports/ktwi.h"
#include "exports/ps_service.h"
#include "fuzz_support.h"
#include "service/open_file_table.h"

namespace {

using fuzz::Check;

// What later calls are judged by: a read or write must name the guise the file was opened with,
// and accessMode decides which of the two is allowed. Mode 3 allows both.
struct OpenFile {
    int guise;
    int accessMode;  // 1 read, 2 write, 3 rollback
    long seekedTo;   // rollback: the position of the last successful seek, -1 none
};

// Session starts nest, so starts is a depth and the session lasts until it is back at 0. The map
// can hold files even at depth 0, because the openers by wide name are not required to fail
// outside a session.
struct Model {
    int starts = 0;
    std::map<int, OpenFile> open;  // by stream number

    // With streams 1, 2 and 4 open the result is 3; with all 32 taken it is -1. Opened compares
    // this with the number the service hands out.
    int LowestFree() const {
        for (int n = 1; n <= 32; ++n) {
            if (open.count(n) == 0) {
                return n;
            }
        }
        return -1;
    }
};

// Keys of files in the scratch directory, valid and not.
const char* const kKeys[] = {"part",         "Part",     "part.xmt_txt", "part.X_T", "b.snp_bin",
                             "mesh.xmm_txt", "mesh.abc", "schema",       "",         " lead",
                             "ctl\x01name",  "dir.d/x",  "rollback.001", "UPPER.SNP"};
const int kGuises[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 0, 7, 12};
const int kFormats[] = {1, 2, 3};

bool OneOf(int status, std::initializer_list<int> statuses) {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

void ExpectOneOf(int status, std::initializer_list<int> statuses, const char* call) {
    Check(OneOf(status, statuses),
          std::string(call) + ": undocumented status " + std::to_string(status));
}

// What KTWI_LastFileError says after a call: never null; after a failure,
// nothing or the reason of that call.
void CheckReason(int status, const char* call) {
    const char* reason = KTWI_LastFileError();
    Check(reason != nullptr, "KTWI_LastFileError is never null");
    const std::size_t n = std::strlen(call);
    Check(status == 0 || reason[0] == '\0' ||
              (std::strncmp(reason, call, n) == 0 && (reason[n] == ' ' || reason[n] == ':')),
          std::string(call) + " failed with the reason of another call: " + reason);
}

// A length for a transfer: mostly a line or a piece; now and then more than
// the read-ahead.
int TransferLength(fuzz::Input& in) {
    return in.Bit() ? in.Between(-1, 2000) : in.Between(-1, 40000);
}

void Expect(int status, int expected, const char* call) {
    Check(status == expected, std::string(call) + ": status " + std::to_string(status) +
                                  ", expected " + std::to_string(expected));
}

// Widens each character to one unit, which is enough for the plain ASCII keys above, and ends the
// name with a zero unit. The surrogate goes in before that zero, so it is part of the name.
std::vector<unsigned short> Wide(const std::string& key, bool broken) {
    std::vector<unsigned short> name(key.begin(), key.end());
    if (broken) {
        name.push_back(0xD800);  // a lone surrogate: no such name
    }
    name.push_back(0);
    return name;
}

// The open-file list agrees with the model.
void CheckList(const Model& model) {
    std::set<int> listed;
    int length = 0;
    for (const ktwi::OpenFileRecord* r = ktwi::gSession.openFiles; r != nullptr; r = r->next) {
        // Besides the limit itself, this ends the walk if the list ever runs in a circle, since a
        // failed check aborts.
        Check(++length <= 32, "at most 32 files open");
        listed.insert(r->streamNumber);
    }
    Check(ktwi::gSession.openCount == length, "the open count is the list's length");
    std::set<int> expected;
    for (const auto& [number, file] : model.open) {
        expected.insert(number);
    }
    Check(listed == expected, "the open files are the model's");
}

// Registers a file that an opener reports open.
void Opened(Model& model, int status, int stream, int guise, int accessMode, const char* call) {
    if (status != 0) {
        // The callers preset the number to -7, so a failing opener has to write -1 itself; leaving
        // the variable alone does not pass.
        Check(stream == -1, std::string(call) + ": no stream number on failure");
        return;
    }
    // Compared before the file enters the model, while its number still counts as free there.
    Check(stream == model.LowestFree(),
          std::string(call) + ": stream " + std::to_string(stream) + " is not the lowest free");
    model.open[stream] = OpenFile{guise, accessMode, -1};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const fuzz::ScratchDirectory scratch;
    fuzz::CountServiceHeap();
    fuzz::SetEnv("P_SCHEMA", nullptr);
    Model model;
    std::vector<char> buffer;

    for (int step = 0; step < 400 && !in.Empty(); ++step) {
        const int op = in.Between(0, 11);
        const bool started = model.starts > 0;
        const bool full = model.open.size() == 32;
        // A stream number: any, or one of those open.
        int stream = in.Between(-1, 34);
        const bool anOpenOne = in.Bit();
        const int which = in.Between(0, 31);
        if (anOpenOne && !model.open.empty()) {
            auto it = model.open.begin();
            std::advance(it, which % static_cast<int>(model.open.size()));
            stream = it->first;
        }
        int guise = in.Pick(kGuises);
        const int format = in.Pick(kFormats);
        const std::string key = in.Pick(kKeys);
        int status = -1;
        int given = -7;
        const char* const kCalls[] = {"FSTART", "FSTOP",  "FFOPRD", "FFOPWR", "FFOPRB", "UCOPRD",
                                      "UCOPWR", "FFREAD", "FFWRIT", "FFSEEK", "FFTELL", "FFCLOS"};
        switch (op) {
            case 0:
                FSTART(&status);
                Expect(status, 0, "FSTART");
                ++model.starts;
                break;
            case 1: {
                FSTOP(&status);
                // The stop that ends the session keeps the files left open;
                // one that cannot be kept (its target held open on Windows,
                // say) is reported.
                const bool ends = started && model.starts == 1 && !model.open.empty();
                if (ends) {
                    ExpectOneOf(status, {0, 14}, "FSTOP");
                } else {
                    Expect(status, started ? 0 : 99, "FSTOP");
                }
                if (started && --model.starts == 0) {
                    model.open.clear();
                }
                break;
            }
            case 2: {
                const bool keyLength = in.Bit();
                const int anyLength = in.Between(-2, 1030);
                const int length = keyLength ? static_cast<int>(key.size()) : anyLength;
                const int flag = in.Between(0, 2);
                std::string padded = key;
                padded.resize(static_cast<std::size_t>(std::max(length, 0)), 'k');
                FFOPRD(&guise, &format, padded.c_str(), &length, &flag, &given, &status);
                ExpectOneOf(status, {0, 1, 2, 4, 10, 13, 99}, "FFOPRD");
                Check(started || status == 99, "FFOPRD outside a session");
                Check(!started || !full || status == 10, "FFOPRD with 32 open");
                Opened(model, status, given, guise, 1, "FFOPRD");
                break;
            }
            case 3: {
                const bool keyLength = in.Bit();
                const int anyLength = in.Between(-2, 1030);
                const int length = keyLength ? static_cast<int>(key.size()) : anyLength;
                std::string padded = key;
                padded.resize(static_cast<std::size_t>(std::max(length, 0)), 'k');
                std::string header;
                for (int i = in.Between(0, 3000); i > 0 && !in.Empty(); --i) {
                    header.push_back(static_cast<char>(in.Byte()));
                }
                const int headerLength = static_cast<int>(header.size());
                FFOPWR(&guise, &format, padded.c_str(), &length, header.data(), &headerLength,
                       &given, &status);
                ExpectOneOf(status, {0, 1, 3, 10, 12, 99}, "FFOPWR");
                Check(started || status == 99, "FFOPWR outside a session");
                Check(!started || !full || status == 10, "FFOPWR with 32 open");
                Opened(model, status, given, guise, 2, "FFOPWR");
                break;
            }
            case 4: {
                const int first = 0;
                const int second = in.Between(0, 100000);
                int granted = -7;
                FFOPRB(&guise, &first, &second, &granted, &given, &status);
                ExpectOneOf(status, {0, 10, 99}, "FFOPRB");
                Check(started || status == 99, "FFOPRB outside a session");
                Check(status != 0 || (guise == 1 && granted == second), "FFOPRB granted size");
                Opened(model, status, given, 1, 3, "FFOPRB");
                break;
            }
            case 5: {
                const std::vector<unsigned short> name = Wide(key, in.Between(0, 7) == 0);
                status = UCOPRD(guise, format, name.data(),
                                static_cast<unsigned char>(in.Between(0, 2)), &given);
                ExpectOneOf(status, {0, 2, 4, 10, 13, 99}, "UCOPRD");
                Check(!full || status == 10, "UCOPRD with 32 open");
                Opened(model, status, given, guise, 1, "UCOPRD");
                break;
            }
            case 6: {
                const std::vector<unsigned short> name = Wide(key, in.Between(0, 7) == 0);
                std::string header;
                for (int i = in.Between(0, 3000); i > 0 && !in.Empty(); --i) {
                    header.push_back(static_cast<char>(in.Between(1, 255)));
                }
                status = UCOPWR(guise, format, name.data(), header.c_str(), &given);
                ExpectOneOf(status, {0, 10, 12, 99}, "UCOPWR");
                Check(!full || status == 10, "UCOPWR with 32 open");
                Opened(model, status, given, guise, 2, "UCOPWR");
                break;
            }
            case 7: {
                const int maxLength = TransferLength(in);
                buffer.assign(static_cast<std::size_t>(std::max(maxLength, 0)) + 1, '\x5A');
                int count = -7;
                if (in.Bit() && model.open.count(stream) != 0) {
                    guise = model.open[stream].guise;
                }
                FFREAD(&guise, &stream, &maxLength, buffer.data(), &count, &status);
                ExpectOneOf(status, {0, 4, 13, 99}, "FFREAD");
                auto it = model.open.find(stream);
                const bool readable = started && it != model.open.end() &&
                                      it->second.guise == guise && it->second.accessMode != 2;
                Check(readable || status == 99, "FFREAD of a stream not open for reading");
                Check(status == 0 ? count >= 0 && count <= std::max(maxLength, 0) : count == 0,
                      "FFREAD count");
                Check(buffer.back() == '\x5A', "FFREAD beyond the buffer");
                break;
            }
            case 8: {
                const int length = TransferLength(in);
                std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
                for (char& c : bytes) {
                    c = static_cast<char>(step + (&c - bytes.data()));
                }
                if (in.Bit() && model.open.count(stream) != 0) {
                    guise = model.open[stream].guise;
                }
                FFWRIT(&guise, &stream, &length, bytes.data(), &status);
                ExpectOneOf(status, {0, 12, 99}, "FFWRIT");
                auto it = model.open.find(stream);
                const bool writable = started && it != model.open.end() &&
                                      it->second.guise == guise && it->second.accessMode != 1 &&
                                      length >= 0;
                Check(writable ? status != 99 : status == 99, "FFWRIT by the stream's kind");
                break;
            }
            case 9: {
                const int position = in.Between(0, 5000);
                if (in.Bit()) {
                    guise = 1;
                }
                FFSEEK(&guise, &stream, &position, &status);
                auto it = model.open.find(stream);
                const bool rollback =
                    started && guise == 1 && it != model.open.end() && it->second.guise == 1;
                Expect(status, rollback ? 0 : 99, "FFSEEK");
                if (rollback) {
                    it->second.seekedTo = position;
                }
                break;
            }
            case 10: {
                if (in.Bit()) {
                    guise = 1;
                }
                int position = -7;
                FFTELL(&guise, &stream, &position, &status);
                auto it = model.open.find(stream);
                const bool rollback =
                    started && guise == 1 && it != model.open.end() && it->second.guise == 1;
                Expect(status, rollback ? 0 : 99, "FFTELL");
                if (rollback && it->second.seekedTo >= 0) {
                    Check(position == it->second.seekedTo, "FFTELL after FFSEEK");
                    it->second.seekedTo = -1;
                }
                break;
            }
            case 11: {
                const int action = in.Between(0, 3);
                FFCLOS(&guise, &stream, &action, &status);
                ExpectOneOf(status, {0, 14, 99}, "FFCLOS");
                const bool known = model.open.count(stream) != 0;
                Check(started ? (known ? status != 99 : status == 14) : status == 99,
                      "FFCLOS by the stream's kind");
                if (started && known) {
                    model.open.erase(stream);
                }
                break;
            }
            default:
                break;
        }
        CheckReason(status, kCalls[op]);
        // A read or write between a seek and a tell moves the position.
        if (op == 7 || op == 8) {
            for (auto& [number, file] : model.open) {
                file.seekedTo = -1;
            }
        }
        CheckList(model);
    }

    int status = 0;
    while (model.starts-- > 0) {
        FSTOP(&status);
    }
    // One more session closes what was opened by wide name outside one.
    FSTART(&status);
    FSTOP(&status);
    Check(ktwi::gSession.openFiles == nullptr && ktwi::gSession.openCount == 0,
          "nothing stays open");
    Check(ktwi::gSession.textBuffer == nullptr, "the text buffer is released");
    Check(fuzz::LiveServiceBlocks() == 0, "the service heap is balanced");
    return 0;
}
