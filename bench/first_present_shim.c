/* Preloaded into a program of the game directory by bench_startup: the
 * first presentation of the window writes the monotonic time (ns) to the
 * descriptor named by PC_FIRST_PRESENT_FD and ends the process. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

void SDL_RenderPresent(void* renderer) {
  (void)renderer;
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  const char* fd = getenv("PC_FIRST_PRESENT_FD");
  if (fd) dprintf(atoi(fd), "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
  _exit(0);
}
