// The [Record] keys of the records the station sends itself: Mqtt (the broker's options file),
// MqttTopic (the topics' prefix) and Postgres (a libpq service). Where the build has no client
// library for them (Windows) they are refused, pointing at the hook. The station file's parser
// hands them here.
#pragma once

#include "station/JobShiftKeys.h"

#include <string>

// `lower` the key in lower case, `fullName` the value as a file name from the station's folder.
TKeyRead ReadNativeRecordKey(const std::string& lower, const std::string& fullName, const std::string& value,
                             TRecordEntry& record, std::string& reason);
