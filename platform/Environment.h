// What the install engine is given to reach the world: the windows, the files and the
// operating system. main wires the real ones; tests wire fakes.
#pragma once

#include "dialog/UserInterface.h"
#include "platform/FileSystem.h"
#include "platform/SystemServices.h"

namespace vorda {

struct Environment {
  UserInterface& ui;
  FileSystem& files;
  SystemServices& system;
};

}  // namespace vorda
