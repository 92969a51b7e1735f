/*
 * Takes the three [Record] keys for records the station sends by itself, storing each in the
 * record entry or refusing it with a reason for the operator. Any other key comes back as Unknown
 * so the caller can try it elsewhere. Mqtt stores the value resolved as a file name, while
 * Postgres stores it as written.
 */
#include "station/NativeRecordKeys.h"

#include "delivery/MqttReceiver.h"
#include "delivery/PostgresReceiver.h"
#include "delivery/TopicNames.h"

namespace {
std::string NotBuilt(const std::string& key, const std::string& client)
{
    return key +
           "= в этой сборке не поддерживается: станция отправляет записи сама только в Linux; здесь "
           "отправляйте их своей командой OnResult= (например, через " +
           client + ")";
}
}   // namespace

TKeyRead ReadNativeRecordKey(const std::string& lower, const std::string& fullName, const std::string& value,
                             TRecordEntry& record, std::string& reason)
{
    if (lower == "mqtt") {
        if (value.empty()) reason = "Mqtt без имени файла настроек брокера";
        else if (!MqttBuilt()) reason = NotBuilt("Mqtt", "mosquitto_pub");
        else record.Mqtt = fullName;
    } else if (lower == "mqtttopic") {
        // An empty result from TopicPrefixProblem means the prefix is accepted, so an empty reason
        // is the success test both here and in the return at the end.
        reason = TopicPrefixProblem(value);
        if (!reason.empty()) reason = "MqttTopic «" + value + "»: " + reason;
        else record.MqttTopic = value;
    } else if (lower == "postgres") {
        if (value.empty()) reason = "Postgres без имени службы (pg_service.conf)";
        else if (!PostgresBuilt()) reason = NotBuilt("Postgres", "psql");
        else record.Postgres = value;
    } else {
        return TKeyRead::Unknown;
    }
    return reason.empty() ? TKeyRead::Taken : TKeyRead::Refused;
}
