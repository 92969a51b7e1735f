/*
 * Sends the station's records to an MQTT broker with the mosquitto library over MQTT 5. It also
 * keeps a retained status message on the station's status topic, with an offline will for the
 * broker to publish if the link drops. A thread of its own runs the library's loop and reconnects
 * with a growing pause. Senders block in Deliver until the connection is up and the broker
 * acknowledges the record. All shared state sits in TImpl under one mutex, whose condition
 * variable wakes waiters on each connect, loss, acknowledgement and stop.
 */
#include "delivery/MqttReceiver.h"

#include "delivery/TopicNames.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <mutex>
#include <thread>

namespace {
// How long a record waits for the connection, and then for its PUBACK: a healthy broker answers
// in milliseconds, and a record not taken waits in the spool for the next try anyway.
constexpr int64_t ConnectWaitMs = 5000;
// Past this wait the record is reported as not acknowledged, unless the cut-off comes first.
constexpr int64_t AckWaitMs = 10000;
// The pause between reconnects starts here and doubles after each failure up to the maximum: 1, 2,
// 4, 8, 16, then 30 s.
constexpr int64_t FirstReconnectMs = 1000;
constexpr int64_t MaxReconnectMs = 30000;
constexpr int KeepAliveSeconds = 30;
// How long the shift's end waits for the broker to take the last status.
constexpr int64_t LastStatusWaitMs = 2000;

// A PUBACK as received: Code is its MQTT 5 reason code, below 0x80 on success.
struct TAck {
    int Code = 0;
    std::string Reason;   // the broker's reason string, when it gave one
};

// mosquitto_lib_init runs once per process, however many receivers are made.
std::once_flag libraryReady;

std::string ReasonOf(const mosquitto_property* props)
{
    char* text = nullptr;
    // The library allocates the string, so it is copied and then freed here; without a reason
    // string the result is empty.
    if (!mosquitto_property_read_string(props, MQTT_PROP_REASON_STRING, &text, false) || !text) return {};
    std::string reason = text;
    free(text);
    return reason;
}

std::string Hex(int code)
{
    char text[8];
    // Only the low byte is shown: 135 prints as "0x87".
    std::snprintf(text, sizeof text, "0x%02X", code & 0xFF);
    return text;
}
}   // namespace

// Shared by the loop thread, by the library's callbacks (which find it as the client's user data)
// and by the threads calling Deliver, PublishStatus and the destructor.
struct TMqttReceiver::TImpl {
    TImpl(TMqttOptions options, std::string prefix, std::string station)
        : Options(std::move(options)), Prefix(std::move(prefix)), Status(StatusTopic(Prefix, station))
    {
    }

    const TMqttOptions Options;
    const std::string Prefix;
    const std::string Status;
    mosquitto* Client = nullptr;
    std::thread Loop;

    std::mutex Lock;   // what follows
    std::condition_variable Changed;
    bool Leaving = false;    // the station is leaving: no connection is made again
    bool Stopping = false;   // the loop thread ends
    bool Connected = false;
    uint64_t Connection = 0;   // counts connections lost: a PUBACK awaited on a lost one never comes
    std::string Problem = "соединение ещё не установлено";
    // Filled only for mids in Awaited, and emptied by whoever awaited them.
    std::map<int, TAck> Acks;
    std::set<int> Awaited;   // mids whose PUBACK someone waits for
    // Kept so that each new connection sends it again; LastStatusMid is the mid of its latest
    // publish.
    std::string LastStatus;
    int LastStatusMid = -1;

    std::string Broker() const { return Options.Host + ":" + std::to_string(Options.PortOrDefault()); }
    void Serve(bool linked);
    void Connected5(int code, const mosquitto_property* props);
    void Lost(const std::string& why);
    void Acked(int mid, int code, const mosquitto_property* props);
    void SendStatus();   // locked by the caller
};

void TMqttReceiver::TImpl::Serve(bool linked)
{
    // Connections are made without blocking (the loop completes them), so a broker's host that
    // never answers holds up neither a record's cut-off nor the shift's end.
    int64_t pause = FirstReconnectMs;
    // `linked` tells whether the client has a live connection: if so, mosquitto_loop services it
    // for up to 100 ms a round; if not, reconnect_async starts a new one.
    for (;;) {
        {
            std::lock_guard guard(Lock);
            if (Stopping) return;
        }
        int rc = linked ? mosquitto_loop(Client, 100, 1) : mosquitto_reconnect_async(Client);
        if (rc == MOSQ_ERR_SUCCESS) {
            // The pause goes back to 1 s only when a reconnect was started, not after every loop
            // round.
            if (!linked) pause = FirstReconnectMs;
            linked = true;
            continue;
        }
        linked = false;
        Lost(rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
        std::unique_lock guard(Lock);
        // Once the station is leaving, a loss is not retried: the thread only waits to be told to
        // stop.
        if (Leaving) {
            Changed.wait(guard, [this] { return Stopping; });
            return;
        }
        // Stopping cuts the pause short, so the destructor's join is not held up by a wait of up
        // to 30 s.
        Changed.wait_for(guard, std::chrono::milliseconds(pause), [this] { return Stopping; });
        pause = std::min(pause * 2, MaxReconnectMs);
    }
}

void TMqttReceiver::TImpl::Connected5(int code, const mosquitto_property* props)
{
    std::lock_guard guard(Lock);
    // A refusal leaves Connected false and keeps the broker's code and reason string for Deliver's
    // message.
    if (code != 0) {
        std::string reason = ReasonOf(props);
        Problem = std::string("брокер отказал в соединении: ") + mosquitto_reason_string(code) + " (" + Hex(code) +
                  ")" + (reason.empty() ? "" : ": " + reason);
        return;
    }
    Connected = true;
    Problem.clear();
    // The latest status is sent on every connection, replacing any offline will the broker
    // published in between.
    SendStatus();
    Changed.notify_all();
}

void TMqttReceiver::TImpl::Lost(const std::string& why)
{
    std::lock_guard guard(Lock);
    // After a refusal its words are kept, so a record's failure names the refusal, not the drop
    // that follows it; otherwise the text says whether a live link was lost or none was reached.
    if (Connected || Problem.empty()) Problem = "связь с брокером потеряна: " + why;
    else if (Problem.find("отказал") == std::string::npos) Problem = "нет связи с брокером: " + why;
    Connected = false;
    // Bumped on every loss, which ends any Deliver that is waiting for a PUBACK on the old
    // connection.
    ++Connection;
    Changed.notify_all();
}

void TMqttReceiver::TImpl::Acked(int mid, int code, const mosquitto_property* props)
{
    std::lock_guard guard(Lock);
    // Acks for mids nobody waits for, such as status publishes other than the one the destructor
    // awaits, are dropped so Acks does not grow.
    if (!Awaited.count(mid)) return;
    Acks[mid] = {code, ReasonOf(props)};
    Changed.notify_all();
}

void TMqttReceiver::TImpl::SendStatus()
{
    if (!Connected || LastStatus.empty()) return;
    // QoS 1 and retained; the caller holds Lock. Before a connection nothing is sent, and the text
    // waits in LastStatus.
    mosquitto_publish_v5(Client, &LastStatusMid, Status.c_str(), static_cast<int>(LastStatus.size()), LastStatus.data(),
                         1, true, nullptr);
}

TMqttReceiver::TMqttReceiver(TMqttOptions options, std::string prefix, std::string station, std::string offline)
    : impl_(std::make_unique<TImpl>(std::move(options), std::move(prefix), std::move(station)))
{
    std::call_once(libraryReady, [] { mosquitto_lib_init(); });
    TImpl& i = *impl_;
    const TMqttOptions& o = i.Options;
    // Clean session, with the TImpl as user data so the static callbacks below reach it; an empty
    // ClientId lets the library pick one.
    i.Client = mosquitto_new(o.ClientId.empty() ? nullptr : o.ClientId.c_str(), true, impl_.get());
    mosquitto_int_option(i.Client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_threaded_set(i.Client, true);
    if (!o.User.empty())
        mosquitto_username_pw_set(i.Client, o.User.c_str(), o.Password.empty() ? nullptr : o.Password.c_str());
    // TLS is on only when a CA file or path is given; the client certificate and key stay optional
    // within it.
    if (o.Tls()) {
        auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        mosquitto_tls_set(i.Client, text(o.CaFile), text(o.CaPath), text(o.Cert), text(o.Key), nullptr);
    }
    // The offline text is set as a retained QoS 1 will on the status topic; an empty offline sets
    // no will.
    if (!offline.empty())
        mosquitto_will_set_v5(i.Client, i.Status.c_str(), static_cast<int>(offline.size()), offline.data(), 1, true,
                              nullptr);
    mosquitto_connect_v5_callback_set(i.Client, [](mosquitto*, void* self, int code, int, const mosquitto_property* p) {
        static_cast<TImpl*>(self)->Connected5(code, p);
    });
    mosquitto_disconnect_v5_callback_set(i.Client, [](mosquitto*, void* self, int code, const mosquitto_property*) {
        static_cast<TImpl*>(self)->Lost(mosquitto_reason_string(code));
    });
    mosquitto_publish_v5_callback_set(i.Client,
                                      [](mosquitto*, void* self, int mid, int code, const mosquitto_property* p) {
        static_cast<TImpl*>(self)->Acked(mid, code, p);
    });
    // The first connection is made by the thread as every later one is: a broker down at the
    // start holds up nothing.
    int rc = mosquitto_connect_async(i.Client, o.Host.c_str(), o.PortOrDefault(), KeepAliveSeconds);
    // A failed start is recorded, and the thread then begins unlinked, so its first round retries
    // at once through reconnect_async.
    if (rc != MOSQ_ERR_SUCCESS) i.Lost(rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
    i.Loop = std::thread([this, rc] { impl_->Serve(rc == MOSQ_ERR_SUCCESS); });
}

TMqttReceiver::~TMqttReceiver()
{
    TImpl& i = *impl_;
    {
        std::unique_lock guard(i.Lock);
        // Waits up to 2 s for the broker to acknowledge the last status before disconnecting; the
        // mid is awaited so that Acked records it.
        if (i.Connected && !i.LastStatus.empty()) {
            i.Awaited.insert(i.LastStatusMid);
            i.Changed.wait_for(guard, std::chrono::milliseconds(LastStatusWaitMs),
                               [&] { return i.Acks.count(i.LastStatusMid) || !i.Connected; });
        }
        // Set before disconnecting, so the loss the disconnect causes is not retried.
        i.Leaving = true;
    }
    // The loop thread sends the goodbye, so that the broker drops the will; then it ends.
    mosquitto_disconnect_v5(i.Client, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
    {
        std::unique_lock guard(i.Lock);
        // Waits up to 2 s for the disconnect callback to mark the link down, then stops and joins
        // the thread before the client is destroyed.
        i.Changed.wait_for(guard, std::chrono::milliseconds(LastStatusWaitMs), [&] { return !i.Connected; });
        i.Stopping = true;
    }
    i.Changed.notify_all();
    if (i.Loop.joinable()) i.Loop.join();
    mosquitto_destroy(i.Client);
}

void TMqttReceiver::PublishStatus(const std::string& json)
{
    std::lock_guard guard(impl_->Lock);
    // Stored even when not connected, so it is sent on the next connection.
    impl_->LastStatus = json;
    impl_->SendStatus();
}

TReceived TMqttReceiver::Deliver(const std::string& line, const TDeliveryCutOff& cutOff)
{
    TImpl& i = *impl_;
    std::string topic = RecordTopic(i.Prefix, line);
    std::string payload = line;
    while (!payload.empty() && (payload.back() == '\n' || payload.back() == '\r')) payload.pop_back();
    // `until` gives an absolute deadline capped by a non-zero cut-off: at 1000 ms with a cut-off
    // of 3000, until(5000) is 3000, not 6000; `left` turns a deadline into a wait that is never
    // negative.
    auto until = [&](int64_t ms) {
        int64_t at = DeliveryClockMs() + ms;
        int64_t cut = cutOff.load();
        return cut ? std::min(at, cut) : at;
    };
    auto left = [](int64_t at) { return std::chrono::milliseconds(std::max<int64_t>(at - DeliveryClockMs(), 0)); };
    std::unique_lock guard(i.Lock);
    int64_t connectBy = until(ConnectWaitMs);
    // Stopping also ends this wait, so a receiver that is shutting down fails the record at once.
    i.Changed.wait_for(guard, left(connectBy), [&] { return i.Connected || i.Stopping; });
    // The second value is true when the cut-off has been reached, as against the broker not being
    // reached within the receiver's own wait.
    if (!i.Connected)
        return {false, cutOff.load() && DeliveryClockMs() >= cutOff.load(),
                "брокер MQTT " + i.Broker() + " не получил запись: " + i.Problem, i.Problem};
    int mid = 0;
    // Taken before publishing, so a loss at any later moment ends the PUBACK wait.
    uint64_t connection = i.Connection;
    int rc = mosquitto_publish_v5(i.Client, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                                  false, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        std::string reason = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
        return {false, false, "брокер MQTT " + i.Broker() + " не получил запись: " + reason, reason};
    }
    // Lock is held from the publish until here, so Acked, which takes it, cannot see the mid
    // before it is awaited.
    i.Awaited.insert(mid);
    int64_t ackBy = until(AckWaitMs);
    i.Changed.wait_for(guard, left(ackBy), [&] { return i.Acks.count(mid) || i.Connection != connection; });
    auto ack = i.Acks.find(mid);
    // The mid is no longer awaited, so an ack that arrives later is dropped by Acked.
    i.Awaited.erase(mid);
    if (ack == i.Acks.end()) {
        bool cut = cutOff.load() && DeliveryClockMs() >= cutOff.load();
        std::string reason = i.Connection != connection ? i.Problem : "брокер не подтвердил запись за 10 с";
        return {false, cut, "брокер MQTT " + i.Broker() + " не подтвердил запись в " + topic + ": " + reason, reason};
    }
    TAck got = ack->second;
    i.Acks.erase(ack);
    // Reason codes below 0x80 are successes in MQTT 5; a higher code is the broker refusing the
    // record, reported with the code and its reason string.
    if (got.Code < 0x80) return {true, false, {}, {}};
    std::string reason = std::string(mosquitto_reason_string(got.Code)) + " (" + Hex(got.Code) + ")" +
                         (got.Reason.empty() ? "" : ": " + got.Reason);
    return {false, false, "брокер MQTT " + i.Broker() + " не принял запись в " + topic + ": " + reason, reason};
}

bool MqttBuilt() { return true; }

std::unique_ptr<TMqttReceiver> MakeMqttReceiver(const TMqttOptions& options, const std::string& prefix,
                                                const std::string& station, const std::string& offline)
{
    return std::make_unique<TMqttReceiver>(options, prefix, station, offline);
}
