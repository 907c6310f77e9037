#!/usr/bin/env bash
# Builds every libFuzzer target with clang, ASan and UBSan into build-fuzz/ and runs each for
# SECONDS (default 300), JOBS at a time (default 6), each on its own corpus under CORPUS (default
# build-fuzz/corpus; the package target is seeded with packages the builder makes). Prints per
# target the executions, the time and whether it found anything; findings go to
# build-fuzz/findings/TARGET/.
# Usage: scripts/fuzz.sh [SECONDS [JOBS [TARGET...]]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
seconds=${1:-300}
jobs=${2:-6}
shift $(($# > 2 ? 2 : $#))
"$root/scripts/install-deps.sh" test
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOVALINDER_FUZZ=ON >/dev/null
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[a-z_]*\): .*/\1/p' \
    | sort -u)
fi
ninja -C "$build" -j"$jobs" "${targets[@]}" make_package_seeds >/dev/null
corpus=${CORPUS:-$build/corpus}
mkdir -p "$corpus/fuzz_package_trailer"
"$build/bin/make_package_seeds" "$corpus/fuzz_package_trailer" >/dev/null
export LSAN_OPTIONS=suppressions=$root/tests/fuzz/lsan_suppressions.txt
export UBSAN_OPTIONS=print_stacktrace=1
run() {
  local target=$1 findings=$build/findings/$1
  mkdir -p "$corpus/$target" "$findings"
  local status=0
  "$build/bin/$target" -max_total_time="$seconds" -max_len=65536 -timeout=30 -rss_limit_mb=3072 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus/$target" >"$findings/log.txt" 2>&1 \
    || status=$?
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/log.txt")
  local found
  found=$(find "$findings" -type f ! -name log.txt | wc -l)
  printf '%-24s %10s execs  %4ss  exit %s  findings %s\n' "$target" "${execs:-?}" "$seconds" \
    "$status" "$found"
}
export -f run
export build corpus seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run {}'
