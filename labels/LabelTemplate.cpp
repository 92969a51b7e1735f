/*
 * Checks and fills label templates whose fields are written {name}, with lowercase letters, digits
 * or underscores inside the braces. Parse refuses any such field whose name is not in
 * LabelFieldNames; otherwise it keeps the text and marks it ZPL when ^XA appears anywhere. Fill
 * walks the text once, replacing each field with its value. For ZPL, it also escapes values with
 * ZplEscaped, inserts ^FH before field data that needs it, and adds ^CI28 after ^XA when the text
 * has no ^CI. Braces that do not form a field are copied unchanged.
 */
#include "labels/LabelTemplate.h"

#include "util/InputFile.h"

#include <algorithm>
#include <cstdio>

namespace {
// 1 << 20, that is 1,048,576 bytes, the most ReadInputFile may read for a template.
constexpr size_t TemplateLimit = 1 << 20;

// Uppercase letters are excluded, so {Unit} is not a field and is copied as written.
bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// The field at `at` ("{name}"): its length, 0 when none starts there; `name` its name.
size_t FieldAt(const std::string& text, size_t at, std::string& name)
{
    // Expects `at` to be inside the text. For "{id}" at 0: end stops at 3, where '}' sits, so the
    // name is "id" and the length is 4. "{}" and an unclosed "{id" give 0.
    if (text[at] != '{') return 0;
    size_t end = at + 1;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    if (end == at + 1 || end >= text.size() || text[end] != '}') return 0;
    name = text.substr(at + 1, end - at - 1);
    return end - at + 1;
}

bool Known(const std::string& name)
{
    const auto& names = LabelFieldNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Near the end of the text, compare sees a shorter tail, which never equals the command.
bool StartsAt(const std::string& text, size_t at, const char* command)
{
    return text.compare(at, std::char_traits<char>::length(command), command) == 0;
}

// Whether the ^FD at `at` holds a field before its ^FS.
bool FieldDataHoldsField(const std::string& text, size_t at)
{
    // With no later ^FS, the search runs to the end of the text, and a field anywhere in that span
    // counts.
    size_t end = text.find("^FS", at);
    std::string name;
    for (size_t i = at; i < std::min(end, text.size()); ++i)
        if (FieldAt(text, i, name)) return true;
    return false;
}
}   // namespace

const std::vector<std::string>& LabelFieldNames()
{
    static const std::vector<std::string> names = {
        "unit", "id", "version", "firmware_file_sha256", "firmware_short", "batch", "operator", "slot", "date", "time"};
    return names;
}

std::string ZplEscaped(const std::string& value)
{
    std::string escaped;
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        // Underscore is escaped because it is ^FH's escape character. Bytes from 0x80 up pass as
        // they are, so UTF-8 text stays intact. For example, "A^B" becomes "A_5EB" and a newline
        // becomes "_0A".
        if (c == '^' || c == '~' || c == '_' || byte < 0x20 || byte == 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "_%02X", byte);
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

TMaybeProblem TLabelTemplate::Load(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (TMaybeProblem problem = ReadInputFile(path, TemplateLimit, bytes))
        return TProblem(problem->Kind(), "шаблон этикетки " + path + ": " + problem->Reason());
    if (TMaybeProblem refused = Parse(std::string(bytes.begin(), bytes.end())))
        return TProblem(refused->Kind(), "шаблон этикетки " + path + ": " + refused->Reason());
    return std::nullopt;
}

TMaybeProblem TLabelTemplate::Parse(const std::string& text)
{
    std::string name;
    // Every position is tried as a field start. On refusal, the previous text_ and zpl_ are kept,
    // and the reason lists every known field.
    for (size_t i = 0; i < text.size(); ++i) {
        if (FieldAt(text, i, name) && !Known(name)) {
            std::string known;
            for (const std::string& n : LabelFieldNames()) known += (known.empty() ? "" : ", ") + n;
            return TProblem(TProblemKind::WrongContents, "неизвестное поле {" + name + "}; поля этикетки: " + known);
        }
    }
    text_ = text;
    // ZPL is recognised by a plain substring test on the whole text.
    zpl_ = text.find("^XA") != std::string::npos;
    return std::nullopt;
}

std::string TLabelTemplate::Fill(const TLabelFields& fields) const
{
    std::string label;
    // A ^CI anywhere in the template turns off the insertion after every ^XA.
    bool choosesCharset = text_.find("^CI") != std::string::npos;
    bool hexSince = false;   // a ^FH since the last field's end
    std::string name;
    for (size_t i = 0; i < text_.size();) {
        // hexSince is cleared at each ^FS, so each field's ^FD needs its own ^FH after the
        // previous field's end.
        if (zpl_ && StartsAt(text_, i, "^FS")) hexSince = false;
        if (zpl_ && StartsAt(text_, i, "^FH")) hexSince = true;
        // The ^FH goes in before the ^FD, whose characters are then copied normally. For example,
        // "^FD{id}^FS" becomes "^FH^FD", then the escaped id, then "^FS".
        if (zpl_ && StartsAt(text_, i, "^FD") && !hexSince && FieldDataHoldsField(text_, i)) label += "^FH";
        if (size_t length = FieldAt(text_, i, name)) {
            auto value = fields.find(name);
            // A field with no value in `fields` fills in as empty.
            std::string text = value == fields.end() ? std::string() : value->second;
            label += zpl_ ? ZplEscaped(text) : text;
            i += length;
            continue;
        }
        label += text_[i];
        // After copying the '^' of ^XA, this appends "XA^CI28" and skips past the three original
        // characters, giving "^XA^CI28".
        if (zpl_ && !choosesCharset && StartsAt(text_, i, "^XA")) {
            label += "XA^CI28";
            i += 3;
            continue;
        }
        ++i;
    }
    return label;
}
