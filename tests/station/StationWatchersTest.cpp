// The station is never held up by what watches it: a terminal paused with Ctrl-S (XOFF) and a pipe
// nobody reads leave every board programmed and recorded at its pace, and Ctrl-C or SIGTERM still
// end the shift at once with its summary in the log. The live screen at 80 columns, read back
// through a small terminal emulator after a shift of redraws, keeps one row per slot and one header.
#include "tests/station/StationFixture.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
using namespace std::chrono_literals;

// `flasher-cli station` with its stdout on a pseudo-terminal of `columns` (IXON on, as a login's
// terminal has it) or on a pipe of one page that the test never reads; stderr in err.txt.
class TWatchedStation {
public:
    enum class TOut { Terminal, Pipe };
    TWatchedStation(const std::string& command, TOut out, int columns = 80)
    {
        std::string line = "exec env FLASHER_CLOCK_SCALE=5 " + command;
        if (out == TOut::Terminal) {
            winsize size{};
            size.ws_col = static_cast<unsigned short>(columns);
            size.ws_row = 24;
            pid_ = forkpty(&master_, nullptr, nullptr, &size);
            if (pid_ == 0) {
                termios t{};
                tcgetattr(STDIN_FILENO, &t);
                t.c_iflag |= IXON;
                tcsetattr(STDIN_FILENO, TCSANOW, &t);
                execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            return;
        }
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        fcntl(fds[1], F_SETPIPE_SZ, 4096);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        unread_ = fds[0];
    }
    ~TWatchedStation()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (unread_ >= 0) close(unread_);
    }

    // What the terminal got within `span` (all of it until the program's end when it ended).
    void ReadScreen(std::chrono::milliseconds span)
    {
        auto deadline = Steady::now() + span;
        while (master_ >= 0 && Steady::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
            if (poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) continue;
            char buffer[4096];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) return;   // the program ended: the slave side is closed
            screen_.append(buffer, static_cast<size_t>(n));
        }
    }
    // Ctrl-S: the terminal takes no more output until Ctrl-Q.
    void Pause() const { ASSERT_EQ(write(master_, "\x13", 1), 1); }
    void Signal(int signal) const { kill(pid_, signal); }
    // The exit status once the program ended, -1 when it did not within `limit`.
    int WaitExit(std::chrono::milliseconds limit)
    {
        auto deadline = Steady::now() + limit;
        while (Steady::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    const std::string& Screen() const { return screen_; }
    // Until the station said it started: its live screen drawn, or its first line in the pipe (the
    // only one the test reads). False after `limit`.
    bool WaitStarted(std::chrono::milliseconds limit)
    {
        auto deadline = Steady::now() + limit;
        if (unread_ >= 0) {
            std::string line;
            char c = 0;
            while (Steady::now() < deadline && line.find('\n') == std::string::npos) {
                pollfd p{unread_, POLLIN, 0};
                if (poll(&p, 1, 50) == 1 && read(unread_, &c, 1) == 1) line += c;
            }
            return line.find("\"event\":\"station\"") != std::string::npos;
        }
        while (screen_.find("Годных:") == std::string::npos && Steady::now() < deadline) ReadScreen(50ms);
        return screen_.find("Годных:") != std::string::npos;
    }

private:
    int pid_ = -1;
    int master_ = -1;
    int unread_ = -1;
    std::string screen_;
};

// The rows a terminal of `columns` shows after `output`: text, carriage return, line feed, cursor
// up (CSI n A), erase to the line's end (CSI K) and to the screen's end (CSI J); a character past
// the last column goes to the next row, as a terminal's autowrap does.
std::vector<std::u32string> Emulate(const std::string& output, size_t columns)
{
    std::vector<std::u32string> rows(1);
    size_t row = 0, column = 0;
    for (size_t i = 0; i < output.size();) {
        unsigned char c = static_cast<unsigned char>(output[i]);
        if (c == 0x1b && i + 1 < output.size() && output[i + 1] == '[') {
            size_t end = i + 2;
            while (end < output.size() && (std::isdigit(static_cast<unsigned char>(output[end])) || output[end] == ';'))
                ++end;
            int n = end > i + 2 ? std::stoi(output.substr(i + 2, end - i - 2)) : 1;
            char command = end < output.size() ? output[end] : 0;
            if (command == 'A') row = row >= static_cast<size_t>(n) ? row - static_cast<size_t>(n) : 0;
            if (command == 'K' || command == 'J') rows[row].resize(std::min(rows[row].size(), column));
            if (command == 'J') rows.resize(row + 1);
            i = end + 1;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r') column = 0;
            else if (++row == rows.size()) rows.emplace_back();
            ++i;
            continue;
        }
        char32_t cp = c;
        size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (length > 1) cp = c & (0x3F >> (length - 1));
        for (size_t k = 1; k < length && i + k < output.size(); ++k) cp = cp << 6 | (output[i + k] & 0x3F);
        i += length;
        if (column == columns) {
            column = 0;
            if (++row == rows.size()) rows.emplace_back();
        }
        if (rows[row].size() <= column) rows[row].resize(column + 1, U' ');
        rows[row][column++] = cp;
    }
    return rows;
}

std::u32string Wide(const std::string& text)
{
    std::vector<std::u32string> rows = Emulate(text, 1000);
    return rows.front();
}

size_t BoardLines(const std::string& log)
{
    std::vector<std::string> lines = FileLines(log);
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("\"outcome\"") != std::string::npos;
    }));
}

class StationWatchersTest : public StationTest {
protected:
    void SetUp() override
    {
        WriteStation({"A1", "A2", "A3", "A4"});
        for (const std::string& slot : Labels()) AddBoard(slot);
    }
    std::string Command(const std::string& extra) const
    {
        return FLASHER_CLI " station " + Path("st.ini") + " --log " + Path("run.log") + " " + extra + " 2>" +
               Path("err.txt");
    }
    // Every board pulled (after the first round) and plugged; how long until all of them are in the
    // log, which then holds `boards` board lines; the station's terminal read meanwhile.
    std::chrono::milliseconds Round(TWatchedStation& station, size_t boards, bool first)
    {
        if (!first) {
            for (const std::string& slot : Labels()) Pull(slot);
            station.ReadScreen(400ms);
        }
        auto start = Steady::now();
        for (const std::string& slot : Labels()) Plug(slot);
        while (BoardLines(Path("run.log")) < boards && Steady::now() - start < 30s) station.ReadScreen(20ms);
        EXPECT_EQ(BoardLines(Path("run.log")), boards) << StationErrors();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start);
    }
    // The shift ended by `signal` within 2 s while stdout takes nothing; its summary is in the log.
    void ExpectEndWithin2s(TWatchedStation& station, int signal)
    {
        auto start = Steady::now();
        station.Signal(signal);
        int status = station.WaitExit(10s);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start);
        EXPECT_EQ(status, 130) << StationErrors();
        EXPECT_LT(took.count(), 2000) << "the shift's end waited for its watcher";
        std::vector<std::string> log = FileLines(Path("run.log"));
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().find("\"event\":\"summary\""), std::string::npos) << log.back();
    }
};
}   // namespace

// Ctrl-S on the operator's terminal: the rounds after it take as long as the one before.
TEST_F(StationWatchersTest, APausedTerminalHoldsUpNoBoard)
{
    TWatchedStation station(Command(""), TWatchedStation::TOut::Terminal);
    ASSERT_TRUE(station.WaitStarted(20s)) << StationErrors();
    auto normal = Round(station, 4, true);
    station.Pause();
    for (size_t round = 2; round <= 3; ++round) {
        auto paused = Round(station, 4 * round, false);
        EXPECT_LT(paused.count(), std::max<int64_t>(3 * normal.count(), normal.count() + 5000))
            << "round " << round << " took " << paused.count() << " ms against " << normal.count() << " ms";
    }
    ExpectEndWithin2s(station, SIGINT);
}

// `--json | reader` whose reader stopped reading: the pipe fills within the first boards, the
// station goes on, and SIGTERM ends it.
TEST_F(StationWatchersTest, APipeNobodyReadsHoldsUpNoBoard)
{
    TWatchedStation station(Command("--json"), TWatchedStation::TOut::Pipe);
    ASSERT_TRUE(station.WaitStarted(20s)) << StationErrors();
    std::chrono::milliseconds normal{};
    for (size_t round = 1; round <= 3; ++round) {
        auto took = Round(station, 4 * round, round == 1);
        if (round == 1) normal = took;
        else
            EXPECT_LT(took.count(), std::max<int64_t>(3 * normal.count(), normal.count() + 5000))
                << "round " << round << " took " << took.count() << " ms against " << normal.count() << " ms";
    }
    ExpectEndWithin2s(station, SIGTERM);
}

// Three rounds of boards with a failing one (its long reason, then its flag) redrawn at 80
// columns: the screen has the header once and each slot on one row of its own.
TEST_F(StationWatchersTest, TheLiveScreenAt80ColumnsLeavesNothingBehind)
{
    Board("A1").AddFault({0xC9, 1, -1, FaultKind::Bad, 0});
    TWatchedStation station(Command(""), TWatchedStation::TOut::Terminal, 80);
    ASSERT_TRUE(station.WaitStarted(20s)) << StationErrors();
    for (size_t round = 1; round <= 3; ++round) Round(station, 4 * round, round == 1);
    station.ReadScreen(300ms);
    station.Signal(SIGINT);
    station.ReadScreen(5s);
    ASSERT_NE(station.WaitExit(5s), -1);

    std::vector<std::u32string> rows = Emulate(station.Screen(), 80);
    std::u32string header = Wide("Станция ");
    std::u32string counters = Wide("Годных: ");
    size_t headers = 0, counterRows = 0;
    std::map<std::string, size_t> slotRows;
    std::u32string summary = Wide("Смена окончена");
    for (const std::u32string& row : rows) {
        if (row.rfind(summary, 0) == 0) break;   // the summary's lines are printed, not redrawn
        EXPECT_LT(row.size(), 80u) << "a row filled the terminal's width";
        headers += row.rfind(header, 0) == 0;
        counterRows += row.rfind(counters, 0) == 0;
        for (const std::string& slot : Labels()) slotRows[slot] += row.rfind(Wide(slot + " "), 0) == 0;
    }
    EXPECT_EQ(headers, 1u) << station.Screen();
    EXPECT_EQ(counterRows, 1u);
    for (const std::string& slot : Labels()) EXPECT_EQ(slotRows[slot], 1u) << slot;
    std::string flagged = std::string("ВНИМАНИЕ: брак 3 раза подряд");
    bool flagShown = std::any_of(rows.begin(), rows.end(), [&](const std::u32string& row) {
        return row.rfind(Wide("A1 "), 0) == 0 && row.find(Wide(flagged)) != std::u32string::npos;
    });
    EXPECT_TRUE(flagShown) << "the flagged slot's row says so";
}
