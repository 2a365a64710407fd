/* A C program of the extras of ktwi.h, linked to the shared library as a C
 * application is: the header compiles as C, and the functions are found under
 * their C names. Exit code 0 when every check holds. */
#include <string.h>

#include "ktwi.h"
#include "ktwi_version.h"

int main(void) {
    const char* text = KTWI_StatusText(99);
    if (strcmp(KTWI_Version(), KTWI_VERSION_STRING) != 0) {
        return 1;
    }
    if (text == NULL || strcmp(KTWI_StatusText(0), "success") != 0) {
        return 2;
    }
    if (strcmp(KTWI_StatusText(-3), "unknown status code") != 0) {
        return 3;
    }
    /* No kernel entity 0: not a group of a part. */
    if (KTWI_FindGroupById(0, 1) != -1) {
        return 4;
    }
    /* No service call has failed in this process. */
    if (KTWI_LastFileError() == NULL || KTWI_LastFileError()[0] != '\0') {
        return 5;
    }
    return 0;
}
