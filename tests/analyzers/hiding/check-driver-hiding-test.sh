#!/usr/bin/env bash
# The driver hiding check on a copy of the real analyser headers: the copy passes as the tree does;
# each hiding put into one driver makes the check fail and name it, and it alone. Among them the
# forms a driver may write in good faith: its own `virtual` getter named as a base's plain one (the
# engine, holding the base pointer, still calls the base's) and a static member named as a base
# field.
#   check-driver-hiding-test.sh PYTHON CHECK ROOT
set -euo pipefail
PYTHON="$1"
CHECK="$2"
ROOT="$(cd "$3" && pwd)"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

# The analyser folder copied, the rest of the sources reached through links, so that its includes
# resolve as in the tree.
for entry in "$ROOT"/*; do
  name=$(basename "$entry")
  case "$name" in analyzers | build*) ;; *) ln -s "$entry" "$tree/$name" ;; esac
done
cp -r "$ROOT/analyzers" "$tree/analyzers"

out=$("$PYTHON" "$CHECK" "$tree") || fail "the copy of the tree was refused: $out"

# Rows: header | class line the member goes under | member | the fault named.
rows=(
  'analyzers/drivers/keysight/CSpectrumAnalyzerN9010A.h|class CSpectrumAnalyzerN9010A : public CScpiSpectrumAnalyzer {|virtual uint8_t GetPreAmpState() const { return 1; }|orv::CSpectrumAnalyzerN9010A::GetPreAmpState() hides the non-virtual orv::CSpectrumAnalyzer::GetPreAmpState()'
  'analyzers/drivers/keysight/CSpectrumAnalyzerN9010A.h|class CSpectrumAnalyzerN9010A : public CScpiSpectrumAnalyzer {|static uint8_t m_preAmpState;|orv::CSpectrumAnalyzerN9010A::m_preAmpState hides orv::CSpectrumAnalyzer::m_preAmpState'
  'analyzers/drivers/rs/CSpectrumAnalyzerFSW.h|class CSpectrumAnalyzerFSW : public CSpectrumAnalyzerFSL {|static inline int32_t m_preAmpReadBack = 0;|orv::CSpectrumAnalyzerFSW::m_preAmpReadBack hides orv::CSpectrumAnalyzer::m_preAmpReadBack'
  'analyzers/drivers/rs/CSpectrumAnalyzerFSW.h|class CSpectrumAnalyzerFSW : public CSpectrumAnalyzerFSL {|virtual int32_t GetPreAmpReadBack() const { return 0; }|orv::CSpectrumAnalyzerFSW::GetPreAmpReadBack() hides the non-virtual orv::CSpectrumAnalyzer::GetPreAmpReadBack()'
  'analyzers/drivers/rs/CSpectrumAnalyzerFSW.h|class CSpectrumAnalyzerFSW : public CSpectrumAnalyzerFSL {|static uint8_t GetPreAmpState() { return 1; }|orv::CSpectrumAnalyzerFSW::GetPreAmpState() hides the non-virtual orv::CSpectrumAnalyzer::GetPreAmpState()'
)
for row in "${rows[@]}"; do
  IFS='|' read -r header classLine member fault <<<"$row"
  file="$tree/$header"
  cp "$file" "$file.orig"
  grep -qxF "$classLine" "$file" || fail "$header has no line '$classLine'"
  CLASS_LINE="$classLine" MEMBER="$member" "$PYTHON" - "$file" <<'EOF'
import os, sys
path = sys.argv[1]
lines = open(path).read().split("\n")
at = lines.index(os.environ["CLASS_LINE"])
lines[at + 1:at + 1] = ["public:", "    " + os.environ["MEMBER"]]
open(path, "w").write("\n".join(lines))
EOF
  if out=$("$PYTHON" "$CHECK" "$tree"); then fail "$member in $header passed"; fi
  grep -qF ": $fault" <<<"$out" || fail "$member in $header was not named: $out"
  [ "$(grep -c 'hides' <<<"$out")" -eq 1 ] || fail "expected exactly one hiding for $member: $out"
  mv "$file.orig" "$file"
done
echo "ok"
