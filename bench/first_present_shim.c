/* Preloaded into a program of the game directory by bench_startup: the
 * first presentation of the window (through a renderer or straight into
 * the window's surface) writes the monotonic time (ns) to the descriptor
 * named by PC_FIRST_PRESENT_FD and ends the process. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static void firstPresent(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  const char* fd = getenv("PC_FIRST_PRESENT_FD");
  if (fd) dprintf(atoi(fd), "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
  _exit(0);
}

void SDL_RenderPresent(void* renderer) {
  (void)renderer;
  firstPresent();
}

int SDL_UpdateWindowSurface(void* window) {
  (void)window;
  firstPresent();
  return 0;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
  (void)window, (void)rects, (void)count;
  firstPresent();
  return 0;
}
