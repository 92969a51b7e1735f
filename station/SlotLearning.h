// Sockets learnt by plugging: for each slot in turn the engineer plugs an adapter into its socket,
// the adapter that appears is taken and its socket's USB place becomes the slot's port; then the
// adapter comes out. A socket plugged twice, or two adapters at once, are refused with the reason
// and the slot asked for again. Only [Slots] of the station file changes, and only once every
// slot is learnt; an interrupted learning leaves the file as it was.
#pragma once

#include "serial/UsbSocket.h"
#include "util/Problem.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The labels [Slots] of a station file's text names, in order (FlagAfter is no slot).
std::vector<std::string> SlotLabelsIn(const std::string& text);

// `count` labels for new slots after `taken`: the last label's letters with the next numbers
// ("A3" → A4, A5), A1, A2, ... for a file without slots; a label taken already is skipped.
std::vector<std::string> NewSlotLabels(const std::vector<std::string>& taken, int count);

// The station file's text with each learnt slot's port: a slot's line given a new value (its
// comment kept), a new slot's line added at the end of [Slots] ([Slots] added when there is none).
// Everything else is kept byte for byte, line ends too.
std::string WithSlots(const std::string& text, const std::vector<std::pair<std::string, std::string>>& slots);

// The station file's text to learn into; empty for a file not made yet when `mayBeNew`. A file
// that cannot be read: "path: reason".
TMaybeProblem StationTextToLearn(const std::string& path, bool mayBeNew, std::string& text);
// The labels to learn: the file's own, or `newSlots` (> 0) new ones after them.
std::vector<std::string> LabelsToLearn(const std::string& text, int newSlots);
// `text` with the learnt slots, written over `path` at once (a temporary file renamed).
TMaybeProblem SaveLearntSlots(const std::string& path, const std::string& text,
                              const std::vector<std::pair<std::string, std::string>>& learnt);
// Why a shift would refuse the file `path` with this text ("path:line: reason"); empty when it
// takes it.
std::string ShiftRefusalOf(const std::string& path, const std::string& text);

// How the learning meets the bench and its user; tests script all three.
struct TLearningBench {
    std::function<std::vector<TUsbTty>()> Look;    // the USB ttys now
    std::function<bool()> Wait;                    // until something may have changed; false: stop (Ctrl-C)
    std::function<void(const std::string&)> Say;   // a line for the user
};

class TSocketLearner {
public:
    explicit TSocketLearner(TLearningBench bench);
    // Learns a socket per label in turn; false when stopped first. Adapters in their sockets at
    // the start are none of them.
    bool Learn(const std::vector<std::string>& labels);
    // Label and socket, in the order learnt.
    const std::vector<std::pair<std::string, std::string>>& Learnt() const { return learnt_; }

private:
    // The adapters' places that were not there at the start, each with its first tty.
    std::vector<TUsbTty> NewAdapters();
    bool LearnOne(const std::string& label);
    // Waits until none of `places` has a tty; false when stopped.
    bool UntilOut(const std::vector<std::string>& places);
    std::string LabelOf(const std::string& socket) const;

    TLearningBench bench_;
    std::vector<std::string> before_;   // adapters' places at the start
    std::vector<std::pair<std::string, std::string>> learnt_;
};
