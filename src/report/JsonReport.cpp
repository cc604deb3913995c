/*
 * Builds the JSON documents from finished results, and the plain text lines for the port list.
 * Cells start as a cellJson object, to which the caller or differences adds the values under the
 * keys that suit the document. Every document ends in documentText, which sets the layout for all
 * of them. Json keeps keys in the order they are added, so the order of the statements here is the
 * order a reader sees. No state is kept between calls.
 */
#include "report/JsonReport.h"

#include <cmath>

#include "report/Json.h"
#include "table/CellOrder.h"

namespace qx84r::report {

Json cellJson(ParameterField field, int channel) {
    return Json{{"channel", channel}, {"field", fieldLabel(field)}};
}

std::string documentText(const Json& json) {
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace {

Json textOrNull(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

// The two keys must be given in the order in which the cells were compared: left names the side
// that d.left came from. Swapped keys would still give a well-formed document, but with each value
// under the wrong side.
Json differences(const std::vector<CellDifference>& cells, const char* left, const char* right) {
    Json out = Json::array();
    for (const CellDifference& d : cells) {
        Json c = cellJson(d.field, d.channel);
        c[left] = d.left;
        c[right] = d.right;
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

std::string showDocument(const std::string& file, const ChannelTable& table) {
    Json cells = Json::array();
    for (const CellAt& at : fullWriteCells()) {
        Json c = cellJson(at.field, at.channel);
        c["value"] = table.cell(at.field, at.channel);
        cells.push_back(std::move(c));
    }
    return documentText(
        Json{{"file", file}, {"unit", unitName(table.speedUnit())}, {"cells", cells}});
}

std::string diffDocument(const std::string& fileA, const ChannelTable& a, const std::string& fileB,
                         const ChannelTable& b) {
    // The units are compared apart from the cells, so two tables without a differing cell are
    // still not equal when their speed units differ.
    const std::vector<CellDifference> cells = differingCells(a, b);
    return documentText(Json{{"a", {{"file", fileA}, {"unit", unitName(a.speedUnit())}}},
                             {"b", {{"file", fileB}, {"unit", unitName(b.speedUnit())}}},
                             {"equal", cells.empty() && a.speedUnit() == b.speedUnit()},
                             {"cells", differences(cells, "a", "b")}});
}

std::string verifyDocument(const std::string& file, const std::string& port,
                           const ChannelTable& wanted, const ChannelTable& held) {
    // The wanted table goes first, which puts its values on the left and so under "file"; what the
    // controller holds goes under "controller".
    const std::vector<CellDifference> cells = differingCells(wanted, held);
    return documentText(Json{{"file", file},
                             {"port", port},
                             {"unit", unitName(wanted.speedUnit())},
                             {"equal", cells.empty()},
                             {"cells", differences(cells, "file", "controller")}});
}

std::string applyDocument(const ApplyReport& r) {
    // Here the left side is the controller, the reverse of verifyDocument, because ApplyReport
    // keeps its cells that way round.
    Json out{{"file", r.file},
             {"port", r.port},
             {"unit", unitName(r.unit)},
             {"dry_run", r.dryRun},
             {"cells", differences(r.cells, "controller", "file")},
             {"commands", r.commands},
             {"sent", r.sent}};
    // A dry run has no write to time or confirm, so these keys are left out rather than given as
    // zero or false.
    if (!r.dryRun) {
        Json unconfirmed = Json::array();
        for (const CellCheck& check : r.checks) {
            // Only cells that failed their check are listed, each with the value written and the
            // value read back.
            if (check.confirmed) continue;
            Json c = cellJson(check.field, check.channel);
            c["wrote"] = check.wrote;
            c["holds"] = check.holds;
            unconfirmed.push_back(std::move(c));
        }
        out["seconds"] = r.seconds;
        // This must come before the next line, which moves the list away.
        out["confirmed"] = unconfirmed.empty();
        out["unconfirmed"] = std::move(unconfirmed);
    }
    return documentText(out);
}

std::string backupDocument(const std::vector<fleet::BackupOutcome>& controllers,
                           const std::optional<HistoryCommit>& history) {
    Json list = Json::array();
    for (const fleet::BackupOutcome& c : controllers) {
        // An interruption outranks the ok flag, so an interrupted controller is never reported as
        // "ok" or "failed".
        const char* status = c.interrupted ? "interrupted" : c.ok ? "ok" : "failed";
        Json entry{{"name", c.name}, {"port", c.port}, {"status", status}};
        entry["seconds"] = c.seconds;
        if (c.ok && !c.file.empty()) entry["file"] = c.file;
        if (!c.ok) entry["error"] = c.reason;
        list.push_back(std::move(entry));
    }
    Json out{{"controllers", list}};
    // Without a history the key is absent. With one that made no commit it is there with null
    // values, so a reader can tell "not asked for" from "nothing to commit".
    if (history)
        out["history"] = history->committed
                             ? Json{{"commit", history->id}, {"subject", history->subject}}
                             : Json{{"commit", nullptr}, {"subject", nullptr}};
    // An empty status means that no push was asked for. The entry goes inside the "history"
    // object, so that has to be set first.
    if (history && !history->pushStatus.empty())
        out["history"]["push"] = Json{{"remote", history->pushRemote},
                                      {"ref", textOrNull(history->pushRef)},
                                      {"commit", textOrNull(history->pushCommit)},
                                      {"status", history->pushStatus},
                                      {"error", textOrNull(history->pushError)}};
    return documentText(out);
}

std::string portsDocument(const std::vector<PortReport>& ports) {
    // Unlike the backup document, each port has the same keys, with null for what is not known, so
    // a reader need not test whether a key exists.
    Json list = Json::array();
    for (const PortReport& p : ports)
        list.push_back(
            Json{{"name", p.name},
                 {"description", textOrNull(p.description)},
                 {"manufacturer", textOrNull(p.manufacturer)},
                 {"serial_number", textOrNull(p.serialNumber)},
                 {"stable_name", textOrNull(p.stableName)},
                 {"latency_timer_ms", p.latencyTimerMs ? Json(*p.latencyTimerMs) : Json(nullptr)}});
    return documentText(Json{{"ports", list}});
}

namespace {

// "FT232R USB UART, FTDI, serial number A12345": what is known, in that order.
std::string adapterText(const PortReport& p) {
    std::string text = p.description;
    // Appends a part with a comma between, but skips an empty one and one equal to the text so
    // far: description "FTDI" and manufacturer "FTDI" give "FTDI" once.
    auto add = [&text](const std::string& part) {
        if (part.empty() || part == text) return;
        text += (text.empty() ? "" : ", ") + part;
    };
    add(p.manufacturer);
    // Tested here because the added words would keep add from seeing that the number is empty.
    if (!p.serialNumber.empty()) add("serial number " + p.serialNumber);
    return text;
}

}  // namespace

std::vector<std::string> portLines(const std::vector<PortReport>& ports) {
    std::vector<std::string> lines;
    for (const PortReport& p : ports) {
        const std::string adapter = adapterText(p);
        lines.push_back(adapter.empty() ? p.name : p.name + "  " + adapter);
        if (!p.stableName.empty())
            lines.push_back("  also " + p.stableName + " (the same after a re-plug)");
        // Without a known timer the port's lines end here.
        if (!p.latencyTimerMs) continue;
        const std::string ms = std::to_string(*p.latencyTimerMs);
        // At 1 ms or less the value is shown without advice, since 1 ms is what the advice below
        // asks for.
        if (*p.latencyTimerMs <= 1) {
            lines.push_back("  latency timer " + ms + " ms");
            continue;
        }
        // The delay can fall on each reply, so the number of replies in a read is given too: at 16
        // ms, ten replies could wait up to 160 ms in all.
        lines.push_back("  latency timer " + ms + " ms: the adapter may hold each reply up to " +
                        ms + " ms (a read has " + std::to_string(kFullReadReplies) + ")");
        // A known file gives a command to run; tee runs under sudo because a plain shell
        // redirection would not have its rights. Without a file the Device Manager path is given.
        if (!p.latencyTimerFile.empty())
            lines.push_back("  set it to 1 ms: echo 1 | sudo tee " + p.latencyTimerFile +
                            " (until the adapter is plugged in again; a udev rule keeps it)");
        else
            lines.push_back(
                "  set it to 1 ms in Device Manager: the port's Properties, Port Settings, "
                "Advanced, Latency Timer");
    }
    return lines;
}

std::string checkDocument(const std::vector<fleet::CheckResult>& results) {
    Json list = Json::array();
    for (const fleet::CheckResult& r : results) {
        // Seconds are rounded to three decimals: 1.23456 becomes 1234.56, then 1235, then 1.235.
        // The drift cells have the golden value on the left.
        Json entry{
            {"name", r.name},
            {"port", r.port},
            {"status", fleet::statusName(r.status)},
            // Milliseconds are as fine as a read is timed.
            {"seconds", std::round(r.seconds * 1000) / 1000},
            {"cells", differences(r.cells, "golden", "controller")},
            {"error", r.status == fleet::CheckStatus::Failed ? Json(r.error) : Json(nullptr)}};
        list.push_back(std::move(entry));
    }
    return documentText(Json{{"controllers", std::move(list)}});
}

}  // namespace qx84r::report
