// The records of the factory's database (the flasher_records table of dist/hooks/flasher-records.sql)
// for the report, through libpq: a service of pg_service.conf by name, or libpq's own PG* variables
// and ~/.pgpass without one. Built where libpq is (Linux); elsewhere refused in words.
#pragma once

#include "report/ShiftReport.h"
#include "util/Problem.h"

#include <string>

// Every record of the table into `builder`. Empty when read; otherwise why not.
TMaybeProblem ReadDatabaseRecords(const std::string& service, TReportBuilder& builder);
