# Sourced by scripts/test-factory: the yield report's figures against the database's views on the
# same records. A shift's worth of records of every kind (slots, adapters, operators, batches,
# hours, failure reasons, units and their attempts, a stopped board, one record given twice) goes
# into a database of its own through the PostgreSQL hook; `flasher-cli report` reads the same
# records from the file and from the database (--db), and every figure must be the views'.
echo "== the yield report against the database's views"
rep=$work/report
mkdir -p "$rep"
python3 - "$rep/records.jsonl" <<'PY'
import json, random, sys
random.seed(44)
lines = []
for n in range(60):
    outcome = random.choices(["passed", "failed", "stopped"], [7, 3, 0.4])[0]
    reason, step = ("", "") if outcome != "failed" else random.choice(
        [("no_answer", "Связь с платой"), ("bad_answer", "Программирование"), ("no_answer", "Программирование"),
         ("pulled", "Сверка")])
    unit = "" if n % 7 == 0 else "U%03d" % (n % 25)
    rec = {"id": "00000000-0000-4000-8000-%012d" % n,
           "time": "2026-12-11T%02d:%02d:%02dZ" % (8 + n // 20, n % 60, (n * 7) % 60),
           "host": "pc-7", "command": "station", "port": "/dev/ttyUSB%d" % (n % 3),
           "usb_serial": ["FT1A", "FT2B", ""][n % 3], "exit": 0 if outcome == "passed" else 2,
           "text": outcome, "seconds": round(3 + random.random() * 4, 3), "station": "report-bench",
           "slot": "A%d" % (n % 3 + 1), "outcome": outcome, "step": step, "reason": reason,
           "operator": ["Иванова", "Петров"][n // 30], "batch": ["2026-12/7", "2026-12/8"][(n // 10) % 2],
           "unit": unit, "attempt": 1 + (n >= 25)}
    lines.append(json.dumps(rec, ensure_ascii=False))
lines.append(lines[5])   # a record given twice
lines.append(json.dumps({"event": "summary", "passed": 0}))
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
PGOPTIONS="-c client_min_messages=warning" sql "DROP DATABASE IF EXISTS report" && sql "CREATE DATABASE report"
(
  export PGDATABASE=report
  psql -X -q -v ON_ERROR_STOP=1 -f "$hooks/flasher-records.sql" >/dev/null
  grep '"outcome":' "$rep/records.jsonl" | while IFS= read -r line; do
    printf '%s\n' "$line" | "$hooks/flasher-postgres" || fail "the hook did not take a record"
  done
  "$bin/flasher-cli" report "$rep/records.jsonl" --out "$rep/report.html" --json >"$rep/figures.jsonl" ||
    fail "report from the log failed"
  "$bin/flasher-cli" report --db --out "$rep/db-report.html" --json >"$rep/db-figures.jsonl" ||
    fail "report --db failed"
  views() {
    sql "SELECT 'shift', '', sum(passed), sum(failed), sum(stopped) FROM flasher_boards"
    for v in "slot slot flasher_yield_per_slot" "adapter usb_serial flasher_yield_per_adapter" \
             "operator operator flasher_yield_per_operator" "batch batch flasher_yield_per_batch" \
             "hour hour flasher_yield_per_hour" "first_pass batch flasher_first_pass_per_batch"; do
      set -- $v
      sql "SELECT '$1', $2, passed, failed, stopped FROM $3"
    done
    sql "SELECT 'reason', reason || ' / ' || step, 0, failed, 0 FROM flasher_failures_per_reason"
  } 
  views | sort >"$rep/views.txt"
  sql "SELECT count(*) FROM flasher_records" >"$rep/rows.txt"
)
figures() {   # FILE: the report's figures as the views' rows
  python3 -c '
import json, sys
for line in open(sys.argv[1]):
    f = json.loads(line)
    key = f["reason"] + " / " + f["step"] if f["figure"] == "reason" else f["key"]
    print("|".join([f["figure"], key, str(f.get("passed", 0)), str(f["failed"]), str(f.get("stopped", 0))]))
' "$1" | sort
}
[ "$(cat "$rep/rows.txt")" -eq 60 ] || fail "expected 60 rows of 60 records"
[ -s "$rep/views.txt" ] || fail "the views said nothing"
diff <(figures "$rep/figures.jsonl") "$rep/views.txt" >"$rep/diff.txt" || { cat "$rep/diff.txt" >&2; fail "the report's figures are not the views'"; }
diff <(figures "$rep/db-figures.jsonl") "$rep/views.txt" >/dev/null || fail "report --db's figures are not the views'"
echo "report: $(grep -c . "$rep/views.txt") figures equal the views' ($(head -n 1 "$rep/views.txt"))"
# The report of a shift's run log says what the shift's summary said.
summary=$(grep '"event":"summary"' "$work/pg-run.log" | python3 -c 'import json,sys; s=json.loads(sys.stdin.readline()); print(s["passed"], s["failed"], s["stopped"])')
shift_figure=$("$bin/flasher-cli" report "$work/pg-run.log" --out "$rep/shift.html" --json | head -n 1 |
  python3 -c 'import json,sys; s=json.loads(sys.stdin.readline()); print(s["passed"], s["failed"], s["stopped"])')
[ "$summary" = "$shift_figure" ] || fail "the report of pg-run.log says $shift_figure, its summary $summary"
grep -q '<svg' "$rep/report.html" && ! grep -qi '<script\|src=\|href=' "$rep/report.html" ||
  fail "the report is not one self-contained file"
