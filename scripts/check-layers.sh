#!/usr/bin/env bash
# Fails when a folder includes a folder above it: dependencies point one way, from the program down
# through the window side to the model and the platform.
#
#   bash scripts/check-layers.sh [root]
#
# The layers, lowest first, in the order the top-level CMakeLists adds them; scandata/ and project/
# are one library each, and their concern folders are layered among themselves too. A file belongs to the
# longest folder of the list its path begins with; an include of a file of the same layer or of a
# lower one is fine, an include of a higher layer is a back arrow. An include is read by the file it
# reaches, as the compiler finds it: a quoted path from the including file's folder first (always so
# for a path that begins with "./" or "../"), else from the root. Includes of files outside the list
# (generated headers under orv/, system headers, a path that leaves the root) are not layered.
set -euo pipefail

ROOT="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"

LAYERS=(
  platform
  analyzers
  core
  scandata
  scandata/scans
  scandata/containers
  scandata/display
  project
  project/residency
  project/format
  project/report
  project/windowinterfaces
  project/overlays
  project/nodes
  project/storage
  project/export
  project/workspace
  engine
  protocol
  views/trackball
  overlay/import
  overlay/camera/markers
  app
  overlay/camera
  overlay/media
  overlay
  views/spectral
  views/spatial
  dialogs
  program
)

# Files allowed to include a higher layer: none.
ALLOWED_BACK_ARROWS=()

cd "$ROOT"
folders=()
for layer in "${LAYERS[@]}"; do
  [ -d "$layer" ] && folders+=("$layer")
done
if [ "${#folders[@]}" -eq 0 ]; then
  echo "check-layers: none of the layer folders is under $ROOT" >&2
  exit 2
fi

# Every source file of the layers, once (a subfolder listed as a layer is found again under its
# parent): a quoted include reaches one of them from the including file's folder only if it is there.
files=$(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) | sort -u)
# "file<TAB>q|a<TAB>included path" for every include of those files, quoted (q) or in angle brackets
# (a: a project folder on the include path reaches the same file either way).
includes=$(printf '%s\n' "$files" | tr '\n' '\0' |
  xargs -0 -r grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]+"|<[^>]+>)' |
  sed -E -e 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1\tq\t\2/' \
    -e 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1\ta\t\2/' | sort -u || true)
awk -F'\t' -v layers="${LAYERS[*]}" -v allowed="${ALLOWED_BACK_ARROWS[*]:-}" '
    BEGIN {
      n = split(layers, names, " ")
      for (i = 1; i <= n; ++i) rank[names[i]] = i
      m = split(allowed, list, " ")
      for (i = 1; i <= m; ++i) exempt[list[i]] = 1
    }
    # The first input lists the files there are.
    FNR == NR { present[$0] = 1; next }
    # The layer of a path: the longest listed folder it begins with, else "".
    function layer_of(path,    i, best) {
      best = ""
      for (i = 1; i <= n; ++i) {
        if (index(path, names[i] "/") == 1 && length(names[i]) > length(best)) best = names[i]
      }
      return best
    }
    # The path with "." and ".." taken out; "" when it leaves the root.
    function normal(path,    parts, count, kept, i, out) {
      count = split(path, parts, "/")
      kept = 0
      for (i = 1; i <= count; ++i) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") {
          if (kept == 0) return ""
          --kept
          continue
        }
        stack[++kept] = parts[i]
      }
      out = ""
      for (i = 1; i <= kept; ++i) out = out (i > 1 ? "/" : "") stack[i]
      return out
    }
    # The file an include of `path` in `file` reaches.
    function reached(file, kind, path,    folder, here) {
      if (kind == "q") {
        folder = file
        if (!sub(/\/[^\/]*$/, "", folder)) folder = ""
        here = normal(folder "/" path)
        if ((here in present) || path ~ /^\.\.?\//) return here
      }
      return normal(path)
    }
    {
      target = reached($1, $2, $3)
      from = layer_of($1)
      to = layer_of(target)
      if (from == "" || to == "" || ($1 in exempt)) next
      if (rank[to] > rank[from]) {
        printf "back arrow: %s (%s) includes %s (%s)%s\n", $1, from, target, to, \
          (target == $3 ? "" : " written \"" $3 "\"")
        ++bad
      }
    }
    END {
      if (bad > 0) {
        printf "%d include(s) of a higher layer\n", bad
        exit 1
      }
    }' <(printf '%s\n' "$files") <(printf '%s\n' "$includes")
echo "check-layers: no folder includes a higher one"
