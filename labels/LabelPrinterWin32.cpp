// Windows: no label printing yet; the station refuses [Label] before the shift.
#include "labels/LabelPrinter.h"

bool LabelPrintingAvailable() { return false; }

TMaybeProblem SendLabel(const TPrinterAddress&, const std::string&)
{
    return TProblem(TProblemKind::Other, "печать этикеток в Windows недоступна");
}
