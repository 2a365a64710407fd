// The C fixture functions: the C++ fixture API behind a boundary that
// nothing is thrown across.
#include "simkernel_c.h"

#include <string>

#include "simkernel.h"

namespace {

// Runs fn and turns whatever it throws into 0. That is free to mean failure, because Checked lets
// no tag of 0 through.
template <typename Fn>
int Guarded(Fn fn) {
    try {
        return fn();
    } catch (...) {
        return 0;
    }
}

}  // namespace

void SimKernelReset(void) {
    simkernel::Reset();
}

int SimKernelCreatePart(void) {
    return Guarded([] { return simkernel::CreatePart(); });
}

int SimKernelCreateGroup(int part) {
    return Guarded([part] { return simkernel::CreateGroup(part); });
}

int SimKernelAttachAttribute(int entity, const char* definitionName) {
    if (definitionName == nullptr) {
        return 0;
    }
    // The string is built inside the guarded call, so running out of memory there gives 0 too.
    return Guarded([=] { return simkernel::AttachAttribute(entity, std::string(definitionName)); });
}

int SimKernelSetDouble(int attrib, int field, double value) {
    return Guarded([=] {
        simkernel::SetDoubles(attrib, field, {value});
        // The setter returns nothing, so 1 stands for success.
        return 1;
    });
}

int SimKernelSetUString(int attrib, int field, const unsigned short* value) {
    if (value == nullptr) {
        return 0;
    }
    return Guarded([=] {
        std::u16string text;
        // Copies unit by unit up to the terminating 0, since unsigned short and char16_t are
        // distinct types.
        for (const unsigned short* c = value; *c != 0; ++c) {
            text.push_back(static_cast<char16_t>(*c));
        }
        simkernel::SetUString(attrib, field, text);
        return 1;
    });
}

unsigned long long SimKernelLiveBlockCount(void) {
    return simkernel::LiveBlockCount();
}
