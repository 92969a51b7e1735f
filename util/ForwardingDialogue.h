// A user that passes everything a workflow says on to another user: a wrapper derives from it and
// overrides only what it changes (a question it answers itself, a line it drops). `View` is the
// dialogue it stands for: TUserDialogue, or a view derived from it (the loader session's).
#pragma once

#include "util/Dialogue.h"

#include <cstdint>
#include <string>

template <class View = TUserDialogue> class TForwardingDialogue : public View {
public:
    explicit TForwardingDialogue(TUserDialogue& target) : target_(target) {}

    TAnswer ShowMessage(const TMessage& message) override { return target_.ShowMessage(message); }
    void SetStatus(const std::string& text) override { target_.SetStatus(text); }
    void ShowProgress(int32_t percent) override { target_.ShowProgress(percent); }
    void SetVersion(const std::string& text) override { target_.SetVersion(text); }
    void SetClock(const std::string& text) override { target_.SetClock(text); }
    void SetBusy(bool busy) override { target_.SetBusy(busy); }
    void MoveGauge(int32_t percent) override { target_.MoveGauge(percent); }
    void ShowTransfer(const TProgress& progress) override { target_.ShowTransfer(progress); }
    void MoveTransfer(const TProgress& progress) override { target_.MoveTransfer(progress); }
    void ShowWait(const TWait& wait) override { target_.ShowWait(wait); }

protected:
    TUserDialogue& Target() const { return target_; }

private:
    TUserDialogue& target_;
};
