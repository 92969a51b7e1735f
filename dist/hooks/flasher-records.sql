-- The table the flasher-postgres hook fills: one row per board a station finished, the whole
-- record as jsonb, and the columns the usual questions filter and group by, indexed.
-- psql -v ON_ERROR_STOP=1 -f flasher-records.sql (run it again safely: nothing is dropped).
-- A station's user needs INSERT and SELECT of id (ON CONFLICT (id) reads the ids):
--   GRANT INSERT, SELECT (id) ON flasher_records TO station;
CREATE TABLE IF NOT EXISTS flasher_records (
    id uuid PRIMARY KEY,                 -- the record's id: a record delivered twice is kept once
    time timestamptz NOT NULL,           -- when the board ended
    station text NOT NULL,               -- the station (Station=, by default its file@host)
    slot text NOT NULL,
    outcome text NOT NULL,               -- passed, failed or stopped
    firmware_sha256 text,
    record jsonb NOT NULL,
    received timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS flasher_records_time ON flasher_records (time);
CREATE INDEX IF NOT EXISTS flasher_records_station_slot ON flasher_records (station, slot);
CREATE INDEX IF NOT EXISTS flasher_records_outcome ON flasher_records (outcome);
CREATE INDEX IF NOT EXISTS flasher_records_firmware ON flasher_records (firmware_sha256);
-- The unit each board was (its scanned code; NULL without one) and which attempt of that unit it
-- was: what first-pass yield and the check-in hook (flasher-postgres-checkin) read.
ALTER TABLE flasher_records ADD COLUMN IF NOT EXISTS unit text;
ALTER TABLE flasher_records ADD COLUMN IF NOT EXISTS attempt integer;
CREATE INDEX IF NOT EXISTS flasher_records_unit ON flasher_records (unit);

-- The yield views, the same figures as `flasher-cli report`: a board counts as the station's summary
-- counts it, passed or failed (a stopped board in neither); yield is passed of those, in %.
-- unit and attempt are read from the record, so rows from before they were recorded count too.
CREATE OR REPLACE VIEW flasher_boards AS
SELECT id, time, station, slot, outcome,
       COALESCE(record->>'usb_serial', '') AS usb_serial,
       COALESCE(record->>'operator', '') AS operator,
       COALESCE(record->>'batch', '') AS batch,
       to_char(time AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24":00Z"') AS hour,
       COALESCE(record->>'reason', '') AS reason,
       COALESCE(record->>'step', '') AS step,
       COALESCE(record->>'unit', '') AS unit,
       CASE WHEN jsonb_typeof(record->'attempt') = 'number' THEN (record->>'attempt')::numeric END AS attempt,
       (record->>'seconds')::double precision AS seconds,
       (outcome = 'passed')::int AS passed, (outcome = 'failed')::int AS failed, (outcome = 'stopped')::int AS stopped
FROM flasher_records;

CREATE OR REPLACE VIEW flasher_yield_per_slot AS
SELECT station, slot, sum(passed) AS passed, sum(failed) AS failed, sum(stopped) AS stopped,
       round(100.0 * sum(passed) / NULLIF(sum(passed) + sum(failed), 0), 1) AS yield
FROM flasher_boards GROUP BY station, slot;

CREATE OR REPLACE VIEW flasher_yield_per_adapter AS
SELECT usb_serial, sum(passed) AS passed, sum(failed) AS failed, sum(stopped) AS stopped,
       round(100.0 * sum(passed) / NULLIF(sum(passed) + sum(failed), 0), 1) AS yield
FROM flasher_boards GROUP BY usb_serial;

CREATE OR REPLACE VIEW flasher_yield_per_operator AS
SELECT operator, sum(passed) AS passed, sum(failed) AS failed, sum(stopped) AS stopped,
       round(100.0 * sum(passed) / NULLIF(sum(passed) + sum(failed), 0), 1) AS yield
FROM flasher_boards GROUP BY operator;

CREATE OR REPLACE VIEW flasher_yield_per_batch AS
SELECT batch, sum(passed) AS passed, sum(failed) AS failed, sum(stopped) AS stopped,
       round(100.0 * sum(passed) / NULLIF(sum(passed) + sum(failed), 0), 1) AS yield
FROM flasher_boards GROUP BY batch;

-- Hours in UTC, as the records keep time.
CREATE OR REPLACE VIEW flasher_yield_per_hour AS
SELECT hour, sum(passed) AS passed, sum(failed) AS failed, sum(stopped) AS stopped,
       round(100.0 * sum(passed) / NULLIF(sum(passed) + sum(failed), 0), 1) AS yield
FROM flasher_boards GROUP BY hour;

-- The failed boards by reason code and the step they failed in, most first.
CREATE OR REPLACE VIEW flasher_failures_per_reason AS
SELECT reason, step, count(*) AS failed
FROM flasher_boards WHERE outcome = 'failed' GROUP BY reason, step ORDER BY count(*) DESC, reason, step;

-- Each unit's first attempt, per batch: passed of those that passed or failed.
CREATE OR REPLACE VIEW flasher_first_pass_per_batch AS
SELECT batch, sum(passed) AS passed, sum(failed) AS failed, sum(stopped) AS stopped,
       round(100.0 * sum(passed) / NULLIF(sum(passed) + sum(failed), 0), 1) AS yield
FROM flasher_boards WHERE unit <> '' AND attempt = 1 GROUP BY batch;
