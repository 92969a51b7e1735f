// The status page's cost to the station: how long the station's threads take to publish a board's
// end into the view, with nobody watching and with stalled clients on the page's event stream
// (connected, asked for /api/events, never reading a byte) while the page is also asked for
// /api/status in a loop. The view never waits for a reader, so the figures should match.
//
// Usage: status_bench [--boards N] [--clients N]   (defaults 20000 boards, 8 stalled clients)
#include "station/StationView.h"
#include "status/ShiftRecords.h"
#include "status/StatusServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
using Steady = std::chrono::steady_clock;
constexpr size_t Slots = 16;

std::vector<TSlotView> SlotViews()
{
    std::vector<TSlotView> slots(Slots);
    for (size_t i = 0; i < Slots; ++i) {
        std::string number = std::to_string(i + 1);   // appended: GCC 12 warns of "A" + string falsely
        slots[i].Label = std::string("A").append(number);
        slots[i].Socket =
            std::string("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.").append(number).append(":1.0-port0");
    }
    return slots;
}

// A socket connected to the page on the loopback address; -1 when refused. `receiveWindow` bytes
// of receive buffer where given.
int Connected(int port, int receiveWindow = 0)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (receiveWindow > 0) setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveWindow, sizeof receiveWindow);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return s;
    close(s);
    return -1;
}

// A client that asks for the event stream and never reads it.
int StalledClient(int port)
{
    int s = Connected(port, 4096);   // the smallest receive window: the server's writes block soon
    if (s < 0) {
        std::perror("connect");
        std::exit(1);
    }
    const char* ask = "GET /api/events HTTP/1.1\r\nHost: bench\r\n\r\n";
    if (write(s, ask, std::strlen(ask)) < 0) std::exit(1);
    return s;
}

int PortOf(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

struct Figures {
    double MeanUs, P99Us, MaxUs, Seconds;
};

// `boards` boards' ends published as the station's threads publish them, each timed.
Figures Publish(TStationView& view, int boards)
{
    std::vector<TSlotView> slots = SlotViews();
    std::vector<double> us;
    us.reserve(static_cast<size_t>(boards));
    TStationCounters counters;
    auto start = Steady::now();
    for (int n = 0; n < boards; ++n) {
        size_t slot = static_cast<size_t>(n) % Slots;
        TSlotView& v = slots[slot];
        v.State = n % 5 ? TSlotState::Passed : TSlotState::Failed;
        v.HasResult = true;
        v.Last.Label = v.Label;
        v.Last.Outcome = n % 5 ? TOutcome::Done : TOutcome::BoardBad;
        v.Last.Text = "Программирование было выполнено с ошибками! Повторите запись программы.";
        v.Lines = {v.Last.Text};
        (n % 5 ? counters.Passed : counters.Failed)++;
        auto before = Steady::now();
        view.BoardFinished(slot, v, counters);
        us.push_back(std::chrono::duration<double, std::micro>(Steady::now() - before).count());
    }
    double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double u : us) sum += u;
    return {sum / static_cast<double>(us.size()), us[us.size() * 99 / 100], us.back(), seconds};
}

void Print(const char* what, const Figures& f)
{
    std::printf("%-42s mean %6.2f us  p99 %7.2f us  max %8.1f us  (%.2f s in all)\n", what, f.MeanUs, f.P99Us, f.MaxUs,
                f.Seconds);
}
}   // namespace

int main(int argc, char** argv)
{
    int boards = 20000, clients = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--boards") boards = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--clients") clients = std::atoi(argv[i + 1]);
    }
    {
        TStationView alone(SlotViews());
        Print("publishing, nobody watching:", Publish(alone, boards));
    }
    auto view = std::make_shared<TStationView>(SlotViews());
    TStatusServer page(view, {"bench", "status_bench"}, std::make_shared<TShiftRecords>());
    if (TMaybeProblem refused = page.Start({"127.0.0.1", 0})) {
        std::fprintf(stderr, "%s\n", refused->Reason().c_str());
        return 1;
    }
    int port = PortOf(page.Url());
    std::vector<int> stalled;
    for (int i = 0; i < clients; ++i) stalled.push_back(StalledClient(port));
    std::atomic<bool> asking{true};
    std::atomic<int> asked{0};
    std::thread poller([&] {   // a wall screen asking for the status as fast as it can
        while (asking) {
            int s = Connected(port);
            if (s < 0) continue;
            const char* ask = "GET /api/status HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n";
            if (write(s, ask, std::strlen(ask)) > 0) {
                char buffer[4096];
                while (read(s, buffer, sizeof buffer) > 0) {}
                ++asked;
            }
            close(s);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // the streams are open
    char what[96];
    std::snprintf(what, sizeof what, "publishing, %d stalled streams + /api/status:", clients);
    Print(what, Publish(*view, boards));
    asking = false;
    poller.join();
    std::printf("/api/status answered %d times meanwhile\n", asked.load());
    for (int s : stalled) close(s);
    page.Stop();
    return 0;
}
