#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in the three trees of test-trees.sh; all
# three run even when one fails, and the command fails at the end naming each tree that failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/test-trees.sh"
bash "$ROOT/scripts/deps.sh" --tests

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# The test machines have no sound server and no camera: GStreamer's device providers for them
# (gstreamer1.0-plugins-good) would start with every window a test opens and keep failing to connect
# behind Qt Multimedia; the tests use their own fake cameras and players.
export GST_PLUGIN_FEATURE_RANK="pulsedeviceprovider:NONE,v4l2deviceprovider:NONE"

run_all_trees
