// Runs the program as a child process in a working folder of the test's,
// with SDL's dummy drivers, its output (standard output and error together)
// in a file, and tells how it ended.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

struct ChildRun {
  int code = -1;   // the exit code, -1 when killed
  int signal = 0;  // the signal that ended it, 0 when it exited
  bool timed_out = false;  // it did not end in time and was killed
  std::string out;
};

// Starts binary with words in folder work; output goes to out_path. The
// environment is the test's without SDL's driver variables and without the
// variables named in drop, plus extra ("NAME=value"), which replaces a
// variable of the same name, and the dummy drivers for those extra does not
// name. With file_size_limit above 0, no file the child writes may grow past
// it: such a write fails with EFBIG, as one on a full disk fails.
inline pid_t child_start(const std::string& binary, std::vector<std::string> words, const std::string& work,
                         const std::string& out_path, const std::vector<std::string>& extra = {},
                         const std::vector<std::string>& drop = {}, long file_size_limit = 0) {
  words.insert(words.begin(), binary);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  std::vector<std::string> dropped = {"SDL_VIDEO_DRIVER", "SDL_AUDIO_DRIVER"};
  dropped.insert(dropped.end(), drop.begin(), drop.end());
  for (const std::string& e : extra) dropped.push_back(e.substr(0, e.find('=')));
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool skip = false;
    for (const std::string& name : dropped) skip = skip || entry.rfind(name + "=", 0) == 0;
    if (!skip) env.push_back(entry);
  }
  for (const char* driver : {"SDL_VIDEO_DRIVER=", "SDL_AUDIO_DRIVER="}) {
    bool given = false;
    for (const std::string& e : extra) given = given || e.rfind(driver, 0) == 0;
    if (!given) env.push_back(std::string(driver) + "dummy");
  }
  for (const std::string& e : extra) env.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || chdir(work.c_str()) != 0) _exit(127);
    dup2(fd, 1);
    dup2(fd, 2);
    if (file_size_limit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// Waits for the child and reads what it printed. With timeout_s above 0 a
// child still running after that many seconds is killed and marked timed
// out, so that a hang fails the test instead of stopping the suite.
inline ChildRun child_finish(pid_t pid, const std::string& out_path, int timeout_s = 0) {
  ChildRun run;
  int status = 0;
  pid_t got = 0;
  if (timeout_s <= 0) {
    got = waitpid(pid, &status, 0);
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    while ((got = waitpid(pid, &status, WNOHANG)) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        run.timed_out = true;
        kill(pid, SIGKILL);
        got = waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (got != pid) return run;
  if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  std::ifstream in(out_path);
  run.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}
