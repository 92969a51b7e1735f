/*
 * Serves the station's status page and its JSON API with cpp-httplib, reading a shared station
 * view and never writing to it. Requests run on the server's thread pool. / and /api/status render
 * a fresh snapshot each time, and /api/records pages the shift's records. /api/events keeps one
 * TStream per client, which reads the view with its own cursor. TStatusServer builds TImpl and its
 * routes when it is constructed, and Start binds and launches a listener thread. Stop raises the
 * shared Stopping flag before stopping the server, so that streams blocked in their waits end and
 * the listener can be joined.
 */
#include "status/StatusServer.h"

#include "station/StationEventJson.h"
#include "status/StatusPage.h"

#include <httplib.h>

#include <atomic>
#include <cctype>
#include <thread>

namespace {
// How long a stream waits for the view before it looks whether the server is stopping, and how
// many such waits pass before a comment line shows a client gone away.
constexpr int32_t StreamWaitMs = 200;
// Together these make a stream write something at least every 50 × 200 ms = 10 s, even when
// nothing changes.
constexpr int32_t KeepAliveWaits = 50;

// A record id as util/RecordId.h writes it: 36 characters of hexadecimal digits and dashes.
bool IsRecordId(const std::string& id)
{
    // Dashes must sit at positions 8, 13, 18 and 23 and hex digits everywhere else. The cast to
    // unsigned char keeps std::isxdigit defined for bytes above 127.
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

// Every refusal is a JSON object with a single error field. The error handler below leaves a body
// set here as it is.
void Refuse(httplib::Response& res, int status, const std::string& text)
{
    res.status = status;
    res.set_content("{\"error\":\"" + text + "\"}\n", "application/json; charset=utf-8");
}

// One client's event stream: its own place in the view and its own memory of the slots' states.
struct TStream {
    // From now on: what happened before is in /api/status. The slots' states are read with the
    // cursor, so that no change falls between them.
    TStream(std::shared_ptr<const TStationView> view) : View(std::move(view)), Json(SlotsNow(*View, Cursor)) {}
    // Reads once, which moves the new cursor to the view's present, and returns the slots at that
    // point. The constructor relies on View and Cursor being declared before Json, because members
    // initialise in declaration order.
    static std::vector<TSlotView> SlotsNow(const TStationView& view, TViewCursor& cursor)
    {
        TViewSnapshot now;
        view.Read(cursor, now);
        return now.Slots;
    }
    // Waits up to KeepAliveWaits times for a change and collects every event line since the last
    // call. A skip count comes first when the view dropped events this cursor had not read.
    // Returns empty once Stopping is set, which the content provider takes as the end. After a
    // quiet 10 s it returns a bare SSE comment line, which clients ignore.
    std::string Next()
    {
        std::string text;
        for (int32_t wait = 0; text.empty() && wait < KeepAliveWaits; ++wait) {
            if (Stopping && *Stopping) return {};
            View->WaitChange(Cursor, StreamWaitMs);
            TViewRead read = View->Read(Cursor);
            if (read.Skipped > 0) text += Data(TEventJson::SkippedLine(read.Skipped));
            // Json.Line gives an empty string for an event it does not put on the stream, so such
            // events add nothing.
            for (const TViewEvent& event : read.Events)
                if (std::string line = Json.Line(event); !line.empty()) text += Data(line);
        }
        return text.empty() ? ":\n\n" : text;
    }
    // Trailing newlines are stripped so that each event ends in exactly one blank line: "{…}\n"
    // becomes "data: {…}\n\n".
    static std::string Data(std::string line)
    {
        while (!line.empty() && line.back() == '\n') line.pop_back();
        return "data: " + line + "\n\n";
    }
    std::shared_ptr<const TStationView> View;
    TViewCursor Cursor;
    TEventJson Json;
    // Null until Events points it at the server's flag. While it is null, Next never returns
    // early.
    const std::atomic<bool>* Stopping = nullptr;
};
}   // namespace

// State the server shares between its threads. Stopping and Streams are atomics because handlers
// on pool threads and Stop all read and change them.
struct TStatusServer::TImpl {
    TImpl(std::shared_ptr<const TStationView> view, TStatusIdentity identity,
          std::shared_ptr<const TShiftRecords> records)
        : View(std::move(view)), Identity(std::move(identity)), Records(std::move(records))
    {
    }
    void Route();
    void Records_(const httplib::Request& req, httplib::Response& res) const;
    void Events(httplib::Response& res);

    std::shared_ptr<const TStationView> View;
    const TStatusIdentity Identity;
    std::shared_ptr<const TShiftRecords> Records;
    httplib::Server Server;
    std::thread Listener;
    std::string Url;
    std::atomic<bool> Stopping{false};
    std::atomic<int32_t> Streams{0};
};

void TStatusServer::TImpl::Route()
{
    // Each open stream holds a pool thread for as long as it lasts, so the pool has StreamLimit +
    // 4 = 20 threads, 4 more than the streams allowed at once.
    Server.new_task_queue = [] { return new httplib::ThreadPool(StreamLimit + 4); };
    // A client that takes nothing ends its stream soon, and with it any wait of the shift's end for it.
    Server.set_write_timeout(2, 0);
    // An idle browser's kept connection holds a server thread, and the shift's end waits for it.
    Server.set_keep_alive_timeout(1);
    // Read-only: a request that would change something is refused before it is routed.
    Server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        // HEAD passes along with GET; any other method gets 405 with an Allow header.
        if (req.method == "GET" || req.method == "HEAD") return httplib::Server::HandlerResponse::Unhandled;
        res.set_header("Allow", "GET, HEAD");
        Refuse(res, 405, "только чтение: GET");
        return httplib::Server::HandlerResponse::Handled;
    });
    Server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        // Built on every request from a fresh snapshot and marked no-store, so a reload never
        // shows a cached state.
        res.set_content(StatusPageHtml(StatusJson(Identity, View->Snapshot())), "text/html; charset=utf-8");
    });
    Server.Get("/api/status", [this](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(StatusJson(Identity, View->Snapshot()), "application/json; charset=utf-8");
    });
    Server.Get("/api/records", [this](const httplib::Request& req, httplib::Response& res) { Records_(req, res); });
    Server.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) { Events(res); });
    // httplib calls this for error statuses. A body already set by Refuse in a handler is kept;
    // only an empty one, such as an unrouted path's 404, gets a JSON error here.
    Server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) Refuse(res, res.status, res.status == 404 ? "нет такой страницы" : "неверный запрос");
    });
}

void TStatusServer::TImpl::Records_(const httplib::Request& req, httplib::Response& res) const
{
    // Any parameter other than since is refused with 400 before since is looked at.
    for (const auto& [name, value] : req.params)
        if (name != "since") return Refuse(res, 400, "неизвестный параметр «" + name + "»: ожидается since");
    std::string since = req.get_param_value("since");
    // Without since, get_param_value gives an empty string, which is passed on to Since. A since
    // that is present must be a well-formed record id.
    if (req.has_param("since") && !IsRecordId(since)) return Refuse(res, 400, "since: ожидается id записи (36 знаков)");
    std::optional<std::vector<std::string>> lines = Records->Since(since, RecordsLimit);
    // No value means the id is not among this shift's records, which is answered with 404.
    if (!lines) return Refuse(res, 404, "записи " + since + " нет среди записей этой смены");
    std::string body = "[";
    // body.size() > 1 tells whether a line already follows "[": lines a and b give
    // "[\na,\nb\n]\n", and no lines give "[\n]\n".
    for (const std::string& line : *lines) body += (body.size() > 1 ? ",\n" : "\n") + line;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body + "\n]\n", "application/json; charset=utf-8");
}

void TStatusServer::TImpl::Events(httplib::Response& res)
{
    // fetch_add returns the count before this stream, so with 16 already open the 17th sees 16 and
    // is refused. The increment is then undone, so the counter stays the number of live streams.
    if (Streams.fetch_add(1) >= StreamLimit) {
        Streams.fetch_sub(1);
        return Refuse(res, 503, "слишком много потоков событий");
    }
    // The stream is shared with the provider lambda, which keeps it alive after Events returns and
    // for as long as httplib calls the provider.
    auto stream = std::make_shared<TStream>(View);
    stream->Stopping = &Stopping;
    res.set_header("Cache-Control", "no-store");
    // The releaser decrements Streams once the stream ends, freeing its place under StreamLimit.
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream](size_t, httplib::DataSink& sink) {
        std::string text = stream->Next();
        if (text.empty()) return false;   // the server stops
        // A failed write, including one that runs into the 2 s write timeout, returns false and
        // ends the stream as well.
        return sink.write(text.data(), text.size());
        },
        [this](bool) { Streams.fetch_sub(1); });
}

TStatusServer::TStatusServer(std::shared_ptr<const TStationView> view, TStatusIdentity identity,
                             std::shared_ptr<const TShiftRecords> records)
    : impl_(std::make_unique<TImpl>(std::move(view), std::move(identity), std::move(records)))
{
    // Routes are set up before Start can run, so the server answers correctly from its first
    // connection.
    impl_->Route();
}

TStatusServer::~TStatusServer() { Stop(); }

TMaybeProblem TStatusServer::Start(const THttpAddress& address)
{
    int port = address.Port;
    // Port 0 asks for any free port. bind_to_any_port returns the port taken, or a value not above
    // 0 on failure, and that port is what Url shows.
    bool bound = port == 0 ? (port = impl_->Server.bind_to_any_port(address.Host)) > 0
                           : impl_->Server.bind_to_port(address.Host, port);
    if (!bound)
        return TProblem(TProblemKind::Other, "страница состояния: не удалось занять " + address.Host + ":" +
                                                 std::to_string(address.Port) +
                                                 " (адрес занят другой программой или не принадлежит компьютеру)");
    std::string host = address.Host.find(':') != std::string::npos ? "[" + address.Host + "]" : address.Host;
    impl_->Url = "http://" + host + ":" + std::to_string(port) + "/";
    // listen_after_bind blocks until Server.stop, so it runs on a thread of its own that Stop
    // joins.
    impl_->Listener = std::thread([this] { impl_->Server.listen_after_bind(); });
    return std::nullopt;
}

std::string TStatusServer::Url() const { return impl_->Url; }

void TStatusServer::Stop()
{
    // The flag is raised before stop so that each stream's Next returns empty at its next check,
    // at most 200 ms away, and its connection ends. A second call finds the listener no longer
    // joinable and returns.
    impl_->Stopping = true;
    impl_->Server.stop();
    if (impl_->Listener.joinable()) impl_->Listener.join();
}
