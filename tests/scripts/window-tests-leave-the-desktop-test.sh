#!/usr/bin/env bash
# The window tests run as the test command runs them (ctest), from a shell that stands for a
# terminal on a desktop: a live X server in DISPLAY, a Wayland display and a session bus address.
# The offscreen tests must not see any of them (an OpenGL view on the offscreen platform with the
# caller's X server in reach dies inside Qt), and a program on an X server of its own must get that
# server and nothing of the caller's.
#   window-tests-leave-the-desktop-test.sh <build tree> <X-server runner>
set -uo pipefail
build="$1"
runner="$2"
fail() { echo "FAILED: $*" >&2; exit 1; }

# The runner's own X server stands for the desktop's.
out=$(BUILD="$build" RUNNER="$runner" bash "$runner" bash -c '
  set -uo pipefail
  export WAYLAND_DISPLAY=wayland-orv-desktop DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/orv-desktop-bus
  echo "desktop=$DISPLAY"
  # A separate test folder keeps this run out of the log of the run it is part of.
  ctest --test-dir "$BUILD/tests/views" --output-on-failure \
    -R "^(OffscreenEnvironmentTest|GLEnabledViewOffscreenTest)\\." 2>&1
  echo "ctest=$?"
  echo "own=$(bash "$RUNNER" sh -c "echo \"\$DISPLAY \${WAYLAND_DISPLAY-none} \${DBUS_SESSION_BUS_ADDRESS-none}\"")"
' 2>&1)
status=$?
echo "$out"
[ "$status" -ne 77 ] || exit 77 # no Xvfb here
[ "$status" -eq 0 ] || fail "the runner ended with $status"

desktop=$(sed -n 's/^desktop=//p' <<<"$out")
[ -n "$desktop" ] || fail "no desktop display was started"
grep -q '^ctest=0$' <<<"$out" || fail "the window tests failed with the caller's display in reach"
# Both the probe and the OpenGL view ran (a regex that matched nothing would pass with none).
grep -qE '100% tests passed, 0 tests failed out of ([2-9]|[1-9][0-9]+)$' <<<"$out" ||
  fail "the window tests did not all run"
own=$(sed -n 's/^own=//p' <<<"$out")
read -r own_display own_wayland own_bus <<<"$own"
[[ "$own_display" == :* ]] || fail "a program on its own X server got no display ($own)"
[ "$own_display" != "$desktop" ] || fail "a program on its own X server got the caller's display $desktop"
[ "$own_wayland" = none ] || fail "a program on its own X server got the caller's Wayland display"
[ "$own_bus" = none ] || fail "a program on its own X server got the caller's session bus"
echo "PASSED: desktop $desktop, own server $own_display"
