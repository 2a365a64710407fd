// A kernel process for the tests that need more than one: it saves, holds or
// reads files through the service functions as the kernel does, and talks
// with the test through its standard input and output and its exit status.
//
//   save TARGET CHAR COUNT [hold]  saves COUNT bytes of CHAR under TARGET; with
//                                  "hold", prints "ready" after half of them and
//                                  waits for a line on its input first
//   journal TARGET                 writes a journal entry and closes the journal
//   abandon TARGET                 opens a save of TARGET, writes, and ends the
//                                  session without closing it
//   rollback                       opens the rollback file, writes, prints
//                                  "ready", waits for a line, reads it back
//                                  ("read ok" or "read bad") and closes it
//   stress TARGET WRITER SAVES MAX saves TARGET SAVES times, each time the
//                                  stress data of that writer and save (at most
//                                  MAX bytes); prints "saves N failed F"
//   read TARGET STOP               reads TARGET whole, again and again, until the
//                                  file STOP exists; prints "reads N torn T"
// Every command prints its process number first ("pid N"); the first four end
// with "closed STATUS" (abandon: "stopped STATUS") and exit with the first
// status that was not 0, stress and read with 0 when nothing failed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "exports/ps_service.h"
#include "stress_payload.h"

namespace {

unsigned long ProcessNumber() {
#if defined(_WIN32)
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

constexpr int kTransmit = 4;
constexpr int kJournal = 3;
constexpr int kBinary = 1;

int Fail(const char* what, int status) {
    std::printf("failed %s %d\n", what, status);
    return status != 0 ? status : 1;
}

void WaitForLine() {
    char line[64];
    if (std::fgets(line, sizeof line, stdin) == nullptr) {
        std::exit(90);
    }
}

void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

int Write(int guise, int stream, const char* data, std::size_t count) {
    const int length = static_cast<int>(count);
    int status = -1;
    FFWRIT(&guise, &stream, &length, data, &status);
    return status;
}

int Write(int guise, int stream, const std::string& data) {
    return Write(guise, stream, data.data(), data.size());
}

int Close(int stream, bool say = true) {
    const int guise = 0;
    const int action = 0;
    int status = -1;
    FFCLOS(&guise, &stream, &action, &status);
    if (say) {
        std::printf("closed %d\n", status);
        std::fflush(stdout);
    }
    return status;
}

int OpenWrite(int guise, const char* key, int* stream) {
    const int format = kBinary;
    const int length = static_cast<int>(std::strlen(key));
    const char header[] = "APPL=helper;";
    const int headerLength = static_cast<int>(sizeof header - 1);
    int status = -1;
    FFOPWR(&guise, &format, key, &length, header, &headerLength, stream, &status);
    return status;
}

int Save(const char* target, char c, std::size_t count, bool hold) {
    int stream = -1;
    if (const int status = OpenWrite(kTransmit, target, &stream); status != 0) {
        return Fail("open", status);
    }
    const std::string half(count / 2, c);
    if (const int status = Write(kTransmit, stream, half); status != 0) {
        return Fail("write", status);
    }
    if (hold) {
        Say("ready");
        WaitForLine();
    }
    if (const int status = Write(kTransmit, stream, std::string(count - half.size(), c));
        status != 0) {
        return Fail("write", status);
    }
    return Close(stream);
}

int Journal(const char* target) {
    int stream = -1;
    if (const int status = OpenWrite(kJournal, target, &stream); status != 0) {
        return Fail("open", status);
    }
    if (const int status = Write(kJournal, stream, "entry-of-the-journal\n"); status != 0) {
        return Fail("write", status);
    }
    return Close(stream);
}

int Abandon(const char* target) {
    int stream = -1;
    if (const int status = OpenWrite(kTransmit, target, &stream); status != 0) {
        return Fail("open", status);
    }
    if (const int status = Write(kTransmit, stream, "abandoned"); status != 0) {
        return Fail("write", status);
    }
    int status = -1;
    FSTOP(&status);
    std::printf("stopped %d\n", status);
    return status;
}

int Rollback() {
    const int guise = 1;
    const int first = 0;
    const int second = 64;
    int granted = 0;
    int stream = -1;
    int status = -1;
    FFOPRB(&guise, &first, &second, &granted, &stream, &status);
    if (status != 0) {
        return Fail("open", status);
    }
    // More than a stream buffer holds, so that it reaches the file.
    std::string mine;
    while (mine.size() < 10000) {
        mine += "rollback data of process " + std::to_string(ProcessNumber()) + "\n";
    }
    if ((status = Write(guise, stream, mine)) != 0) {
        return Fail("write", status);
    }
    Say("ready");
    WaitForLine();
    const int start = 0;
    FFSEEK(&guise, &stream, &start, &status);
    char buffer[16384];
    const int max = sizeof buffer;
    int count = 0;
    FFREAD(&guise, &stream, &max, buffer, &count, &status);
    Say(status == 0 && std::string(buffer, static_cast<std::size_t>(count)) == mine ? "read ok"
                                                                                    : "read bad");
    return Close(stream);
}

int Stress(const char* target, int writer, int saves, std::size_t maxBytes) {
    constexpr std::size_t kChunk = 65536;
    int failed = 0;
    for (int save = 0; save < saves; ++save) {
        const std::string data = stress::Payload(writer, save, maxBytes);
        int stream = -1;
        int status = OpenWrite(kTransmit, target, &stream);
        for (std::size_t at = 0; status == 0 && at < data.size(); at += kChunk) {
            status = Write(kTransmit, stream, data.data() + at, std::min(kChunk, data.size() - at));
        }
        if (stream != -1) {
            const int closed = Close(stream, false);
            status = status != 0 ? status : closed;
        }
        if (status != 0) {
            std::printf("save %d status %d\n", save, status);
            ++failed;
        }
    }
    std::printf("saves %d failed %d\n", saves, failed);
    return failed == 0 ? 0 : 1;
}

// The data of the file after its header, or false when it cannot be read.
bool ReadWhole(const char* target, std::string* data) {
    const int guise = kTransmit;
    const int format = kBinary;
    const int length = static_cast<int>(std::strlen(target));
    const int headerFlag = 1;
    int stream = -1;
    int status = -1;
    FFOPRD(&guise, &format, target, &length, &headerFlag, &stream, &status);
    if (status != 0) {
        return false;
    }
    std::vector<char> buffer(65536);
    const int max = static_cast<int>(buffer.size());
    data->clear();
    for (;;) {
        int count = 0;
        FFREAD(&guise, &stream, &max, buffer.data(), &count, &status);
        if (status != 0) {
            break;
        }
        data->append(buffer.data(), static_cast<std::size_t>(count));
    }
    const int action = 0;
    int closed = -1;
    FFCLOS(&guise, &stream, &action, &closed);
    return status == 4 && closed == 0;
}

int Read(const char* target, const char* stop) {
    long reads = 0;
    long torn = 0;
    std::string data;
    std::error_code ignored;
    do {
        if (ReadWhole(target, &data)) {
            ++reads;
            if (!stress::WholePayload(data)) {
                ++torn;
            }
        }
    } while (!std::filesystem::exists(stop, ignored));
    std::printf("reads %ld torn %ld\n", reads, torn);
    return torn == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    std::printf("pid %lu\n", ProcessNumber());
    std::fflush(stdout);
    int status = -1;
    FSTART(&status);
    const std::string command = argv[1];
    int result = 2;
    if (command == "save" && argc >= 5) {
        result = Save(argv[2], argv[3][0], std::strtoul(argv[4], nullptr, 10),
                      argc > 5 && std::strcmp(argv[5], "hold") == 0);
    } else if (command == "journal" && argc >= 3) {
        result = Journal(argv[2]);
    } else if (command == "abandon" && argc >= 3) {
        return Abandon(argv[2]);
    } else if (command == "rollback") {
        result = Rollback();
    } else if (command == "stress" && argc >= 6) {
        result = Stress(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                        std::strtoul(argv[5], nullptr, 10));
    } else if (command == "read" && argc >= 4) {
        result = Read(argv[2], argv[3]);
    }
    FSTOP(&status);
    return result;
}
