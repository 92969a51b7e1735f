#include "cli/LearnCommand.h"

#include "cli/Interrupt.h"
#include "serial/Clock.h"
#include "station/StationFile.h"
#include "util/AtomicFile.h"
#include "util/ExitStatus.h"
#include "util/InputFile.h"

#include <cstdio>
#include <filesystem>

namespace {
// How often the bench is looked at while an adapter is awaited: a person's pace, not a board's.
constexpr int32_t LearnLookMs = 100;

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The file's text; empty for a file not made yet when new slots are learnt into it.
bool TextOf(const TStationOptions& o, std::string& text)
{
    std::error_code error;
    if (o.NewSlots > 0 && !std::filesystem::exists(o.File, error)) return true;
    std::vector<uint8_t> bytes;
    if (TMaybeProblem refused = ReadInputFile(o.File, StationFileLimit, bytes)) {
        std::fprintf(stderr, "flasher-cli: %s: %s\n", o.File.c_str(), refused->Reason().c_str());
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// The new file read as a shift would read it: a problem elsewhere in it is said, not hidden.
void SayWhatAShiftWouldSay(const std::string& text, const std::string& path)
{
    TStationFile file;
    int32_t line = 0;
    std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    if (TMaybeProblem bad = ParseStationText(text, folder.string(), file, line))
        Say("Но смена этот файл не примет: " + path + ":" + std::to_string(line) + ": " + bad->Reason());
}
}   // namespace

TLearningBench TerminalBench()
{
#ifdef _WIN32
    return {[] { return std::vector<TUsbTty>(); }, [] { return false; }, Say};
#else
    return {[] { return UsbTtysIn({}); },
            [] {
                Clock::Sleep(LearnLookMs);
                return !Interrupted();
            },
            Say};
#endif
}

int RunLearn(const TStationOptions& o, const TLearningBench& bench)
{
    std::string text;
    if (!TextOf(o, text)) return ExitUsage;
    std::vector<std::string> labels = SlotLabelsIn(text);
    if (o.NewSlots > 0) labels = NewSlotLabels(labels, o.NewSlots);
    if (labels.empty()) {
        std::fprintf(stderr, "flasher-cli: в %s нет гнёзд: укажите, сколько новых выучить: --new-slots N\n",
                     o.File.c_str());
        return ExitUsage;
    }
    TSocketLearner learner(bench);
    if (!learner.Learn(labels)) {
        Say("Прервано: файл " + o.File + " не изменён.");
        return ExitStatus(TOutcome::Stopped);
    }
    std::string learnt = WithSlots(text, learner.Learnt());
    if (TMaybeProblem refused = ReplaceFile(o.File, learnt)) {
        std::fprintf(stderr, "flasher-cli: %s\n", refused->Reason().c_str());
        return ExitStatus(TOutcome::FileRefused);
    }
    Say("Гнёзда записаны в " + o.File + ": " + std::to_string(learner.Learnt().size()) + ".");
    SayWhatAShiftWouldSay(learnt, o.File);
    return 0;
}
