#!/usr/bin/env bash
# The layer check on small trees: includes down the layers and within one pass, an include of a
# higher layer fails and is named, a subfolder listed as a layer of its own counts as that layer (the
# concern folders of scandata/ and project/ among them), and an include is read by the file it
# reaches, however its path is written.
set -euo pipefail
CHECK="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

put() { # <file> [included paths...]
  local file="$tree/$1"; shift
  mkdir -p "$(dirname "$file")"
  : >"$file"
  for included in "$@"; do printf '#include "%s"\n' "$included" >>"$file"; done
}
fail() { echo "FAILED: $*" >&2; exit 1; }

put platform/Clock.h "<chrono>"
put core/Stream.cpp platform/Clock.h core/Stream.h orv/Version.h
put app/CMainFrame.cpp core/Stream.h app/controls/CBar.h overlay/import/Gerber.h
put dialogs/CDlg.cpp app/CMainFrame.h views/spatial/CMap.h
put overlay/import/Gerber.h core/Stream.h
bash "$CHECK" "$tree" >/dev/null || fail "a tree without back arrows was refused"

# overlay/import sits below app; the rest of overlay/ above it.
put overlay/import/Reader.cpp overlay/COverlay.h
put core/Options.cpp "project/QNode.h"
if out=$(bash "$CHECK" "$tree"); then fail "back arrows passed"; fi
grep -qF 'overlay/import/Reader.cpp (overlay/import) includes overlay/COverlay.h (overlay)' <<<"$out" ||
  fail "the subfolder's back arrow was not named: $out"
grep -qF 'core/Options.cpp (core) includes project/QNode.h (project)' <<<"$out" ||
  fail "the model's back arrow was not named: $out"
[ "$(grep -c '^back arrow' <<<"$out")" -eq 2 ] || fail "expected exactly two back arrows: $out"

# An include in angle brackets reaches the same file as a quoted one: it is layered alike.
rm "$tree/overlay/import/Reader.cpp" "$tree/core/Options.cpp"
bash "$CHECK" "$tree" >/dev/null || fail "the tree without back arrows was refused again"
printf '#include <dialogs/CDlg.h>\n#include <QWidget>\n' >>"$tree/app/CMainFrame.cpp"
if out=$(bash "$CHECK" "$tree"); then fail "a back arrow in angle brackets passed"; fi
grep -qF 'app/CMainFrame.cpp (app) includes dialogs/CDlg.h (dialogs)' <<<"$out" ||
  fail "the angle-bracket back arrow was not named: $out"
[ "$(grep -c '^back arrow' <<<"$out")" -eq 1 ] || fail "expected exactly one back arrow: $out"

# A quoted path is read from the including file's folder first: "../" leads out of it, and a file
# beside the includer is the one reached even when a higher layer has the same path from the root.
# Rows: including file | included path | the back arrow named, or "" when there is none.
put dialogs/CDlg.h
put views/spatial/CMap.h
put core/project/QNode.h
put app/controls/CBar.h
put project/QNode.h
rows=(
  'app/CMainFrame.cpp|../dialogs/CDlg.h|app/CMainFrame.cpp (app) includes dialogs/CDlg.h (dialogs) written "../dialogs/CDlg.h"'
  'app/controls/CEdit.cpp|../../dialogs/CDlg.h|app/controls/CEdit.cpp (app) includes dialogs/CDlg.h (dialogs)'
  'views/spectral/CPlot.cpp|../spatial/CMap.h|views/spectral/CPlot.cpp (views/spectral) includes views/spatial/CMap.h (views/spatial)'
  'core/Stream.cpp|./../project/QNode.h|core/Stream.cpp (core) includes project/QNode.h (project)'
  'scandata/Options.cpp|views/../project/QNode.h|scandata/Options.cpp (scandata) includes project/QNode.h (project)'
  'core/Options.cpp|views/../project/QNode.h|'
  'app/controls/CTree.cpp|../CMainFrame.h|'
  'views/spatial/CHeat.cpp|../spectral/CPlot.h|'
  'core/Options.cpp|project/QNode.h|'
  'app/CFrame.cpp|controls/CBar.h|'
  'platform/Paths.cpp|../../outside/app/X.h|'
  'scandata/scans/QScan.cpp|../display/CScanData.h|scandata/scans/QScan.cpp (scandata/scans) includes scandata/display/CScanData.h (scandata/display)'
  'scandata/display/CScanData.cpp|scandata/scans/QScan.h|'
  'project/nodes/QNode.cpp|project/storage/QProjectFile.h|project/nodes/QNode.cpp (project/nodes) includes project/storage/QProjectFile.h (project/storage)'
  'project/storage/QProjectFile.cpp|../nodes/QNode.h|'
  'project/residency/QSlot.cpp|scandata/display/CScanData.h|'
)
rm "$tree/app/CMainFrame.cpp"
bash "$CHECK" "$tree" >/dev/null || fail "the tree without back arrows was refused before the rows"
for row in "${rows[@]}"; do
  IFS='|' read -r file included arrow <<<"$row"
  put "$file" "$included"
  if out=$(bash "$CHECK" "$tree"); then
    [ -z "$arrow" ] || fail "$file including $included passed"
  else
    [ -n "$arrow" ] || fail "$file including $included was refused: $out"
    grep -qF "back arrow: $arrow" <<<"$out" || fail "$file including $included was not named: $out"
    [ "$(grep -c '^back arrow' <<<"$out")" -eq 1 ] || fail "expected exactly one back arrow: $out"
  fi
  rm "$tree/$file"
done
echo "ok"
