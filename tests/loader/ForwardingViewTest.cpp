// The forwarding view the terminal's and the station's loader views build on: each of the
// dialogue's calls reaches the user behind it as itself, and a wrapper changes only what it
// overrides.
#include "loader/ForwardingLoaderView.h"
#include "tests/common/ScriptedDialogue.h"

#include <gtest/gtest.h>

namespace {
// Records the two transfer calls apart from the gauge they default to.
class TTransferRecorder : public ScriptedDialogue {
public:
    void ShowTransfer(const TProgress& p) override { Events.push_back("transfer:" + std::to_string(p.Done)); }
    void MoveTransfer(const TProgress& p) override { Events.push_back("move:" + std::to_string(p.Done)); }
};

void SayEverything(TUserDialogue& ui)
{
    ui.ShowMessage({TMessageId::EraseQuestion, "Внимание!", "Стереть блок №1?", TBoxKind::AskDefaultNo});
    ui.SetStatus("Запись");
    ui.ShowProgress(10);
    ui.SetVersion("Загрузчик v4.0");
    ui.SetClock("13.08.2004 22:22");
    ui.SetBusy(true);
    ui.MoveGauge(20);
    ui.ShowTransfer({30, 300, 1000});
    ui.MoveTransfer({40, 400, 1000});
    ui.SetBusy(false);
}
}   // namespace

TEST(ForwardingLoaderView, PassesEveryCallOnAsItself)
{
    TTransferRecorder user;
    user.Answers = {TAnswer::Yes};
    TForwardingLoaderView view(user);
    SayEverything(view);
    view.FillBlockList();
    view.UpdateButtons();
    EXPECT_EQ(user.Events, (std::vector<std::string>{"box:Стереть блок №1?", "status:Запись", "progress:10",
                                                     "version:Загрузчик v4.0", "clock:13.08.2004 22:22", "busy:on",
                                                     "gauge:20", "transfer:300", "move:400", "busy:off"}));
}

TEST(ForwardingLoaderView, AWrapperChangesOnlyWhatItOverrides)
{
    class TNoClock : public TForwardingLoaderView {
    public:
        using TForwardingLoaderView::TForwardingLoaderView;
        void SetClock(const std::string&) override {}
        TAnswer ShowMessage(const TMessage& message) override
        {
            Target().ShowMessage(message);
            return TAnswer::No;
        }
    };
    TTransferRecorder user;
    user.Answers = {TAnswer::Yes};
    TNoClock view(user);
    EXPECT_EQ(view.ShowMessage({TMessageId::FormatOffer, "Ошибка!", "?", TBoxKind::AskDefaultNo}), TAnswer::No);
    view.SetClock("13.08.2004 22:22");
    view.SetStatus("OK");
    EXPECT_EQ(user.Events, (std::vector<std::string>{"box:?", "status:OK"}));
}
