/*
 * Pairs a successful CoInitializeEx with one CoUninitialize on destruction.
 */
#include "platform/win32/ComApartment.h"

#include "platform/win32/WindowsApi.h"

#include <objbase.h>

namespace vorda::win32 {

// S_FALSE (COM already initialised on this thread) counts as success too and must also be
// balanced.
ComApartment::ComApartment()
    : initialised_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComApartment::~ComApartment() {
  if (initialised_) ::CoUninitialize();
}

}  // namespace vorda::win32
