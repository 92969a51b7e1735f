// GET /: the station's page for a wall screen, whole in one answer (its style and script inline, no
// network beyond the station): large counters and a tile per slot in the station window's colours,
// kept up to date from /api/events and /api/status. It carries the state of the moment it was
// asked for (`statusJson`, as /api/status says it), so it shows the station from its first paint.
#pragma once

#include <string>

std::string StatusPageHtml(const std::string& statusJson);
