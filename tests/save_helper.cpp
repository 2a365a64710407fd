// A kernel process for the tests that need more than one: it saves, holds or
// reads files through the service functions as the kernel does, and talks
// with the test through its standard input and output.
//
//   save TARGET CHAR COUNT [hold]  saves COUNT bytes of CHAR under TARGET; with
//                                  "hold", prints "ready" after half of them and
//                                  waits for a line on its input first
//   journal TARGET                 writes a journal entry and closes the journal
//   rollback                       opens the rollback file, writes, prints
//                                  "ready", waits for a line, reads it back
//                                  ("read ok" or "read bad") and closes it
// Every command prints its process number first ("pid N") and ends with
// "closed STATUS", exiting with that status.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exports/ps_service.h"

namespace {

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

int Write(int guise, int stream, const std::string& data) {
    const int length = static_cast<int>(data.size());
    int status = -1;
    FFWRIT(&guise, &stream, &length, data.data(), &status);
    return status;
}

int Close(int stream) {
    const int guise = 0;
    const int action = 0;
    int status = -1;
    FFCLOS(&guise, &stream, &action, &status);
    std::printf("closed %d\n", status);
    std::fflush(stdout);
    return status;
}

int OpenWrite(int guise, const char* key, int* stream) {
    const int format = 1;
    const int length = static_cast<int>(std::strlen(key));
    const char header[] = "APPL=helper;";
    const int headerLength = static_cast<int>(sizeof header - 1);
    int status = -1;
    FFOPWR(&guise, &format, key, &length, header, &headerLength, stream, &status);
    return status;
}

int Save(const char* target, char c, std::size_t count, bool hold) {
    int stream = -1;
    if (const int status = OpenWrite(4, target, &stream); status != 0) {
        return Fail("open", status);
    }
    const std::string half(count / 2, c);
    if (const int status = Write(4, stream, half); status != 0) {
        return Fail("write", status);
    }
    if (hold) {
        Say("ready");
        WaitForLine();
    }
    if (const int status = Write(4, stream, std::string(count - half.size(), c)); status != 0) {
        return Fail("write", status);
    }
    return Close(stream);
}

int Journal(const char* target) {
    int stream = -1;
    if (const int status = OpenWrite(3, target, &stream); status != 0) {
        return Fail("open", status);
    }
    if (const int status = Write(3, stream, "entry-of-the-journal\n"); status != 0) {
        return Fail("write", status);
    }
    return Close(stream);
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
        mine += "rollback data of process " + std::to_string(getpid()) + "\n";
    }
    if ((status = Write(1, stream, mine)) != 0) {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    std::printf("pid %d\n", static_cast<int>(getpid()));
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
    } else if (command == "rollback") {
        result = Rollback();
    }
    FSTOP(&status);
    return result;
}
