// The two reports on an installer file that vorda-pack and the installer itself print
// alike: the list of entries and the whole integrity check (directory, chunk bounds,
// CRC-32, expansion lengths). They only read the file; I/O failures raise IoError.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "payload/PayloadArchive.h"

namespace vorda {

// A text for the terminal: control characters, C0 and C1, shown as \xNN so that a name
// or path cannot move the cursor or rewrite lines shown before it.
std::string TerminalText(std::string_view text);

// Reads and checks the directory; prints "PROGRAM: NAME: damaged: FAULT" to `errors` and
// gives nothing when it is damaged.
std::optional<PayloadArchive> OpenArchiveReporting(InputFile& file, const std::string& name,
                                                   const char* program, std::FILE* errors);

// Every entry with its expanded and packed length, its kind and its name, and the totals.
void PrintArchiveList(InputFile& file, const PayloadArchive& archive, const std::string& name,
                      std::FILE* out);

// One line per entry with its result and a closing line; true when no entry is bad.
bool PrintArchiveTest(InputFile& file, const PayloadArchive& archive, const std::string& name,
                      std::FILE* out);

}  // namespace vorda
