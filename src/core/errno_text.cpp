/*
 * Turns an errno number into a short English message by direct lookup. The table is indexed by the
 * number itself, so an entry inserted or removed in the middle would give the wrong text to the
 * numbers after it, and a number without a text needs a nullptr to hold its place. errnoText()
 * reads this table, which is constant, and makes up a numbered text for whatever the table cannot
 * answer. Nothing is kept between calls and no set-up is needed before the first one.
 */
#include <array>

#include "rifcat/error.h"

namespace rifcat {
namespace {

// glibc's C-locale texts with the first letter in lower case, held here so
// that the messages do not change with the locale or the C library. ESTALE
// keeps its older, more telling wording.
constexpr std::array<const char*, 133> kTexts = {
    nullptr,                              // 0: success is not an error
    "operation not permitted",            // 1
    "no such file or directory",          // 2
    "no such process",                    // 3
    "interrupted system call",            // 4
    "input/output error",                 // 5
    "no such device or address",          // 6
    "argument list too long",             // 7
    "exec format error",                  // 8
    "bad file descriptor",                // 9
    "no child processes",                 // 10
    "resource temporarily unavailable",   // 11
    "cannot allocate memory",             // 12
    "permission denied",                  // 13
    "bad address",                        // 14
    "block device required",              // 15
    "device or resource busy",            // 16
    "file exists",                        // 17
    "invalid cross-device link",          // 18
    "no such device",                     // 19
    "not a directory",                    // 20
    "is a directory",                     // 21
    "invalid argument",                   // 22
    "too many open files in system",      // 23
    "too many open files",                // 24
    "inappropriate ioctl for device",     // 25
    "text file busy",                     // 26
    "file too large",                     // 27
    "no space left on device",            // 28
    "illegal seek",                       // 29
    "read-only file system",              // 30
    "too many links",                     // 31
    "broken pipe",                        // 32
    "numerical argument out of domain",   // 33
    "numerical result out of range",      // 34
    "resource deadlock avoided",          // 35
    "file name too long",                 // 36
    "no locks available",                 // 37
    "function not implemented",           // 38
    "directory not empty",                // 39
    "too many levels of symbolic links",  // 40
    nullptr,                          // 41: no error of this number on Linux
    "no message of desired type",     // 42
    "identifier removed",             // 43
    "channel number out of range",    // 44
    "level 2 not synchronized",       // 45
    "level 3 halted",                 // 46
    "level 3 reset",                  // 47
    "link number out of range",       // 48
    "protocol driver not attached",   // 49
    "no CSI structure available",     // 50
    "level 2 halted",                 // 51
    "invalid exchange",               // 52
    "invalid request descriptor",     // 53
    "exchange full",                  // 54
    "no anode",                       // 55
    "invalid request code",           // 56
    "invalid slot",                   // 57
    nullptr,                          // 58: no error of this number on Linux
    "bad font file format",           // 59
    "device not a stream",            // 60
    "no data available",              // 61
    "timer expired",                  // 62
    "out of streams resources",       // 63
    "machine is not on the network",  // 64
    "package not installed",          // 65
    "object is remote",               // 66
    "link has been severed",          // 67
    "advertise error",                // 68
    "srmount error",                  // 69
    "communication error on send",    // 70
    "protocol error",                 // 71
    "multihop attempted",             // 72
    "rFS specific error",             // 73
    "bad message",                    // 74
    "value too large for defined data type",              // 75
    "name not unique on network",                         // 76
    "file descriptor in bad state",                       // 77
    "remote address changed",                             // 78
    "can not access a needed shared library",             // 79
    "accessing a corrupted shared library",               // 80
    ".lib section in a.out corrupted",                    // 81
    "attempting to link in too many shared libraries",    // 82
    "cannot exec a shared library directly",              // 83
    "invalid or incomplete multibyte or wide character",  // 84
    "interrupted system call should be restarted",        // 85
    "streams pipe error",                                 // 86
    "too many users",                                     // 87
    "socket operation on non-socket",                     // 88
    "destination address required",                       // 89
    "message too long",                                   // 90
    "protocol wrong type for socket",                     // 91
    "protocol not available",                             // 92
    "protocol not supported",                             // 93
    "socket type not supported",                          // 94
    "operation not supported",                            // 95
    "protocol family not supported",                      // 96
    "address family not supported by protocol",           // 97
    "address already in use",                             // 98
    "cannot assign requested address",                    // 99
    "network is down",                                    // 100
    "network is unreachable",                             // 101
    "network dropped connection on reset",                // 102
    "software caused connection abort",                   // 103
    "connection reset by peer",                           // 104
    "no buffer space available",                          // 105
    "transport endpoint is already connected",            // 106
    "transport endpoint is not connected",                // 107
    "cannot send after transport endpoint shutdown",      // 108
    "too many references: cannot splice",                 // 109
    "connection timed out",                               // 110
    "connection refused",                                 // 111
    "host is down",                                       // 112
    "no route to host",                                   // 113
    "operation already in progress",                      // 114
    "operation now in progress",                          // 115
    "stale NFS file handle",                              // 116
    "structure needs cleaning",                           // 117
    "not a XENIX named type file",                        // 118
    "no XENIX semaphores available",                      // 119
    "is a named type file",                               // 120
    "remote I/O error",                                   // 121
    "disk quota exceeded",                                // 122
    "no medium found",                                    // 123
    "wrong medium type",                                  // 124
    "operation canceled",                                 // 125
    "required key not available",                         // 126
    "key has expired",                                    // 127
    "key has been revoked",                               // 128
    "key was rejected by service",                        // 129
    "owner died",                                         // 130
    "state not recoverable",                              // 131
    "operation not possible due to RF-kill",              // 132
};

}  // namespace

// Returns the words alone, with no prefix and no line end, so that callers can put their own
// context in front: SectionFramer::readError() with path "a.rif" and err 2 gives "read a.rif: no
// such file or directory". The global errno is not read here, so a caller must pick up the value
// before another call can change it, as FileReader::step() does by saving it in a local before it
// calls finish(). The result is a string of its own and is not empty for any int, so it can be
// joined into a message unchecked.
std::string errnoText(int err) {
  // The tests run left to right. The first keeps zero and negative numbers from the cast, which
  // would turn -1 into the largest size_t. The size test keeps the index inside the table: 132 is
  // the last number to pass, 133 goes to the fallback. The null test must come last because it
  // reads the entry, and it is needed because a std::string may not be built from a null pointer:
  // 41 and 58 are in range but have no text. A text for 133 also needs the array size raised to
  // 134, since one initializer too many does not compile.
  if (err > 0 && static_cast<size_t>(err) < kTexts.size() &&
      kTexts[static_cast<size_t>(err)] != nullptr) {
    // The literal is copied into the returned string, so the caller never holds a pointer into the
    // table. A text too long for the string's inline space is allocated, and a failure there
    // throws std::bad_alloc. With err 13 the result is "permission denied".
    return kTexts[static_cast<size_t>(err)];
  }
  // Reached by zero, negative numbers, the gaps in the table and numbers past its end. The number
  // stays in the message so that errors without a text can still be told apart: 41 gives "errno
  // 41", 200 gives "errno 200" and -5 gives "errno -5", sign included.
  return "errno " + std::to_string(err);
}

}  // namespace rifcat
