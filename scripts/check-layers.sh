#!/usr/bin/env bash
# Fails when a folder includes a folder above it: dependencies point one way, from the program down
# through the window side to the model and the platform.
#
#   bash scripts/check-layers.sh [root]
#
# The layers, lowest first, in the order the top-level CMakeLists adds them. A file belongs to the
# longest folder of the list its path begins with; an include of a file of the same layer or of a
# lower one is fine, an include of a higher layer is a back arrow. Includes of files outside the list
# (generated headers under orv/, system headers) are not layered.
set -euo pipefail

ROOT="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"

LAYERS=(
  platform
  analyzers
  core
  scandata
  project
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

# "file<TAB>included path" for every include of every source file of the layers, quoted or in angle
# brackets (a project folder on the include path reaches the same file either way), once (a subfolder
# listed as a layer is found again under its parent).
includes=$(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0 |
  xargs -0 -r grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]+"|<[^>]+>)' |
  sed -E 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1\t\2/' | sort -u || true)
printf '%s\n' "$includes" | awk -F'\t' -v layers="${LAYERS[*]}" -v allowed="${ALLOWED_BACK_ARROWS[*]:-}" '
    BEGIN {
      n = split(layers, names, " ")
      for (i = 1; i <= n; ++i) rank[names[i]] = i
      m = split(allowed, list, " ")
      for (i = 1; i <= m; ++i) exempt[list[i]] = 1
    }
    # The layer of a path: the longest listed folder it begins with, else "".
    function layer_of(path,    i, best) {
      best = ""
      for (i = 1; i <= n; ++i) {
        if (index(path, names[i] "/") == 1 && length(names[i]) > length(best)) best = names[i]
      }
      return best
    }
    {
      from = layer_of($1)
      to = layer_of($2)
      if (from == "" || to == "" || ($1 in exempt)) next
      if (rank[to] > rank[from]) {
        printf "back arrow: %s (%s) includes %s (%s)\n", $1, from, $2, to
        ++bad
      }
    }
    END {
      if (bad > 0) {
        printf "%d include(s) of a higher layer\n", bad
        exit 1
      }
    }'
echo "check-layers: no folder includes a higher one"
