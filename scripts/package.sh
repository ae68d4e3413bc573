#!/usr/bin/env bash
# Makes a release: builds the program in Release (without native code from a dump) into
# build-release/ and writes build-release/release/vVERSION/ with the package the updater
# installs, its SHA256SUMS and the README.txt for players. Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILL_TESTS=OFF -DQUILL_DUMP= "$@" >/dev/null
cmake --build build-release --parallel "$(nproc)" --target release_package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release/CMakeCache.txt)
out=build-release/release/v$version
for f in "$out"/*.zip; do
  cmake -E tar tvf "$f"
done
ls -l "$out"
cat "$out/SHA256SUMS"
