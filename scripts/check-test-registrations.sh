#!/usr/bin/env bash
# Fails when a test registration in the CMake files makes a test run alone (RUN_SERIAL) or gives it a
# time-out of its own (TIMEOUT and its kin). Every test runs side by side with the rest: one that
# shares something names it with RESOURCE_LOCK, so only the tests that share it wait for each other.
# Every test ends at the one time-out the test command gives ctest: a shorter one of a test's own
# would fail it on a loaded machine, where its waits are slower but not wrong.
#
#   bash scripts/check-test-registrations.sh [root]
#
# Read: every CMakeLists.txt and *.cmake file under the root, but those of build trees (a folder with
# a CMakeCache.txt) and of .git. Refused: RUN_SERIAL anywhere but in a comment, and TIMEOUT,
# TIMEOUT_AFTER_MATCH, TIMEOUT_SIGNAL_NAME or TIMEOUT_SIGNAL_GRACE_PERIOD among the arguments of a
# command that sets a test's properties (set_tests_properties, set_property, gtest_discover_tests,
# gtest_add_tests). A process's TIMEOUT (execute_process) and gtest_discover_tests's DISCOVERY_TIMEOUT
# bound no test.
set -euo pipefail

ROOT="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"

mapfile -d '' trees < <(find "$ROOT" -name CMakeCache.txt -printf '%h\0')
prune=(-name .git)
for tree in "${trees[@]}"; do
  prune+=(-o -path "$tree")
done

refused=$(find "$ROOT" \( "${prune[@]}" \) -prune -o -type f \( -name CMakeLists.txt -o -name '*.cmake' \) -print0 |
  sort -z |
  xargs -0 -r awk -v root="$ROOT/" '
    FNR == 1 {
      depth = 0; command = ""; previous = ""
      file = index(FILENAME, root) == 1 ? substr(FILENAME, length(root) + 1) : FILENAME
    }
    {
      line = $0
      # A comment runs from a "#" outside a quoted argument to the end of the line.
      out = ""; quoted = 0
      for (i = 1; i <= length(line); ++i) {
        c = substr(line, i, 1)
        if (c == "\"" && substr(line, i - 1, 1) != "\\") quoted = !quoted
        if (c == "#" && !quoted) break
        out = out c
      }
      # Parentheses and quotes part the words; the command is the word before a "(" at depth 0.
      gsub(/[()]/, " & ", out)
      gsub(/"/, " ", out)
      n = split(out, words, /[ \t]+/)
      for (w = 1; w <= n; ++w) {
        word = words[w]
        if (word == "") continue
        if (word == "(") {
          if (depth == 0) command = tolower(previous)
          ++depth
        } else if (word == ")") {
          if (depth > 0) --depth
        } else if (word == "RUN_SERIAL") {
          printf "%s:%d: %s sets RUN_SERIAL\n", file, FNR, command
        } else if (word ~ /^TIMEOUT(_AFTER_MATCH|_SIGNAL_NAME|_SIGNAL_GRACE_PERIOD)?$/ && depth > 0 &&
                   command ~ /^(set_tests_properties|set_property|gtest_discover_tests|gtest_add_tests)$/) {
          printf "%s:%d: %s sets %s\n", file, FNR, command, word
        }
        previous = word
      }
    }')

if [ -n "$refused" ]; then
  printf '%s\n' "$refused"
  echo "A test runs side by side with the rest and ends at the test command's one time-out; one that" \
    "shares something names it with RESOURCE_LOCK." >&2
  exit 1
fi
