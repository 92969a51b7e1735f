# Sourced by scripts/test-factory: the ready check-in hook against the real PostgreSQL. Station a
# programs unit U43-0001 (its record in the table by flasher-postgres); station b, another station
# of the factory, is refused the same unit by flasher-postgres-checkin, and takes a new one as its
# first attempt. Codes come from each slot's scanner: a FIFO stands for a USB serial scanner.
echo "== check-in: a unit passed at one station is refused at another"
for s in a b; do
  mkfifo "$work/scan-$s"
  slot=$([ "$s" = a ] && echo A1 || echo A2)
  {
    echo "[Job]"
    echo "Settle=100"
    echo "Station=checkin-$s"
    echo "Batch=43"
    echo "UnitCode=required"
    echo "UnitPattern=U43-[0-9]{4}"
    echo "CheckIn=$hooks/flasher-postgres-checkin"
    echo "[Slots]"
    echo "$slot=$work/sockets/$slot"
    echo "Scanner=$work/scan-$s"
  } >"$work/checkin-$s.ini"
done
checkin_shift() {   # STATION SIM CODE: one board of CODE at STATION; its run log checkin-STATION.log
  local s=$1 sim=$2 code=$3 log=$work/checkin-$1.log
  rm -f "$log"
  "$bin/flasher-cli" station "$work/checkin-$s.ini" --json --boards 1 --log "$log" \
    --on-result "$hooks/flasher-postgres" >"$log.out" 2>"$log.err" &
  station=$!
  wait_for 10 grep -q '"event":"station"' "$log.out" || fail "station $s did not start"
  sleep 0.3
  printf '%s\r\n' "$code" >"$work/scan-$s"
  wait_for 10 grep -q '"event":"scan"' "$log.out" || fail "station $s did not hear the scan"
  plug "$sim"
  wait "$station" || { cat "$log.err" >&2; fail "station $s failed"; }
  station=""
  pull "$sim"
  sleep 0.3
}
checkin_shift a 0 U43-0001
grep -q '"unit":"U43-0001","attempt":1' "$work/checkin-a.log" || fail "station a did not program U43-0001"
[ "$(sql "SELECT outcome || ' ' || attempt FROM flasher_records WHERE unit = 'U43-0001'")" = "passed 1" ] ||
  fail "the table has not U43-0001 passed at attempt 1"
checkin_shift b 1 U43-0001
grep -q '"outcome":"refused"' "$work/checkin-b.log" || fail "station b did not refuse U43-0001"
grep -q '"reason":"checkin_refused"' "$work/checkin-b.log" || fail "the refusal is not checkin_refused"
grep -q 'код уже записан: плата годна на станции checkin-a' "$work/checkin-b.log" || fail "the refusal does not say why"
checkin_shift b 1 U43-0002
grep -q '"unit":"U43-0002","attempt":1' "$work/checkin-b.log" || fail "station b did not program a new unit"
echo "U43-0001 passed at checkin-a, refused at checkin-b; U43-0002 programmed at checkin-b"
