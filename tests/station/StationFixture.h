// What the station's end-to-end tests share: the station bench (a folder of slots and simulated
// boards that start out of their sockets and are plugged in and pulled out on demand) and a
// running `flasher-cli station --json` whose events are read as they come.
#pragma once

#include "tests/common/StationBench.h"
#include "tests/station/StationProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class StationTest : public testing::Test, protected TStationBench {
protected:
    // The boards' clock 100 times faster: their quiet second after the break-in is far inside
    // flasher-cli's pause, which runs 5 times faster.
    StationTest() : TStationBench("flasher-station-", 100) {}
    void TearDown() override;

    // `flasher-cli station st.ini --json` with `extra` arguments, its clock scaled by `scale`
    // (FLASHER_CLOCK_SCALE: pauses 5 times faster); stderr in err.txt. Returns once the station
    // has said it started.
    void StartStation(const std::string& extra = {}, const std::string& scale = "5");
    // The next event that `match` takes, within `limit`; the events before it are kept in `seen`.
    JsonObject WaitEvent(const std::function<bool(const JsonObject&)>& match,
                         std::chrono::milliseconds limit = std::chrono::seconds(20));
    // `slot`'s next event of kind `event` ("slot", "board") with `state` when given.
    JsonObject WaitSlot(const std::string& slot, const std::string& event, const std::string& state = {});
    // `slot`'s events from now on, up to the first of `last`: a state, or "board" for a board's end.
    std::vector<JsonObject> SlotEvents(const std::string& slot, const std::string& last);
    // The events of `slot` heard within `span`.
    std::vector<JsonObject> EventsWithin(const std::string& slot, std::chrono::milliseconds span);
    // Ctrl-C: the station's exit status; its summary event in `summary`.
    int Interrupt(JsonObject& summary);
    // The station's exit status once it ends by itself; every event it said, `seen` and the rest.
    int WaitEnd(std::vector<JsonObject>& all);
    std::string StationErrors() const;

    std::unique_ptr<TStationProcess> station;
    std::vector<JsonObject> seen;
};

// A field of an event; empty when it has none.
std::string FieldOf(const JsonObject& event, const std::string& key);
// The events as a slot's story: each state ("settling", "working", ...), or "board:" and the outcome.
std::vector<std::string> Story(const std::vector<JsonObject>& events);
std::vector<std::string> FileLines(const std::string& path);
// The texts of the "record" events in `events` with `state` ("hook_failed", "unwritten", ...).
std::vector<std::string> RecordTexts(const std::vector<JsonObject>& events, const std::string& state);
