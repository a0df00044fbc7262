// velmora.exe's resources as Windows reads them: the manifest's activation context (common
// controls 6, per-monitor DPI awareness) and the icon's images.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

constexpr WORD kIconId = 1;  // VELMORA_IDI_APP of velmora.rc

class VelmoraResources : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = velmora::test::HelperPath("velmora").wstring();
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path_.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);  // the manifest a process's start reads
    context_ = ::CreateActCtxW(&request);
    ASSERT_NE(context_, INVALID_HANDLE_VALUE)
        << "no activation context from velmora.exe's manifest, error " << ::GetLastError();
  }
  void TearDown() override {
    if (context_ != INVALID_HANDLE_VALUE) ::ReleaseActCtx(context_);
  }

  std::wstring Setting(const wchar_t* nameSpace, const wchar_t* name) const {
    wchar_t buffer[128] = {};
    SIZE_T written = 0;
    if (!::QueryActCtxSettingsW(0, context_, nameSpace, name, buffer, std::size(buffer),
                                &written)) {
      return L"<none, error " + std::to_wstring(::GetLastError()) + L">";
    }
    return buffer;
  }

  std::wstring path_;
  HANDLE context_ = INVALID_HANDLE_VALUE;
};

TEST_F(VelmoraResources, TheManifestAsksForPerMonitorDpiAwareness) {
  EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
            L"PerMonitorV2, PerMonitor");
  EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
            L"true/pm");
}

TEST_F(VelmoraResources, TheManifestBringsVersion6OfTheCommonControls) {
  // Inside the program's context comctl32.dll is redirected to the side-by-side assembly that
  // the manifest names; the test program itself, without a manifest, has the system's version 5.
  ULONG_PTR cookie = 0;
  ASSERT_TRUE(::ActivateActCtx(context_, &cookie));
  ACTCTX_SECTION_KEYED_DATA found{};
  found.cbSize = sizeof(found);
  const BOOL redirected = ::FindActCtxSectionStringW(
      0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &found);
  ::DeactivateActCtx(0, cookie);
  ASSERT_TRUE(redirected) << "comctl32.dll is not redirected, error " << ::GetLastError();

  // The assembly that it is redirected to, by its identity.
  DWORD index = found.ulAssemblyRosterIndex;
  SIZE_T size = 0;
  ::QueryActCtxW(0, context_, &index, AssemblyDetailedInformationInActivationContext, nullptr, 0,
                 &size);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> buffer(size);
  ASSERT_TRUE(::QueryActCtxW(0, context_, &index, AssemblyDetailedInformationInActivationContext,
                             buffer.data(), buffer.size(), &size))
      << ::GetLastError();
  const auto* assembly =
      reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(buffer.data());
  ASSERT_NE(assembly->lpAssemblyEncodedAssemblyIdentity, nullptr);
  const std::wstring identity = assembly->lpAssemblyEncodedAssemblyIdentity;
  EXPECT_NE(identity.find(L"Microsoft.Windows.Common-Controls"), std::wstring::npos)
      << std::string(identity.begin(), identity.end());
  EXPECT_NE(identity.find(L"version=\"6."), std::wstring::npos)
      << std::string(identity.begin(), identity.end());
}

TEST(VelmoraIcon, HoldsAnImageOfEachSizeTheShellDraws) {
  const std::wstring path = velmora::test::HelperPath("velmora").wstring();
  HMODULE program = ::LoadLibraryExW(path.c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr) << ::GetLastError();
  HRSRC group = ::FindResourceW(program, MAKEINTRESOURCEW(kIconId), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr) << "no icon group " << kIconId;
  const auto* bytes = static_cast<const BYTE*>(::LockResource(::LoadResource(program, group)));
  ASSERT_NE(bytes, nullptr);
  // The group's directory: a 6-byte header with the count, then 14 bytes per image (width and
  // height as bytes, 0 for 256; the bit count at offset 6).
  WORD count = 0;
  std::memcpy(&count, bytes + 4, sizeof(count));
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* entry = bytes + 6 + 14 * i;
    const int width = entry[0] == 0 ? 256 : entry[0];
    const int height = entry[1] == 0 ? 256 : entry[1];
    WORD bitCount = 0;
    std::memcpy(&bitCount, entry + 6, sizeof(bitCount));
    EXPECT_EQ(width, height) << "image " << i;
    EXPECT_EQ(bitCount, 32) << "image " << i << " of " << width << " pixels: colours with alpha";
    sizes.insert(width);
  }
  // Small and large icons at 100% to 200% scaling (16, 20, 24, 32, 40, 48, 64), and the
  // shell's largest view.
  EXPECT_EQ(sizes, (std::set<int>{16, 20, 24, 32, 40, 48, 64, 256}));
  // The small icon loads at its own size.
  HICON small =
      static_cast<HICON>(::LoadImageW(program, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, 16, 16, 0));
  EXPECT_NE(small, nullptr);
  if (small != nullptr) ::DestroyIcon(small);
  ::FreeLibrary(program);
}

}  // namespace
