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
