// The ready MQTT hook against a real Mosquitto of its own (a loopback port, a temporary folder):
// a broker that refuses the record leaves it with the station, a topic is made of safe names
// whatever the labels hold, and an options file that is missing or open to others is refused.
// Skipped where mosquitto is not installed (CI installs it).
#ifndef _WIN32
#include "tests/cli/Processes.h"
#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {
// mosquitto lives in /usr/sbin, out of an ordinary user's PATH.
RunResult Shell(const std::string& command, const std::vector<std::string>& env = {},
                std::chrono::milliseconds limit = 20s)
{
    // Runs the command through /bin/sh with /usr/sbin added to PATH, so the shell finds the
    // mosquitto programs; the extra environment entries and the time limit go to RunProcess as
    // given.
    return RunProcess({"/bin/sh", "-c", "PATH=$PATH:/usr/sbin; " + command}, env, limit);
}

bool Installed(const std::string& program) { return Shell("command -v " + program).Status == 0; }

class MqttHookTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip here happens before the fork, so broker stays -1 and TearDown returns at once.
        if (!Installed("mosquitto") || !Installed("mosquitto_pub") || !Installed("mosquitto_sub"))
            GTEST_SKIP() << "mosquitto and mosquitto-clients are not installed: apt-get install mosquitto "
                            "mosquitto-clients";
        dir = FreshTestFolder("mqtt-hook-");
        // Picks a random port from 20000 to 39999, so runs on the same machine are less likely to
        // collide on one listener.
        port = std::to_string(20000 + std::random_device()() % 20000);
        // The ACL allows reading and writing only under flasher/allowed/#, so a record whose
        // station is "denied" publishes outside it and is refused.
        std::ofstream(dir / "acl") << "topic readwrite flasher/allowed/#\n";
        std::ofstream(dir / "mosquitto.conf")
            << "user root\nlistener " << port << " 127.0.0.1\n"
            << "log_dest none\nallow_anonymous true\nacl_file " << (dir / "acl").string() << "\n";
        std::string config = (dir / "mosquitto.conf").string();
        // exec puts mosquitto in place of the shell, so the forked pid is the broker's own and
        // TearDown's SIGTERM reaches it.
        std::string command = "PATH=$PATH:/usr/sbin exec mosquitto -c '" + config + "'";
        broker = fork();
        if (broker == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Client options for the hook, one per line, made owner-only (0600) because the hook
        // refuses a file others can read.
        std::ofstream(Options()) << "-h 127.0.0.1\n-p " << port << "\n";
        fs::permissions(Options(), fs::perms::owner_read | fs::perms::owner_write);
        // Waits until the broker answers: an empty publish to topic x is retried up to 100 times,
        // 50 ms apart, until one exits 0.
        for (int i = 0; i < 100 && Shell("mosquitto_pub -h 127.0.0.1 -p " + port + " -t x -n", {}, 5s).Status != 0; ++i)
            std::this_thread::sleep_for(50ms);
    }
    void TearDown() override
    {
        // A pid of 0 or less means no broker was forked: either SetUp skipped or fork failed.
        if (broker <= 0) return;
        kill(broker, SIGTERM);
        waitpid(broker, nullptr, 0);
        fs::remove_all(dir);
    }
    std::string Options() const { return (dir / "mqtt.conf").string(); }
    // Writes the record and a newline to record.json and pipes that file into flasher-mqtt, with
    // FLASHER_MQTT_CONFIG naming the options path given.
    RunResult Hook(const std::string& record, const std::string& options) const
    {
        std::ofstream(dir / "record.json") << record << "\n";
        return Shell(std::string(FLASHER_HOOKS) + "/flasher-mqtt < " + (dir / "record.json").string(),
                     {"FLASHER_MQTT_CONFIG=" + options}, 20s);
    }
    fs::path dir;
    std::string port;
    pid_t broker = -1;
};
}   // namespace

TEST_F(MqttHookTest, ARecordTheBrokerRefusesIsNotTakenAndOneItAllowsIs)
{
    RunResult denied = Hook(R"({"id":"1","host":"pc","station":"denied","slot":"A1"})", Options());
    EXPECT_EQ(denied.Status, 1) << "the station keeps it and tries again";
    EXPECT_NE(denied.Err.find("Not authorized"), std::string::npos) << denied.Err;
    RunResult allowed = Hook(R"({"id":"2","host":"pc","station":"allowed","slot":"A1"})", Options());
    EXPECT_EQ(allowed.Status, 0) << allowed.Err;
}

TEST_F(MqttHookTest, TopicsAreMadeOfSafeNamesAndThePayloadKeepsThem)
{
    struct TCase {
        std::string Record;
        std::string Topic;
    };
    std::vector<TCase> cases = {
        // A quote or backslash comes escaped in the record: both of its characters made safe.
        {R"({"id":"1","station":"allowed","slot":"A\"1"})", "flasher/allowed/A__1"},
        {R"({"id":"2","station":"allowed","slot":"A\\1"})", "flasher/allowed/A__1"},
        {R"({"id":"3","station":"allowed","slot":"A+/#1"})", "flasher/allowed/A___1"},
        {R"({"id":"4","station":"allowed","slot":"Гнездо 1"})", "flasher/allowed/Гнездо 1"},
        {R"({"id":"5","host":"allowed","slot":"B1"})", "flasher/allowed/B1"},   // no station: its host
    };
    RunResult heard;
    // The subscriber runs beside the posts: -v prints each message as its topic, a space and its
    // payload, and -C stops it after one message per case, with -W ending it after 20 s.
    std::thread subscriber([&] {
        heard = Shell("mosquitto_sub -h 127.0.0.1 -p " + port + " -t 'flasher/#' -v -W 20 -C " +
                          std::to_string(cases.size()),
                      {}, 30s);
    });
    std::this_thread::sleep_for(500ms);   // subscribed before the first record goes
    for (const TCase& c : cases) EXPECT_EQ(Hook(c.Record, Options()).Status, 0) << c.Record;
    subscriber.join();
    std::string expected;
    // Built in posting order with each record unchanged; for example, slot "A+/#1" gives topic
    // A___1, where +, / and # each become one underscore.
    for (const TCase& c : cases) expected += c.Topic + " " + c.Record + "\n";
    EXPECT_EQ(heard.Out, expected);
}

TEST_F(MqttHookTest, AnOptionsFileMissingOrOpenToOthersIsRefused)
{
    RunResult missing = Hook(R"({"id":"1","station":"allowed","slot":"A1"})", (dir / "none.conf").string());
    EXPECT_EQ(missing.Status, 2);
    EXPECT_NE(missing.Err.find("none.conf: файл настроек брокера не найден"), std::string::npos) << missing.Err;
    // 0644 lets group and others read the same file, so the hook now rejects it with status 2.
    chmod(Options().c_str(), 0644);
    RunResult open = Hook(R"({"id":"1","station":"allowed","slot":"A1"})", Options());
    EXPECT_EQ(open.Status, 2);
    EXPECT_NE(open.Err.find("доступен не только владельцу; выполните chmod 600"), std::string::npos) << open.Err;
}
#endif
