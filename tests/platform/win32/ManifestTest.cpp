// The application manifest embedded in both Windows installer programs (64-bit, and the
// 32-bit one of build-win/i686, which is read here as data, never run), as the loader
// finds it: resource 1 of type RT_MANIFEST.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/win32/WindowsApi.h"

namespace vorda {
namespace {

// The manifest text, or nothing when the program has none.
std::optional<std::string> EmbeddedManifest(const std::filesystem::path& program) {
  HMODULE module = ::LoadLibraryExW(program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  EXPECT_NE(module, nullptr) << program;
  if (module == nullptr) return std::nullopt;
  std::optional<std::string> text;
  HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  if (resource != nullptr) {
    HGLOBAL loaded = ::LoadResource(module, resource);
    const char* bytes = static_cast<const char*>(::LockResource(loaded));
    if (bytes != nullptr) text = std::string(bytes, ::SizeofResource(module, resource));
  }
  ::FreeLibrary(module);
  return text;
}

TEST(ManifestTest, BothInstallerBuildsAskForTheHighestLevelAndNameTheSystems) {
  const std::filesystem::path programs[] = {VORDA_SETUP_PATH, VORDA_SETUP_I686_PATH};
  for (const auto& program : programs) {
    SCOPED_TRACE(program.string());
    if (!std::filesystem::exists(program)) {
      GTEST_SKIP() << "not built: " << program << " (scripts/test-windows.sh builds it)";
    }
    auto manifest = EmbeddedManifest(program);
    ASSERT_TRUE(manifest.has_value()) << "no manifest";
    for (const char* part : {
             // Under UAC: an administrator is asked once, a standard user runs as themselves;
             // any requested level also turns file and registry virtualisation off.
             "<requestedExecutionLevel level=\"highestAvailable\" uiAccess=\"false\"/>",
             "urn:schemas-microsoft-com:compatibility.v1",
             "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
         }) {
      EXPECT_NE(manifest->find(part), std::string::npos) << part;
    }
    EXPECT_EQ(manifest->find("<virtualization"), std::string::npos);
  }
}

}  // namespace
}  // namespace vorda
