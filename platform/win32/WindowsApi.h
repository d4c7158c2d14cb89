// The one way our Windows sources include the Windows headers. It undoes the macros that
// would otherwise rename members of our seams (FileSystem::CreateDirectory) in some
// translation units and not in others.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

#include <windows.h>

#undef CreateDirectory
