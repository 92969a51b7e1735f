/*
 * Helpers for the station's end-to-end tests run a flasher-cli station child process and read its
 * JSON events. StartStation launches it and waits for its opening station event. WaitEvent,
 * WaitSlot, SlotEvents and EventsWithin then read events one at a time, adding every event they
 * read to seen, whether or not it matched. Interrupt and WaitEnd wait for the process to exit and
 * read its remaining output. The free functions pick fields out of events for assertions.
 */
#include "tests/station/StationFixture.h"

#include <csignal>
#include <fstream>
#include <sstream>

void StationTest::TearDown() { station.reset(); }

void StationTest::StartStation(const std::string& extra, const std::string& scale)
{
    // The clock scale reaches the child through env. stderr goes to err.txt, so StationErrors can
    // show it when a wait fails.
    station = std::make_unique<TStationProcess>("env FLASHER_CLOCK_SCALE=" + scale + " " FLASHER_CLI " station " +
                                                Path("st.ini") + " --json " + extra + " 2>" + Path("err.txt"));
    // The first line must arrive within 10 seconds and carry the station event; otherwise the
    // assertion fails and returns from StartStation.
    auto first = station->NextLine(std::chrono::seconds(10));
    ASSERT_TRUE(first && first->find("\"event\":\"station\"") != std::string::npos) << StationErrors();
}

JsonObject StationTest::WaitEvent(const std::function<bool(const JsonObject&)>& match, std::chrono::milliseconds limit)
{
    auto deadline = Steady::now() + limit;
    while (Steady::now() < deadline) {
        // Each read gets only the time left before the deadline, so the whole wait stays within
        // limit. If no event comes in that time, the loop ends early.
        auto event = station->NextEvent(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()));
        if (!event) break;
        seen.push_back(*event);
        if (match(*event)) return *event;
    }
    // A miss is a non-fatal failure: the caller gets an empty object and the test goes on.
    ADD_FAILURE() << "no such event within " << limit.count() << " ms; stderr: " << StationErrors();
    return {};
}

JsonObject StationTest::WaitSlot(const std::string& slot, const std::string& event, const std::string& state)
{
    return WaitEvent([&](const JsonObject& e) {
        return FieldOf(e, "slot") == slot && FieldOf(e, "event") == event &&
               (state.empty() || FieldOf(e, "state") == state);
    });
}

std::vector<JsonObject> StationTest::SlotEvents(const std::string& slot, const std::string& last)
{
    std::vector<JsonObject> events;
    WaitEvent([&](const JsonObject& e) {
        if (FieldOf(e, "slot") != slot) return false;
        events.push_back(e);
        // The slot's events are collected, including the one that ends the wait. last "board"
        // matches a board event; any other value matches a state.
        return last == "board" ? FieldOf(e, "event") == "board" : FieldOf(e, "state") == last;
    });
    return events;
}

std::vector<JsonObject> StationTest::EventsWithin(const std::string& slot, std::chrono::milliseconds span)
{
    std::vector<JsonObject> events;
    auto deadline = Steady::now() + span;
    // Unlike WaitEvent, this reads until the span ends instead of stopping at a match. Other
    // slots' events are kept only in seen.
    while (Steady::now() < deadline) {
        auto event = station->NextEvent(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()));
        if (!event) break;
        seen.push_back(*event);
        if (FieldOf(*event, "slot") == slot) events.push_back(*event);
    }
    return events;
}

int StationTest::Interrupt(JsonObject& summary)
{
    station->Signal(SIGINT);
    std::string rest;
    int status = station->Wait(&rest);
    std::istringstream lines(rest);
    // If several summary events appear, the last one wins. summary is left unchanged when there is
    // none.
    for (std::string line; std::getline(lines, line);)
        if (auto event = ParseJsonObject(line); event && FieldOf(*event, "event") == "summary") summary = *event;
    return status;
}

int StationTest::WaitEnd(std::vector<JsonObject>& all)
{
    std::string rest;
    int status = station->Wait(&rest);
    // Events read earlier come first, then each line of the remaining output that parses as an
    // object. Lines that do not parse are dropped.
    all = seen;
    std::istringstream lines(rest);
    for (std::string line; std::getline(lines, line);)
        if (auto event = ParseJsonObject(line)) all.push_back(*event);
    return status;
}

std::vector<std::string> RecordTexts(const std::vector<JsonObject>& events, const std::string& state)
{
    std::vector<std::string> texts;
    for (const JsonObject& e : events)
        if (FieldOf(e, "event") == "record" && FieldOf(e, "state") == state) texts.push_back(FieldOf(e, "text"));
    return texts;
}

std::string StationTest::StationErrors() const
{
    std::ifstream file(Path("err.txt"));
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string FieldOf(const JsonObject& event, const std::string& key)
{
    auto field = event.find(key);
    return field == event.end() ? std::string() : field->second;
}

std::vector<std::string> Story(const std::vector<JsonObject>& events)
{
    std::vector<std::string> story;
    for (const JsonObject& e : events)
        story.push_back(FieldOf(e, "event") == "board" ? "board:" + FieldOf(e, "outcome") : FieldOf(e, "state"));
    return story;
}

std::vector<std::string> FileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}
