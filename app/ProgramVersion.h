#pragma once

// The program's version, as `quenvar --version` prints it: "0.1.0".
const char* ProgramVersion();
