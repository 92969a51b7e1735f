// Labels: the sample template filled for a table of records and sent to a loopback listener,
// byte-compared with golden ZPL; and a shift whose printer refuses, its label printed again later.
#include "labels/LabelPrinter.h"
#include "labels/LabelPrinting.h"
#include "tests/labels/LabelListener.h"
#include "tests/station/StationFixture.h"

#include <fstream>
#include <sstream>

namespace {
std::string Read(const std::string& path)
{
    // A missing file yields an empty string, so a missing golden fails the comparison instead of
    // throwing.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TLabelFields BaseFields()
{
    // Fields shared by every golden case; each case's Over map replaces or adds entries on top of
    // these.
    return {{"unit", "U-000123"},
            {"id", "0f8e3c1a-2b4d-4e6f-8a9b-0c1d2e3f4a5b"},
            {"version", "3.00"},
            {"firmware_file_sha256", std::string(64, 'a')},
            {"firmware_short", std::string(12, 'a')},
            {"batch", "2026-12-13/7"},
            {"operator", "Ivanova"},
            {"slot", "A1"},
            {"date", "2026-12-13"},
            {"time", "14:36:20"}};
}

struct TLabelCase {
    const char* Name;   // also the golden file's
    std::map<std::string, std::string> Over;
};

class LabelGoldenTest : public testing::TestWithParam<TLabelCase> {};

// Fills the bench's template, sends it to a loopback listener, and compares the received bytes
// with the golden file named after the case.
TEST_P(LabelGoldenTest, PrinterReceivesTheGoldenBytes)
{
    TLabelTemplate shape;
    TMaybeProblem refused = shape.Load(FLASHER_SOURCE_DIR "/dist/labels/board-label.zpl");
    ASSERT_FALSE(refused) << refused->Reason();
    TLabelFields fields = BaseFields();
    for (const auto& [key, value] : GetParam().Over) fields[key] = value;
    TLabelListener printer;
    ASSERT_TRUE(printer.Ok());
    TPrinterAddress address;
    std::string reason;
    // The address uses the listener's actual port, which the system chose.
    ASSERT_TRUE(ParsePrinterAddress("tcp://127.0.0.1:" + std::to_string(printer.Port()), address, reason));
    TMaybeProblem failed = SendLabel(address, shape.Fill(fields));
    ASSERT_FALSE(failed) << failed->Reason();
    // Waits up to 10 s for one connection to finish.
    std::vector<std::string> labels = printer.Labels(1, 10000);
    ASSERT_EQ(labels.size(), 1u);
    std::string golden = FLASHER_SOURCE_DIR "/tests/labels/golden/" + std::string(GetParam().Name) + ".zpl";
    // FLASHER_WRITE_GOLDEN=1 writes them anew, for a template changed on purpose: review the diff.
    if (std::getenv("FLASHER_WRITE_GOLDEN")) std::ofstream(golden, std::ios::binary) << labels[0];
    EXPECT_EQ(labels[0], Read(golden)) << golden;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Labels, LabelGoldenTest, testing::Values(
    TLabelCase{"plain",            {}},
    TLabelCase{"cyrillic_operator", {{"operator", "Иванова Ё.Ж."}}},
    TLabelCase{"zpl_commands_in_a_field", {{"batch", "^XZ~JR_5E"}, {"version", "3.00^FS"}}},
    TLabelCase{"long_batch",       {{"batch", std::string(120, 'B') + "/7"}}},
    TLabelCase{"no_unit",          {{"unit", ""}}}),
    [](const auto& info) { return info.param.Name; });
// clang-format on

TEST(LabelTemplate, UnknownFieldIsRefusedWithTheKnownOnes)
{
    TLabelTemplate shape;
    // {serial} is not a known field. The reason must name it and also list the known fields,
    // firmware_short among them.
    TMaybeProblem refused = shape.Parse("^XA^FD{serial}^FS^XZ");
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->Reason().find("{serial}"), std::string::npos) << refused->Reason();
    EXPECT_NE(refused->Reason().find("firmware_short"), std::string::npos) << refused->Reason();
}

TEST(LabelTemplate, TemplatesOwnCharsetAndHexAreKeptAndOtherLanguagesGetPlainValues)
{
    TLabelTemplate zpl;
    // ^FH makes '_' start a hex escape in ZPL, so the '_' in the value is sent as _5F. The
    // template's own ^CI28 and ^FH stay as written.
    ASSERT_FALSE(zpl.Parse("^XA^CI28^FO1,1^FH^A0N,20,20^FD{batch}^FS^FO1,30^FDfixed^FS^XZ"));
    EXPECT_EQ(zpl.Fill({{"batch", "a_b"}}), "^XA^CI28^FO1,1^FH^A0N,20,20^FDa_5Fb^FS^FO1,30^FDfixed^FS^XZ");
    TLabelTemplate other;
    // A template in another printer language gets the values unchanged, '^' included.
    ASSERT_FALSE(other.Parse("SIZE 40 mm\nTEXT 10,10,\"3\",0,1,1,\"{batch}\"\n"));
    EXPECT_EQ(other.Fill({{"batch", "a_b^c"}}), "SIZE 40 mm\nTEXT 10,10,\"3\",0,1,1,\"a_b^c\"\n");
}

class LabelShiftTest : public StationTest {};

// The printer refuses: the board passes all the same, the log and the slot say the label failed,
// and --reprint prints it once the printer is back.
TEST_F(LabelShiftTest, RefusingPrinterNeverFailsTheBoardAndReprintPrintsItLater)
{
    // Nothing listens on this port, so the first print attempt is refused.
    int port = ClosedPort();
    WriteStation({"A1"});
    // Appends the [Record] and [Label] sections to the station file written just before.
    std::ofstream(Path("st.ini"), std::ios::app) << LabelSections(port);
    AddBoard("A1");
    StartStation("--boards 1");
    Plug("A1");
    JsonObject board = WaitSlot("A1", "board");
    // The board still passes although its label could not be printed.
    EXPECT_EQ(FieldOf(board, "outcome"), "passed");
    JsonObject said = WaitEvent([](const JsonObject& e) { return FieldOf(e, "state") == "label_failed"; });
    EXPECT_EQ(FieldOf(said, "slot"), "A1");
    std::vector<JsonObject> all;
    EXPECT_EQ(WaitEnd(all), 0) << "a label never fails the shift";

    std::string id, labelLine;
    // Takes the passed board's record id and the label event line from the run log.
    for (const std::string& line : FileLines(Path("shift.jsonl"))) {
        auto record = ParseJsonObject(line);
        if (!record) continue;
        if (FieldOf(*record, "outcome") == "passed") id = FieldOf(*record, "id");
        if (FieldOf(*record, "event") == "label") labelLine = line;
    }
    ASSERT_FALSE(id.empty());
    auto label = ParseJsonObject(labelLine);
    ASSERT_TRUE(label) << "no label line in the log";
    // The label line refers to the board's record by id and is marked failed with a reason.
    EXPECT_EQ(FieldOf(*label, "record"), id);
    EXPECT_EQ(FieldOf(*label, "label"), "failed");
    EXPECT_FALSE(FieldOf(*label, "label_reason").empty());

    // A listener now binds the same port, so the reprint finds a printer there.
    TLabelListener printer(port);
    ASSERT_TRUE(printer.Ok());
    // Output is redirected to a file so a failing exit can show what the command said.
    std::string command = FLASHER_CLI " station " + Path("st.ini") + " --reprint " + id + " >" + Path("out.txt") +
                          " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << Read(Path("out.txt"));
    std::vector<std::string> labels = printer.Labels(1, 10000);
    ASSERT_EQ(labels.size(), 1u);
    // The printed label must carry the record id in a ^FDQA, field.
    EXPECT_NE(labels[0].find("^FDQA," + id + "^FS"), std::string::npos) << labels[0];
    // After the reprint, the log records the label as printed.
    EXPECT_NE(Read(Path("shift.jsonl")).find("\"label\":\"printed\""), std::string::npos);
}
}   // namespace
