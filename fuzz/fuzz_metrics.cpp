// Any text as the metrics file an earlier run left: the reader passes over
// what it cannot read, and what it reads, written again, reads back the same
// (label values escaped and unescaped alike); every line written is a HELP,
// a TYPE or a sample line, and carrying earlier values over keeps the
// controllers of the run, in its order, after the run's own sample.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/Inventory.h"
#include "fleet/Metrics.h"

namespace fleet = qx84r::fleet;

namespace {

bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

bool sameSamples(const std::map<std::string, double>& a, const std::map<std::string, double>& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !same(i->second, j->second)) return false;
    return true;
}

void checkLines(std::string_view text, bool plainNames) {
    if (!text.empty() && text.back() != '\n') std::abort();
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        const std::string_view line = text.substr(from, end - from);
        from = end + 1;
        if (line.rfind("# HELP qx84r_", 0) == 0 || line.rfind("# TYPE qx84r_", 0) == 0) continue;
        if (line.rfind("qx84r_", 0) != 0 || line.find("{command=\"") == std::string_view::npos)
            std::abort();
        if (!plainNames) continue;
        for (const char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view earlier(reinterpret_cast<const char*>(data), size);
    const char* metrics[] = {fleet::kUpMetric, fleet::kDriftCellsMetric, fleet::kReadSecondsMetric};

    for (const std::string_view command : {"check", "backup"}) {
        // Any label value read round-trips; the run's own controllers are the
        // inventory's names, and those are plain.
        std::vector<std::string> order;
        for (const std::string& name : fleet::controllersIn(earlier, command))
            if (fleet::isPlainName(name)) order.push_back(name);
        std::vector<fleet::Gauge> gauges;
        for (const char* metric : metrics) {
            fleet::Gauge gauge{metric, "what \\ \"it\"\nmeans", {}};
            for (const auto& [controller, value] :
                 fleet::samplesByController(earlier, metric, command))
                if (!controller.empty()) gauge.samples.emplace_back(controller, value);
            gauges.push_back(gauge);
        }
        const std::string text = fleet::exposition(gauges, command);
        checkLines(text, false);
        for (const fleet::Gauge& gauge : gauges) {
            std::map<std::string, double> wrote(gauge.samples.begin(), gauge.samples.end());
            if (!sameSamples(fleet::samplesByController(text, gauge.name, command), wrote))
                std::abort();
        }

        // A run that read nothing: every family takes the earlier samples of
        // the run's controllers, in the run's order, after the run's own.
        std::vector<fleet::Gauge> kept;
        for (const char* metric : metrics) kept.push_back({metric, "help", {{"", 1.0}}});
        fleet::keepEarlier(kept, earlier, command, order);
        for (std::size_t g = 0; g < kept.size(); ++g) {
            const auto& samples = kept[g].samples;
            if (samples.empty() || samples.front().first != "") std::abort();
            std::size_t at = 0;
            for (std::size_t s = 1; s < samples.size(); ++s) {
                while (at < order.size() && order[at] != samples[s].first) ++at;
                if (at == order.size()) std::abort();  // not of the run, or out of its order
                ++at;
            }
        }
        checkLines(fleet::exposition(kept, command), true);
    }
    return 0;
}
