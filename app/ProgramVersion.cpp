/*
 * Returns the build's version macro, a string literal nobody frees.
 */
#include "app/ProgramVersion.h"

const char* ProgramVersion() {
    return QUENVAR_VERSION;
}
