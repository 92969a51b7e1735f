/*
 * Answers every ReadDatabaseRecords call with a problem of kind Other, telling the user to build
 * the report from shift logs instead.
 */
#include "report/ReportDatabase.h"

TMaybeProblem ReadDatabaseRecords(const std::string&, TReportBuilder&)
{
    return TProblem(TProblemKind::Other,
                    "отчёт из базы данных в этой сборке недоступен (она собрана без libpq): постройте отчёт по "
                    "журналам смен");
}
