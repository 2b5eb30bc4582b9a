#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each for SECONDS seconds (default 60),
# JOBS targets at a time (default 1), at low priority. Each target starts from
# its corpus in fuzz/corpus/<name> and adds what it finds there; a crash
# leaves its input in fuzz/corpus/<name>/crash-* (keep it: the replay test
# runs it from then on) and makes the script fail.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build_dir=${BUILD_DIR:-build-fuzz}
jobs=${JOBS:-1}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (Debian: apt-get install clang libclang-rt-dev)" >&2
  exit 2
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLON_BUILD_FUZZ=ON -DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_GUI=OFF \
  -DQUILLON_SANITIZE=address,undefined ${QUILLON_CMAKE_ARGS:-} >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(ls fuzz/corpus)
fi
cmake --build "$build_dir" -j "${BUILD_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
mkdir -p "$build_dir/fuzz-logs"

run_one() {
  local name=$1
  local log="$build_dir/fuzz-logs/$name.log"
  # New inputs go to a scratch folder first, so the kept corpus stays small;
  # a crash input lands in the target's corpus folder.
  local found="$build_dir/fuzz-found/$name"
  mkdir -p "$found"
  if nice -n 19 "$build_dir/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=65536 \
      -timeout=10 -rss_limit_mb=2048 -artifact_prefix="fuzz/corpus/$name/" -print_final_stats=1 \
      "$found" "fuzz/corpus/$name" >"$log" 2>&1; then
    echo "fuzz: $name: $(grep -E '^#[0-9]+.*DONE' "$log" | tail -1 | sed -E 's/.*(cov: [0-9]+).*(ft: [0-9]+).*/\1 \2/') \
runs $(grep -E 'stat::number_of_executed_units' "$log" | awk '{print $2}')"
  else
    echo "fuzz: $name FAILED, see $log" >&2
    return 1
  fi
}

status=0
running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
