/*
 * Edits a station file's text line by line, each line keeping its own end, so that only [Slots]
 * values change and the rest is joined back byte for byte. SlotLabelsIn and NewSlotLabels decide
 * which labels to learn, and WithSlots writes each learnt socket into its slot's line or appends a
 * new line. TSocketLearner notes the adapter places present when it is built, then for each label
 * waits through the bench until a new place appears. It refuses several new places at once or a
 * socket already learnt, waits until the adapter is out, and collects label and socket pairs for
 * SaveLearntSlots.
 */
#include "station/SlotLearning.h"

#include "station/StationFile.h"
#include "util/AtomicFile.h"
#include "util/InputFile.h"
#include "util/TextFormat.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace {
// Letters for labels when the file has no slot yet: A1, A2 and so on.
constexpr const char* FirstLabelLetters = "A";

struct TLine {
    std::string Text;   // without its end
    std::string End;    // "\n", "\r\n" or none (the last line)
};

// "a\r\nb" gives {"a", "\r\n"} and {"b", ""}; a text ending in "\n" gives no empty last line, and
// an empty text gives no lines.
std::vector<TLine> LinesOf(const std::string& text)
{
    std::vector<TLine> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back({text.substr(at), ""});
            break;
        }
        // The '\r' is cut only when it belongs to this line (end > at), so a line holding a bare
        // "\n" keeps an empty text.
        size_t cut = end > at && text[end - 1] == '\r' ? end - 1 : end;
        lines.push_back({text.substr(at, cut - at), text.substr(cut, end + 1 - cut)});
        at = end + 1;
    }
    return lines;
}

// The section a "[Name]" line opens, in lower case; empty when the line opens none.
std::string SectionOf(const std::string& line)
{
    std::string t = TrimBlanks(line);
    if (t.rfind("\xEF\xBB\xBF", 0) == 0) t = t.substr(3);
    // "[]" trims to nothing and so opens no section.
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return {};
    return Lower(TrimBlanks(t.substr(1, t.size() - 2)));
}

// A slot line's label; empty for a comment, a blank line or the slots' FlagAfter.
std::string LabelOf(const std::string& line)
{
    std::string t = TrimBlanks(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') return {};
    size_t equals = t.find('=');
    if (equals == std::string::npos) return {};
    std::string label = TrimBlanks(t.substr(0, equals));
    // FlagAfter is matched in any case, while the label itself is returned as written.
    return Lower(label) == "flagafter" ? std::string() : label;
}

// The line with its value replaced: blanks around the value and a comment after it kept.
std::string WithValue(const std::string& line, const std::string& value)
{
    // Expects a line with '='. For "A1 = old ; x" and "new": start is 1, the ';' at 5 follows a
    // blank, end goes back to 4, giving "A1 = new ; x". A ';' only counts as a comment when a
    // blank precedes it.
    size_t equals = line.find('=');
    std::string old = line.substr(equals + 1);
    size_t start = old.find_first_not_of(" \t");
    if (start == std::string::npos) start = old.size();
    size_t end = old.size();
    for (size_t i = start + 1; i < old.size(); ++i)
        if (old[i] == ';' && (old[i - 1] == ' ' || old[i - 1] == '\t')) {
            end = old.find_last_not_of(" \t", i - 1) + 1;
            break;
        }
    return line.substr(0, equals + 1) + old.substr(0, start) + value + old.substr(end);
}

const std::string* LearntFor(const std::vector<std::pair<std::string, std::string>>& slots, const std::string& label)
{
    // Labels match by SlotLabelKey; the first learnt pair with that key wins.
    for (const auto& [learnt, socket] : slots)
        if (SlotLabelKey(learnt) == SlotLabelKey(label)) return &socket;
    return nullptr;
}

std::string Joined(const std::vector<TLine>& lines)
{
    std::string text;
    for (const TLine& line : lines) text += line.Text + line.End;
    return text;
}
}   // namespace

// Every section named [Slots] counts, not just the first.
std::vector<std::string> SlotLabelsIn(const std::string& text)
{
    std::vector<std::string> labels;
    std::string section;
    for (const TLine& line : LinesOf(text)) {
        if (std::string opened = SectionOf(line.Text); !opened.empty()) section = opened;
        else if (section == "slots" && !LabelOf(line.Text).empty()) labels.push_back(LabelOf(line.Text));
    }
    return labels;
}

// For {"A3"}: letters "A", number 3, giving A4 and A5; "B" gives B1; an all-digit "12" gives 13. A
// run of 9 or more digits is not parsed, so numbering restarts at 1, which keeps stoi within int.
std::vector<std::string> NewSlotLabels(const std::vector<std::string>& taken, int count)
{
    std::string letters = FirstLabelLetters;
    int number = 0;
    if (!taken.empty()) {
        const std::string& last = taken.back();
        size_t digits = last.find_last_not_of("0123456789") + 1;
        letters = last.substr(0, digits);
        if (digits < last.size() && last.size() - digits < 9) number = std::stoi(last.substr(digits));
    }
    std::set<std::string> keys;
    for (const std::string& label : taken) keys.insert(SlotLabelKey(label));
    std::vector<std::string> labels;
    while (static_cast<int>(labels.size()) < count) {
        std::string label = letters + std::to_string(++number);
        // A label whose key is already taken is skipped and the number moves on.
        if (keys.insert(SlotLabelKey(label)).second) labels.push_back(label);
    }
    return labels;
}

std::string WithSlots(const std::string& text, const std::vector<std::pair<std::string, std::string>>& slots)
{
    std::vector<TLine> lines = LinesOf(text);
    // CRLF anywhere in the text makes every added line end in CRLF.
    std::string end = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::set<std::string> written;
    std::string section;
    size_t insertAt = std::string::npos;   // after the first [Slots]' last slot line
    for (size_t i = 0; i < lines.size(); ++i) {
        if (std::string opened = SectionOf(lines[i].Text); !opened.empty()) {
            section = opened;
            if (section == "slots" && insertAt == std::string::npos) insertAt = i + 1;
            continue;
        }
        std::string label = section == "slots" ? LabelOf(lines[i].Text) : std::string();
        if (label.empty()) continue;
        // insertAt moves only while slot lines directly follow the header or each other; a blank
        // or comment line ends that run, and lines in a later [Slots] never move it.
        if (insertAt != std::string::npos && insertAt >= i) insertAt = i + 1;
        // Lines in any [Slots] section get their value replaced.
        if (const std::string* socket = LearntFor(slots, label)) {
            lines[i].Text = WithValue(lines[i].Text, *socket);
            written.insert(SlotLabelKey(label));
        }
    }
    std::vector<TLine> added;
    for (const auto& [label, socket] : slots)
        if (!written.count(SlotLabelKey(label))) added.push_back({label + "=" + socket, end});
    if (added.empty()) return Joined(lines);
    if (insertAt == std::string::npos) {
        // A last line without an end gets one before [Slots] is appended, so the header starts its
        // own line.
        if (!lines.empty() && lines.back().End.empty() && !lines.back().Text.empty()) lines.back().End = end;
        lines.push_back({"[Slots]", end});
        insertAt = lines.size();
    }
    // Inserting after a last line without an end would join the two lines, so that line gets an
    // end first.
    if (insertAt > 0 && lines[insertAt - 1].End.empty()) lines[insertAt - 1].End = end;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), added.begin(), added.end());
    return Joined(lines);
}

TMaybeProblem StationTextToLearn(const std::string& path, bool mayBeNew, std::string& text)
{
    text.clear();
    std::error_code error;
    // std::filesystem::exists with an error code yields false on error, so a failed check also
    // counts as not made yet.
    if (mayBeNew && !std::filesystem::exists(path, error)) return std::nullopt;
    std::vector<uint8_t> bytes;
    if (TMaybeProblem refused = ReadInputFile(path, StationFileLimit, bytes))
        return TProblem(refused->Kind(), path + ": " + refused->Reason());
    text.assign(bytes.begin(), bytes.end());
    return std::nullopt;
}

std::vector<std::string> LabelsToLearn(const std::string& text, int newSlots)
{
    std::vector<std::string> labels = SlotLabelsIn(text);
    return newSlots > 0 ? NewSlotLabels(labels, newSlots) : labels;
}

TMaybeProblem SaveLearntSlots(const std::string& path, const std::string& text,
                              const std::vector<std::pair<std::string, std::string>>& learnt)
{
    return ReplaceFile(path, WithSlots(text, learnt));
}

std::string ShiftRefusalOf(const std::string& path, const std::string& text)
{
    TStationFile file;
    int32_t line = 0;
    // The parser is given the file's folder, made absolute.
    std::string folder = std::filesystem::absolute(path).parent_path().string();
    TMaybeProblem bad = ParseStationText(text, folder, file, line);
    if (!bad) return {};
    // Gives "st.ini:12: reason", or "st.ini: reason" when no line is known.
    return path + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + bad->Reason();
}

TSocketLearner::TSocketLearner(TLearningBench bench) : bench_(std::move(bench))
{
    // Places present now are ignored by NewAdapters for the whole learning.
    for (const TUsbTty& tty : bench_.Look()) before_.push_back(tty.Node);
}

std::vector<TUsbTty> TSocketLearner::NewAdapters()
{
    std::vector<TUsbTty> adapters;
    for (const TUsbTty& tty : bench_.Look()) {
        if (std::find(before_.begin(), before_.end(), tty.Node) != before_.end()) continue;
        // Several ttys on one place count as a single adapter, its first tty kept.
        bool seen = std::any_of(adapters.begin(), adapters.end(), [&](const TUsbTty& a) { return a.Node == tty.Node; });
        if (!seen) adapters.push_back(tty);
    }
    return adapters;
}

std::string TSocketLearner::LabelOf(const std::string& socket) const
{
    for (const auto& [label, learnt] : learnt_)
        if (learnt == socket) return label;
    return {};
}

bool TSocketLearner::UntilOut(const std::vector<std::string>& places)
{
    for (;;) {
        std::vector<TUsbTty> now = bench_.Look();
        bool in = std::any_of(now.begin(), now.end(), [&](const TUsbTty& tty) {
            return std::find(places.begin(), places.end(), tty.Node) != places.end();
        });
        if (!in) return true;
        if (!bench_.Wait()) return false;
    }
}

bool TSocketLearner::LearnOne(const std::string& label)
{
    for (;;) {
        bench_.Say("Вставьте адаптер в гнездо " + label);
        std::vector<TUsbTty> adapters;
        // Waits until some new place appears; a stopped Wait ends the learning.
        while ((adapters = NewAdapters()).empty())
            if (!bench_.Wait()) return false;
        std::vector<std::string> places;
        std::string sockets;
        for (const TUsbTty& a : adapters) {
            places.push_back(a.Node);
            sockets += (sockets.empty() ? "" : ", ") + a.Socket;
        }
        if (adapters.size() > 1) {
            bench_.Say("Появились сразу несколько адаптеров (" + sockets + "): не понять, какой из них в гнезде " +
                       label + ". Выньте их и вставьте один.");
        } else if (std::string other = LabelOf(adapters[0].Socket); !other.empty()) {
            bench_.Say("Это гнездо (" + sockets + ") уже назначено гнезду " + other + ": вставьте адаптер в гнездо " +
                       label + ", не в " + other + ".");
        } else {
            learnt_.emplace_back(label, adapters[0].Socket);
            bench_.Say("Гнездо " + label + ": " + adapters[0].Socket + ".");
            bench_.Say("выньте адаптер");
            // The pair is already in learnt_ when a stop during removal makes this return false.
            return UntilOut(places);
        }
        // After a refusal the learner waits until every adapter it saw is out, then asks for the
        // same label again.
        bench_.Say("выньте адаптер");
        if (!UntilOut(places)) return false;
    }
}

bool TSocketLearner::Learn(const std::vector<std::string>& labels)
{
    for (const std::string& label : labels)
        if (!LearnOne(label)) return false;
    return true;
}
