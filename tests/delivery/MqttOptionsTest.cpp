// The broker's options file: mosquitto_pub's options as the ready hook's file has them, a broker
// always named, and a file with a password that others could read refused.
#include "delivery/MqttOptions.h"
#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

TEST(MqttOptions, TheHookFilesOptionsAreRead)
{
    TMqttOptions o;
    // The comment line and the -V, -q and -d options are accepted, and -P keeps the rest of its
    // line, space included ("se cret").
    ASSERT_EQ(ParseMqttOptions("# the factory's broker\n-h broker.lan\n-p 8883\n--cafile /ca.pem\n--cert s.crt\n"
                               "--key s.key\n-u station\n-P se cret\n-i bench-2\n-V 5\n-q 1\n-d\n",
                               o),
              std::nullopt);
    EXPECT_EQ(o.Host, "broker.lan");
    EXPECT_EQ(o.PortOrDefault(), 8883);
    EXPECT_EQ(o.CaFile, "/ca.pem");
    EXPECT_EQ(o.Cert, "s.crt");
    EXPECT_EQ(o.Key, "s.key");
    EXPECT_EQ(o.User, "station");
    EXPECT_EQ(o.Password, "se cret");
    EXPECT_EQ(o.ClientId, "bench-2");
    TMqttOptions plain;
    // Long spellings and CRLF line ends parse too. With no -p the port falls back to 1883, and
    // with no certificate options Tls() is false.
    ASSERT_EQ(ParseMqttOptions("--host 10.0.0.5\r\n--username st\r\n--pw x\r\n", plain), std::nullopt);
    EXPECT_EQ(plain.PortOrDefault(), 1883);
    EXPECT_FALSE(plain.Tls());
}

TEST(MqttOptions, AFileThatNamesNoBrokerOrWhatTheStationCannotTakeIsRefused)
{
    struct TCase {
        const char* Text;
        const char* Said;
    };
    // Each Said only has to appear somewhere in the reason, so a case pins the key wording and not
    // the whole message.
    const TCase cases[] = {
        {"", "не указан брокер: добавьте строку -h АДРЕС"},
        {"-u station\n-P secret\n", "не указан брокер"},
        {"-h b\n-p 0\n", "строка 2: -p «0»: ожидается порт от 1 до 65535"},
        {"-h b\n-p 18x\n", "строка 2: -p «18x»"},
        {"-h\n", "строка 1: -h без значения"},
        {"-h b\n--will-topic x\n", "строка 2: «--will-topic» станция не понимает"},
        {"-h b\n--cert s.crt\n", "--cert и --key указываются вместе"},
    };
    for (const TCase& c : cases) {
        TMqttOptions o;
        TMaybeProblem refused = ParseMqttOptions(c.Text, o);
        ASSERT_TRUE(refused) << c.Text;
        // The full reason is printed when the expected part is not in it.
        EXPECT_NE(refused->Reason().find(c.Said), std::string::npos) << refused->Reason();
    }
}

#ifndef _WIN32
TEST(MqttOptions, AFileMissingOrOpenToOthersIsRefusedSayingWhatToDo)
{
    std::filesystem::path dir = FreshTestFolder("mqtt-options-");
    std::string file = (dir / "mqtt.conf").string();
    TMqttOptions o;
    // Before the file exists, the refusal is of kind Missing and tells the user to create the
    // file.
    TMaybeProblem missing = ReadMqttOptions(file, o);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Kind(), TProblemKind::Missing);
    EXPECT_NE(missing->Reason().find("создайте файл настроек брокера"), std::string::npos) << missing->Reason();

    std::ofstream(file) << "-h 127.0.0.1\n-P secret\n";
    // Group-readable, other-readable or both: each mode that lets someone besides the owner read
    // the password is refused, and the reason quotes the exact chmod to run.
    for (mode_t mode : {0644, 0640, 0604}) {
        chmod(file.c_str(), mode);
        TMaybeProblem open = ReadMqttOptions(file, o);
        ASSERT_TRUE(open) << mode;
        EXPECT_EQ(open->Reason(), "файл с паролем доступен не только владельцу; выполните chmod 600 " + file);
    }
    // Owner-only 0600 is accepted, and the host is then read from the file.
    chmod(file.c_str(), 0600);
    EXPECT_EQ(ReadMqttOptions(file, o), std::nullopt);
    EXPECT_EQ(o.Host, "127.0.0.1");
    std::filesystem::remove_all(dir);
}
#endif
