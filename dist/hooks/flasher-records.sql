-- The table the flasher-postgres hook fills: one row per board a station finished, the whole
-- record as jsonb, and the columns the usual questions filter and group by, indexed.
-- psql -v ON_ERROR_STOP=1 -f flasher-records.sql (run it again safely: nothing is dropped).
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
