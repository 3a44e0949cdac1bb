# SPDX-License-Identifier: MIT
# Sourced by the benchmark scripts: a scratch folder ($dir) and the processes
# they start ($pids), both gone when the script exits.
# usage: . "$(dirname "$0")/scratch.sh" NAME
dir=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-$1-bench-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
