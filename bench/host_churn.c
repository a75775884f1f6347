/* host-churn RATE ALIVE: the programs of a busy host's other accounts, for
 * the SSH benchmarks: RATE processes a second, by the clock, each living
 * ALIVE/RATE seconds, so that about ALIVE are alive at any time, until it is
 * ended (its processes end with it). Each is a fork that sleeps, no program
 * of its own: what it costs the host is its number, not its work. On its end
 * it prints how many it started and in how many seconds.
 */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t g_stop = 0;

static void stop(int signo) {
  (void)signo;
  g_stop = 1;
}

static double seconds_since(const struct timespec* start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - start->tv_sec) + (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 3 || atof(argv[1]) <= 0 || atof(argv[2]) <= 0) {
    fprintf(stderr, "usage: host-churn RATE ALIVE\n");
    return 2;
  }
  const double rate = atof(argv[1]), life = atof(argv[2]) / rate;
  /* reaped by the kernel: no zombies to count among the alive */
  signal(SIGCHLD, SIG_IGN);
  struct sigaction on_stop = {0};
  on_stop.sa_handler = stop;
  sigaction(SIGTERM, &on_stop, NULL);
  sigaction(SIGINT, &on_stop, NULL);
  const struct timespec wait = {(time_t)life, (long)((life - (double)(time_t)life) * 1e9)};
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  unsigned long started = 0;
  while (!g_stop) {
    /* the next one is due at start + started / rate; one behind goes at once */
    double due = (double)started / rate;
    struct timespec at = start;
    at.tv_sec += (time_t)due;
    at.tv_nsec += (long)((due - (double)(time_t)due) * 1e9);
    if (at.tv_nsec >= 1000000000L) at.tv_sec += 1, at.tv_nsec -= 1000000000L;
    if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL) != 0) continue;
    pid_t child = fork();
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() == 1) _exit(0);
      nanosleep(&wait, NULL);
      _exit(0);
    }
    if (child > 0) ++started;
  }
  printf("%lu %.1f\n", started, seconds_since(&start));
  return 0;
}
