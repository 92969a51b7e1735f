// The station's records published to an MQTT 5 broker through libmosquitto: one connection kept
// for the shift by a thread of its own (it reconnects after a pause that doubles up to 30 s), QoS
// 1 on PREFIX/STATION/SLOT. A record counts as taken only on a PUBACK whose reason code is success;
// "not authorised", "quota exceeded" and the rest leave it with the station, said with the broker's
// own reason. The station's presence is a retained PREFIX/STATION/status, and the will the broker
// publishes there if the station dies says it is offline.
#pragma once

#include "delivery/MqttOptions.h"
#include "delivery/RecordReceiver.h"

#include <memory>
#include <string>

class TMqttReceiver : public TRecordReceiver {
public:
    // Connects in the background; `offline` is the will's retained payload (empty: no will).
    TMqttReceiver(TMqttOptions options, std::string prefix, std::string station, std::string offline);
    // Publishes the last status given, waits a moment for the broker to take it, and disconnects
    // (the broker then drops the will).
    ~TMqttReceiver() override;
    TMqttReceiver(const TMqttReceiver&) = delete;
    TMqttReceiver& operator=(const TMqttReceiver&) = delete;

    TReceived Deliver(const std::string& line, const TDeliveryCutOff& cutOff) override;
    // The retained status, now when connected and again on each connection. Never waits.
    void PublishStatus(const std::string& json);

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// Whether this build sends records over MQTT itself (Linux with libmosquitto).
bool MqttBuilt();
// A receiver on `options`, null where the build has none.
std::unique_ptr<TMqttReceiver> MakeMqttReceiver(const TMqttOptions& options, const std::string& prefix,
                                                const std::string& station, const std::string& offline);
