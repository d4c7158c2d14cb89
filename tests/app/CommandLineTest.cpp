/*
 * Runs the command line's parser over a table of argument lists and compares each result with a
 * hand-built expectation, then searches the help text for the options and exit statuses it must
 * mention. A row expects either a filled-in CommandLine or a refusal whose error text contains a
 * given part. With builds the accepted results from a default CommandLine plus the changes a row
 * names, so a row also checks that the other compared fields keep their defaults. The tests share
 * no state, and the parser is called afresh for each row with its own error string.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorda {
namespace {

// One row of the table, filled in as an aggregate, so the order of the fields is the order of the
// values in the rows. A row for an accepted command line stops after `expected` and leaves `error`
// at its default, which is never looked at for such a row.
struct Case {
  const char* name;
  // Without the program's own name: the first row passes an empty list and expects the windows,
  // not an error.
  std::vector<std::string> arguments;
  // Whether this holds a value is compared before anything else, so a row cannot pass by being
  // refused where a result was expected, or the other way round.
  std::optional<CommandLine> expected;  // nothing: a usage error
  // Searched for anywhere in the message, so a row pins only the words that matter to it: "not fr"
  // is enough for --lang=fr.
  const char* error = "";               // part of the error text
};

// Gives the expected result for `action`, with `change` applied last. It is a plain function
// pointer, so the rows can pass lambdas only as long as these capture nothing. A null `change`
// means that the action is the one field that differs from a default CommandLine, as in the row
// for --list.
CommandLine With(CommandAction action, void (*change)(CommandLine&) = nullptr) {
  CommandLine line;
  line.action = action;
  if (change) change(line);
  return line;
}

// Options may come before the action they depend on: --purge --uninstall and --accept-license
// --silent are accepted, so whether an option fits can be decided only when all arguments have
// been read. For the same reason --silent gives the action Silent when it stands alone, but only
// sets `silent` when --uninstall is there too, in either order.
TEST(CommandLineTest, ParsesEveryActionAndOption) {
  // A misplaced option is refused in words that depend on the action. --quiet with --check "does
  // not go with --check", as no further option would help there, while --quiet for the windows
  // "needs --silent", which would make it valid. When adding an option, give it rows for its
  // separate and joined forms, for a missing value, and for the actions that refuse it.
  const Case cases[] = {
      {"no arguments: the windows", {}, With(CommandAction::Windows)},
      {"a log for the windows",
       {"--log", "run.log"},
       With(CommandAction::Windows, [](CommandLine& l) { l.logFile = "run.log"; })},
      {"help", {"--help"}, With(CommandAction::Help)},
      {"short help", {"-h"}, With(CommandAction::Help)},
      {"help wins over anything else",
       {"--silent", "--help", "--target", "x"},
       With(CommandAction::Help, [](CommandLine& l) { l.target = "x"; })},
      {"version", {"--version"}, With(CommandAction::Version)},
      {"list", {"--list"}, With(CommandAction::List)},
      {"check in English",
       {"--check", "--lang", "en"},
       With(CommandAction::Check,
            [](CommandLine& l) {
              // The option sets two fields, the language and the mark that one was named; a row
              // that expects only one of them after --lang en would fail.
              l.language = langEnglish;
              l.languageGiven = true;
            })},
      {"silent without the agreement",
       {"--silent"},
       With(CommandAction::Silent, [](CommandLine& l) { l.silent = true; })},
      {"silent, every answer",
       {"--silent", "--accept-licence", "--target", "/opt/V", "--replace-data", "--no-start",
        "--lang", "de", "--quiet", "--log", "l"},
       With(CommandAction::Silent,
            [](CommandLine& l) {
              // --lang de is among the arguments, yet `language` is not set here: German is the
              // default, so only `languageGiven` shows that the option was read.
              l.acceptLicence = true;
              l.target = "/opt/V";
              l.replaceData = true;
              l.startProduct = false;
              l.quiet = true;
              l.logFile = "l";
              l.languageGiven = true;
              l.silent = true;
            })},
      {"the American spelling",
       {"--accept-license", "--silent"},
       With(CommandAction::Silent,
            [](CommandLine& l) {
              // Both spellings set the same field, so the rest of the program need not know which
              // one was used.
              l.acceptLicence = true;
              l.silent = true;
            })},
      {"an action named twice",
       {"--silent", "--silent"},
       With(CommandAction::Silent, [](CommandLine& l) { l.silent = true; })},
      {"uninstall with windows", {"--uninstall"}, With(CommandAction::Uninstall)},
      {"uninstall without windows",
       {"--uninstall", "--silent"},
       With(CommandAction::Uninstall, [](CommandLine& l) { l.silent = true; })},
      {"--silent first",
       {"--silent", "--uninstall"},
       With(CommandAction::Uninstall, [](CommandLine& l) { l.silent = true; })},
      {"uninstall, every option",
       {"--purge", "--uninstall", "--target", "/opt/V", "--lang", "en", "--log", "l", "--quiet",
        "--silent"},
       With(CommandAction::Uninstall,
            [](CommandLine& l) {
              // The action stays Uninstall although --silent is given last; the flag alone records
              // that no windows are wanted.
              l.silent = true;
              l.purge = true;
              l.target = "/opt/V";
              l.language = langEnglish;
              l.languageGiven = true;
              l.logFile = "l";
              l.quiet = true;
            })},
      {"the language named as the default still counts",
       {"--uninstall", "--lang", "de"},
       With(CommandAction::Uninstall, [](CommandLine& l) { l.languageGiven = true; })},
      {"verify", {"--verify"}, With(CommandAction::Verify)},
      {"verify a folder",
       {"--verify", "--target", "/opt/V"},
       With(CommandAction::Verify, [](CommandLine& l) { l.target = "/opt/V"; })},
      {"purge without uninstall", {"--purge"}, std::nullopt, "--purge needs --uninstall"},
      {"purge with silent", {"--silent", "--purge"}, std::nullopt, "--purge needs --uninstall"},
      {"purge with verify", {"--verify", "--purge"}, std::nullopt, "--purge needs --uninstall"},
      {"uninstall and verify", {"--uninstall", "--verify"}, std::nullopt, "choose one of"},
      {"verify with --silent", {"--verify", "--silent"}, std::nullopt, "choose one of"},
      {"uninstall and check", {"--check", "--uninstall"}, std::nullopt, "choose one of"},
      {"the agreement with uninstall",
       {"--uninstall", "--silent", "--accept-licence"},
       std::nullopt,
       "--accept-licence needs --silent"},
      {"replace data with uninstall",
       {"--uninstall", "--replace-data"},
       std::nullopt,
       "--replace-data needs --silent"},
      {"no start with verify",
       {"--verify", "--no-start"},
       std::nullopt,
       "--no-start needs --silent"},
      {"unknown option", {"--silently"}, std::nullopt, "unknown option --silently"},
      {"a stray argument", {"--silent", "somewhere"}, std::nullopt, "unknown option somewhere"},
      {"two actions", {"--check", "--list"}, std::nullopt, "choose one of"},
      {"target without value", {"--silent", "--target"}, std::nullopt, "--target needs a value"},
      {"empty target", {"--silent", "--target", ""}, std::nullopt, "--target needs a value"},
      {"log without value", {"--log"}, std::nullopt, "--log needs a value"},
      {"unknown language", {"--silent", "--lang", "fr"}, std::nullopt, "--lang takes de or en"},
      {"an answer without --silent",
       {"--accept-licence"},
       std::nullopt,
       "--accept-licence needs --silent"},
      {"a target for the windows", {"--target", "/opt"}, std::nullopt, "--target needs --silent"},
      {"no start with check", {"--check", "--no-start"}, std::nullopt, "--no-start needs --silent"},
      {"replace data with list",
       {"--replace-data", "--list"},
       std::nullopt,
       "--replace-data needs --silent"},
      // The long-option form of every option with a value, and the end of the options.
      {"every value joined by '='",
       {"--silent", "--target=/opt/V", "--lang=en", "--log=l"},
       With(CommandAction::Silent,
            [](CommandLine& l) {
              // The same fields as the separate form would give: --lang=en is split into the
              // option and "en", and neither the '=' nor the option's name may end up in the
              // value.
              l.silent = true;
              l.target = "/opt/V";
              l.language = langEnglish;
              l.languageGiven = true;
              l.logFile = "l";
            })},
      {"a value that begins with '-', joined",
       {"--silent", "--target=--replace-data", "--log=-x.log"},
       With(CommandAction::Silent,
            [](CommandLine& l) {
              l.silent = true;
              // The joined form takes the value as it stands. `replaceData` is left at its default
              // here, which proves that the text after '=' was not read as an option as well.
              // Written separately, the same two words are a usage error, since a forgotten value
              // would otherwise swallow the next option.
              l.target = "--replace-data";
              l.logFile = "-x.log";
            })},
      {"only the first '=' splits",
       {"--verify", "--target=/a=b"},
       With(CommandAction::Verify, [](CommandLine& l) { l.target = "/a=b"; })},
      {"a separate value may hold '='",
       {"--verify", "--target", "/a=b"},
       With(CommandAction::Verify, [](CommandLine& l) { l.target = "/a=b"; })},
      {"uninstall with joined values",
       {"--uninstall", "--silent", "--target=/opt/V", "--lang=de", "--log=u.log"},
       With(CommandAction::Uninstall,
            [](CommandLine& l) {
              l.silent = true;
              l.target = "/opt/V";
              // As with the separate form, naming the default language changes only this mark.
              l.languageGiven = true;
              l.logFile = "u.log";
            })},
      {"-- at the end", {"--list", "--"}, With(CommandAction::List)},
      {"-- alone: the windows", {"--"}, With(CommandAction::Windows)},
      {"a log for the uninstaller's windows",
       {"--uninstall", "--log=u.log"},
       With(CommandAction::Uninstall, [](CommandLine& l) { l.logFile = "u.log"; })},
      {"an operand after --",
       {"--silent", "--", "/opt/V"},
       std::nullopt,
       "unexpected argument /opt/V"},
      {"an option after -- is no option",
       {"--silent", "--", "--accept-licence"},
       std::nullopt,
       "unexpected argument --accept-licence"},
      {"a value that begins with '-', separate",
       {"--silent", "--target", "--replace-data"},
       std::nullopt,
       "--target needs a value (one that begins with '-' is written --target=--replace-data)"},
      {"a log named -", {"--silent", "--log", "-"}, std::nullopt, "--log needs a value"},
      {"a language that looks like an option",
       {"--uninstall", "--lang", "--silent"},
       std::nullopt,
       "--lang needs a value"},
      {"an empty joined target", {"--silent", "--target="}, std::nullopt, "--target needs a value"},
      {"an empty joined log", {"--log="}, std::nullopt, "--log needs a value"},
      {"a joined unknown language", {"--silent", "--lang=fr"}, std::nullopt, "not fr"},
      {"a flag with a value", {"--silent=yes"}, std::nullopt, "--silent takes no value"},
      {"an answer with a value",
       {"--silent", "--accept-licence=1"},
       std::nullopt,
       "--accept-licence takes no value"},
      {"an unknown option with a value", {"--bogus=1"}, std::nullopt, "unknown option --bogus"},
      // Options that the chosen action would not use.
      {"a log with check",
       {"--check", "--log", "l"},
       std::nullopt,
       "--log does not go with --check"},
      {"a log with list", {"--log=l", "--list"}, std::nullopt, "--log does not go with --list"},
      {"a log with version",
       {"--version", "--log", "l"},
       std::nullopt,
       "--log does not go with --version"},
      {"a log with verify",
       {"--verify", "--log", "l"},
       std::nullopt,
       "--log does not go with --verify"},
      {"quiet with check",
       {"--check", "--quiet"},
       std::nullopt,
       "--quiet does not go with --check"},
      {"quiet with list", {"--quiet", "--list"}, std::nullopt, "--quiet does not go with --list"},
      {"quiet with version",
       {"--version", "--quiet"},
       std::nullopt,
       "--quiet does not go with --version"},
      {"quiet with verify",
       {"--verify", "--quiet"},
       std::nullopt,
       "--quiet does not go with --verify"},
      {"quiet with the windows", {"--quiet"}, std::nullopt, "--quiet needs --silent"},
      {"quiet with the uninstaller's windows",
       {"--uninstall", "--quiet"},
       std::nullopt,
       "--quiet needs --silent"},
      {"a target with check",
       {"--check", "--target=/opt"},
       std::nullopt,
       "--target needs --silent, --uninstall or --verify"},
      {"purge with the windows", {"--purge"}, std::nullopt, "--purge needs --uninstall"},
      {"purge joined to nothing", {"--uninstall", "--purge=yes"}, std::nullopt, "takes no value"},
#ifdef _WIN32
      {"the Windows help", {"/?"}, With(CommandAction::Help)},
#else
      {"no Windows help elsewhere", {"/?"}, std::nullopt, "unknown option /?"},
#endif
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure's message; without it a failure would show only the line in
    // this loop, which is the same for all rows.
    SCOPED_TRACE(c.name);
    std::string error;
    auto line = ParseCommandLine(c.arguments, error);
    // An ASSERT, because the lines below dereference both optionals and would read an empty one if
    // only one side held a value. It leaves the whole test, so the rows after a mismatch are not
    // run.
    ASSERT_EQ(line.has_value(), c.expected.has_value()) << error;
    // Both sides are empty here, so the refusal itself was expected and only its wording is left
    // to check.
    if (!line) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    // The fields are compared one by one so that a failure names the one that differs. A field
    // added to CommandLine is not checked until it gets a line here.
    EXPECT_EQ(line->action, c.expected->action);
    EXPECT_EQ(line->language, c.expected->language);
    EXPECT_EQ(line->acceptLicence, c.expected->acceptLicence);
    // Compared for the help row too: --help wins over --silent, but the target given with it is
    // still kept.
    EXPECT_EQ(line->target, c.expected->target);
    EXPECT_EQ(line->replaceData, c.expected->replaceData);
    EXPECT_EQ(line->startProduct, c.expected->startProduct);
    EXPECT_EQ(line->quiet, c.expected->quiet);
    EXPECT_EQ(line->logFile, c.expected->logFile);
    // Kept apart from `language`, which cannot tell --lang de from no --lang at all.
    EXPECT_EQ(line->languageGiven, c.expected->languageGiven);
    // In the help row this must stay at its default even though --silent was among the arguments.
    EXPECT_EQ(line->silent, c.expected->silent);
    EXPECT_EQ(line->purge, c.expected->purge);
  }
}

// Holds the help to the wording users rely on; a new option or status needs its part added to the
// list, since nothing here derives the list from the parser.
TEST(CommandLineTest, TheHelpNamesEveryOptionAndExitStatus) {
  // The program's name is passed in and must appear in the usage line, which the first part below
  // checks.
  std::string help = HelpText("VORDA-setup");
  // Each part is looked for on its own, so the order of the help is free but its spacing is not:
  // the statuses need two blanks after the number, and the part about tampering includes a line
  // break and the indentation after it, so rewrapping that paragraph fails the test.
  for (const char* part : {"VORDA-setup --silent --accept-licence",
                           "--check",
                           "--list",
                           "--version",
                           "--target DIR",
                           "--replace-data",
                           "--no-start",
                           "--lang de|en",
                           "--quiet",
                           "--log FILE",
                           "--accept-license",
                           "0  installed",
                           "1  usage error",
                           "2  installer damaged",
                           "3  agreement not accepted",
                           "4  not enough free space",
                           "5  could not write",
                           "6  another installation into the folder is running",
                           "--uninstall",
                           "--purge",
                           "--verify",
                           "7  verify found differences",
                           "8  no installation in that folder",
                           "This finds damage, not\n                     tampering",
                           "sha256sum FILE (Get-FileHash FILE on Windows)",
                           "(--target=DIR)",
                           "\"--\" ends the options"}) {
    // An EXPECT, so that one run reports every part that is absent, each by its text.
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace vorda
