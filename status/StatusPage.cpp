/*
 * Produces the browser status page: one fixed HTML document whose script element carries the
 * status JSON as it was at serving time. That lets the page draw at once, and it then keeps itself
 * current by fetching /api/status. StatusPageHtml only escapes that JSON and puts it in place of
 * the marker. All rendering happens in the page's own script, through the same show function for
 * the embedded state and for every fetched one.
 */
#include "status/StatusPage.h"

// The tiles' fills and borders are the station window's (stationui/SlotTile.cpp).
namespace {
// Occurs once in PageHtml, as the content of the script element with id "state"; StatusPageHtml
// replaces only the first occurrence.
constexpr const char* StateMark = "@STATE@";

// Each tile's class is "tile" plus its state key, so the CSS rules named after the state keys give
// it its fill and border. The page refreshes on each message from /api/events and every two
// seconds; asking and again fold any refreshes that arrive during a fetch into one more
// afterwards. After a failed fetch the last shown state stays and the link line says so. Yield
// shows a dash until a board has passed or failed, and first-pass yield until a unit has been
// tried; the gauge appears only for a working slot with a non-negative percent.
const char* const PageHtml = R"html(<!DOCTYPE html>
<html lang="ru"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Станция</title>
<style>
body { margin: 0; font-family: "DejaVu Sans", Arial, sans-serif; background: #f6f7f9; color: #000; }
header { padding: 12px 20px; background: #fff; border-bottom: 1px solid #aaaeb4; }
#station { font-size: 28px; font-weight: bold; }
#job { font-size: 16px; color: #505050; margin-top: 4px; }
#link { font-size: 16px; color: #8c0000; margin-top: 4px; min-height: 1em; }
.counters { display: flex; flex-wrap: wrap; gap: 12px; padding: 16px 20px; }
.counter { background: #fff; border: 1px solid #aaaeb4; border-radius: 6px; padding: 8px 14px; min-width: 150px; }
.counter .name { font-size: 18px; color: #505050; }
.counter .value { font-size: 64px; font-weight: bold; line-height: 1.1; }
#passed { color: #146e1e; } #failed { color: #a00000; }
.tiles { display: grid; grid-template-columns: repeat(auto-fill, minmax(300px, 1fr)); gap: 12px; padding: 0 20px 20px; }
.tile { border: 4px solid #aaaeb4; border-radius: 6px; padding: 10px 12px; background: #eceef1; min-height: 150px; }
.tile .top { display: flex; justify-content: space-between; align-items: baseline; }
.tile .label { font-size: 40px; font-weight: bold; }
.tile .state { font-size: 22px; font-weight: bold; text-align: right; }
.tile .socket, .tile .last, .tile .tally { font-size: 15px; color: #505050; word-break: break-all; }
.tile .step { font-size: 18px; margin: 6px 0 2px; }
.tile .gauge { height: 10px; background: rgba(0,0,0,0.1); border-radius: 5px; overflow: hidden; }
.tile .gauge div { height: 100%; background: #2e6bd1; }
.tile .flag { font-size: 18px; font-weight: bold; color: #aa0000; }
.idle { background: #eceef1; border-color: #aaaeb4; } .settling { background: #ffecaa; border-color: #d6a000; }
.working { background: #cce0ff; border-color: #2e6bd1; } .passed { background: #beecbe; border-color: #289632; }
.failed { background: #ffc4c4; border-color: #c81e1e; } .stopped { background: #e2dcee; border-color: #6e608c; }
.busy { background: #ffd6a0; border-color: #de6e00; } .present { background: #d4f0ec; border-color: #1e8c82; }
.waiting { background: #ffecaa; border-color: #d6a000; } .no_code { background: #d4f0ec; border-color: #1e8c82; }
.refused { background: #ffd6a0; border-color: #de6e00; }
.tile.flagged { box-shadow: 0 0 0 4px #aa0000; }
</style></head>
<body>
<header><div id="station">Станция</div><div id="job"></div><div id="link"></div></header>
<section class="counters">
<div class="counter"><div class="name">Годных</div><div class="value" id="passed">0</div></div>
<div class="counter"><div class="name">Брак</div><div class="value" id="failed">0</div></div>
<div class="counter"><div class="name">Доля годных</div><div class="value" id="yield">—</div></div>
<div class="counter"><div class="name">С первого раза</div><div class="value" id="first_pass">—</div></div>
<div class="counter"><div class="name">Плат в час</div><div class="value" id="bph">—</div></div>
<div class="counter"><div class="name">Ждут отправки</div><div class="value" id="waiting">0</div></div>
</section>
<section class="tiles" id="tiles"></section>
<script id="state" type="application/json">@STATE@</script>
<script>
"use strict";
function put(parent, cls, text) {
  const e = document.createElement("div");
  e.className = cls;
  e.textContent = text;
  parent.appendChild(e);
  return e;
}
function percent(value) { return value.toFixed(1).replace(".", ",") + "%"; }
function tile(slot) {
  const t = document.createElement("div");
  t.className = "tile " + slot.state + (slot.flagged ? " flagged" : "");
  t.dataset.slot = slot.slot;
  t.dataset.state = slot.state;
  const top = put(t, "top", "");
  put(top, "label", slot.slot);
  put(top, "state", slot.state_text);
  put(t, "socket", slot.socket);
  const step = slot.state === "working" ? slot.step : slot.text;
  put(t, "step", step || "\u00a0");
  if (slot.state === "working" && slot.percent >= 0) {
    put(put(t, "gauge", ""), "", "").style.width = slot.percent + "%";
  }
  if (slot.flagged) put(t, "flag", slot.flag_text);
  const tally = slot.passed + slot.failed > 0 ? "годных " + slot.passed + ", брак " + slot.failed : "";
  put(t, "tally", tally || "\u00a0");
  put(t, "last", slot.last_line || "\u00a0");
  return t;
}
function show(s) {
  document.title = "Станция " + s.station;
  document.getElementById("station").textContent = "Станция " + s.station;
  document.getElementById("job").textContent = s.job;
  document.getElementById("passed").textContent = s.passed;
  document.getElementById("failed").textContent = s.failed;
  document.getElementById("yield").textContent = s.passed + s.failed > 0 ? percent(s.yield) : "—";
  document.getElementById("first_pass").textContent = s.units_tried > 0 ? percent(s.first_pass_yield) : "—";
  document.getElementById("bph").textContent = s.boards_per_hour_text;
  document.getElementById("waiting").textContent = s.waiting;
  document.getElementById("tiles").replaceChildren(...s.slots.map(tile));
  document.body.dataset.version = s.version;
}
let asking = false, again = false;
async function refresh() {
  if (asking) { again = true; return; }
  asking = true;
  try {
    const answer = await fetch("/api/status", { cache: "no-store" });
    show(await answer.json());
    document.getElementById("link").textContent = "";
  } catch (e) {
    document.getElementById("link").textContent = "Нет связи со станцией: показано последнее известное.";
  }
  asking = false;
  if (again) { again = false; refresh(); }
}
show(JSON.parse(document.getElementById("state").textContent));
new EventSource("/api/events").onmessage = refresh;
setInterval(refresh, 2000);
refresh();
</script>
</body></html>
)html";
}   // namespace

// Takes the text StatusJson produced and returns a whole HTML document, ready to send as the page.
std::string StatusPageHtml(const std::string& statusJson)
{
    // No "</script" or "<!--" from a name may end the element early: '<' occurs in JSON only inside
    // strings, where \u003c is the same character.
    std::string state;
    for (char c : statusJson) {
        if (c == '<') state += "\\u003c";
        else state += c;
    }
    // A fresh copy on each call, so the constant page stays unchanged and each request gets its
    // own state.
    std::string page = PageHtml;
    // find locates the marker, and the escaped JSON replaces exactly its seven characters.
    page.replace(page.find(StateMark), std::string(StateMark).size(), state);
    return page;
}
