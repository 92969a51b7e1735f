// The loader link against the simulated loader: chunking and flags of the flash transfers as the
// wire shows them, refused arguments, handshake replies, the clock and the connection.
#include "tests/common/SystemTimes.h"
#include "tests/loader/LoaderFixture.h"
#include "tests/loader/ReplyPeer.h"

#include <numeric>
#include <tuple>

namespace {
// Selects which of the three flash transfers a case drives; Code maps each one to the command byte
// that every request of that transfer must carry.
enum class Op { Write, ReadPaged, Read };

// One flash request reduced to what the chunking cases compare: start address, byte count and
// flags byte. The defaulted == lets EXPECT_EQ compare whole vectors of them.
struct ChunkOnWire {
    uint32_t Address;
    int32_t Count;
    uint8_t Flags;
    bool operator==(const ChunkOnWire&) const = default;
};
// Lets gtest print a mismatching chunk readably, with the flags in hex; std::dec puts the stream
// back to decimal for whatever is printed next.
std::ostream& operator<<(std::ostream& os, const ChunkOnWire& c)
{
    return os << "{" << c.Address << ", " << c.Count << ", 0x" << std::hex << int{c.Flags} << std::dec << "}";
}

// Write is 0xA6, paged read 0xA5 and plain read 0xA7; the same codes pick out writes and reads
// with Requests() further on.
uint8_t Code(Op op) { return op == Op::Write ? 0xA6 : op == Op::ReadPaged ? 0xA5 : 0xA7; }

// A flash request as the wire carries it: writes have no count byte, their data follows the flags.
ChunkOnWire OnWire(const WireRecord& r)
{
    // The address travels as 24 bits, big-endian, in payload bytes 1 to 3, so 530 arrives as 0x00,
    // 0x02, 0x12.
    uint32_t address = uint32_t{r.Payload[1]} << 16 | uint32_t{r.Payload[2]} << 8 | r.Payload[3];
    // A write's count is whatever follows its five leading bytes (command, three address bytes,
    // flags), so a 13-byte write payload carries 8 data bytes. Reads carry the count in byte 5
    // instead.
    int32_t count = r.Command() == 0xA6 ? static_cast<int32_t>(r.Payload.size()) - 5 : r.Payload[5];
    return {address, count, r.Payload[4]};
}

// 2112 bytes read linearly from 0 make 66 chunks of 32, with page boundaries ignored.
std::vector<ChunkOnWire> LinearRead2112()
{
    std::vector<ChunkOnWire> chunks;
    for (uint32_t k = 0; k < 66; ++k) chunks.push_back({32 * k, 32, 0});
    // In the expected lists the first chunk of a run carries 0x02 and the last 0x04, so only the
    // two ends of the 66 differ from 0.
    chunks.front().Flags = 0x02;
    chunks.back().Flags = 0x04;
    return chunks;
}

// 600 bytes from 0: page 0 in sixteen chunks of 32 and one of 16, then 72 bytes of page 1.
std::vector<ChunkOnWire> PagedWrite600()
{
    std::vector<ChunkOnWire> chunks;
    for (uint32_t k = 0; k < 16; ++k) chunks.push_back({32 * k, 32, 0});
    chunks[0].Flags = 0x02;
    // Page 0 ends at 528 (16 × 32 + 16), so its last chunk is cut to 16 bytes and carries 0x04;
    // page 1 then starts a new run with 0x02.
    chunks.push_back({512, 16, 0x04});
    chunks.push_back({528, 32, 0x02});
    chunks.push_back({560, 32, 0x00});
    // 528 + 72 = 600, so the last 8 bytes close the write with 0x04 although page 1 is not full.
    chunks.push_back({592, 8, 0x04});
    return chunks;
}

// Gives repeatable test data: byte i is seed + 13·i cut to 8 bits, so seed 0x31 gives 0x31, 0x3E,
// 0x4B. Neighbouring bytes always differ, so a chunk landing at the wrong offset does not match.
std::vector<uint8_t> Pattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13);
    return bytes;
}
}   // namespace

// One chunking case: the transfer, where it starts and how much it moves, and the exact requests
// it must put on the wire, in order.
struct ChunkCase {
    const char* name;
    Op op;
    uint32_t address;
    int32_t count;
    std::vector<ChunkOnWire> chunks;
};

class FlashChunkingTest : public LoaderFixture, public testing::WithParamInterface<ChunkCase> {};

TEST_P(FlashChunkingTest, ChunksFlagsAndData)
{
    const ChunkCase& c = GetParam();
    // The same pattern is what a write sends and what a read must bring back.
    std::vector<uint8_t> data = Pattern(static_cast<size_t>(c.count), 0x31);
    // For reads the pattern is placed in the simulated flash first; for writes the flash is
    // checked afterwards.
    if (c.op != Op::Write) sim->WriteFlashBytes(c.address, data);
    // Drops everything logged so far, so Requests() below holds only this transfer's own requests.
    sim->ClearWireLog();

    // Zeroed, so a read that left some bytes unfilled cannot match the pattern.
    std::vector<uint8_t> buffer(static_cast<size_t>(c.count), 0);
    bool ok = c.op == Op::Write       ? link->WriteFlash(c.address, c.count, data.data())
              : c.op == Op::ReadPaged ? link->ReadFlashPaged(c.address, c.count, buffer.data())
                                      : link->ReadFlash(c.address, c.count, buffer.data());
    ASSERT_TRUE(ok);

    std::vector<ChunkOnWire> sent;
    for (const WireRecord& r : Requests()) {
        // Every request must use the one command of its Op; a handshake or any other command mixed
        // into the transfer fails here.
        ASSERT_EQ(r.Command(), Code(c.op));
        sent.push_back(OnWire(r));
    }
    // Write60At500 shows the page rule: 28 bytes end page 0 at 528 and 32 start page 1, each a
    // lone chunk flagged 0x06. The linear Read60At500 ignores the boundary and sends 32 then 28.
    // Paged reads flag only the first chunk of each page, 0x02, and their other chunks 0x00.
    EXPECT_EQ(sent, c.chunks);
    // A write is checked by reading the simulated flash back over the same range.
    if (c.op == Op::Write) EXPECT_EQ(Flash(c.address, static_cast<uint32_t>(c.count)), data);
    else EXPECT_EQ(buffer, data);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FlashChunkingTest, testing::Values(
    ChunkCase{"Write40At530", Op::Write, 530, 40, {{530, 32, 0x02}, {562, 8, 0x04}}},
    ChunkCase{"Write60At500", Op::Write, 500, 60, {{500, 28, 0x06}, {528, 32, 0x06}}},
    ChunkCase{"Write4AtPageStart", Op::Write, 1056, 4, {{1056, 4, 0x06}}},
    ChunkCase{"Write600At0", Op::Write, 0, 600, PagedWrite600()},
    ChunkCase{"ReadPaged40At530", Op::ReadPaged, 530, 40, {{530, 32, 0x02}, {562, 8, 0x00}}},
    ChunkCase{"ReadPaged60At500", Op::ReadPaged, 500, 60, {{500, 28, 0x02}, {528, 32, 0x02}}},
    ChunkCase{"ReadPaged4AtPageStart", Op::ReadPaged, 1056, 4, {{1056, 4, 0x02}}},
    ChunkCase{"Read40At530", Op::Read, 530, 40, {{530, 32, 0x02}, {562, 8, 0x04}}},
    ChunkCase{"Read60At500", Op::Read, 500, 60, {{500, 32, 0x02}, {532, 28, 0x04}}},
    ChunkCase{"Read4AtPageStart", Op::Read, 1056, 4, {{1056, 4, 0x06}}},
    ChunkCase{"Read2112Linear", Op::Read, 0, 2112, LinearRead2112()}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct ProgressCase {
    const char* name;
    Op op;
    uint32_t address;
    int32_t count;
    // Every percentage the progress callback must report, in order.
    std::vector<int32_t> progress;
};
class FlashProgressTest : public LoaderFixture, public testing::WithParamInterface<ProgressCase> {};
TEST_P(FlashProgressTest, ReportsEachNewWholePercentage)
{
    const ProgressCase& c = GetParam();
    std::vector<uint8_t> buffer(static_cast<size_t>(c.count), 0x5A);
    std::vector<int32_t> seen;
    // Records each Percent the transfer reports.
    FlashProgress progress = [&](const TProgress& p) { seen.push_back(p.Percent); };
    bool ok = c.op == Op::Write       ? link->WriteFlash(c.address, c.count, buffer.data(), progress)
              : c.op == Op::ReadPaged ? link->ReadFlashPaged(c.address, c.count, buffer.data(), progress)
                                      : link->ReadFlash(c.address, c.count, buffer.data(), progress);
    ASSERT_TRUE(ok);
    // Each expected list starts with 0 before any chunk and ends with 100. A value already
    // reported is not reported again. The 47 of ReadPaged60At500 shows rounding, not truncation. A
    // zero-byte read reports 0 alone.
    EXPECT_EQ(seen, c.progress);
}

// Every whole percentage from 0 to 100, 101 values: the list that Read6400 must produce.
std::vector<int32_t> ZeroToHundred()
{
    std::vector<int32_t> all(101);
    std::iota(all.begin(), all.end(), 0);
    return all;
}

// 40 bytes: 32 of 40 is 80 %. 60 bytes at 500: 28 of 60 is 46.7 %. 6400 bytes: 200 chunks of
// half a percent each, every whole percentage once although most are reached twice.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FlashProgressTest, testing::Values(
    ProgressCase{"Write40At530", Op::Write, 530, 40, {0, 80, 100}},
    ProgressCase{"ReadPaged60At500", Op::ReadPaged, 500, 60, {0, 47, 100}},
    ProgressCase{"Read6400", Op::Read, 0, 6400, ZeroToHundred()},
    ProgressCase{"NothingToRead", Op::Read, 0, 0, {0}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct RefusedCase {
    const char* name;
    // A request that must be turned down. It is a plain function pointer, so the capture-free
    // lambdas of the cases convert to it.
    bool (*request)(TLoaderLink&);
};
class RefusedRequestTest : public LoaderFixture, public testing::WithParamInterface<RefusedCase> {};
TEST_P(RefusedRequestTest, FailsAndSendsNothing)
{
    sim->ClearWireLog();
    EXPECT_FALSE(GetParam().request(*link));
    // The refusal comes before anything is sent: the wire log stays empty. Clock counts 0 and 17,
    // chunk count 33, a negative count, address 0x1000000 (one past what three address bytes
    // carry) and a closed port are all turned down.
    EXPECT_TRUE(Requests().empty());
}

namespace {
// Buffer for the refused requests. At 64 bytes it covers the largest count tried, 33.
uint8_t scratch[64];
}
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RefusedRequestTest, testing::Values(
    RefusedCase{"ReadClockCount0", [](TLoaderLink& l) { return l.ReadClockRegisters(0, 0, scratch); }},
    RefusedCase{"ReadClockCount17", [](TLoaderLink& l) { return l.ReadClockRegisters(0, 17, scratch); }},
    RefusedCase{"WriteClockCount0", [](TLoaderLink& l) { return l.WriteClockRegisters(0, 0, scratch); }},
    RefusedCase{"WriteClockCount17", [](TLoaderLink& l) { return l.WriteClockRegisters(0, 17, scratch); }},
    RefusedCase{"ReadPagedCount33", [](TLoaderLink& l) { return l.ReadFlashPagedChunk(0, 33, 0x02, scratch); }},
    RefusedCase{"ReadCountNegative", [](TLoaderLink& l) { return l.ReadFlashChunk(0, -1, 0x02, scratch); }},
    RefusedCase{"WriteCount33", [](TLoaderLink& l) { return l.WriteFlashChunk(0, 33, 0x06, scratch); }},
    RefusedCase{"AddressPast24Bits", [](TLoaderLink& l) { return l.ReadFlashChunk(0x1000000, 4, 0x06, scratch); }},
    RefusedCase{"PortClosed", [](TLoaderLink& l) { l.CloseLoaderPort(); return l.PingLoader(); }}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(LoaderFixture, FailedChunkStopsTheTransfer)
{
    sim->AddFault({0xA6, 1, -1, FaultKind::WrongCase});
    sim->ClearWireLog();
    std::vector<uint8_t> data(100, 0x11);
    // The 100 bytes would need several 32-byte chunks, but the failed reply to the first ends the
    // transfer.
    EXPECT_FALSE(link->WriteFlash(0, 100, data.data()));
    // Only one write request reaches the wire: there is no retry and no further chunk.
    EXPECT_EQ(Requests(0xA6).size(), 1u);
}

TEST_F(LoaderFixture, OpenFailureIsShownAndTheLinkStaysShut)
{
    // A port path that does not exist makes the open fail.
    link->SetPortName("/dev/nonexistent-loader-port");
    // Clears earlier boxes, so the comparison below sees only the box the open shows.
    view.Forget();
    link->OpenLoaderPort(view);
    // The link keeps the failure as well as showing it.
    EXPECT_TRUE(link->LastFailure().has_value());
    EXPECT_EQ(
        view.Messages,
        (std::vector<ShownBox>{
            {"Ошибка",
             "Ошибка коммуникационного порта!\nПорт /dev/nonexistent-loader-port не найден: проверьте, подключён ли адаптер, и выберите порт в списке.",
             TBoxKind::Error}}));
    // The rate stays at 38400 after the failed open, and a connect on the shut port fails.
    EXPECT_EQ(link->BaudRate(), 38400);
    EXPECT_FALSE(link->ConnectLoader(6));
}

TEST_F(LoaderFixture, ConnectAsksForTheRateThenHandshakes)
{
    sim->ClearWireLog();
    ASSERT_TRUE(link->ConnectLoader(6));
    auto requests = Requests();
    // Exactly two requests are expected, because the loader answers the first handshake: the rate
    // request, then one handshake.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Payload, (std::vector<uint8_t>{0xA9, 0x02}));
    EXPECT_EQ(requests[1].Command(), 0xA0);
    // The handshake request is 9 payload bytes long.
    EXPECT_EQ(requests[1].Payload.size(), 9u);
    EXPECT_EQ(link->BaudRate(), 38400);
}

TEST_F(LoaderFixture, SilentLoaderGetsTheRateRequestAndSixHandshakes)
{
    // Keeps the seven full waits below short.
    ShortReplyTimeouts();
    sim->SetLoaderOn(false);
    sim->ClearWireLog();
    uint32_t start = Clock::TickCount();
    // The argument 6 allows six handshake attempts, and a silent loader uses them all.
    EXPECT_FALSE(link->ConnectLoader(6));
    // The rate request and every handshake waited the whole reply timeout.
    EXPECT_GE(Clock::TickCount() - start, 7u * ReplyTimeout);
    auto requests = RequestsOnceLogged(7);
    // One rate request plus six handshakes, 1 + 6 = 7.
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[0].Command(), 0xA9);
    for (size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].Command(), 0xA0) << i;
}

// Each reply timeout of a silent loader is said to the user the link's waits go to, the attempt
// that follows with it; a loader that answers says nothing.
TEST_F(LoaderFixture, EverySilenceOfTheHandshakeIsSaid)
{
    link->SayWaitsTo(&view);
    ASSERT_TRUE(link->ConnectLoader(6));
    // A loader that answers at the first attempt produces no wait message.
    EXPECT_TRUE(view.Waits.empty());

    ShortReplyTimeouts();
    sim->SetLoaderOn(false);
    EXPECT_FALSE(link->ConnectLoader(6));
    std::vector<std::string> said;
    // The messages count attempts from 1 up to the 6 allowed.
    for (int attempt = 1; attempt <= 6; ++attempt)
        said.push_back("Загрузчик не отвечает, попытка " + std::to_string(attempt) + " из 6");
    EXPECT_EQ(view.Waits, said);
    EXPECT_EQ(view.WaitIds, std::vector<TWaitId>(6, TWaitId::LoaderRetry));
    // Detaches the view from the link before the test ends.
    link->SayWaitsTo(nullptr);
}

TEST_F(LoaderFixture, HandshakeRetriesUntilTheLoaderAnswers)
{
    // With this fault the third handshake is the one that succeeds, as the three requests and the
    // messages for attempts 2 and 3 below show.
    sim->AddFault({0xA0, 1, 2, FaultKind::WrongCase});
    sim->ClearWireLog();
    link->SayWaitsTo(&view);
    EXPECT_TRUE(link->ConnectLoader(6));
    EXPECT_EQ(Requests(0xA0).size(), 3u);
    EXPECT_EQ(view.Waits, (std::vector<std::string>{"Загрузчик не отвечает, попытка 2 из 6",
                                                    "Загрузчик не отвечает, попытка 3 из 6"}));
    link->SayWaitsTo(nullptr);
}

// Replies the simulated loader never gives come from a peer that answers every request alike.
struct ReplyCase {
    const char* name;
    // Bytes the peer sends back to every request.
    std::vector<uint8_t> reply;
    // Whether PingLoader must accept the reply.
    bool accepted;
};
class HandshakeReplyTest : public testing::TestWithParam<ReplyCase> {};
TEST_P(HandshakeReplyTest, JudgesTheWordUpToItsZeroByte)
{
    // A peer outside the simulator, so the link can be fed replies the simulated loader never
    // sends.
    TReplyPeer peer(GetParam().reply);
    TRecordingView view;
    TLoaderLink link(peer.Path());
    link.OpenLoaderPort(view);
    // The open must succeed, or the ping result would say nothing about the reply.
    ASSERT_FALSE(link.LastFailure().has_value());
    // Accepted replies are the five upper-case letters alone, or followed by a zero byte and
    // anything after it. A sixth character, lower case, four letters or another word are rejected.
    EXPECT_EQ(link.PingLoader(), GetParam().accepted);
    // Exactly one request whatever the reply: PingLoader does not retry a rejected reply.
    EXPECT_EQ(peer.Requests(), 1);
    link.CloseLoaderPort();
}
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, HandshakeReplyTest, testing::Values(
    ReplyCase{"Word", {'C', 'O', 'N', 'O', 'K'}, true},
    ReplyCase{"WordZeroAndMore", {'C', 'O', 'N', 'O', 'K', 0, 'x', 0xFF}, true},
    ReplyCase{"LowerCase", {'c', 'o', 'n', 'o', 'k'}, false},
    ReplyCase{"CharacterTooMany", {'C', 'O', 'N', 'O', 'K', '!'}, false},
    ReplyCase{"WordCut", {'C', 'O', 'N', 'O'}, false},
    ReplyCase{"OtherWord", {'F', 'L', 'H', 'O', 'K'}, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(DataReply, ShorterThanTheCountFails)
{
    // The peer always answers with seven bytes of 0x42.
    TReplyPeer peer(std::vector<uint8_t>(7, 0x42));
    TRecordingView view;
    TLoaderLink link(peer.Path());
    link.OpenLoaderPort(view);
    uint8_t buffer[8] = {};
    // Asking for 8 bytes against a 7-byte reply fails; asking for 7 succeeds.
    EXPECT_FALSE(link.ReadFlashChunk(0, 8, 0x06, buffer));
    EXPECT_TRUE(link.ReadFlashChunk(0, 7, 0x06, buffer));
    EXPECT_EQ(buffer[6], 0x42);
    // The byte past the count keeps its zero.
    EXPECT_EQ(buffer[7], 0x00);
    link.CloseLoaderPort();
}

TEST_F(LoaderFixture, WrongCaseHandshakeIsNoHandshake)
{
    sim->AddFault({0xA0, 1, -1, FaultKind::WrongCase});
    // A handshake reply in the wrong case is refused, the same rule the LowerCase reply case
    // shows.
    EXPECT_FALSE(link->PingLoader());
}

struct ClockReadCase {
    const char* name;
    // Whether the simulated clock keeps its hour in twelve-hour form.
    bool twelveHour;
    int hour;
    int expectedHour;
};
class LoaderClockReadTest : public LoaderFixture, public testing::WithParamInterface<ClockReadCase> {};
TEST_P(LoaderClockReadTest, ReadsDateAndHour)
{
    sim->SetTwelveHourClock(GetParam().twelveHour);
    // 31 December 2023 was a Sunday, the day of week checked below.
    sim->SetClock(2023, 12, 31, GetParam().hour, 30, 0);
    TSystemTime time;
    ASSERT_TRUE(link->ReadLoaderClock(time));
    EXPECT_EQ(time.Year, 2023);
    EXPECT_EQ(time.Month, 12);
    EXPECT_EQ(time.Day, 31);
    EXPECT_EQ(time.DayOfWeek, 0);   // Sunday
    // In every case the hour comes back on the 24-hour scale (midnight 0, noon 12, 13 and 23
    // unchanged), whichever form the loader keeps.
    EXPECT_EQ(time.Hour, GetParam().expectedHour);
    EXPECT_EQ(time.Milliseconds, 0);
}
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, LoaderClockReadTest, testing::Values(
    ClockReadCase{"Noon24", false, 12, 12},
    ClockReadCase{"Midnight12", true, 0, 0},
    ClockReadCase{"Noon12", true, 12, 12},
    ClockReadCase{"OnePm12", true, 13, 13},
    ClockReadCase{"ElevenPm12", true, 23, 23}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(LoaderFixture, ClockWriteSendsTheRegistersInBcd)
{
    TSystemTime time = MakeTime(2023, 12, 31, 21, 45, 9, 3);   // day of week wrong on purpose: taken from the date
    sim->ClearWireLog();
    ASSERT_TRUE(link->WriteLoaderClock(time));
    auto requests = Requests(0xA3);
    ASSERT_EQ(requests.size(), 1u);
    // After the command byte and a 0 come seconds, minutes and hours in BCD (9 to 0x09, 45 to
    // 0x45, 21 to 0x21). Then comes day of week 7 for Sunday, although the time carried 3. Day,
    // month and the last two year digits (2023 to 0x23) follow, and a closing 0.
    EXPECT_EQ(requests[0].Payload, (std::vector<uint8_t>{0xA3, 0, 0x09, 0x45, 0x21, 7, 0x31, 0x12, 0x23, 0}));
    TSystemTime back;
    ASSERT_TRUE(link->ReadLoaderClock(back));
    // Read back, Sunday is 0 again, the TSystemTime numbering, while the wire carried 7.
    EXPECT_EQ(std::tie(back.Year, back.Month, back.Day, back.DayOfWeek, back.Hour),
              std::make_tuple(uint16_t{2023}, uint16_t{12}, uint16_t{31}, uint16_t{0}, uint16_t{21}));
}

TEST_F(LoaderFixture, ClockReadFailureLeavesTheTimeAlone)
{
    // The clock read request 0xA2 gets a malformed reply.
    sim->AddFault({0xA2, 1, 1, FaultKind::Malformed});
    TSystemTime time;
    time.Year = 1999;
    EXPECT_FALSE(link->ReadLoaderClock(time));
    // Year keeps the 1999 put there before the failed read.
    EXPECT_EQ(time.Year, 1999);
}

TEST_F(LoaderFixture, SyncWritesTheComputersLocalTime)
{
    // The link takes the current time from this source, which fixes the request at 22:22:05 on 13
    // August 2004.
    link->SetLocalTimeSource([] { return MakeTime(2004, 8, 13, 22, 22, 5); });
    sim->ClearWireLog();
    ASSERT_TRUE(link->SyncLoaderClock());
    auto requests = Requests(0xA3);
    ASSERT_EQ(requests.size(), 1u);
    // 13 August 2004 was a Friday, sent as day 5, and the year 2004 goes as 0x04.
    EXPECT_EQ(requests[0].Payload, (std::vector<uint8_t>{0xA3, 0, 0x05, 0x22, 0x22, 5, 0x13, 0x08, 0x04, 0}));
}
