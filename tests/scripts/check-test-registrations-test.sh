#!/usr/bin/env bash
# The registration check on small trees: each way of making a test run alone or of giving it a
# time-out of its own is refused and named with its file and line, in any folder and over several
# lines; a shared resource, a comment, a process's time-out, the discovery's time-out and the CMake
# files of a build tree pass.
set -euo pipefail
CHECK="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# Rows: file under the tree | its text | the refusal named, or "" when it passes.
rows=(
  "tests/CMakeLists.txt|set_tests_properties(a b PROPERTIES LABELS qt RUN_SERIAL TRUE)|tests/CMakeLists.txt:1: set_tests_properties sets RUN_SERIAL"
  "tests/x/CMakeLists.txt|set_tests_properties(a PROPERTIES TIMEOUT 60)|tests/x/CMakeLists.txt:1: set_tests_properties sets TIMEOUT"
  "cmake/Tests.cmake|set_property(TEST a\n  PROPERTY TIMEOUT 5)|cmake/Tests.cmake:2: set_property sets TIMEOUT"
  "CMakeLists.txt|gtest_discover_tests(t DISCOVERY_TIMEOUT 60\n  PROPERTIES LABELS qt \"RUN_SERIAL\" ON)|CMakeLists.txt:2: gtest_discover_tests sets RUN_SERIAL"
  "bench/CMakeLists.txt|gtest_discover_tests(t PROPERTIES TIMEOUT_AFTER_MATCH \"1;x\")|bench/CMakeLists.txt:1: gtest_discover_tests sets TIMEOUT_AFTER_MATCH"
  "tests/y/CMakeLists.txt|SET_TESTS_PROPERTIES(a PROPERTIES TIMEOUT_SIGNAL_NAME SIGINT)|tests/y/CMakeLists.txt:1: set_tests_properties sets TIMEOUT_SIGNAL_NAME"
  "tests/z/CMakeLists.txt|set_tests_properties(a PROPERTIES RESOURCE_LOCK x_server LABELS qt)|"
  "tests/c/CMakeLists.txt|# RUN_SERIAL or a TIMEOUT would fail the suite on a busy machine\nset_tests_properties(a PROPERTIES LABELS qt) # not TIMEOUT|"
  "cmake/Tools.cmake|execute_process(COMMAND true TIMEOUT 10)\ngtest_discover_tests(t DISCOVERY_TIMEOUT 60)|"
  "build-asan/CTestTestfile.cmake|set_tests_properties(a PROPERTIES RUN_SERIAL TRUE TIMEOUT 1)|"
)
for row in "${rows[@]}"; do
  IFS='|' read -r file text named <<<"$row"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$file")"
  printf "$text\n" >"$tree/$file"
  [ "$file" = build-asan/CTestTestfile.cmake ] && : >"$tree/build-asan/CMakeCache.txt"
  if [ -z "$named" ]; then
    out=$(bash "$CHECK" "$tree" 2>&1) || fail "$file refused: $out"
  else
    if out=$(bash "$CHECK" "$tree" 2>/dev/null); then fail "$file passed: $text"; fi
    [ "$out" = "$named" ] || fail "$file: expected '$named', got '$out'"
  fi
done

# Every refusal of a tree is named, not only the first.
rm -rf "${tree:?}"/*
mkdir -p "$tree/a" "$tree/b"
printf 'set_tests_properties(a PROPERTIES RUN_SERIAL ON)\n' >"$tree/a/CMakeLists.txt"
printf '\nset_tests_properties(b PROPERTIES TIMEOUT 9)\n' >"$tree/b/CMakeLists.txt"
if out=$(bash "$CHECK" "$tree" 2>/dev/null); then fail "a tree with two refusals passed"; fi
[ "$out" = "$(printf 'a/CMakeLists.txt:1: set_tests_properties sets RUN_SERIAL\nb/CMakeLists.txt:2: set_tests_properties sets TIMEOUT')" ] ||
  fail "both refusals were not named: $out"
echo "ok"
