#!/usr/bin/env bash
# Proof by planted faults: plants each listed fault (tools/plant/faults/NAME.patch)
# in a scratch copy of this tree, builds, runs the tests the fault names and
# reports whether they caught it; then takes the fault out again and checks that
# the same tests pass without it.
#   tools/plant/plant.sh [--scratch DIR] [--jobs N] [--check | --list] [NAME...]
# Without names every listed fault is planted, one at a time. --check only
# tells whether each patch still applies to the tree (no build); --list shows
# each fault with its item, the tests that must catch it and what it breaks.
# A fault file starts with its header, then a unified diff against the tree's
# root (as `git diff` writes it):
#   # fault: what the plant breaks, in one line
#   # item: the item of the work it proves
#   # test: ctest -R regular expression of the tests that must catch it
# The tests run with QUILL_NO_SKIP=1, as the test command runs them. The scratch
# folder (default: one per tree under /tmp) is kept, so later runs build only
# what changed. Exit code 0 when every fault was caught and every test passed
# again without it.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
faults="$root/tools/plant/faults"
scratch="${TMPDIR:-/tmp}/quill-plant-$(printf '%s' "$root" | cksum | cut -d' ' -f1)"
jobs=6
check=0
list=0
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --scratch) scratch=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    --check) check=1 ;;
    --list) list=1 ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) names+=("$1") ;;
  esac
  shift
done
if [ ${#names[@]} -eq 0 ]; then
  for f in "$faults"/*.patch; do names+=("$(basename "$f" .patch)"); done
fi

field() { sed -n "s/^# $2: //p" "$1" | head -n 1; }

if [ "$list" = 1 ]; then
  for n in "${names[@]}"; do
    f="$faults/$n.patch"
    printf '%s\t%s\t%s\t%s\n' "$n" "$(field "$f" item)" "$(field "$f" test)" "$(field "$f" fault)"
  done
  exit 0
fi

if [ "$check" = 1 ]; then
  status=0
  for n in "${names[@]}"; do
    f="$faults/$n.patch"
    if patch -p1 -d "$root" --dry-run --batch --silent -f <"$f" >/dev/null 2>&1; then
      echo "applies  $n"
    else
      echo "STALE    $n"
      status=1
    fi
  done
  exit $status
fi

src="$scratch/src"
build="$scratch/build"
log="$scratch/logs"
mkdir -p "$scratch" "$log"
# A fresh copy of the tree; tar keeps the files' times, so the kept build
# rebuilds only what changed since the last run.
rm -rf "$src"
mkdir -p "$src"
tar -C "$root" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$src" -xf -
# The files the faults patch may have been built planted by a run that was
# stopped: they are built again whatever their times say.
for f in "$faults"/*.patch; do
  sed -n 's#^+++ b/\([^[:space:]]*\).*#\1#p' "$f"
done | sort -u | while read -r p; do [ -f "$src/$p" ] && touch "$src/$p"; done
echo "plant: scratch copy in $scratch"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log/configure.txt" 2>&1 \
    || { cat "$log/configure.txt"; exit 1; }
fi
build_tree() { cmake --build "$build" -j "$jobs" >"$1" 2>&1; }
# The tests' names that failed in a ctest run, comma-separated.
failed_tests() { sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|SEGFAULT\|Subprocess aborted\|Exception\|Not Run\|Skipped\).*/\1/p' "$1" | paste -sd, -; }
run_tests() {
  (cd "$build" && QUILL_NO_SKIP=1 ctest -R "$1" -j "$jobs" --timeout 600 >"$2" 2>&1)
}
build_tree "$log/build.txt" || { tail -n 40 "$log/build.txt"; echo "plant: the tree does not build"; exit 1; }

status=0
printf '%-28s %-8s %s\n' "fault" "result" "tests"
for n in "${names[@]}"; do
  f="$faults/$n.patch"
  [ -f "$f" ] || { printf '%-28s %-8s %s\n' "$n" "UNKNOWN" "no $f"; status=1; continue; }
  tests=$(field "$f" test)
  if ! patch -p1 -d "$src" --forward --batch --silent <"$f" >"$log/$n.patch.txt" 2>&1; then
    printf '%-28s %-8s %s\n' "$n" "STALE" "the patch no longer applies ($log/$n.patch.txt)"
    patch -p1 -d "$src" -R --batch --silent -f <"$f" >/dev/null 2>&1
    status=1
    continue
  fi
  if ! build_tree "$log/$n.build.txt"; then
    result="BROKEN"
    detail="the planted tree does not build ($log/$n.build.txt)"
  elif run_tests "$tests" "$log/$n.tests.txt"; then
    if grep -q 'No tests were found' "$log/$n.tests.txt"; then
      result="NOTESTS"
      detail="no test matches $tests"
    else
      result="MISSED"
      detail="$tests all passed ($log/$n.tests.txt)"
    fi
  else
    result="caught"
    detail="by $(failed_tests "$log/$n.tests.txt")"
  fi
  patch -p1 -d "$src" -R --batch --silent <"$f" >/dev/null 2>&1 \
    || { echo "plant: cannot take $n out again; the scratch copy is spoiled"; exit 1; }
  if [ "$result" = caught ]; then
    if build_tree "$log/$n.clean-build.txt" && run_tests "$tests" "$log/$n.clean.txt"; then
      detail="$detail; without it they pass"
    else
      result="UNCLEAN"
      detail="$detail; but they fail without it too ($log/$n.clean.txt)"
    fi
  fi
  [ "$result" = caught ] || status=1
  printf '%-28s %-8s %s\n' "$n" "$result" "$detail"
done
build_tree "$log/build.txt" >/dev/null 2>&1
exit $status
