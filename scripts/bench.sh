#!/usr/bin/env bash
# Runs every benchmark program of a build (default: build), passing on the arguments given (for
# example --benchmark_repetitions=2), and fails loudly when one of them fails: a program exits with 1
# when a benchmark in it stopped with an error. The 3D view's program runs under xvfb-run.
#   bash scripts/bench.sh [build-dir] [benchmark arguments...]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
tree="${1:-build}"
[ $# -gt 0 ] && shift
dir="$ROOT/$tree/bench"
if [ ! -d "$dir" ]; then
  echo "no benchmark programs in $dir: build first" >&2
  exit 2
fi
# Qt makes a run-time folder in the temporary folder when the session names none; the run's own
# goes with the run.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/orv-bench-runtime-XXXXXX")"
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
failed=()
for program in "$dir"/bench_*; do
  [ -x "$program" ] && [ -f "$program" ] || continue
  name="$(basename "$program")"
  [ "$name" = bench_empty_main_window ] && continue # the start-up benchmark's baseline program
  echo "=== $name"
  if [ "$name" = bench_spatial_3d ]; then
    xvfb-run -a "$program" "$@"
  else
    "$program" "$@"
  fi
  status=$?
  if [ "$status" -ne 0 ]; then
    failed+=("$name (exit $status)")
  fi
done
if [ "${#failed[@]}" -ne 0 ]; then
  echo "BENCHMARK RUN FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "every benchmark program ran without an error"
