#!/usr/bin/env bash
# Re-records the equivalence test's reference rows (tests/perf/equivalence_ref.inc)
# of the named test programs, after a meant change to the programs themselves.
#   tools/equiv-record/equiv-record.sh [--here] [--base REF] PROGRAM... | all
# The rows are recorded with the machine of REF (main by default): this tree is
# copied to a scratch folder with core/ taken from REF, and test_perf is built
# there, so a change to the machine on this branch never becomes a reference.
# --here records with this tree's own machine instead: only for a deliberate
# change of what the machine does, landed on its own with the reason.
# Afterwards review `git diff tests/perf/equivalence_ref.inc` and commit it with
# the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
here=0
base=main
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --here) here=1 ;;
    --base) base=$2; shift ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) names+=("$1") ;;
  esac
  shift
done
[ ${#names[@]} -gt 0 ] || { echo "equiv-record: name the programs to re-record (or all)" >&2; exit 2; }
list=$(IFS=,; echo "${names[*]}")
inc="$root/tests/perf/equivalence_ref.inc"

if [ "$here" = 1 ]; then
  src="$root"
  build="$root/build"
else
  git -C "$root" rev-parse --verify -q "$base^{commit}" >/dev/null \
    || { echo "equiv-record: no commit $base" >&2; exit 2; }
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/equiv-record.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  src="$scratch/src"
  build="$scratch/build"
  mkdir -p "$src"
  tar -C "$root" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$src" -xf -
  rm -rf "$src/core"
  git -C "$root" archive "$base" core | tar -C "$src" -xf -
  echo "equiv-record: recording with the machine of $base ($(git -C "$root" rev-parse --short "$base"))"
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target test_perf -j "${QUILL_JOBS:-6}" >/dev/null
QUILL_EQUIV_RECORD="$list" "$build/tests/perf/test_perf" --gtest_filter='Equivalence.*' >"${build}/equiv-record.txt" \
  || { cat "$build/equiv-record.txt"; echo "equiv-record: the recording run failed" >&2; exit 1; }

python3 - "$inc" "$build/equiv-record.txt" <<'EOF'
import re, sys
inc, out = sys.argv[1], sys.argv[2]
lines = open(inc).read().split('\n')
rows = [i for i, l in enumerate(lines) if l.lstrip().startswith('{')]
new = {}
for l in open(out):
    m = re.match(r'EQUIV-ROW (\d+) (.*)$', l.rstrip('\n'))
    if m:
        new[int(m.group(1))] = m.group(2)
if not new:
    sys.exit('equiv-record: no row of those names in ' + inc)
for k, text in sorted(new.items()):
    if k >= len(rows):
        sys.exit('equiv-record: row %d is not in %s' % (k, inc))
    old = lines[rows[k]]
    lines[rows[k]] = text
    m = re.match(r'\s*\{"([^"]+)", (\d+)', text)
    print('  %s %s (variant %s)' % ('unchanged' if old == text else 'recorded ', m.group(1), m.group(2)))
open(inc, 'w').write('\n'.join(lines))
EOF
