#include "dialog/Dialog.h"

namespace vorda {

std::string YesCaption;

}  // namespace vorda
