# Sourced by scripts/test-factory after its own scenarios: the station sends its records itself
# ([Record] Mqtt= and Postgres=), on the same broker and server, the broker now with an ACL. A
# record refused (the ACL; a wrong password, a user without INSERT, a missing table) stays in the
# spool, said with the other side's reason, and leaves once allowed; the station's retained status
# and its will after kill -9; a broker restarted mid-shift; no record and no password in any
# process's command line while records go.
echo "== the station sends records itself: MQTT 5 and libpq"
native=$work/native
mkdir -p "$native"
printf -- '-h 127.0.0.1\n-p %s\n-u station\n-P station-secret\n' "$mq_port" >"$native/mqtt.conf"
chmod 600 "$native/mqtt.conf"
cat >"$native/station.ini" <<INI
[Job]
Settle=100
Station=native-41
[Slots]
A1=$work/sockets/A1
A2=$work/sockets/A2
A3=$work/sockets/A3
[Record]
Log=$work/native-run.log
Mqtt=$native/mqtt.conf
Postgres=factory41
INI

# An options file open to others, or missing, stops the station before its shift.
chmod 644 "$native/mqtt.conf"
if "$bin/flasher-cli" station "$native/station.ini" --boards 1 >"$native/refused.out" 2>&1; then
  fail "a broker's options file open to others was taken"
fi
grep -q "chmod 600 $native/mqtt.conf" "$native/refused.out" || fail "the refusal does not say what to do: $(cat "$native/refused.out")"
chmod 600 "$native/mqtt.conf"

# The broker with an ACL that denies the station's topics; the collector reads them all.
cat >"$work/mq/acl" <<ACL
user reader
topic read flasher/#
user station
topic readwrite flasher/elsewhere/#
ACL
chown mosquitto: "$work/mq/acl"
echo "acl_file $work/mq/acl" >>"$work/mq/mosquitto.conf"
stop_broker
start_broker
# The database: a user of its own whose password in .pgpass is wrong at first, with no INSERT.
sql "CREATE ROLE station41 LOGIN PASSWORD 'not-the-one'"
printf '127.0.0.1:%s:*:station41:pg41-secret\n' "$pg_port" >>"$PGPASSFILE"
printf '[factory41]\nhost=127.0.0.1\nport=%s\ndbname=postgres\nuser=station41\n' "$pg_port" >"$native/pg_service.conf"
export PGSERVICEFILE=$native/pg_service.conf

# What every process's command line holds while the station runs: no record, no password.
watch_cmdlines() {
  exec python3 - "$native/cmdlines" <<'PY'
import glob, sys, time
seen = set()
with open(sys.argv[1], "w") as out:
    while True:
        for name in glob.glob("/proc/[0-9]*/cmdline"):
            try:
                line = open(name, "rb").read().replace(b"\0", b" ").decode("utf-8", "replace")
            except OSError:
                continue
            if line not in seen:
                seen.add(line)
                out.write(line + "\n")
                out.flush()
        time.sleep(0.05)
PY
}
said() { grep -q -- "$1" "$work/native-run.log.err"; }
spool_empty() { [ "$(waiting_in "$work/native-run.log.spool")" -eq 0 ]; }
native_rows() { sql "SELECT count(*) FROM flasher_records WHERE station = 'native-41'"; }
status_of() {   # the retained status as a subscriber that comes now reads it
  XDG_CONFIG_HOME=$work/reader timeout 5 mosquitto_sub -q 1 -C 1 -W 3 -t flasher/native-41/status 2>/dev/null
}

watch_cmdlines &
watcher=$!
sims+=("$watcher")   # ended with the simulated boards if the test fails
"$bin/flasher-cli" station "$native/station.ini" >"$work/native-run.log.out" 2>"$work/native-run.log.err" &
station=$!
sleep 0.5
round "$work/native-run.log"
wait_for 20 said "Not authorized (0x87)" || fail "the broker's refusal was not said"
wait_for 20 said "password authentication failed" || fail "the wrong password was not said"
[ "$(waiting_in "$work/native-run.log.spool")" -eq 3 ] || fail "the refused records are not in the spool"
# On psql's stdin: the watcher reads this script's command lines too.
echo "ALTER ROLE station41 PASSWORD 'pg41-secret'" | psql -X -q -v ON_ERROR_STOP=1
wait_for 30 said "permission denied for table flasher_records" || fail "the missing INSERT was not said"
# ON CONFLICT (id) reads the ids: INSERT and SELECT of id are what a station needs.
sql "GRANT INSERT, SELECT (id) ON flasher_records TO station41; ALTER TABLE flasher_records RENAME TO flasher_records_away"
wait_for 30 said 'relation "flasher_records" does not exist' || fail "the missing table was not said"
[ "$(waiting_in "$work/native-run.log.spool")" -eq 3 ] || fail "records left the spool before every receiver took them"
sql "ALTER TABLE flasher_records_away RENAME TO flasher_records"
# The oldest record goes first, the others wait behind it: the table has it, the broker not yet.
wait_for 30 at_least 1 native_rows || fail "the table did not get the record once it was there"
[ "$(waiting_in "$work/native-run.log.spool")" -eq 3 ] || fail "records left the spool while the broker refused them"
sed -i 's|topic readwrite flasher/elsewhere/#|topic readwrite flasher/native-41/#|' "$work/mq/acl"
kill -HUP "$broker"
wait_for 40 spool_empty || fail "the records did not leave the spool once the broker allowed them"
echo "refused by the ACL, a wrong password, no INSERT, no table: kept, said, then delivered"

# A broker restarted in the middle of the shift: three boards while it is down.
stop_broker
round "$work/native-run.log"
wait_for 20 at_least 3 waiting_in "$work/native-run.log.spool" || fail "the records did not wait for the broker"
start_broker
wait_for 60 spool_empty || fail "records still wait after the broker came back"
wait_for 20 at_least 6 native_rows || fail "the table did not get every record"
status=$(status_of)
case $status in *'"status":"online"'*'"waiting":0'*) ;; *) fail "the retained status is not the station's: $status" ;; esac
echo "after a broker restart: every record delivered; status: $status"

# kill -9: the broker publishes the will.
kill -9 "$station"
wait "$station" 2>/dev/null || true
station=""
wait_for 60 sh -c "XDG_CONFIG_HOME=$work/reader timeout 5 mosquitto_sub -q 1 -C 1 -W 3 -t flasher/native-41/status | grep -q '\"status\":\"offline\"'" ||
  fail "the will did not say the station is offline"
kill "$watcher" 2>/dev/null || true
wait "$watcher" 2>/dev/null || true

# --flush hands a spool to the same receivers: every record handed again, as after a kill between
# the delivery and its settlement, is taken and kept once.
grep '"outcome":' "$work/native-run.log" >"$work/native-run.log.spool"
"$bin/flasher-cli" station "$native/station.ini" --flush >"$work/native-flush.log.out" 2>"$work/native-flush.log.err" ||
  fail "--flush did not hand the spool to the broker and the database"
spool_empty || fail "records wait after --flush"
[ "$(native_rows)" -eq 6 ] || fail "a record handed again is twice in the table"

# Every record of the log, once in the table and on the broker; nothing of them in any argv.
[ "$(sql "SELECT id FROM flasher_records WHERE station = 'native-41' ORDER BY id" | sed 's/.*/"id":"&"/')" = "$(ids_of "$work/native-run.log")" ] ||
  fail "the table's rows are not the run log's records"
for id in $(ids_of "$work/native-run.log" | sed 's/"id":"\(.*\)"/\1/'); do
  grep -q "$id" "$work/mqtt.jsonl" || fail "record $id did not reach the broker"
  if grep -q "$id" "$native/cmdlines"; then fail "record $id was on a command line"; fi
done
if grep -q -e station-secret -e pg41-secret "$native/cmdlines"; then fail "a password was on a command line"; fi
echo "native: $(native_rows) rows, the will said offline, $(wc -l <"$native/cmdlines") command lines read: no record, no password"
