/*
 * Runs a program in a given folder with exactly the given environment, waits for it and returns
 * its exit status with what it wrote. The output goes to two temporary files rather than pipes, so
 * the parent can wait first and read afterwards without a full pipe stopping the child.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TempDir.h"

namespace vorda::testing {
namespace {

std::string ReadAndRemove(const std::filesystem::path& path) {
  auto bytes = ReadFileBytes(path);
  std::filesystem::remove(path);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

ChildResult RunChild(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                     const std::vector<std::string>& environment) {
  static int runs = 0;
  // The process id and a counter keep the names apart: two runs in process 812 use
  // vorda-child-812-1 and vorda-child-812-2.
  auto stem = std::filesystem::temp_directory_path() /
              ("vorda-child-" + std::to_string(::getpid()) + "-" + std::to_string(++runs));
  std::filesystem::path outPath = stem;
  outPath += ".out";
  std::filesystem::path errPath = stem;
  errPath += ".err";
  std::vector<std::string> owned = {program.string()};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into owned, so owned must not change from here until execve.
  for (auto& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> settings = environment;
  std::vector<char*> envp;
  for (auto& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // As this comes before execve, a relative program path is looked up from folder. The parent
    // sees 126 when chdir fails and 127 when execve does.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ChildResult result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadAndRemove(outPath);
  result.err = ReadAndRemove(errPath);
  return result;
}

}  // namespace vorda::testing
