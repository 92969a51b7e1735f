// The lamps during a real shift: flasher-cli with simulated boards plugged and pulled, its signal
// module a Modbus server this test runs on loopback (and, for RTU, on a pseudo-terminal pair).
#include "signals/ModbusCoils.h"
#include "tests/signals/ModbusTestServer.h"
#include "tests/station/StationFixture.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {
constexpr int Green = 0, Yellow = 1, Red = 2, Buzzer = 3;
constexpr int A1Green = 8, A1Red = 9, A2Green = 10, A2Red = 11;

class SignalsTest : public StationTest {
protected:
    // Slots A1 and A2, a slot flagged at its first failure, the module on `port`.
    void WriteSignalStation(int port)
    {
        WriteStation({"A1", "A2"}, "FlagAfter=1\n");
        std::ofstream(Path("st.ini"), std::ios::app)
            << "[Signals]\nModbus=tcp://127.0.0.1:" << port
            << "\nGreen=0\nYellow=1\nRed=2\nBuzzer=3\nSlotLamps=8\nAtEnd=off\n";
    }
    void ExpectCoils(const char* when, const std::map<int, bool>& wanted)
    {
        std::string held;
        EXPECT_TRUE(module.WaitCoils(wanted, 10000, held)) << when << ": coils " << held << StationErrors();
    }
    // Waits for a record notice in `state`, unless one was heard already.
    void AwaitNotice(const std::string& state)
    {
        auto said = [&](const JsonObject& e) { return FieldOf(e, "state") == state; };
        if (std::none_of(seen.begin(), seen.end(), said)) WaitEvent(said);
    }
    TModbusTestServer module;
};

// One shift through the states the tower tells apart, each row the coils read from the module.
TEST_F(SignalsTest, CoilsFollowTheShift)
{
    ASSERT_TRUE(module.StartTcp());
    WriteSignalStation(module.Port());
    AddBoard("A1");
    AddBoard("A2").AddFault({0xC9, 1, -1, FaultKind::Bad, 0});
    StartStation();
    // clang-format off
    ExpectCoils("started, slots empty",  {{Green, true},  {Yellow, false}, {Red, false}, {A1Green, false}, {A1Red, false}});
    Plug("A1");
    WaitSlot("A1", "board");
    ExpectCoils("passed, not pulled",    {{Green, false}, {Yellow, true},  {Red, false}, {A1Green, true},  {A1Red, false}});
    Pull("A1");
    WaitSlot("A1", "slot", "idle");
    ExpectCoils("pulled",                {{Green, true},  {Yellow, false}, {Red, false}, {A1Green, false}, {A1Red, false}});
    Plug("A2");
    WaitSlot("A2", "board");
    ExpectCoils("failed, in its slot",   {{Green, false}, {Yellow, false}, {Red, true},  {A2Green, false}, {A2Red, true}});
    Pull("A2");
    WaitSlot("A2", "slot", "idle");
    ExpectCoils("pulled, slot flagged",  {{Green, false}, {Yellow, false}, {Red, true},  {A2Green, false}, {A2Red, true}});
    EXPECT_TRUE(module.WasOn(Buzzer)) << "the failed board's buzz";
    JsonObject summary;
    Interrupt(summary);
    ExpectCoils("station ended",         {{Green, false}, {Yellow, false}, {Red, false}, {Buzzer, false}, {A2Red, false}});
    // clang-format on
}

// The module goes away mid-shift: said once, the boards go on, and once it is back it shows the
// station's state again.
TEST_F(SignalsTest, ModuleGoneMidShiftIsSaidOnceAndCatchesUpWhenBack)
{
    ASSERT_TRUE(module.StartTcp());
    int port = module.Port();
    WriteSignalStation(port);
    AddBoard("A1");
    StartStation();
    ExpectCoils("started", {{Green, true}});
    module.Stop();
    Plug("A1");
    JsonObject board = WaitSlot("A1", "board");
    EXPECT_EQ(FieldOf(board, "outcome"), "passed") << "a dead module never fails a board";
    AwaitNotice("device_failed");
    ASSERT_TRUE(module.StartTcp(port));
    AwaitNotice("device_back");
    ExpectCoils("back, the board to pull", {{Green, false}, {Yellow, true}, {A1Green, true}});
    JsonObject summary;
    Interrupt(summary);
    std::vector<JsonObject> all = seen;
    EXPECT_EQ(RecordTexts(all, "device_failed").size(), 1u) << "said once, however often it was retried";
}

// SignalCommand hears each change of the tower, and the end.
TEST_F(SignalsTest, SignalCommandIsRunWithEachNewState)
{
    WriteStation({"A1"});
    std::ofstream(Path("st.ini"), std::ios::app) << "[Signals]\nSignalCommand=echo >>states.txt\n";
    AddBoard("A1");
    StartStation();
    // Each state heard before the next is made: the lights look at their own pace.
    auto heard = [&](size_t states) {
        for (int i = 0; i < 1000 && FileLines(Path("states.txt")).size() < states; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    heard(1);
    Plug("A1");
    WaitSlot("A1", "board");
    heard(2);
    Pull("A1");
    WaitSlot("A1", "slot", "idle");
    heard(3);
    JsonObject summary;
    Interrupt(summary);
    EXPECT_EQ(FileLines(Path("states.txt")), (std::vector<std::string>{"green", "yellow", "green", "off"}));
}

// Bytes copied both ways between two pseudo-terminals' masters: their slaves are two ends of one line.
class TPtyPair {
public:
    TPtyPair()
    {
        for (int i = 0; i < 2; ++i) {
            int slave = -1;
            char name[128];
            if (openpty(&master_[i], &slave, name, nullptr, nullptr) != 0) return;
            path_[i] = name;
            slaves_[i] = slave;   // kept open, so the line stays up between the programs' opens
        }
        copier_ = std::thread([this] { Copy(); });
    }
    ~TPtyPair()
    {
        stop_ = true;
        if (copier_.joinable()) copier_.join();
        for (int fd : {master_[0], master_[1], slaves_[0], slaves_[1]})
            if (fd >= 0) close(fd);
    }
    const std::string& Path(int end) const { return path_[end]; }

private:
    void Copy()
    {
        while (!stop_) {
            pollfd fds[2] = {{master_[0], POLLIN, 0}, {master_[1], POLLIN, 0}};
            if (poll(fds, 2, 20) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                char bytes[256];
                ssize_t n = read(master_[i], bytes, sizeof bytes);
                if (n > 0 && write(master_[1 - i], bytes, static_cast<size_t>(n)) != n) return;
            }
        }
    }
    int master_[2] = {-1, -1};
    int slaves_[2] = {-1, -1};
    std::string path_[2];
    std::atomic<bool> stop_{false};
    std::thread copier_;
};

TEST(ModbusRtu, CoilsReachAModuleOnTheOtherEndOfASerialLine)
{
    TPtyPair line;
    TModbusTestServer module;
    ASSERT_TRUE(module.StartRtu(line.Path(1), 7));
    TModbusAddress address;
    std::string reason;
    ASSERT_TRUE(ParseModbusAddress("rtu:" + line.Path(0) + ":9600:8N1", address, reason)) << reason;
    TModbusCoils coils(address, 7);
    TMaybeProblem failed = coils.Write({{0, true}, {2, false}, {9, true}});
    ASSERT_FALSE(failed) << failed->Reason();
    std::string held;
    EXPECT_TRUE(module.WaitCoils({{0, true}, {2, false}, {9, true}}, 2000, held)) << held;
    failed = coils.Write({{0, false}, {2, false}, {9, true}});
    ASSERT_FALSE(failed) << failed->Reason();
    EXPECT_TRUE(module.WaitCoils({{0, false}, {9, true}}, 2000, held)) << held;
}
}   // namespace
