// Runs a command and prints its wall time and peak resident memory, taken
// from wait4 on that one child.
//   measure [--pipe] COMMAND ARGS...   (standard output goes to /dev/null,
//                                       or through a pipe that is drained)
// Prints "seconds=S maxrss_kib=K status=N" on standard error.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  int first = 1;
  bool viaPipe = false;
  if (argc > 1 && std::strcmp(argv[1], "--pipe") == 0) {
    viaPipe = true;
    first = 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: measure [--pipe] COMMAND ARGS...\n");
    return 2;
  }
  int fds[2] = {-1, -1};
  if (viaPipe && pipe(fds) != 0) return 2;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = viaPipe ? fds[1] : open("/dev/null", O_WRONLY);
    dup2(out, 1);
    if (viaPipe) {
      close(fds[0]);
      close(fds[1]);
    }
    execvp(argv[first], argv + first);
    _exit(127);
  }
  if (viaPipe) {
    // Drain like `cat > /dev/null` would.
    close(fds[1]);
    std::vector<char> buf(1 << 17);
    while (read(fds[0], buf.data(), buf.size()) > 0) {
    }
    close(fds[0]);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  std::fprintf(
      stderr, "seconds=%.4f maxrss_kib=%ld status=%d\n", seconds,
      usage.ru_maxrss,
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
