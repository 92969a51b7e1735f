// The station's own MQTT client against a real Mosquitto of its own (a loopback port, a temporary
// folder, an ACL that allows flasher/allowed/# only): a refused record is not taken and says the
// broker's reason, topics and payloads keep what the names hold, the status is retained and the
// will says "offline" when the station dies, and a broker restarted is reconnected. Skipped where
// mosquitto is not installed (CI installs it).
#ifndef _WIN32
#include "delivery/MqttReceiver.h"
#include "tests/cli/Processes.h"
#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {
// Runs a command through sh with /usr/sbin added to PATH, so a mosquitto installed there is found.
// The default limit is 20 s.
RunResult Shell(const std::string& command, std::chrono::milliseconds limit = 20s)
{
    return RunProcess({"/bin/sh", "-c", "PATH=$PATH:/usr/sbin; " + command}, {}, limit);
}

class MqttReceiverTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The test is skipped, not failed, when the client library was left out of the build or
        // the broker programs are not installed.
        if (!MqttBuilt()) GTEST_SKIP() << "built without libmosquitto";
        if (Shell("command -v mosquitto && command -v mosquitto_sub").Status != 0)
            GTEST_SKIP() << "mosquitto and mosquitto-clients are not installed";
        dir = FreshTestFolder("mqtt-receiver-");
        // The port falls in 20000–39999, chosen at random so that brokers of tests running side by
        // side are unlikely to clash.
        port = 20000 + static_cast<int>(std::random_device()() % 20000);
        // Only flasher/allowed/# is open, so any topic under flasher/denied is refused by the
        // broker.
        std::ofstream(dir / "acl") << "topic readwrite flasher/allowed/#\n";
        // With persistence off, a restarted broker starts empty and holds no retained status from
        // before.
        std::ofstream(dir / "mosquitto.conf")
            << "user root\nlistener " << port << " 127.0.0.1\nlog_dest none\nallow_anonymous true\nacl_file "
            << (dir / "acl").string() << "\npersistence false\n";
        StartBroker();
        options.Host = "127.0.0.1";
        options.Port = port;
    }
    void TearDown() override
    {
        StopBroker();
        if (!dir.empty()) fs::remove_all(dir);
    }
    void StartBroker()
    {
        // exec makes the shell become mosquitto, so the pid from fork is the broker's own and
        // StopBroker's SIGTERM reaches it.
        std::string command = "PATH=$PATH:/usr/sbin exec mosquitto -c '" + (dir / "mosquitto.conf").string() + "'";
        broker = fork();
        if (broker == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Tries up to 100 times, 50 ms apart. -E makes mosquitto_sub exit once its subscription is
        // acknowledged, so status 0 means the broker is listening.
        for (int i = 0; i < 100 && Sub("x", 1, "-W 1 -E").Status != 0; ++i) std::this_thread::sleep_for(50ms);
    }
    void StopBroker()
    {
        if (broker <= 0) return;
        kill(broker, SIGTERM);
        waitpid(broker, nullptr, 0);
        broker = -1;
    }
    // mosquitto_sub on `topic` until `count` messages, each "TOPIC PAYLOAD".
    RunResult Sub(const std::string& topic, int count, const std::string& more = "-W 10") const
    {
        // -v prints the topic before each payload, and -C stops after `count` messages.
        return Shell("mosquitto_sub -h 127.0.0.1 -p " + std::to_string(port) + " -t '" + topic + "' -v -C " +
                         std::to_string(count) + " " + more,
                     15s);
    }
    fs::path dir;
    int port = 0;
    pid_t broker = -1;
    TMqttOptions options;
    TDeliveryCutOff none{0};
};
}   // namespace

TEST_F(MqttReceiverTest, ARecordTheBrokerRefusesIsNotTakenAndSaysTheBrokersReason)
{
    TMqttReceiver receiver(options, "flasher", "denied", "");
    // The record's topic, flasher/denied/A1, is outside the ACL. The broker answers with reason
    // code 0x87, and the receiver reports it instead of taking the record.
    TReceived denied = receiver.Deliver(R"({"id":"1","station":"denied","slot":"A1"})"
                                        "\n",
                                        none);
    EXPECT_FALSE(denied.Took);
    EXPECT_FALSE(denied.CutShort);
    EXPECT_NE(denied.Why.find("не принял запись в flasher/denied/A1: Not authorized (0x87)"), std::string::npos)
        << denied.Why;
    // The topic follows the record's station field and not the receiver's, so this one falls
    // inside the ACL. It also shows that the refusal before it left the connection usable.
    EXPECT_TRUE(receiver.Deliver(R"({"id":"2","station":"allowed","slot":"A1"})", none).Took);
}

TEST_F(MqttReceiverTest, TopicsAreMadeOfSafeNamesAndThePayloadIsTheRecordAsItIs)
{
    // Quote, backslash, '+', '/' and '#' each become '_', so "A+/#1" gives "A___1". Cyrillic
    // letters and spaces are kept as they are.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"id":"1","station":"allowed","slot":"A\"1"})", "flasher/allowed/A_1"},
        {R"({"id":"2","station":"allowed","slot":"A\\1"})", "flasher/allowed/A_1"},
        {R"({"id":"3","station":"allowed","slot":"A+/#1"})", "flasher/allowed/A___1"},
        {R"({"id":"4","station":"allowed","slot":"Гнездо 1"})", "flasher/allowed/Гнездо 1"},
    };
    RunResult heard;
    // The subscriber stops after exactly the four messages. Each heard payload matches its record
    // without the added "\n", since mosquitto_sub ends every message with its own newline.
    std::thread subscriber([&] { heard = Sub("flasher/allowed/+", static_cast<int>(cases.size())); });
    std::this_thread::sleep_for(500ms);   // subscribed before the first record goes
    TMqttReceiver receiver(options, "flasher", "allowed", "");
    for (const auto& [record, topic] : cases) EXPECT_TRUE(receiver.Deliver(record + "\n", none).Took) << record;
    subscriber.join();
    std::string expected;
    for (const auto& [record, topic] : cases) expected += topic + " " + record + "\n";
    EXPECT_EQ(heard.Out, expected);
}

TEST_F(MqttReceiverTest, TheStatusIsRetainedAndTheWillSaysOfflineWhenTheStationDies)
{
    {
        // The last argument is the will. Publishing "offline" and then destroying the receiver
        // normally leaves that retained status and drops the will.
        TMqttReceiver receiver(options, "flasher", "allowed", R"({"status":"offline"})");
        receiver.PublishStatus(R"({"status":"online","passed":1})");
        EXPECT_TRUE(receiver.Deliver(R"({"id":"1","station":"allowed","slot":"A1"})", none).Took);
        EXPECT_EQ(Sub("flasher/allowed/status", 1).Out,
                  "flasher/allowed/status {\"status\":\"online\",\"passed\":1}\n");
        receiver.PublishStatus(R"({"status":"offline","passed":1})");
    }
    // A normal end: the last status stays, the will is dropped.
    EXPECT_EQ(Sub("flasher/allowed/status", 1).Out, "flasher/allowed/status {\"status\":\"offline\",\"passed\":1}\n");

    // A station that dies: its connection ends without a goodbye, and the broker says it is offline.
    pid_t station = fork();
    // _exit skips the receiver's destructor, so the connection ends without a disconnect and the
    // broker publishes the will in its place.
    if (station == 0) {
        TMqttReceiver receiver(options, "flasher", "allowed", R"({"status":"offline","died":true})");
        receiver.PublishStatus(R"({"status":"online","passed":2})");
        receiver.Deliver(R"({"id":"2","station":"allowed","slot":"A1"})", none);
        std::this_thread::sleep_for(200ms);
        _exit(0);
    }
    waitpid(station, nullptr, 0);
    std::string said;
    // Polls up to 50 times, 100 ms apart, because the broker publishes the will only after it
    // notices that the connection is dead.
    for (int i = 0; i < 50; ++i) {
        said = Sub("flasher/allowed/status", 1).Out;
        if (said.find("died") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(said, "flasher/allowed/status {\"status\":\"offline\",\"died\":true}\n");
}

TEST_F(MqttReceiverTest, ABrokerRestartedMidShiftIsReconnected)
{
    TMqttReceiver receiver(options, "flasher", "allowed", "");
    EXPECT_TRUE(receiver.Deliver(R"({"id":"1","station":"allowed","slot":"A1"})", none).Took);
    StopBroker();
    // A cut-off 300 ms from now makes the delivery to the stopped broker give up soon instead of
    // waiting.
    TDeliveryCutOff soon{DeliveryClockMs() + 300};
    TReceived down = receiver.Deliver(R"({"id":"2","station":"allowed","slot":"A1"})", soon);
    EXPECT_FALSE(down.Took);
    StartBroker();
    // StartBroker returns only once the broker accepts subscribers, so the same receiver has to
    // reconnect on this delivery.
    EXPECT_TRUE(receiver.Deliver(R"({"id":"2","station":"allowed","slot":"A1"})", none).Took);
}
TEST_F(MqttReceiverTest, ABrokerDownAtTheStartIsSaidAndReachedOnceItIsUp)
{
    // The broker is already down when the receiver is made. The delivery is refused with a "no
    // connection" reason rather than being cut short, and the same receiver reaches the broker
    // once it is up.
    StopBroker();
    TMqttReceiver receiver(options, "flasher", "allowed", "");
    TReceived down = receiver.Deliver(R"({"id":"1","station":"allowed","slot":"A1"})", none);
    EXPECT_FALSE(down.Took);
    EXPECT_FALSE(down.CutShort);
    EXPECT_NE(down.Why.find("не получил запись: нет связи с брокером: "), std::string::npos) << down.Why;
    StartBroker();
    EXPECT_TRUE(receiver.Deliver(R"({"id":"1","station":"allowed","slot":"A1"})", none).Took);
}
#endif
