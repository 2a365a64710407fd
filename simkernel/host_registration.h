// What an application does before it starts a kernel session: it hands the
// kernel the addresses of the service functions of KTWIParasolidKernel.
// Header-only and compiled into the application, so that the kernel library
// itself never links the product library.
#ifndef KTWI_SIMKERNEL_HOST_REGISTRATION_H
#define KTWI_SIMKERNEL_HOST_REGISTRATION_H

#include "host_client.h"
#include "ktwi.h"
#include "ps_service.h"

namespace simkernel {

// The record of the product library's service functions.
inline HostFunctions ServiceLayerHostFunctions() {
    HostFunctions host;
    host.fstart = &FSTART;
    host.fstop = &FSTOP;
    host.fmallo = &FMALLO;
    host.fmfree = &FMFREE;
    host.ffoprd = &FFOPRD;
    host.ffopwr = &FFOPWR;
    host.ffoprb = &FFOPRB;
    host.ffread = &FFREAD;
    host.ffwrit = &FFWRIT;
    host.ffseek = &FFSEEK;
    host.fftell = &FFTELL;
    host.ffclos = &FFCLOS;
    host.deltaOpenForWrite = &FRU_delta_open_for_write;
    host.deltaWrite = &FRU_delta_write;
    host.deltaClose = &FRU_delta_close;
    host.deltaOpenForRead = &FRU_delta_open_for_read;
    host.deltaRead = &FRU_delta_read;
    host.deltaDelete = &FRU_delta_delete;
    host.lastFileError = &KTWI_LastFileError;
    return host;
}

// Registers the service functions and starts a kernel session.
inline HostResult StartSessionWithServiceLayer() {
    HostResult result = RegisterHostFunctions(ServiceLayerHostFunctions());
    return result.ok() ? StartSession() : result;
}

}  // namespace simkernel

#endif  // KTWI_SIMKERNEL_HOST_REGISTRATION_H
