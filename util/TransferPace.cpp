#include "util/TransferPace.h"

#include "util/TextFormat.h"

#include <chrono>

namespace {
// A rate measured over less time says nothing yet.
constexpr double ShortestMeasure = 0.2;

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}   // namespace

TTransferPace::TTransferPace(TSecondsSource now) : now_(now ? std::move(now) : SteadySeconds) {}

std::string TTransferPace::Text(const TProgress& progress)
{
    double now = now_();
    if (!started_) start_ = now;
    started_ = true;
    double seconds = now - start_;
    if (progress.Total <= 0 || progress.Done <= 0 || seconds < ShortestMeasure) return {};
    double rate = static_cast<double>(progress.Done) / seconds;
    if (progress.Done >= progress.Total) return PaceText(rate, -1, seconds);
    return PaceText(rate, static_cast<double>(progress.Total - progress.Done) / rate);
}
