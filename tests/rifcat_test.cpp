// End-to-end tests of the rifcat binary: command line, exit status, and
// the bytes on standard output and standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "section_encoder.h"

namespace {

using rifcat::encodeSectionText;
using rifcat::sectionBlock;
using rifcat::sectionBytes;
using rifcat::zlibCompress;

// The status and signal of one run exclude each other: a run that exits with 1 gives status 1 and
// signal 0, and one killed by SIGPIPE gives status -1 and that signal. Out holds text only when
// runTool itself read the pipe, so it stays empty for a given fd or a non-blocking pipe.
struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed
  int signal = 0;   // the signal that ended it
};

// The child either gets SIGPIPE's default action back, or inherits the ignored state that runTool
// sets up around the spawn.
enum class Sigpipe { kDefault, kIgnored };

// How the child's standard output is set up.
struct OutputSetup {
  // A given fd wins over the two fields below, since no pipe is then made. The caller keeps
  // ownership and closes it after the run.
  int fd = -1;               // given fd instead of a pipe that is read whole
  size_t readThenClose = 0;  // read this much from the pipe, then close it
  bool nonBlocking = false;  // a non-blocking pipe nobody reads until the end
  // This must be a path, because posix_spawn does not search PATH. It is independent of argv[0],
  // which lets the usage test pass made-up program names.
  const char* program = RIFCAT_BINARY;  // what to start
};

// Reads until end of file. On a pipe that comes only when every write end is closed, so the caller
// must close its own copy first. An interrupted read is tried again; another error ends the loop
// and gives back what had arrived.
std::string readAll(int fd) {
  std::string s;
  char buf[1 << 16];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    s.append(buf, static_cast<size_t>(n));
  }
  return s;
}

// Starts the binary with exactly `argv` (argument zero included; an empty
// vector gives an empty argument vector).
Outcome runTool(const std::vector<std::string>& argv, OutputSetup setup = {},
                Sigpipe sigpipe = Sigpipe::kDefault) {
  // The pointers lead into the strings of argv, which outlive the spawn. The closing null pointer
  // is what ends the list, so an empty argv becomes an array of that null alone.
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int outPipe[2] = {-1, -1};
  if (setup.fd < 0) {
    // Close-on-exec matters for the read end: if the child kept a copy, the pipe would still have
    // a reader after the parent closed its own, and the broken-pipe cases would hang. The copy
    // that dup2 puts on descriptor 1 does not carry the flag and survives the exec.
    EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
  }
  // The flag belongs to the open file description, so the child's duplicate on descriptor 1 is
  // non-blocking too.
  if (setup.nonBlocking) fcntl(outPipe[1], F_SETFL, O_NONBLOCK);
  // Standard error goes to a memory file and not to a second pipe, so the child can't block on it
  // while the parent is busy with standard output.
  const int errFd = memfd_create("stderr", MFD_CLOEXEC);
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, nullFd, 0);
  posix_spawn_file_actions_adddup2(&actions,
                                   setup.fd >= 0 ? setup.fd : outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // A signal in this set is reset to its default action in the child. With the set left empty, the
  // child keeps the parent's disposition, and an ignored signal stays ignored across exec. That is
  // how kIgnored takes effect.
  if (sigpipe == Sigpipe::kDefault) sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);  // the test itself must not die
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, setup.program, &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  EXPECT_EQ(spawned, 0);

  Outcome result;
  // Without this close the parent would itself hold a write end, and the reads below would never
  // see end of file.
  if (outPipe[1] >= 0) close(outPipe[1]);
  int wstatus = 0;
  if (outPipe[0] >= 0) {
    if (setup.nonBlocking) {
      // The wait comes first so that nobody drains the pipe and the child runs into a full one.
      // The read end stays open until then, so the child's write fails for lack of room and not
      // with a broken pipe.
      waitpid(pid, &wstatus, 0);
      close(outPipe[0]);
    } else if (setup.readThenClose > 0) {
      std::string got;
      char buf[4096];
      // One read can bring up to 4096 bytes, so the result may be longer than asked for: with
      // readThenClose at 100, the first read may already deliver 4096.
      while (got.size() < setup.readThenClose) {
        const ssize_t n = read(outPipe[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
      }
      // The close has to come before the wait. A child blocked on a full pipe is only woken when
      // the last reader goes away.
      close(outPipe[0]);
      result.out = got;
      waitpid(pid, &wstatus, 0);
    } else {
      // Here the order is the reverse: reading to the end comes before the wait, because a child
      // with more output than the pipe holds could not exit until someone read it.
      result.out = readAll(outPipe[0]);
      close(outPipe[0]);
      waitpid(pid, &wstatus, 0);
    }
  } else {
    waitpid(pid, &wstatus, 0);
  }
  sigaction(SIGPIPE, &previous, nullptr);
  // The child's descriptor 2 shares its file offset with errFd, which therefore stands behind the
  // last byte written.
  lseek(errFd, 0, SEEK_SET);
  result.err = readAll(errFd);
  close(errFd);
  close(nullFd);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  return result;
}

// The tests share one temporary directory, made before the first and removed after the last. Files
// stay there between tests, so a name used twice would be overwritten; this is why the table tests
// number theirs with different prefixes.
class RifcatTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A writable array, since mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/rifcat-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  static void TearDownTestSuite() {
    const std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a child can open the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string dir_;
};

std::string RifcatTest::dir_;

// The leading space is part of the text, so an empty program name shows as two spaces after
// "Usage:".
const std::string kUsage = " /path/to/supout.rif\n";

// The usage line is expected for anything but exactly one non-empty argument, on standard output
// and with status 1. The name shown is what follows the last slash or backslash, so "/usr/bin/"
// gives an empty one. The file good.rif exists, so an open failure can't be what decides the cases
// that name it.
TEST_F(RifcatTest, Usage) {
  const std::string good = file("good.rif", "");
  const struct {
    std::vector<std::string> argv;
    std::string name;
  } cases[] = {
      {{"/usr/local/bin/tool"}, "tool"},
      {{"tool"}, "tool"},
      {{"C:\\tools\\tool.exe"}, "tool.exe"},
      {{"mixed/dir\\sub/prog"}, "prog"},
      {{"/usr/bin/"}, ""},
      {{""}, ""},
      {{"tool", good, good}, "tool"},
      {{"tool", ""}, "tool"},
      {{"tool", "", good}, "tool"},
  };
  for (const auto& c : cases) {
    const Outcome r = runTool(c.argv);
    EXPECT_EQ(r.out, "Usage: " + c.name + kUsage) << c.argv[0];
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
  }
  // An empty argument vector: Linux hands the program one empty argument
  // zero instead; an older kernel gives none, and the program's own name.
  const Outcome r = runTool({});
  EXPECT_TRUE(r.out == "Usage: " + kUsage || r.out == "Usage: rifcat" + kUsage)
      << r.out;
  EXPECT_EQ(r.status, 1);
}

// Each path makes open fail with a different system error, and the message is expected on standard
// output, with standard error left empty.
TEST_F(RifcatTest, OpenErrors) {
  const std::string plain = file("plain.rif", "x\n");
  const std::string loop = dir_ + "/loop";
  // The link points to itself, so resolving it never ends and the system gives up.
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  const std::string socketPath = dir_ + "/sock";
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  // Binding creates the socket's entry in the directory. Opening such an entry as a file fails,
  // which supplies the "no such device or address" case.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // At 300 characters this is over the 255 bytes that Linux file systems commonly allow for one
  // name.
  const std::string longName = dir_ + "/" + std::string(300, 'n');

  const std::pair<std::string, std::string> cases[] = {
      {dir_ + "/missing.rif", "no such file or directory"},
      {"no-such-file-here.rif", "no such file or directory"},
      {plain + "/inside", "not a directory"},
      {loop, "too many levels of symbolic links"},
      {longName, "file name too long"},
      {socketPath, "no such device or address"},
  };
  for (const auto& [path, text] : cases) {
    const Outcome r = runTool({"rifcat", path});
    EXPECT_EQ(r.out,
              "Error opening RIF file: open " + path + ": " + text + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
  }
  close(sock);
  // Root passes permission checks whatever the mode is, so the file with mode 0 would open and the
  // case would prove nothing.
  if (geteuid() != 0) {
    const std::string locked = file("locked.rif", "");
    chmod(locked.c_str(), 0);
    const Outcome r = runTool({"rifcat", locked});
    EXPECT_EQ(r.out, "Error opening RIF file: open " + locked +
                         ": permission denied\n");
  }
}

TEST_F(RifcatTest, FilesThatHoldNoReport) {
  const std::string kBegin = "--BEGIN ROUTEROS SUPOUT SECTION\n";
  const std::string kEnd = "--END ROUTEROS SUPOUT SECTION\n";
  const std::string empty = "Error decoding RIF section: Empty section data\n";
  // An END line counts as closing an empty section even with no BEGIN before it, while text whose
  // END never comes prints nothing. The status is 0 each time: errors inside a section do not fail
  // the run.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {kBegin + kEnd, empty},
      {kEnd, empty},
      {kBegin + "hJ2YAgHnLxkSGAgANFwJ\n", ""},
  };
  int i = 0;
  for (const auto& [bytes, printed] : cases) {
    const Outcome r =
        runTool({"rifcat", file("case" + std::to_string(i++), bytes)});
    EXPECT_EQ(r.out, printed);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// A directory can be opened for reading and only the first read fails, so the message must speak
// of reading, not opening.
TEST_F(RifcatTest, DirectoryIsAReadError) {
  const Outcome r = runTool({"rifcat", dir_});
  EXPECT_EQ(r.out,
            "Error reading RIF file: read " + dir_ + ": is a directory\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
}

std::string textContent(size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) {
    s += "2026-12-21 09:" + std::to_string(10 + i % 50) + " ether" +
         std::to_string(i % 9) + " link up, 10.0." + std::to_string(i % 250) +
         ".1\n";
  }
  s.resize(size);
  return s;
}

TEST_F(RifcatTest, SeveralSectionsWithDamagedOnesBetween) {
  const std::string good1 = textContent(10000);
  // The explicit length of 8 keeps the zero byte and what follows it; without it the string would
  // end after "bin".
  const std::string good2 = std::string("bin\0ary\n", 8);
  std::string badAdler = zlibCompress("checksum");
  // Changes only the stored checksum. The compressed data still inflates, so the error can come
  // from the comparison alone.
  badAdler.back() ^= 1;
  // Forty bytes leave the zlib header whole and end inside the compressed data, so the heading is
  // printed before the error.
  const std::string cut = zlibCompress(textContent(5000)).substr(0, 40);
  std::string rif = "header junk\n";
  rif += sectionBlock(sectionBytes("system/resource", zlibCompress(good1)));
  rif += sectionBlock(sectionBytes("bad", badAdler));
  rif += sectionBlock(sectionBytes("cut", cut), 76, true);
  rif += sectionBlock("no zero byte here!");  // 18 bytes: no padding
  rif += sectionBlock(sectionBytes("log", zlibCompress(good2, 9)), 0);
  rif += "--BEGIN ROUTEROS SUPOUT SECTION\n--END ROUTEROS SUPOUT SECTION\n";
  // 0x789D is 30877, one more than a multiple of 31, so the header check fails. That happens
  // before the heading, which is why the expected output has an error here and no "== SECTION
  // hdr".
  rif += sectionBlock(sectionBytes("hdr", "\x78\x9d"));
  rif += sectionBlock(sectionBytes("last", zlibCompress("end")));
  rif += "--BEGIN ROUTEROS SUPOUT SECTION\nunfinished";
  const Outcome r = runTool({"rifcat", file("several.rif", rif)});
  EXPECT_EQ(
      r.out,
      "== SECTION system/resource\n" + good1 +
          "\n\n"
          "== SECTION bad\n"
          "Error decoding RIF section: zlib: invalid checksum\n"
          "== SECTION cut\n"
          "Error decoding RIF section: unexpected EOF\n"
          "Error decoding RIF section: missing zero byte after section name\n"
          "== SECTION log\n" +
          good2 +
          "\n\n"
          "Error decoding RIF section: Empty section data\n"
          "Error decoding RIF section: zlib: invalid header\n"
          "== SECTION last\nend\n\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(RifcatTest, LongLineAndCrLf) {
  // Level 0 stores the data uncompressed, so the encoded text runs to over 400000 characters. The
  // same bytes are framed in two ways and must print the same report twice, after a long line
  // outside any section that must print nothing.
  const std::string content = textContent(300000);
  const std::string bytes = sectionBytes("one line", zlibCompress(content, 0));
  const std::string expected = "== SECTION one line\n" + content + "\n\n";
  const std::string rif = std::string(100000, 'L') + "\n" +
                          sectionBlock(bytes, 0) +
                          sectionBlock(bytes, 76, true);
  const Outcome r = runTool({"rifcat", file("long.rif", rif)});
  EXPECT_EQ(r.out, expected + expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Output well past what a grown pipe holds.
std::string bigFile() {
  // This is 12582912 bytes, so the child is still writing when a reader closes the pipe after its
  // first few kilobytes.
  std::string content = textContent(size_t{12} << 20);
  return sectionBlock(sectionBytes("big", zlibCompress(content, 1)));
}

TEST_F(RifcatTest, WriteErrors) {
  const std::string big = file("big.rif", bigFile());
  {
    // Each write to /dev/full fails for lack of space. The message then has to go to standard
    // error, since standard output is what failed.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const Outcome r = runTool({"rifcat", big}, {.fd = full});
    close(full);
    EXPECT_EQ(r.err, "Error writing output: no space left on device\n");
    EXPECT_EQ(r.status, 1);
  }
  {
    // The usage line and the open error are checked as well.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const Outcome usage = runTool({"rifcat"}, {.fd = full});
    const Outcome missing = runTool({"rifcat", dir_ + "/none"}, {.fd = full});
    close(full);
    EXPECT_EQ(usage.err, "Error writing output: no space left on device\n");
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(missing.err, "Error writing output: no space left on device\n");
    EXPECT_EQ(missing.status, 1);
  }
  {
    const Outcome r = runTool({"rifcat", big}, {.nonBlocking = true});
    EXPECT_EQ(r.err,
              "Error writing output: resource temporarily unavailable\n");
    EXPECT_EQ(r.status, 1);
  }
  {
    // A reader that goes away: the default SIGPIPE ends the run silently.
    const Outcome r = runTool({"rifcat", big}, {.readThenClose = 100});
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
    // At least 100 bytes were read before the close, so the 15 of the heading are there to
    // compare.
    EXPECT_EQ(r.out.substr(0, 15), "== SECTION big\n");
  }
  {
    // Started with SIGPIPE ignored, the broken pipe is a write error.
    const Outcome r =
        runTool({"rifcat", big}, {.readThenClose = 100}, Sigpipe::kIgnored);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, "Error writing output: broken pipe\n");
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(RifcatTest, FramingCases) {
  const std::string kBegin = "--BEGIN ROUTEROS SUPOUT SECTION";
  const std::string kEnd = "--END ROUTEROS SUPOUT SECTION";
  const std::string abc = "== SECTION abc\nabc\n\n";
  // The first case cuts the text into lines of 10 characters, so a group of four runs across the
  // line end. The second has carriage returns, one of them ending the file. In the third a new
  // BEGIN discards the text gathered so far. In the last, a trailing space or lower case keeps a
  // line from being an END, so the section never closes.
  const std::pair<std::string, std::string> cases[] = {
      {kBegin + "\nhJ2YAgHnLx\nkSGAgANFwJ\n" + kEnd, abc},
      {kBegin + "\r\nhJ2YAgHnLxkSGAgANFwJ\r\n" + kEnd + "\r", abc},
      {kBegin + "\n////\n" + kBegin + "\nhJ2YAgHnLxkSGAgANFwJ\n" + kEnd + "\n",
       abc},
      {kBegin + "\nhJ2YAgHnLxkSGAgANFwJ\n" + kEnd +
           " \n--end routeros supout section\n",
       ""},
  };
  int i = 0;
  for (const auto& [bytes, printed] : cases) {
    const Outcome r =
        runTool({"rifcat", file("framing" + std::to_string(i++), bytes)});
    // The index has already moved on here, so a failure in the first case shows 1.
    EXPECT_EQ(r.out, printed) << i;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro, Clang through __has_feature. The inner test sits on
// its own line because a preprocessor without __has_feature could not parse the call.
#define RIFCAT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIFCAT_ASAN 1
#endif
#endif

// Under a small address-space limit: a section too large for memory fails
// alone, and text that cannot be gathered ends the run.
TEST_F(RifcatTest, OutOfMemory) {
#ifdef RIFCAT_ASAN
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
#endif
  // The limit is 67108864 bytes. The prlimit program sets it and then executes the binary in the
  // same process, so the status seen is the tool's own.
  const std::string limit = "--as=" + std::to_string(64 << 20);
  const std::string big = textContent(size_t{48} << 20);
  const std::string rif =
      sectionBlock(sectionBytes("huge", zlibCompress(big, 1))) +
      sectionBlock(sectionBytes("small", zlibCompress("fits")));
  const Outcome r =
      runTool({"prlimit", limit, RIFCAT_BINARY, file("huge.rif", rif)},
              {.program = "/usr/bin/prlimit"});
  EXPECT_EQ(r.out,
            "== SECTION huge\n"
            "Error decoding RIF section: out of memory\n"
            "== SECTION small\nfits\n\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // A single line of 80 MiB without a line feed can't fit under the 64 MiB limit. Unlike the
  // oversized section above, this is a read error and gives status 1.
  const std::string line = file("line.rif", std::string(size_t{80} << 20, 'A'));
  const Outcome l = runTool({"prlimit", limit, RIFCAT_BINARY, line},
                            {.program = "/usr/bin/prlimit"});
  EXPECT_EQ(l.out, "Error reading RIF file: read " + line +
                       ": cannot allocate memory\n");
  EXPECT_EQ(l.err, "");
  EXPECT_EQ(l.status, 1);
}

// Both files are compared byte for byte; the expected one is opened in binary mode so that nothing
// is translated.
TEST_F(RifcatTest, DemoMatchesItsExpectedOutput) {
  std::ifstream expectedFile(RIFCAT_DEMO_EXPECTED, std::ios::binary);
  ASSERT_TRUE(expectedFile) << "examples/demo.out is missing";
  std::stringstream expected;
  expected << expectedFile.rdbuf();
  const Outcome r = runTool({"rifcat", RIFCAT_DEMO});
  EXPECT_EQ(r.out, expected.str());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
