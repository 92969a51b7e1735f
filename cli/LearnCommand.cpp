/*
 * Runs station learning on a bench of three callbacks: list the USB ttys, pause between looks,
 * print a line. RunLearn reads the file, picks the labels, has TSocketLearner learn them, saves,
 * then checks the saved slots. Each failing step returns its own exit status.
 */
#include "cli/LearnCommand.h"

#include "cli/Interrupt.h"
#include "serial/Clock.h"
#include "util/ExitStatus.h"

#include <cstdio>

namespace {
// How often the bench is looked at while an adapter is awaited: a person's pace, not a board's.
constexpr int32_t LearnLookMs = 100;

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
}   // namespace

TLearningBench TerminalBench()
{
    return {[] { return UsbTtysIn({}); },
            [] {
        // Returning false, after a 100 ms pause, is how Ctrl-C ends the wait for an adapter.
        Clock::Sleep(LearnLookMs);
        return !Interrupted();
            },
            Say};
}

int RunLearn(const TStationOptions& o, const TLearningBench& bench)
{
    std::string text;
    if (TMaybeProblem refused = StationTextToLearn(o.File, o.NewSlots > 0, text)) {
        std::fprintf(stderr, "flasher-cli: %s\n", refused->Reason().c_str());
        return ExitUsage;
    }
    // Labels can be empty when the file has no slots and --new-slots is not given.
    std::vector<std::string> labels = LabelsToLearn(text, o.NewSlots);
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
    if (TMaybeProblem refused = SaveLearntSlots(o.File, text, learner.Learnt())) {
        std::fprintf(stderr, "flasher-cli: %s\n", refused->Reason().c_str());
        return ExitStatus(TOutcome::FileRefused);
    }
    Say("Гнёзда записаны в " + o.File + ": " + std::to_string(learner.Learnt().size()) + ".");
    // The file is already saved; a refusal here is only a warning and the status stays 0.
    std::string refusal = ShiftRefusalOf(o.File, WithSlots(text, learner.Learnt()));
    if (!refusal.empty()) Say("Но смена этот файл не примет: " + refusal);
    return 0;
}
