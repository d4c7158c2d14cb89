// The licence agreement the user must accept before anything is written: a heading, five
// paragraphs and a closing question, as one message text with LF CR line breaks.
#pragma once

#include <string>

#include "dialog/Dialog.h"

namespace vorda {

// `installerFileName` is the installer's own file name without its folder.
std::string AgreementText(TLanguageCode language, const std::string& installerFileName);

}  // namespace vorda
