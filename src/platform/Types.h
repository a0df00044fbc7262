// Fixed-width names for the values that cross the platform boundary, as the Win32 API spells them.
#pragma once

#include <cstdint>

namespace velmora::platform {

using BOOL = int32_t;    // nonzero is true
using DWORD = uint32_t;  // byte counts and codes
using UINT = uint32_t;
using WindowHandle = uint32_t;  // a 32-bit window handle; 0 is no window

}  // namespace velmora::platform
