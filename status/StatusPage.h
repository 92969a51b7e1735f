// GET /: the station's page for a wall screen, whole in one answer (its style and script inline, no
// network beyond the station): large counters and a tile per slot in the station window's colours,
// kept up to date from /api/events and /api/status.
#pragma once

extern const char* const StatusPageHtml;
