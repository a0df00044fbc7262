// This system's own settings store and code pages, for the tests over real files that run
// unchanged on Linux (our store and code-page tables) and on Windows under Wine (kernel32's
// profile functions and the system's conversions).
#pragma once

#include <memory>

#include "platform/CodePage.h"
#include "platform/ProfileStore.h"

namespace velmora::test {

// A code page service converting with the given code page (932, 65001, ...).
std::unique_ptr<platform::CodePage> MakeCodePage(platform::UINT codePage);

// The code page in which this system's store reads and writes files, for tests whose texts are
// Shift-JIS: 932 on Linux; on Windows the ANSI code page, 932 under the Wine runs.
std::unique_ptr<platform::CodePage> MakeStoreCodePage();

// This system's settings store over files: our own on Linux, kernel32's on Windows. The code
// page must outlive it (Windows' store converts by itself).
std::unique_ptr<platform::ProfileStore> MakeSystemStore(const platform::CodePage& codePage);

// Whether the system's store is Wine's kernel32, which differs from Windows and from our store
// in places that the tests mark.
bool SystemStoreIsWine();

}  // namespace velmora::test
