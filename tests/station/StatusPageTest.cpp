// The status page and its API against a running flasher-cli station with simulated boards: what
// the API says of each slot and of the shift, its records, its event stream, its refusals, and the
// page itself as headless Chromium shows it.
#include "station/HttpAddress.h"
#include "station/StationFile.h"
#include "status/StatusPage.h"
#include "tests/station/StationFixture.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <unistd.h>

namespace {
using namespace std::chrono_literals;
using nlohmann::json;

class StatusPageTest : public StationTest {
protected:
    // The station with --http on any free port of the loopback address: the port as its note says it.
    void StartWithPage(const std::string& extra = {})
    {
        StartStation("--http 127.0.0.1:0 " + extra);
        JsonObject note = WaitEvent([](const JsonObject& e) {
            return FieldOf(e, "event") == "note" && FieldOf(e, "text").rfind("Страница состояния: ", 0) == 0;
        });
        std::smatch found;
        std::string text = FieldOf(note, "text");
        ASSERT_TRUE(std::regex_search(text, found, std::regex(R"(^Страница состояния: http://127\.0\.0\.1:(\d+)/$)")))
            << text;
        url = "http://127.0.0.1:" + found[1].str() + "/";
        port = std::stoi(found[1].str());
    }
    httplib::Client Client() const
    {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10, 0);
        return client;
    }
    json GetJson(const std::string& path)
    {
        auto answer = Client().Get(path);
        if (!answer || answer->status != 200) {
            ADD_FAILURE() << path << ": " << (answer ? std::to_string(answer->status) : "no answer");
            return {};
        }
        return json::parse(answer->body);
    }
    JsonObject BoardIn(const std::string& slot)
    {
        Plug(slot);
        return WaitSlot(slot, "board");
    }

    std::string url;
    int port = 0;
};

std::vector<std::string> IdsOf(const json& records)
{
    std::vector<std::string> ids;
    for (const json& record : records) ids.push_back(record.at("id"));
    return ids;
}

std::vector<std::string> LogIds(const std::string& path)
{
    std::vector<std::string> ids;
    for (const std::string& line : FileLines(path))
        if (auto record = ParseJsonObject(line); record && FieldOf(*record, "event").empty())
            ids.push_back(FieldOf(*record, "id"));
    return ids;
}
}   // namespace

// A slot passing, one failing and one flagged after failing twice: /api/status says each slot's
// state, tally, flag and last board and the counters the station's own events said; /api/records
// has the run log's records in order, from any of them on.
TEST_F(StatusPageTest, ApiSaysEachSlotAndTheShiftAsTheStationDoes)
{
    WriteStation({"A1", "A2", "A3"}, "FlagAfter=2");
    AddBoard("A1");
    AddBoard("A2").AddFault({0xC9, 1, -1, FaultKind::Bad, 0});
    AddBoard("A3").AddFault({0xC9, 1, -1, FaultKind::Bad, 0});
    StartWithPage("--log " + Path("run.log"));
    BoardIn("A1");
    BoardIn("A2");
    BoardIn("A3");
    Pull("A3");
    WaitSlot("A3", "slot", "idle");
    JsonObject last = BoardIn("A3");
    WaitEvent([](const JsonObject& e) { return FieldOf(e, "event") == "flag" && FieldOf(e, "flagged") == "true"; });

    json status = GetJson("/api/status");
    EXPECT_EQ(status["passed"].dump(), FieldOf(last, "passed"));
    EXPECT_EQ(status["failed"].dump(), FieldOf(last, "failed"));
    EXPECT_EQ(status["passed"], 1);
    EXPECT_EQ(status["failed"], 3);
    EXPECT_EQ(status["job"].get<std::string>().rfind("Станция " + Path("st.ini"), 0), 0u) << status["job"];
    struct Row {
        const char* Slot;
        const char* State;
        int Passed, Failed;
        bool Flagged;
        const char* Outcome;
        const char* Reason;
    };
    const Row rows[] = {
        {"A1", "passed", 1, 0, false, "passed", ""},
        {"A2", "failed", 0, 1, false, "failed", "E_NAK"},
        {"A3", "failed", 0, 2, true, "failed", "E_NAK"},
    };
    ASSERT_EQ(status["slots"].size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const json& slot = status["slots"][i];
        SCOPED_TRACE(rows[i].Slot);
        EXPECT_EQ(slot["slot"], rows[i].Slot);
        EXPECT_EQ(slot["socket"], SlotPath(rows[i].Slot));
        EXPECT_EQ(slot["state"], rows[i].State);
        EXPECT_EQ(slot["passed"], rows[i].Passed);
        EXPECT_EQ(slot["failed"], rows[i].Failed);
        EXPECT_EQ(slot["flagged"], rows[i].Flagged);
        EXPECT_EQ(slot["last_outcome"], rows[i].Outcome);
        EXPECT_EQ(slot["last_reason"] != "", std::string(rows[i].Reason) != "") << slot["last_reason"];
        EXPECT_EQ(slot["flag_text"] != "", rows[i].Flagged);
    }

    std::vector<std::string> ids = LogIds(Path("run.log"));
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(IdsOf(GetJson("/api/records")), ids);
    EXPECT_EQ(IdsOf(GetJson("/api/records?since=" + ids[0])), std::vector(ids.begin() + 1, ids.end()));
    EXPECT_EQ(GetJson("/api/records?since=" + ids[3]).size(), 0u);
    JsonObject summary;
    EXPECT_EQ(Interrupt(summary), 130);
}

// Nothing a client sends changes the station or stops the page: each bad request has its 4xx.
TEST_F(StatusPageTest, BadRequestsAreRefusedAndThePageGoesOn)
{
    WriteStation({"A1"});
    AddBoard("A1");
    StartWithPage();
    struct Case {
        const char* Method;
        const char* Path;
        int Status;
    };
    const Case cases[] = {
        {"POST", "/api/status", 405},
        {"DELETE", "/", 405},
        {"PUT", "/api/records", 405},
        {"GET", "/nothing", 404},
        {"GET", "/api/records?since=12345", 400},
        {"GET", "/api/records?since=%ZZ%00", 400},
        {"GET", "/api/records?from=1", 400},
        {"GET", "/api/records?since=00000000-0000-4000-8000-000000000000", 404},
        {"GET", "/api/status", 200},
        {"GET", "/", 200},
    };
    for (const Case& c : cases) {
        httplib::Request request;
        request.method = c.Method;
        request.path = c.Path;
        auto answer = Client().send(request);
        ASSERT_TRUE(answer) << c.Method << " " << c.Path;
        EXPECT_EQ(answer->status, c.Status) << c.Method << " " << c.Path << ": " << answer->body;
    }
    // A request line that is not HTTP at all, straight on the socket.
    httplib::Client raw = Client();
    auto answer = raw.Get(std::string(5000, 'x'));
    EXPECT_TRUE(!answer || answer->status >= 400);
    EXPECT_EQ(BoardIn("A1")["outcome"], "passed") << "the station went on";
    EXPECT_EQ(GetJson("/api/status")["passed"], 1);
    JsonObject summary;
    EXPECT_EQ(Interrupt(summary), 130);
}

// /api/events streams the station's own --json lines as they come: a board's end, its flag.
TEST_F(StatusPageTest, EventStreamSaysWhatTheJsonOutputSays)
{
    WriteStation({"A1"});
    AddBoard("A1");
    StartWithPage();
    std::mutex lock;
    std::string streamed;
    std::atomic<bool> enough{false};
    std::thread reader([&] {
        httplib::Client client = Client();
        client.Get("/api/events", [&](const char* data, size_t size) {
            std::lock_guard guard(lock);
            streamed.append(data, size);
            return !enough && streamed.find("\"event\":\"board\"") == std::string::npos;
        });
    });
    std::this_thread::sleep_for(300ms);   // the stream is open before the board goes in
    JsonObject board = BoardIn("A1");
    reader.join();
    enough = true;
    std::smatch found;
    std::string text;
    {
        std::lock_guard guard(lock);
        text = streamed;
    }
    ASSERT_TRUE(std::regex_search(text, found, std::regex("data: (\\{\"event\":\"board\"[^\\n]*)\\n\\n"))) << text;
    EXPECT_EQ(ParseJsonObject(found[1].str()), board) << "the same line as --json";
    EXPECT_NE(text.find("data: {\"event\":\"slot\",\"slot\":\"A1\",\"state\":\"working\""), std::string::npos) << text;
    JsonObject summary;
    EXPECT_EQ(Interrupt(summary), 130);
}

// The page as a browser shows it (headless Chromium): the counters and tiles the station has.
TEST_F(StatusPageTest, PageInABrowserShowsTheStationsCounters)
{
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed (scripts/setup-packages installs it)";
    WriteStation({"A1", "A2", "A3"}, "Station=линия-2");
    AddBoard("A1");
    AddBoard("A2").AddFault({0xC9, 1, -1, FaultKind::Bad, 0});
    AddBoard("A3");
    StartWithPage();
    BoardIn("A1");
    JsonObject last = BoardIn("A2");
    std::string chromium = std::string("chromium --headless --disable-gpu --hide-scrollbars ") +
                           (geteuid() == 0 ? "--no-sandbox " : "");
    // The page shows the station once its first look has come back (the body gets data-version);
    // a loaded machine gets more time, a look at a time.
    std::string dom = Path("dom.html"), page;
    for (int ms = 2000; ms <= 16000 && page.find("data-version=") == std::string::npos; ms *= 2) {
        // A browser that fails to start on a loaded machine is tried again, as a slow page is.
        std::string dump = chromium + "--timeout=" + std::to_string(ms) + " --dump-dom " + url + " >" + dom;
        (void)std::system((dump + " 2>/dev/null").c_str());
        std::ifstream in(dom);
        page.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto shown = [&](const std::string& id) {
        std::smatch found;
        return std::regex_search(page, found, std::regex("id=\"" + id + "\">([^<]*)<")) ? found[1].str() : "?";
    };
    EXPECT_EQ(shown("passed"), FieldOf(last, "passed"));
    EXPECT_EQ(shown("failed"), FieldOf(last, "failed"));
    EXPECT_EQ(shown("yield"), "50,0%");
    EXPECT_EQ(shown("station"), "Станция линия-2");
    for (auto [slot, state] : {std::pair{"A1", "passed"}, {"A2", "failed"}, {"A3", "idle"}})
        EXPECT_NE(page.find(std::string("data-slot=\"") + slot + "\" data-state=\"" + state + "\""), std::string::npos)
            << slot << " " << state << "\n"
            << page;
    std::string shot = Path("status-page.png");
    for (int ms = 4000; ms <= 16000 && !std::filesystem::exists(shot); ms *= 2)
        (void)std::system((chromium + "--timeout=" + std::to_string(ms) + " --window-size=1280,720 --screenshot=" +
                           shot + " " + url + " >/dev/null 2>&1")
                              .c_str());
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 10000u);
    if (const char* keep = std::getenv("FLASHER_STATUS_SHOT"))
        std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
    JsonObject summary;
    EXPECT_EQ(Interrupt(summary), 130);
}

// Where the page listens: a port alone is this computer only; anything but ADDRESS:PORT is refused,
// in the station file with its line.
TEST(StatusAddress, PortAloneIsLoopbackAndMalformedIsRefused)
{
    struct Case {
        const char* Text;
        const char* Host;   // nullptr: refused
        int32_t Port;
    };
    const Case cases[] = {
        {"8080", "127.0.0.1", 8080}, {":8080", "127.0.0.1", 8080},    {"0.0.0.0:80", "0.0.0.0", 80},
        {"[::1]:8080", "::1", 8080}, {"127.0.0.1:0", "127.0.0.1", 0}, {"", nullptr, 0},
        {"host", nullptr, 0},        {"127.0.0.1:99999", nullptr, 0}, {"a b:80", nullptr, 0},
        {"http://x:80", nullptr, 0}, {"127.0.0.1:", nullptr, 0},      {"8080x", nullptr, 0},
    };
    for (const Case& c : cases) {
        THttpAddress address;
        std::string reason;
        bool taken = ParseHttpAddress(c.Text, address, reason);
        EXPECT_EQ(taken, c.Host != nullptr) << c.Text;
        if (!c.Host) {
            EXPECT_NE(reason.find("ожидается АДРЕС:ПОРТ"), std::string::npos) << c.Text;
            continue;
        }
        EXPECT_EQ(address.Host, c.Host) << c.Text;
        EXPECT_EQ(address.Port, c.Port) << c.Text;
    }
    TStationFile file;
    int32_t line = 0;
    TMaybeProblem refused = ParseStationText("[Job]\n[Slots]\nA1=/dev/ttyUSB0\n[Status]\nHttp=everywhere\n", "/tmp",
                                             file, line);
    ASSERT_TRUE(refused);
    EXPECT_EQ(line, 5);
    EXPECT_EQ(refused->Reason(), "Http «everywhere»: ожидается АДРЕС:ПОРТ или ПОРТ, например 127.0.0.1:8080");
    EXPECT_FALSE(ParseStationText("[Job]\n[Slots]\nA1=/dev/ttyUSB0\n[Status]\nHttp=8080\n", "/tmp", file, line));
    EXPECT_EQ(file.Status.Http, "8080");
}

// The page comes with the station's state of its moment, inside a script element that no name can
// end early: a browser shows the counters before its first question to /api/status.
TEST(StatusPageHtml, CarriesTheStateNoNameCanBreakOutOf)
{
    std::string page = StatusPageHtml(R"({"station":"</script><!--<script>x","passed":1})");
    size_t start = page.find(R"(<script id="state" type="application/json">)");
    ASSERT_NE(start, std::string::npos);
    std::string element = page.substr(start, page.find("</script>", start) - start);
    EXPECT_NE(element.find(R"({"station":"\u003c/script>\u003c!--\u003cscript>x","passed":1})"), std::string::npos)
        << element;
    EXPECT_EQ(page.find("@STATE@"), std::string::npos);
}
