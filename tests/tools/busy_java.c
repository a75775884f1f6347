/* busy-java: a server process that keeps processors busy, for CPU figures.
 *
 *   busy-java -version   prints a Java version banner on stderr, exit 0.
 *   busy-java ARGS...    K busy loops (K from "busy-threads.txt" in the working
 *                        folder, default 2): K-1 threads here and one in a child
 *                        process, so only a measure of the whole tree sees K.
 *                        "stop" on standard input, or its end, ends both and
 *                        writes "busy-usage.txt": CPU seconds of both and wall
 *                        seconds since the start. Gives up after 60 s.
 */
#define _GNU_SOURCE
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile int g_spin = 1;

static void* spin(void* unused) {
  (void)unused;
  volatile unsigned long n = 0;
  while (g_spin) ++n;
  return NULL;
}

static double seconds(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "-version") == 0) {
    fprintf(stderr, "openjdk version \"21.0.2\" 2024-01-16\nOpenJDK Runtime Environment (build 21.0.2+13)\n");
    return 0;
  }
  int k = 2;
  FILE* config = fopen("busy-threads.txt", "r");
  if (config) {
    if (fscanf(config, "%d", &k) != 1 || k < 1) k = 2;
    fclose(config);
  }
  double start = now();
  alarm(60);
  pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    spin(NULL);
    return 0;
  }
  for (int i = 1; i < k; ++i) {
    pthread_t t;
    pthread_create(&t, NULL, spin, NULL);
  }
  printf("[12:00:00] [Server thread/INFO]: Done (0.100s)! For help, type \"help\"\n");
  fflush(stdout);
  char line[256];
  while (fgets(line, sizeof line, stdin))
    if (strncmp(line, "stop", 4) == 0) break;
  g_spin = 0;
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
  }
  struct rusage self, children;
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  double cpu = seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
  FILE* out = fopen("busy-usage.txt", "w");
  if (out) {
    fprintf(out, "%.3f %.3f\n", cpu, now() - start);
    fclose(out);
  }
  return 0;
}
