# SPDX-License-Identifier: MIT
# Shared by the kavrelctl*.sh scripts (sourced, not a test of its own): a
# simulator on a per-run pseudo-terminal link, kavrelctl runs with their
# output captured, and checks that count failures.
# Needs BUILD_DIR; sets WORK (a per-run directory removed on exit).

SIM_BIN=$BUILD_DIR/Simulator/kavrel-sim
CTL_BIN=$BUILD_DIR/Tools/kavrelctl/kavrelctl
WORK=$(mktemp -d)
PORT=$WORK/port
failures=0
CLEANUP_PIDS=()
# The system's Python, with the Debian python3-jsonschema.
PYTHON=$(command -v /usr/bin/python3 || command -v python3)

cleanup() {
  local pid
  for pid in "${CLEANUP_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "${SIM_PID:-}" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expect_eq() {  # WHAT EXPECTED ACTUAL
  [ "$2" == "$3" ] || fail "$1: expected [$2], got [$3]"
}

expect_match() {  # WHAT EXTENDED-REGEX TEXT
  grep -Eq -- "$2" <<<"$3" || fail "$1: no match for /$2/ in [$3]"
}

# A raw SMBIOS table whose BIOS Information structure names the version
# "KV-1.07", so status and bios-version can read one on any machine.
write_smbios_table() {
  printf '\x00\x12\x00\x00\x01\x02\x00\xf0\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00Kavrel\x00KV-1.07\x0001/02/2026\x00\x00\x7f\x04\x01\x00\x00\x00' >"$1"
}

# Starts kavrel-sim with its link at PORT (or the path given, which becomes PORT).
start_sim() {
  PORT=${1:-$PORT}
  coproc SIM { exec "$SIM_BIN" --link "$PORT"; }
  SIM_PID=$SIM_PID
  read -r -t 10 -u "${SIM[0]}" SIM_PTY || { echo "FAIL: kavrel-sim did not start"; exit 1; }
}

stop_sim() {
  kill "$SIM_PID" 2>/dev/null
  wait "$SIM_PID" 2>/dev/null
  SIM_PID=""
}

# One control line to the simulator; its one-line reply in $SIM_REPLY.
sim() {
  echo "$*" >&"${SIM[1]}"
  read -r -t 10 -u "${SIM[0]}" SIM_REPLY || fail "no reply from kavrel-sim to: $*"
  case "$SIM_REPLY" in error:*) fail "kavrel-sim refused '$*': $SIM_REPLY" ;; esac
}

# Runs kavrelctl on the simulator's port: stdout in $OUT, stderr in $ERR, exit code in $RC.
ctl() {
  OUT=$("$CTL_BIN" --port "$PORT" "$@" 2>"$WORK/stderr")
  RC=$?
  ERR=$(<"$WORK/stderr")
}

# Prints the lines of a Python list expression over the JSON document d read
# from $OUT; further arguments are sys.argv[1:].
json_lines() {
  local expression=$1
  shift
  "$PYTHON" -c "import json,sys; d=json.loads(sys.stdin.read()); print(\"\\n\".join(map(str, $expression)))" "$@" <<<"$OUT"
}

# Each case "SETTING|QUERY|VALUE": the setting succeeds, then the query prints VALUE.
expect_roundtrips() {
  local case setting query expected words
  for case in "$@"; do
    IFS='|' read -r setting query expected <<<"$case"
    read -ra words <<<"$setting"
    ctl "${words[@]}"
    expect_eq "'$setting': exit code ($ERR)" 0 "$RC"
    read -ra words <<<"$query"
    ctl "${words[@]}"
    expect_eq "'$setting', then '$query'" "$expected" "$OUT"
  done
}

finish() {
  validate_documents
  [ "$failures" -eq 0 ] && echo "$1: all checks passed"
  [ "$failures" -eq 0 ]
}

SCHEMA=$(dirname "${BASH_SOURCE[0]}")/../../docs/kavrelctl.schema.json

# Queues every line of $OUT for validation against the schema's definition
# NAME (status, get, done, registers, registerWritten, version, biosVersion,
# event, error; empty: any) and the schema as a whole; an error document's "exit" must be
# the exit code $RC. finish validates the queue in one go.
expect_schema() {  # WHAT DEFINITION
  [ -n "$OUT" ] || fail "$1: no JSON document"
  local line
  while IFS= read -r line; do
    printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$RC" "$line" >>"$WORK/documents"
  done <<<"$OUT"
}

validate_documents() {
  [ -s "$WORK/documents" ] || return 0
  local verdicts
  verdicts=$("$PYTHON" - "$SCHEMA" "$WORK/documents" <<'PYTHON'
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft7Validator.check_schema(schema)
whole = jsonschema.Draft7Validator(schema)
for entry in open(sys.argv[2]).read().splitlines():
    what, definition, code, line = entry.split("\t", 3)
    part = jsonschema.Draft7Validator(
        {"$schema": schema["$schema"], "definitions": schema["definitions"], "$ref": "#/definitions/" + definition}
        if definition else schema)
    try:
        document = json.loads(line)
        part.validate(document)
        whole.validate(document)
        if definition == "error" and document["exit"] != int(code):
            print("%s: exit %s in JSON, %s for the process" % (what, document["exit"], code))
    except (ValueError, jsonschema.ValidationError) as error:
        print("%s: not a valid '%s' document: %s in %s" % (what, definition, str(error).splitlines()[0], line[:160]))
PYTHON
)
  [ -z "$verdicts" ] && return 0
  local verdict
  while IFS= read -r verdict; do fail "$verdict"; done <<<"$verdicts"
}
