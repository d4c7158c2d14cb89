/*
 * Builds the product's Start-menu shortcut with the shell's COM link object. The work is one
 * chain: find the programs folder, make the group folder inside it, fill in a link in memory, then
 * save it to disk. A failure at any checked step goes through Fail, which throws, so the link's
 * path is returned only after a successful save.
 */
#include "demo/win32/ProgramGroup.h"

#include <stdexcept>

#include "payload/Product.h"
#include "platform/win32/ComRef.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32SystemServices.h"
#include "platform/win32/WindowsApi.h"

// After windows.h.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace vorda::demo {
namespace {

using win32::ComRef;
using win32::ToUtf8;
using win32::ToWide;

[[noreturn]] void Fail(const std::string& what, HRESULT result) {
  throw std::runtime_error(what + ": " +
                           win32::SystemErrorText(static_cast<unsigned long>(result)));
}

}  // namespace

std::wstring MakeProgramGroup(const std::wstring& program) {
  wchar_t programs[MAX_PATH] = {};
  // CSIDL_FLAG_CREATE makes the programs folder when it is missing. CreateDirectoryW below makes
  // only the last level of a path, so it needs this parent to exist.
  HRESULT result = ::SHGetFolderPathW(nullptr, CSIDL_PROGRAMS | CSIDL_FLAG_CREATE, nullptr,
                                      SHGFP_TYPE_CURRENT, programs);
  if (FAILED(result)) Fail("cannot find the Start-menu programs folder", result);

  std::wstring group = std::wstring(programs) + L"\\" + ToWide(ShortcutFolder);
  // On a second run the group folder is already there, which counts as success.
  if (!::CreateDirectoryW(group.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    Fail("cannot create the folder " + ToUtf8(group), HRESULT_FROM_WIN32(::GetLastError()));
  }
  // The name the installer's look-up reads first.
  Win32SystemServices system;
  std::wstring linkPath = group + L"\\" + ToWide(system.ShortcutFileNames(ShortcutName).front());

  ComRef<IShellLinkW> link;
  // Without COM initialised on this thread the call returns a failure code, and the function ends
  // in Fail.
  result = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              link.Out());
  if (FAILED(result)) Fail("cannot create the shell-link object", result);
  // "C:\Demo\VORDA.exe" gives "C:\Demo", and "C:\VORDA.exe" gives "C:", completed below. A name
  // without a backslash would come back whole, so the caller must pass a full path.
  std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
  // A drive root keeps its separator: "C:" alone would be the drive's current folder.
  if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
  // The chain stops at the first setter that fails, so `result` holds that setter's code for the
  // message.
  if (FAILED(result = link->SetPath(program.c_str())) ||
      FAILED(result = link->SetWorkingDirectory(folder.c_str())) ||
      FAILED(result = link->SetIconLocation(program.c_str(), 0)) ||
      FAILED(result = link->SetDescription(ToWide(ProductName).c_str()))) {
    Fail("cannot set up the shortcut to " + ToUtf8(program), result);
  }
  ComRef<IPersistFile> file;
  // The link exists only in memory until it is saved, and saving belongs to another interface of
  // the same object.
  result = link->QueryInterface(IID_IPersistFile, file.Out());
  if (FAILED(result)) Fail("the shell-link object cannot be saved", result);
  // Saving over an existing link replaces it: a second run leaves one entry.
  result = file->Save(linkPath.c_str(), TRUE);
  if (FAILED(result)) Fail("cannot write " + ToUtf8(linkPath), result);
  return linkPath;
}

}  // namespace vorda::demo
