/* Ctrl-C at a chosen moment: preloaded into vak (LD_PRELOAD), it sends
 * SIGINT to the process itself when a file whose path contains a given
 * text is opened, closed or removed. A test can then put the signal
 * exactly where a race needs it, which a signal sent from outside hits
 * only by luck:
 *
 *   SIGNAL_AFTER_OPEN=TEXT     once, right after such a file is opened
 *   SIGNAL_AFTER_CLOSE=TEXT    once, right after such a file is closed
 *   SIGNAL_BEFORE_REMOVE=TEXT  every time, right before such a file is
 *                              removed (a second Ctrl-C during cleanup)
 *
 * The calls are those vak makes through the C library: open and fopen
 * (and their 64-bit names), close, unlink and remove. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int Names(const char* variable, const char* path) {
  const char* text = getenv(variable);
  return text && *text && path && strstr(path, text) != NULL;
}

/* Once per variable: the first match sends the signal. */
static void Once(int* sent, const char* variable, const char* path) {
  if (!*sent && Names(variable, path)) {
    *sent = 1;
    raise(SIGINT);
  }
}

static int g_opened, g_closed;

static void AfterOpen(const char* path, int ok) {
  if (ok) Once(&g_opened, "SIGNAL_AFTER_OPEN", path);
}

typedef int (*OpenCall)(const char*, int, ...);
typedef FILE* (*FopenCall)(const char*, const char*);
typedef int (*CloseCall)(int);
typedef int (*PathCall)(const char*);

#define REAL(name, type) \
  static type real;      \
  if (!real) real = (type)dlsym(RTLD_NEXT, name)

static int OpenWith(const char* name, const char* path, int flags, va_list args) {
  REAL(name, OpenCall);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
  int fd = real(path, flags, mode);
  AfterOpen(path, fd >= 0);
  return fd;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = OpenWith("open", path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = OpenWith("open64", path, flags, args);
  va_end(args);
  return fd;
}

FILE* fopen(const char* path, const char* mode) {
  REAL("fopen", FopenCall);
  FILE* f = real(path, mode);
  AfterOpen(path, f != NULL);
  return f;
}

FILE* fopen64(const char* path, const char* mode) {
  REAL("fopen64", FopenCall);
  FILE* f = real(path, mode);
  AfterOpen(path, f != NULL);
  return f;
}

int close(int fd) {
  REAL("close", CloseCall);
  char link[64], path[4096] = "";
  snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof(path) - 1);
  path[n > 0 ? n : 0] = 0;
  int r = real(fd);
  if (r == 0) Once(&g_closed, "SIGNAL_AFTER_CLOSE", path);
  return r;
}

int unlink(const char* path) {
  REAL("unlink", PathCall);
  if (Names("SIGNAL_BEFORE_REMOVE", path)) raise(SIGINT);
  return real(path);
}

int remove(const char* path) {
  REAL("remove", PathCall);
  if (Names("SIGNAL_BEFORE_REMOVE", path)) raise(SIGINT);
  return real(path);
}
