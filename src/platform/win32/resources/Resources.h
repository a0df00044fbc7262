// Resource numbers shared by velmora.rc and the program's code (the resource compiler reads
// only the preprocessor's definitions, so these are macros).
#pragma once

// The program's icon: the lowest number, so that the shell shows it for velmora.exe.
#define VELMORA_IDI_APP 1
