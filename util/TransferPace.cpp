#include "util/TransferPace.h"

#include "util/TextFormat.h"

#include <chrono>

namespace {
// A rate measured over less time says nothing yet.
constexpr double ShortestMeasure = 0.2;
// The rate is measured over this much of the latest transfer: long enough to smooth the blocks'
// rhythm, short enough that a stall is forgotten soon after the bytes flow again.
constexpr double RateWindow = 3.0;

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}   // namespace

TTransferPace::TTransferPace(TSecondsSource now) : now_(now ? std::move(now) : SteadySeconds) {}

namespace {
std::string TextOf(const TPaceReading& reading)
{
    return PaceText(reading.Rate, reading.SecondsLeft, reading.SecondsTaken);
}
}   // namespace

std::string TTransferPace::Text(const TProgress& progress) { return TextOf(Read(progress)); }

std::string TTransferPace::Quiet() { return TextOf(ReadQuiet()); }

TPaceReading TTransferPace::Read(const TProgress& progress)
{
    double now = now_();
    bool job = progress.JobTotal > 0;
    int64_t done = job ? progress.JobDone : progress.Done;
    int64_t total = job ? progress.JobTotal : progress.Total;
    // A job's next phase goes on with the same measure; anything else starts it again.
    bool continues = job && job_ && total == total_ && done >= done_;
    if (!started_ || (restart_ && !continues) || (job != job_)) {
        samples_.clear();
        // Counted from the first report, the bytes it already carries included.
        samples_.push_back({now, 0});
        start_ = now;
    }
    started_ = true;
    restart_ = false;
    job_ = job;
    done_ = done;
    total_ = total;
    if (total <= 0 || done <= 0) return {};
    samples_.push_back({now, done});
    return Measure(now);
}

TPaceReading TTransferPace::ReadQuiet()
{
    if (!started_ || total_ <= 0 || done_ <= 0 || done_ >= total_) return {};
    return Measure(now_());
}

TPaceReading TTransferPace::Measure(double now)
{
    while (samples_.size() > 1 && samples_[1].Seconds <= now - RateWindow) samples_.pop_front();
    double span = now - samples_.front().Seconds;
    if (now - start_ < ShortestMeasure || span <= 0) return {};
    if (done_ >= total_) return {static_cast<double>(done_) / (now - start_), -1, now - start_};
    double rate = static_cast<double>(done_ - samples_.front().Done) / span;
    if (rate <= 0) return {};
    return {rate, static_cast<double>(total_ - done_) / rate, -1};
}

std::string PhaseText(const TProgress& progress)
{
    if (progress.Phases < 2 || progress.Phase < 1) return {};
    return "этап " + std::to_string(progress.Phase) + " из " + std::to_string(progress.Phases);
}
