/*
 * Takes a run over several controllers from its inventory to its metrics file. The inventory is
 * loaded and checked first, then narrowed to the chosen entries, and each entry becomes the target
 * that is read; the samples gathered come back in a RunMetrics, to be merged with what the metrics
 * file held before. Faults in the inventory or in the choice end the run by a thrown Failure,
 * while a metrics file that cannot be saved comes back as text, so that the caller can finish its
 * report before withMetricsProblem settles the exit status.
 */
#include "cli/Fleet.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "cli/Failure.h"
#include "cli/Output.h"
#include "fleet/InventoryRule.h"
#include "io/InventoryPath.h"
#include "io/OutputPath.h"
#include "io/PortIdentity.h"
#include "io/QtText.h"

namespace qx84r::cli {

namespace {

// No metrics file of ours comes near this; a larger one is not read back.
constexpr qint64 kMaxMetricsRead = 4 * 1024 * 1024;

}  // namespace

fleet::Inventory loadRunInventory(const std::string& given) {
    const InventoryPath::Choice choice = InventoryPath::choose(given);
    // Only the default place is tested for existence here, to give its own message; a path with
    // another origin goes straight to the loader, which reports a fault as an InventoryError.
    if (choice.origin == "default" && !InventoryPath::exists(choice.path))
        throwFailure(kBadInput, InventoryPath::missingDefault(choice.path));
    try {
        return fleet::loadCheckedInventory(choice.path, portNamedTwice);
    } catch (const fleet::InventoryError& e) {
        // throwFailure does not return, so the line below is reached only for the other kinds,
        // whose message gains the note that nothing was sent.
        if (e.kind() == fleet::InventoryError::Kind::Empty) throwFailure(kBadInput, e.what());
        throwFailure(kBadInput, std::string(e.what()) + "; nothing was sent");
    }
}

// Several tags narrow the choice together: an entry needs all of them. With names, the result
// follows the order of the names, so "b a" gives b, then a, even when the file lists a first. The
// entries are copies and do not depend on the inventory staying alive.
std::vector<fleet::InventoryEntry> chooseControllers(const fleet::Inventory& inventory,
                                                     const std::vector<std::string>& names,
                                                     const std::vector<std::string>& tags) {
    // A tag that no controller has is a mistake, not an empty choice.
    std::set<std::string> seenTags;
    for (const std::string& tag : tags) {
        if (!seenTags.insert(tag).second)
            throwFailure(kBadInput, "the tag \"" + tag + "\" is given twice");
        const bool anyHasIt =
            std::any_of(inventory.controllers.begin(), inventory.controllers.end(),
                        [&](const fleet::InventoryEntry& e) { return e.hasTag(tag); });
        if (!anyHasIt)
            throwFailure(kBadInput, "no controller of " + inventory.path + " has the tag \"" + tag +
                                        "\"; nothing was sent");
    }
    // Gives the first tag the entry lacks, so that the message can name it, or nullptr when it
    // lacks none. Without tags the loop never runs and every entry passes. The pointer leads into
    // the caller's list, so it must not outlive this call.
    const auto missingTag = [&](const fleet::InventoryEntry& e) -> const std::string* {
        for (const std::string& tag : tags)
            if (!e.hasTag(tag)) return &tag;
        return nullptr;
    };

    std::vector<fleet::InventoryEntry> chosen;
    if (names.empty()) {
        for (const fleet::InventoryEntry& e : inventory.controllers)
            if (missingTag(e) == nullptr) chosen.push_back(e);
        // Still possible after the tag check above, which looks at one tag at a time: if press-1
        // has only "hall2" and press-2 only "press", each tag has a holder, but no controller has
        // both.
        if (chosen.empty())
            throwFailure(kBadInput, "no controller of " + inventory.path +
                                        " has every tag given; nothing was sent");
        return chosen;
    }
    // Serves only to find repeats; the order of the result comes from the loop over the names.
    std::set<std::string> seen;
    for (const std::string& name : names) {
        const fleet::InventoryEntry* entry = inventory.find(name);
        // Comes before the test for repeats, so an unknown name given twice is reported as
        // unknown.
        if (entry == nullptr)
            throwFailure(kBadInput, "no controller \"" + name + "\" in " + inventory.path +
                                        "; it has " + inventory.names());
        if (!seen.insert(name).second)
            throwFailure(kBadInput, "the name \"" + name + "\" is given twice");
        // A named controller without the tag ends the run instead of being skipped. Each name
        // therefore yields one entry or a Failure, and this branch needs no test for an empty
        // result.
        if (const std::string* tag = missingTag(*entry))
            throwFailure(kBadInput, "the controller \"" + name + "\" has no tag \"" + *tag +
                                        "\"; nothing was sent");
        chosen.push_back(*entry);
    }
    return chosen;
}

BackupTarget targetOf(const fleet::InventoryEntry& entry) {
    // The values are matched by position, so their order here has to follow BackupTarget's.
    return {entry.name, entry.port, entry.unit, entry.timeout};
}

fleet::Gauge upGauge() {
    return {fleet::kUpMetric,
            "1 when the controller's last check or backup read it whole, else 0.",
            {}};
}

fleet::Gauge readSecondsGauge() {
    return {fleet::kReadSecondsMetric,
            "Seconds the controller's last read took (until it failed or was interrupted, if "
            "it was).",
            {}};
}

namespace {

// The file's text as it is now: "" when there is none, it is no regular file
// or it cannot be read.
std::string earlierText(const std::string& path) {
    // The kind is tested before the file is opened, since opening a named pipe for reading can
    // wait for a writer.
    if (path == "-" || OutputPath::kindOf(path) != OutputPath::Kind::Regular) return {};
    QFile file(toQString(OutputPath::plainPath(path)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = file.read(kMaxMetricsRead);
    return std::string(text.constData(), static_cast<std::size_t>(text.size()));
}

}  // namespace

// Takes the run by value because it adds the run's own series to its gauges. The earlier text has
// to be read first: saving replaces the file, and with it the samples that are to be kept.
std::string writeMetrics(const std::string& path, RunMetrics run) {
    const std::string earlier = earlierText(path);
    std::vector<std::string> order = run.controllers;
    if (run.keepEveryEarlier) {
        // Names already in the run keep their place and the others follow: with a and b in the run
        // and b and c in the file, the order becomes a, b, c.
        const std::set<std::string> named(order.begin(), order.end());
        for (const std::string& name : fleet::controllersIn(earlier, run.command))
            if (named.count(name) == 0) order.push_back(name);
    }
    // Runs while the gauges are still those of the controllers; the series about the run as a
    // whole are added after it, so they are not filled up for each controller in the list.
    fleet::keepEarlier(run.gauges, earlier, run.command, order);
    // Whole seconds, with the fraction cut off; a double holds such a number exactly.
    const double now = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
    run.gauges.push_back({fleet::kRunTimeMetric,
                          "Unix time at which the last run of the command ended.",
                          {{"", now}}});
    run.gauges.push_back({fleet::kRunSuccessMetric,
                          "1 when the last run of the command read every controller it was given "
                          "(backup: and saved it, and with --history recorded it), else 0.",
                          {{"", run.succeeded ? 1 : 0}}});
    // The optional has three states: unset leaves the series out, while set to false still writes
    // it, as 0. The test here is for being set, not for success.
    if (run.historyRecorded)
        run.gauges.push_back({fleet::kRunHistoryMetric,
                              "1 when the last backup --history run's commit was made (or "
                              "nothing had changed), 0 when it could not be made.",
                              {{"", *run.historyRecorded ? 1 : 0}}});
    if (run.pushed) {
        run.gauges.push_back({fleet::kRunPushMetric,
                              "1 when the last backup --push run saw the server take the "
                              "history's main (or hold it already), else 0.",
                              {{"", *run.pushed ? 1 : 0}}});
        std::optional<double> at = run.pushedAt;
        // A push that failed has no time of its own, so the time in the old file is carried over;
        // otherwise replacing the file would lose it. When neither has one, the series is left out
        // instead of showing a made-up time.
        if (!at) at = fleet::runSample(earlier, fleet::kPushLastSuccessMetric, run.command);
        if (at)
            run.gauges.push_back({fleet::kPushLastSuccessMetric,
                                  "Unix time at which the server was last seen to hold the "
                                  "history's main after a backup --push.",
                                  {{"", *at}}});
    }
    const std::string text = fleet::exposition(run.gauges, run.command);
    if (path == "-") {
        writeStdout(text);
        return {};
    }
    // An empty reason from save means the file is in place, and it is passed on as an empty
    // problem.
    const std::string why = OutputPath::save(path, text, true);
    return why.empty() ? std::string() : "could not write the metrics to " + path + ": " + why;
}

// Codes 0 and 3 would hide the problem, so they end in a thrown Failure with code 1 and the
// function does not return. kCellsDiffer and kDrift are both 3, so the one comparison covers a
// check that found drift too. Codes 1 and 2 already tell of a failure and stay: with code 2 the
// problem is printed and 2 is returned.
int withMetricsProblem(int code, const std::string& problem) {
    if (problem.empty()) return code;
    if (code == kSuccess || code == kCellsDiffer) throwFailure(kDeviceFailure, problem);
    // Standard output is buffered, so it is flushed first to keep the report ahead of this line
    // when both streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    return code;
}

}  // namespace qx84r::cli
