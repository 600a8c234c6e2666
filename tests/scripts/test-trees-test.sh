#!/usr/bin/env bash
# The test command's tree runs with stand-ins for the build and for ctest: every tree is built and
# tested whatever became of those before it, the command fails at the end naming each tree that
# failed (by its build, by its tests, or by running none), a summary left by an earlier run is not
# counted, a CI run clears each tree but its summary, and a tree that does not configure is not built;
# then the same with the real cmake and ctest on a tiny project.
set -uo pipefail
SCRIPTS="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# Runs the three trees as test.sh does (under set -euo pipefail) in a fresh shell. The trees named in
# BROKEN_BUILD do not build, those in BROKEN_TEST have one test failing, those in NO_TESTS run none.
# Prints what the run printed; its status is the run's.
run() { # <case name> [VAR=value...]
  local name="$1"; shift
  local root="$work/$name"
  mkdir -p "$root"
  env "$@" ROOT="$root" SCRIPTS="$SCRIPTS" bash -c '
    set -euo pipefail
    JOBS=1
    source "$SCRIPTS/test-trees.sh"
    configure_and_build() {
      echo "built $1" >>"$ROOT/calls"
      mkdir -p "$ROOT/$1/objects"
      [[ " ${BROKEN_BUILD:-} " != *" $1 "* ]]
    }
    ctest() {
      local tree
      tree=$(basename "$2")
      echo "tested $tree" >>"$ROOT/calls"
      if [[ " ${NO_TESTS:-} " == *" $tree "* ]]; then
        echo "No tests were found!!!"; return 8
      elif [[ " ${BROKEN_TEST:-} " == *" $tree "* ]]; then
        echo "90% tests passed, 1 tests failed out of 10"; return 8
      fi
      echo "100% tests passed, 0 tests failed out of 10"
    }
    run_all_trees'
}
calls() { tr '\n' ' ' <"$work/$1/calls"; }
all_three="built build tested build built build-asan tested build-asan built build-tsan tested build-tsan "

# Rows: case | variables | expected status (0 or "fail") | expected calls | the closing lines, joined
# by " / ".
rows=(
  "clean||0|$all_three|all trees: 30 passed, 0 failed"
  "first-tree-test|BROKEN_TEST=build|fail|$all_three|all trees: 29 passed, 1 failed / failed tree build: 1 tests failed out of 10"
  "asan-build-and-tsan-test|BROKEN_BUILD=build-asan BROKEN_TEST=build-tsan|fail|built build tested build built build-asan built build-tsan tested build-tsan |all trees: 19 passed, 1 failed / failed tree build-asan: the build failed / failed tree build-tsan: 1 tests failed out of 10"
  "no-tests|NO_TESTS=build-tsan|fail|$all_three|all trees: 20 passed, 0 failed / failed tree build-tsan: its tests failed"
  "every-tree|BROKEN_BUILD=build BROKEN_TEST='build-asan build-tsan'|fail|built build built build-asan tested build-asan built build-tsan tested build-tsan |all trees: 18 passed, 2 failed / failed tree build: the build failed / failed tree build-asan: 1 tests failed out of 10 / failed tree build-tsan: 1 tests failed out of 10"
)
closing_of() { grep -E '^(all trees|failed tree)' <<<"$1" | sed -z 's/\n$//; s/\n/ \/ /g'; }
for row in "${rows[@]}"; do
  IFS='|' read -r name vars status expected_calls closing <<<"$row"
  # A failed build leaves the summary of an earlier run behind: it must not be counted.
  mkdir -p "$work/$name/build-asan"
  echo "50% tests passed, 5 tests failed out of 10" >"$work/$name/build-asan/ctest-summary.log"
  eval "out=\$(run \"\$name\" $vars)"
  got=$?
  if [ "$status" = 0 ]; then
    [ "$got" -eq 0 ] || fail "$name: the run failed ($got): $out"
  else
    [ "$got" -ne 0 ] || fail "$name: the run passed: $out"
  fi
  [ "$(calls "$name")" = "$expected_calls" ] || fail "$name: ran $(calls "$name") instead of $expected_calls"
  [ "$(closing_of "$out")" = "$closing" ] || fail "$name: closed with '$(closing_of "$out")' instead of '$closing'"
done

# In a CI clone each tree is cleared after its run, its summary kept, whether it built or not.
out=$(run ci CI=1 BROKEN_BUILD=build-tsan) && fail "ci: the run passed: $out"
for tree in build build-asan build-tsan; do
  [ ! -e "$work/ci/$tree/objects" ] || fail "ci: $tree kept its objects"
done
[ -f "$work/ci/build/ctest-summary.log" ] || fail "ci: the summary of build was removed"

# The real configure_and_build: a tree that does not configure is not built.
mkdir -p "$work/configure"
env TREES="$work/configure" SCRIPTS="$SCRIPTS" bash -c '
  set -euo pipefail
  source "$SCRIPTS/common.sh"
  ROOT="$TREES" JOBS=1
  cmake() { echo "$*" >>"$ROOT/calls"; [ "$1" != -S ]; }
  if configure_and_build build -DX=1; then exit 1; fi' || fail "a tree that did not configure passed"
grep -q -- '^-S' "$work/configure/calls" || fail "the tree was not configured"
grep -q -- '--build' "$work/configure/calls" && fail "a tree that did not configure was built"
# The real configure_and_build and ctest on a tiny project of three trees, one test failing in the
# middle tree: real ctest's summary is read and its failure carried through its pipe to tee.
if command -v cmake >/dev/null && command -v ninja >/dev/null && command -v ctest >/dev/null; then
  mkdir -p "$work/tiny"
  cat >"$work/tiny/CMakeLists.txt" <<'TINY'
cmake_minimum_required(VERSION 3.16)
project(tiny NONE)
set(ORV_SANITIZE "" CACHE STRING "")
set(ORV_BUILD_TESTS OFF CACHE BOOL "")
set(ORV_BUILD_BENCH OFF CACHE BOOL "")
enable_testing()
add_test(NAME passes COMMAND true)
if(ORV_SANITIZE STREQUAL "asan")
  add_test(NAME broken COMMAND false)
else()
  add_test(NAME passes_too COMMAND true)
endif()
TINY
  out=$(env TREES="$work/tiny" SCRIPTS="$SCRIPTS" bash -c '
    set -euo pipefail
    source "$SCRIPTS/common.sh"
    source "$SCRIPTS/test-trees.sh"
    ROOT="$TREES" JOBS=2
    run_all_trees' 2>&1) && fail "tiny trees: the run passed: $out"
  [ "$(closing_of "$out")" = "all trees: 5 passed, 1 failed / failed tree build-asan: 1 tests failed out of 2" ] ||
    fail "tiny trees: closed with '$(closing_of "$out")': $out"
  [ -f "$work/tiny/build-tsan/ctest-summary.log" ] || fail "tiny trees: the last tree did not run: $out"
fi
echo "the test command's trees: all rows passed"
