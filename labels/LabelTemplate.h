// A label's template: a file in the printer's own language with {fields} from the board's record.
// A ZPL template (one that holds ^XA) gets its field values escaped: each ^, ~ and _ and each
// control character becomes a ^FH hex escape (_5E, _7E, _5F, _0A ...), ^FH is put before every
// ^FD that holds a field where the template has none since the field before, and ^CI28 (UTF-8)
// after each ^XA where the template does not choose a character set itself, so Cyrillic prints
// as written. Any other language gets the values as they are.
#pragma once

#include "util/Problem.h"

#include <map>
#include <string>
#include <vector>

// unit, id, version, firmware_file_sha256, firmware_short, batch, operator, slot, date, time
const std::vector<std::string>& LabelFieldNames();

using TLabelFields = std::map<std::string, std::string>;

// A ZPL field value with ^, ~, _ and control characters as ^FH's hex escapes.
std::string ZplEscaped(const std::string& value);

class TLabelTemplate {
public:
    // Reads `path`; empty when taken, otherwise why not (a field it does not know is refused).
    TMaybeProblem Load(const std::string& path);
    // The same for the template's text; the reason alone.
    TMaybeProblem Parse(const std::string& text);
    // The label for `fields`; a field without a value is empty.
    std::string Fill(const TLabelFields& fields) const;

private:
    std::string text_;
    bool zpl_ = false;
};
