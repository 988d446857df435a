#!/usr/bin/env bash
# How long zevgame takes from its start to its first presented frame, in a virtual X server:
#
#   scripts/measure-start.sh [-b BUILD] [-n RUNS] [-r WIDTHxHEIGHT]
#
# Each run starts the program from a copy of a build's files with a fresh per-user folder (so with
# nothing kept from an earlier start) and the default settings. A small library loaded before SDL
# notes the time of the first call that puts a picture on the screen (the window surface's update
# or a renderer's present); the time counts from just before the program is started, loading it
# included. Prints every run and the middle one (RUNS defaults to 7, the screen to 1024x768).
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  work=$2 runs=$3
  cd "$work/game"
  for run in $(seq 1 "$runs"); do
    rm -rf "$work/appdata" && mkdir -p "$work/appdata"
    ZEV_T0=$(date +%s%N) LD_PRELOAD="$work/first-frame.so" APPDATA="$work/appdata" SDL_AUDIODRIVER=dummy \
      ./zevgame 2>"$work/run$run.log" &
    game=$!
    for _ in $(seq 1 100); do grep -q "first frame" "$work/run$run.log" 2>/dev/null && break; sleep 0.05; done
    sleep 0.5
    xdotool key Escape 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 $game 2>/dev/null || break; sleep 0.1; done
    kill $game 2>/dev/null || true
    wait $game 2>/dev/null || true
    grep "first frame" "$work/run$run.log" || echo "run $run: no frame was presented"
  done
  exit 0
fi

build=build/release
runs=7
resolution=1024x768
while getopts "b:n:r:" option; do
  case $option in
    b) build=$OPTARG ;;
    n) runs=$OPTARG ;;
    r) resolution=$OPTARG ;;
    *) sed -n '2,11p' "$0"; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
work=$(mktemp -d)
mkdir -p "$work/game"
cp "$build/zevgame" "$build/zev.dat" "$build/zev.ixm" "$build/zev.map" "$work/game/"
cat >"$work/first-frame.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int reported;

static void report(void) {
  if (reported) return;
  reported = 1;
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  const char* start = getenv("ZEV_T0");
  if (start)
    fprintf(stderr, "first frame after %.1f ms\n", ((long long)t.tv_sec * 1000000000LL + t.tv_nsec - atoll(start)) / 1e6);
}

int SDL_UpdateWindowSurface(void* window) {
  static int (*real)(void*);
  if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
  int status = real(window);
  report();
  return status;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
  static int (*real)(void*, const void*, int);
  if (!real) real = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
  int status = real(window, rects, count);
  report();
  return status;
}

void SDL_RenderPresent(void* renderer) {
  static void (*real)(void*);
  if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  real(renderer);
  report();
}
EOF
cc -O2 -shared -fPIC -o "$work/first-frame.so" "$work/first-frame.c" -ldl
xvfb-run -a -s "-screen 0 ${resolution}x24" "$0" --inside "$work" "$runs" | tee "$work/times.txt"
sort -n -k4 "$work/times.txt" | awk '/first frame/ { t[++n] = $4 } END {
  if (n) printf "middle of %d runs: %.1f ms\n", n, t[int((n + 1) / 2)] }'
rm -rf "$work"
