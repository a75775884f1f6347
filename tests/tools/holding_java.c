/* holding-java: a Java that holds files, for the tests of what runs a server
 * in a folder. It loads the tests' libjvm.so, as every Java loads its virtual
 * machine, whatever this program is called.
 *
 *   holding-java [--open FILE]... [--lock FILE]... [--rename NAME] [--end-main] [ARGS...]
 *
 * Opens each --open file and keeps it open, takes a write lock on each --lock
 * file as Java's FileChannel.lock does (fcntl F_SETLK), and with --rename
 * gives itself NAME as its short name and as its whole command line. Then it
 * prints "ready PID" and waits until its standard input ends, or 120 s pass;
 * with --end-main another thread waits and the first one ends, so that the
 * system lists the process as a zombie while it runs on. Other ARGS are left
 * alone, as a Java's flags would be.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

int fake_jvm_loaded(void);

static void fail(const char* what, const char* file) {
  fprintf(stderr, "holding-java: %s %s\n", what, file);
  exit(2);
}

static void* wait_for_input(void* unused) {
  (void)unused;
  char buf[256];
  while (read(0, buf, sizeof buf) > 0) {
  }
  exit(0);
}

int main(int argc, char** argv) {
  if (!fake_jvm_loaded()) return 2;
  const char* rename = NULL;
  bool end_main = false;
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], "--end-main") == 0) end_main = true;
  for (int i = 1; i + 1 < argc; ++i) {
    if (strcmp(argv[i], "--open") == 0) {
      if (open(argv[++i], O_RDONLY) < 0) fail("cannot open", argv[i]);
    } else if (strcmp(argv[i], "--lock") == 0) {
      int fd = open(argv[++i], O_RDWR | O_CREAT, 0644);
      struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
      if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) fail("cannot lock", argv[i]);
    } else if (strcmp(argv[i], "--rename") == 0) {
      rename = argv[++i];
    }
  }
  if (rename) {
    char name[64];
    snprintf(name, sizeof name, "%s", rename);
    prctl(PR_SET_NAME, name, 0, 0, 0);
    /* the arguments lie one after another: the new line takes their place */
    char* end = argv[argc - 1] + strlen(argv[argc - 1]);
    memset(argv[0], 0, (size_t)(end - argv[0]));
    strncpy(argv[0], name, (size_t)(end - argv[0]));
  }
  printf("ready %d\n", (int)getpid());
  fflush(stdout);
  alarm(120);
  if (!end_main) wait_for_input(NULL);
  pthread_t waiter;
  if (pthread_create(&waiter, NULL, wait_for_input, NULL) != 0) return 2;
  pthread_exit(NULL);
}
