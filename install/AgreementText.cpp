/*
 * Puts the agreement together from fixed pieces of text, one set for each language. The language
 * picks the set, and the installer's file name is placed inside the first paragraph.
 */
#include "install/AgreementText.h"

namespace vorda {
namespace {

// Both tables below fill these fields by position, so a new field needs its text at the same place
// in each. A text left out at the end would become a null pointer, which must not be appended to a
// string.
struct AgreementWords {
  const char* heading;
  // The quotation marks around the file name belong to these two pieces.
  const char* coversBefore;  // the paragraph on what is covered, around the file name
  const char* coversAfter;
  const char* licence;
  const char* makersRights;
  const char* warranty;
  const char* liability;
  const char* question;
};

constexpr AgreementWords German = {
    "Lizenzvereinbarung",
    "Diese Vereinbarung gilt für das Installationsprogramm „",
    "“ und für das damit installierte Produkt VORDA-Control einschließlich aller "
    "zugehörigen Dateien und Unterlagen.",
    "Sie erhalten das nicht übertragbare Recht, diese Demoversion auf einem einzigen "
    "Computer zu installieren und zu nutzen.",
    "Alle Rechte an VORDA-Control verbleiben bei QUENTRA. Ohne schriftliche Zustimmung von "
    "QUENTRA dürfen Sie das Produkt über diese Lizenz hinaus weder kopieren noch verändern "
    "noch an Dritte weitergeben.",
    "Die Demoversion wird ohne Mängelgewähr überlassen. QUENTRA übernimmt keine Gewähr "
    "dafür, dass sie fehlerfrei ist oder für einen bestimmten Zweck geeignet ist.",
    "QUENTRA haftet nicht für Schäden, die aus der Nutzung oder der Unmöglichkeit der "
    "Nutzung dieser Demoversion entstehen, einschließlich Datenverlust, soweit das Gesetz "
    "eine Haftung nicht zwingend vorschreibt.",
    "Akzeptieren Sie diese Vereinbarung?",
};

constexpr AgreementWords English = {
    "Licence agreement",
    "This agreement covers the installation program \"",
    "\" and the product VORDA-Control that it installs, including all accompanying files "
    "and documents.",
    "You are granted the non-transferable right to install and use this demo version on one "
    "computer.",
    "All rights in VORDA-Control remain with QUENTRA. Without the written consent of "
    "QUENTRA you may not copy, change or pass on the product beyond this licence.",
    "The demo version is provided as it is, without any warranty. QUENTRA does not warrant "
    "that it is free of errors or fit for any particular purpose.",
    "QUENTRA is not liable for any damage arising from the use of this demo version or from "
    "the inability to use it, including loss of data, except where the law makes such "
    "liability mandatory.",
    "Do you accept this agreement?",
};

}  // namespace

std::string AgreementText(TLanguageCode language, const std::string& installerFileName) {
  // Every language that is not German gets the English text.
  const AgreementWords& words = IsGerman(language) ? German : English;
  // Two breaks in a row: one ends the line, the other leaves a blank line before the next
  // paragraph.
  const std::string paragraphEnd = std::string(LineBreak) + LineBreak;
  std::string text = words.heading + paragraphEnd;
  // For setup.exe the English text reads: This agreement covers the installation program
  // "setup.exe" and the product VORDA-Control.
  text += words.coversBefore + installerFileName + words.coversAfter + paragraphEnd;
  for (const char* paragraph :
       {words.licence, words.makersRights, words.warranty, words.liability}) {
    text += paragraph + paragraphEnd;
  }
  // The question comes last and gets no break, so the message does not end in blank lines.
  text += words.question;
  return text;
}

}  // namespace vorda
