// Builds without libmosquitto (Windows): the station refuses Mqtt= before it gets here.
#include "delivery/MqttReceiver.h"

// The empty TImpl lets the header's unique_ptr member be destroyed in a build without
// libmosquitto.
struct TMqttReceiver::TImpl {};

// Keeps nothing; impl_ stays null.
TMqttReceiver::TMqttReceiver(TMqttOptions, std::string, std::string, std::string) {}
TMqttReceiver::~TMqttReceiver() = default;

TReceived TMqttReceiver::Deliver(const std::string&, const TDeliveryCutOff&)
{
    // Always refused and never cut short, so the record stays in the spool; Reason is empty
    // because no broker spoke.
    return {false, false, "эта сборка не отправляет записи по MQTT", {}};
}

void TMqttReceiver::PublishStatus(const std::string&) {}

bool MqttBuilt() { return false; }

std::unique_ptr<TMqttReceiver> MakeMqttReceiver(const TMqttOptions&, const std::string&, const std::string&,
                                                const std::string&)
{
    // Null, in step with MqttBuilt returning false.
    return nullptr;
}
