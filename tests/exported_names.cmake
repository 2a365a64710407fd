# Names of the service functions, the marker and the C extras (ktwi.h) that
# the product exports.
set(KTWI_SERVICE_FUNCTIONS
    FSTART FSTOP FMALLO FMFREE FABORT GOOPSG GOSGMT GOCLSG GOOPPX GOPIXL GOCLPX
    FFOPRD FFOPWR FFOPRB UCOPRD UCOPWR FFREAD FFWRIT FFSEEK FFTELL FFCLOS
    FRU__delta_init FRU_delta_open_for_write FRU_delta_write FRU_delta_close
    FRU_delta_open_for_read FRU_delta_read FRU_delta_delete)
set(KTWI_MARKER_EXPORT ORVELLE_QOR2_INTERNAL_KTWIParasolidKernel)
set(KTWI_EXTRA_FUNCTIONS KTWI_Version KTWI_StatusText KTWI_LastFileError KTWI_FindGroupById)
