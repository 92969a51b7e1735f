// What flasher-cli says while it waits and when a board or loader does not answer: the waits beside
// the progress, what to check, and the switch-on notice that waits for Enter on a terminal.
#include "tests/cli/CliFixture.h"
#include "tests/common/JsonLine.h"
#include "util/Dialogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {
// Lines as the tests write them: a Windows console ends them with CR LF.
std::string Lines(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}
}   // namespace

// On a terminal the notice is followed by our line, and the work goes on once Enter is pressed;
// the connection's waits were on the progress line meanwhile.
TEST_F(CliTest, AtATerminalTheSwitchOnNoticeAsksForEnter)
{
    // Under wine the program's console is not this test's terminal.
    if (std::getenv("FLASHER_CLI_COMMAND")) GTEST_SKIP() << "a Linux terminal";
    StartSim({"--fault", "12:1:1:silent"});
    const std::string asked = "Когда табло включено, нажмите Enter.";
    RunResult r = RunOnTerminal({FLASHER_CLI, "program", "--port", port}, CliEnvironment("5"),
                                std::chrono::seconds(120), {asked, "\n"});
    EXPECT_EQ(r.Status, 0) << r.Out;
    size_t notice = r.Out.find("Попытка соединения: Включите табло и нажмите \"OK\"!");
    ASSERT_NE(notice, std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find(asked, notice), std::string::npos) << r.Out;
    EXPECT_GT(r.Out.find("Версия: Загрузчик v4.0"), r.Out.find(asked)) << r.Out;
    EXPECT_NE(r.Out.find("Соединение с табло: сброс…"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Соединение с табло: вход в программатор…"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Информация: Программирование завершено!"), std::string::npos) << r.Out;
}

// Without a terminal nobody can press anything: the notice is said and the work goes on.
TEST_F(CliTest, WithoutATerminalTheSwitchOnNoticeGoesOnAtOnce)
{
    StartSim({"--fault", "12:1:1:silent"});
    RunResult r = Cli({"program", "--port", port});
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("Включите табло и нажмите \"OK\"!"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("Enter"), std::string::npos) << r.Out;
}

// A block the board did not answer is said, attempt by attempt, among the progress lines.
TEST_F(CliTest, ABlockSentAgainIsSaidBesideTheProgress)
{
    StartSim({"--fault", "D3:40:2:silent"});
    RunResult r = Cli({"ramtest", "--port", port}, true);
    r.Err = Lines(r.Err);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_GE(Count(r.Err, "Нет ответа, попытка 2 из 5\n"), 1u) << r.Err;
    EXPECT_GE(Count(r.Err, "Нет ответа, попытка 3 из 5\n"), 1u) << r.Err;
    // Under wine a healthy reply may outlast the shortened timeout once more: at least the two.
    if (std::getenv("FLASHER_CLI_COMMAND")) return;
    EXPECT_EQ(Count(r.Err, "попытка 4 из 5"), 0u) << r.Err;
    EXPECT_EQ(CountRequests(0xD3), 1026u);
}

TEST_F(CliTest, ABoardThatDoesNotAnswerSaysWhatToCheck)
{
    StartSim({"--board-off"});
    RunResult r = Cli({"program", "--port", port}, true);
    r.Err = Lines(r.Err);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("Попытка соединения: Не удалось соединиться с табло!\nПроверьте, что табло включено, кабель "
                         "подключён и выбран порт " +
                         port + "."),
              std::string::npos)
        << r.Err;
}

// A loader that never answers: each handshake's silence is said, then what to check, in text and
// in JSON by the message's identity.
TEST_F(CliTest, ASilentLoaderSaysWhatToCheck)
{
    StartSim({"--loader-off"});
    const std::string hint = "Загрузчик не отвечает: проверьте, что табло включено, кабель подключён и выбран порт " +
                             port + ".";
    RunResult text = Cli({"loader", "list", "--port", port}, true);
    text.Err = Lines(text.Err);
    EXPECT_EQ(text.Status, 1);
    EXPECT_NE(text.Out.find("Состояние: Ошибка"), std::string::npos) << text.Out;
    EXPECT_NE(text.Err.find("Загрузчик не отвечает, попытка 6 из 6\n"), std::string::npos) << text.Err;
    EXPECT_EQ(Count(text.Err, hint), 1u) << text.Err;

    RunResult json = Cli({"--json", "loader", "list", "--port", port}, true);
    EXPECT_EQ(json.Status, 1);
    auto events = ParseJsonLines(json.Out);
    ASSERT_TRUE(events) << json.Out;
    std::vector<std::string> attempts;
    bool hinted = false;
    for (JsonObject& event : *events) {
        if (event["event"] == "wait") attempts.push_back(event["attempt"] + "/" + event["attempts"]);
        if (event["event"] == "message" && event["id"] == std::to_string(static_cast<int>(TMessageId::LoaderSilent)))
            hinted = event["caption"] == "Ошибка!" && event["text"] == hint;
    }
    EXPECT_EQ(attempts, (std::vector<std::string>{"1/6", "2/6", "3/6", "4/6", "5/6", "6/6"})) << json.Out;
    EXPECT_TRUE(hinted) << json.Out;
}
