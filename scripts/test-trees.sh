# The test command's three trees, sourced by test.sh (and by its own test, with configure_and_build
# and ctest standing in for the real ones):
#   build/       the normal build, all tests;
#   build-asan/  the model libraries' tests under AddressSanitizer + UndefinedBehaviorSanitizer;
#   build-tsan/  the tests of threaded code under ThreadSanitizer (that tree builds only the tests
#                labelled "threaded", so it runs all it has).
# Every tree is built and tested whatever became of the trees before it: one failing test must not
# hide what the sanitizer trees would have found. A tree fails when it does not build or when a test
# of it fails; so does a tree that runs no test (a broken label or glob must not pass with nothing in
# it). The closing lines count the tests of all trees and name each tree that failed.
# Needs ROOT and JOBS (common.sh).

ORV_FAILED_TREES=()

run_tree() { # <tree> <ctest label or empty> [cmake args...]
  local tree="$1" label="$2"; shift 2
  local summary="$ROOT/$tree/ctest-summary.log" why=""
  # The free disk goes into the log: a build cut short by a full disk then says so at a glance.
  echo "=== $tree ($(df -Ph "$ROOT" 2>/dev/null | awk 'NR == 2 { print $4 }') free) ==="
  # A summary left by an earlier run would be counted as this run's.
  rm -f "$summary"
  if ! configure_and_build "$tree" "$@"; then
    why="the build failed"
  else
    local args=(--test-dir "$ROOT/$tree" --output-on-failure -j "$JOBS" --timeout 600)
    if [ -n "$label" ]; then args+=(-L "$label"); fi
    if ! ctest "${args[@]}" --no-tests=error | tee "$summary"; then
      why="its tests failed"
      local counted
      counted=$(grep -oE '[0-9]+ tests? failed out of [0-9]+' "$summary" || true)
      if [ -n "$counted" ]; then why="$counted"; fi
    fi
  fi
  # A CI clone is thrown away after its run: a tree's objects need not outlive its tests, and the
  # three trees side by side with the compiler cache need more disk than one tree at a time.
  if [ -n "${CI:-}" ] && [ -d "$ROOT/$tree" ]; then
    find "$ROOT/$tree" -mindepth 1 -maxdepth 1 ! -name ctest-summary.log -exec rm -rf {} + || true
  fi
  if [ -n "$why" ]; then
    ORV_FAILED_TREES+=("$tree: $why")
  fi
  return 0
}

# Prints the closing lines over the trees; fails when any tree failed.
finish_trees() { # <tree>...
  local passed=0 failed=0 tree line f t
  for tree in "$@"; do
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$ROOT/$tree/ctest-summary.log" \
      2>/dev/null || true)
    if [ -n "$line" ]; then
      f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
      t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
      passed=$((passed + t - f)); failed=$((failed + f))
    fi
  done
  echo "all trees: $passed passed, $failed failed"
  local entry
  for entry in "${ORV_FAILED_TREES[@]}"; do
    echo "failed tree $entry"
  done
  [ "${#ORV_FAILED_TREES[@]}" -eq 0 ]
}

run_all_trees() {
  ORV_FAILED_TREES=()
  run_tree build "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_TESTS=ON
  run_tree build-asan "" -DORV_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=asan -DORV_BUILD_BENCH=OFF
  run_tree build-tsan "" -DORV_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=tsan -DORV_BUILD_BENCH=OFF
  finish_trees build build-asan build-tsan
}
