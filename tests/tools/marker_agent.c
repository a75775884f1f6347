/* A JVM agent that only leaves a mark: when Java loads it, it writes the
 * file its options name ("-agentpath:libmarker-agent.so=/path/mark"). A test
 * that finds no mark knows the library never ran. */
#include <stdio.h>

__attribute__((visibility("default"))) int Agent_OnLoad(void* vm, char* options, void* reserved) {
  (void)vm;
  (void)reserved;
  if (options && *options) {
    FILE* mark = fopen(options, "w");
    if (mark) {
      fputs("loaded\n", mark);
      fclose(mark);
    }
  }
  return 0;
}
