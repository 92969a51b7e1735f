// A loader session's life around its work, against the simulated loader: the port opened for the
// work and closed after it, the operation only after a refresh that read the store.
#include "loader/LoaderSessionRun.h"
#include "loader/BlockImage.h"
#include "loader/ForwardingLoaderView.h"
#include "tests/loader/LoaderFixture.h"

#include <memory>
#include <stdexcept>

class LoaderSessionRunTest : public LoaderFixture {
protected:
    void SetUp() override
    {
        LoaderFixture::SetUp();
        if (HasFatalFailure()) return;
        link->CloseLoaderPort();
    }

    // Runs a session whose operation notes that it ran and what it found, and gives `outcome`.
    // The session is the runner's own: its view draws no list.
    TOutcome Run(TOutcome outcome = TOutcome::Done)
    {
        return RunLoaderSession(*link, listless, *image, [&](TLoaderSession& session) {
            operationRan = true;
            portOpenInOperation = link->IsOpen();
            storeReadBeforeOperation = session.CanChangeBlocks();
            return outcome;
        });
    }

    ScriptedDialogue user;
    TForwardingLoaderView listless{user};
    std::unique_ptr<TBlockImage> image = std::make_unique<TBlockImage>();
    bool operationRan = false;
    bool portOpenInOperation = false;
    bool storeReadBeforeOperation = false;
};

TEST_F(LoaderSessionRunTest, RefreshesThenOperatesAndClosesThePort)
{
    user.Answers = {TAnswer::Yes};   // the simulated store is not formatted yet
    EXPECT_EQ(Run(TOutcome::Refused), TOutcome::Refused);
    EXPECT_TRUE(operationRan);
    EXPECT_TRUE(portOpenInOperation);
    EXPECT_TRUE(storeReadBeforeOperation);
    EXPECT_FALSE(link->IsOpen());
    // The gauge follows the refresh from the start: no window is opening here.
    EXPECT_FALSE(user.Progress.empty());
}

TEST_F(LoaderSessionRunTest, ARefreshThatDidNotReadTheStoreIsTheRunsOutcome)
{
    user.Answers = {TAnswer::No};   // format declined
    EXPECT_EQ(Run(), TOutcome::Declined);
    EXPECT_FALSE(operationRan);
    EXPECT_EQ(user.Ids, std::vector<TMessageId>{TMessageId::FormatOffer});
    EXPECT_FALSE(link->IsOpen());
}

TEST_F(LoaderSessionRunTest, APortThatDoesNotOpenIsToldAndNothingRuns)
{
    link->SetPortName(sim->SlavePath() + "-missing");
    EXPECT_EQ(Run(), TOutcome::PortFailed);
    EXPECT_FALSE(operationRan);
    EXPECT_EQ(user.Ids, std::vector<TMessageId>{TMessageId::PortError});
    EXPECT_FALSE(link->IsOpen());
    EXPECT_TRUE(Requests().empty());
}

TEST_F(LoaderSessionRunTest, ThePortIsClosedWhateverTheWorkThrows)
{
    EXPECT_THROW(OnLoaderPort(*link, user, []() -> TOutcome { throw std::runtime_error("work failed"); }),
                 std::runtime_error);
    EXPECT_FALSE(link->IsOpen());
}
