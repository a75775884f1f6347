/* A stand-in cloudflared that is a real program, so that it can be served
 * as a release asset and pass the checks of a fetched program: it writes its
 * arguments beside itself, prints the quick-tunnel address on standard
 * error as cloudflared does, and serves until it is ended. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char path[4096];
  snprintf(path, sizeof path, "%s.argv", argv[0]);
  FILE* out = fopen(path, "w");
  if (out) {
    for (int i = 1; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
    fclose(out);
  }
  fprintf(stderr, "2026-12-17T20:00:00Z INF |  https://abc-def.trycloudflare.com  |\n");
  fflush(stderr);
  for (;;) pause();
}
