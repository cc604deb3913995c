/*
 * Writes gauges as metrics text and reads such text back, so that a run can carry over values it
 * did not measure. `readSample` parses one line and underlies every reader, while
 * `eachControllerSample` adds the walk over lines and the command filter for the two readers of
 * controllers. `keepEarlier` joins both directions: it fills the gauges from the old text before
 * `exposition` writes them. The escaping and number formats of the writer must stay readable by
 * `readQuoted` and `readValue`, or carried values are silently lost.
 */
#include "fleet/Metrics.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <system_error>

namespace qx84r::fleet {

namespace {

// HELP text is not quoted, so a double quote stays as it is, unlike in `escapeLabelValue`.
std::string escapeHelp(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// `text` from `pos` on: a label value in quotes, unescaped; pos moves past
// the closing quote. False when it is not one.
bool readQuoted(std::string_view text, std::size_t& pos, std::string& value) {
    if (pos >= text.size() || text[pos] != '"') return false;
    ++pos;
    value.clear();
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            value += c;
            continue;
        }
        if (pos >= text.size()) return false;
        // Only the three escapes that `escapeLabelValue` writes are known; another one, such as
        // \t, rejects the whole line. On false, `value` may hold a partial text.
        const char e = text[pos++];
        if (e == 'n')
            value += '\n';
        else if (e == '\\' || e == '"')
            value += e;
        else
            return false;
    }
    return false;
}

// The whole text must be the number: "12x" stops before the end and gives nullopt, as do an empty
// text and a number out of range for a double.
std::optional<double> readValue(std::string_view text) {
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "+Inf") return std::numeric_limits<double>::infinity();
    if (text == "-Inf") return -std::numeric_limits<double>::infinity();
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

std::string escapeLabelValue(std::string_view value) {
    std::string out;
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string formatValue(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    // The bound is 2^53: below it a double holds every whole number exactly and the cast cannot
    // overflow. This branch gives 1700000000 in full, where the shortest form below would be
    // 1.7e+09.
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        return std::to_string(static_cast<long long>(value));
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "NaN";
    // `to_chars` writes no terminating zero, so the string is built from the two ends.
    return std::string(buffer, end);
}

std::string exposition(const std::vector<Gauge>& gauges, std::string_view command) {
    std::string out;
    const std::string commandLabel = "command=\"" + escapeLabelValue(command) + "\"";
    for (const Gauge& g : gauges) {
        if (g.samples.empty()) continue;
        out += "# HELP " + g.name + " " + escapeHelp(g.help) + "\n";
        out += "# TYPE " + g.name + " gauge\n";
        for (const auto& [controller, value] : g.samples) {
            out += g.name + "{" + commandLabel;
            // A sample of the run has an empty controller and gets no such label at all, giving
            // `qx84r_run_success{command="check"} 1`. `runSample` relies on the label being
            // absent, not empty.
            if (!controller.empty()) out += ",controller=\"" + escapeLabelValue(controller) + "\"";
            out += "} " + formatValue(value) + "\n";
        }
    }
    return out;
}

namespace {

// One sample line of earlier text, read: its metric, labels and value.
struct ReadSample {
    // A view into the text being read, valid only as long as that text; labels are copies because
    // unescaping may change them.
    std::string_view metric;
    std::map<std::string, std::string, std::less<>> labels;
    double value = 0;
};

// NAME{label="X",...} VALUE [TIMESTAMP]; nullopt for any other line.
std::optional<ReadSample> readSample(std::string_view line) {
    const std::size_t brace = line.find('{');
    if (brace == std::string_view::npos || brace == 0) return std::nullopt;
    ReadSample out;
    out.metric = line.substr(0, brace);
    std::size_t pos = brace + 1;
    // Each pass takes one label="value" pair. The value is consumed by `readQuoted`, so a '}' or
    // ',' inside the quotes does not end the labels. The comma is optional, which also lets a
    // trailing one through.
    while (pos < line.size() && line[pos] != '}') {
        const std::size_t eq = line.find('=', pos);
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string label(line.substr(pos, eq - pos));
        pos = eq + 1;
        std::string value;
        if (!readQuoted(line, pos, value)) return std::nullopt;
        out.labels[label] = std::move(value);
        if (pos < line.size() && line[pos] == ',') ++pos;
    }
    if (pos >= line.size() || line[pos] != '}') return std::nullopt;
    ++pos;
    if (pos >= line.size() || line[pos] != ' ') return std::nullopt;
    std::string_view rest = line.substr(pos + 1);
    // Cuts off a timestamp, which would otherwise make `readValue` refuse the number.
    if (const std::size_t space = rest.find(' '); space != std::string_view::npos)
        rest = rest.substr(0, space);
    const auto value = readValue(rest);
    if (!value) return std::nullopt;
    out.value = *value;
    return out;
}

// Calls `take` for every sample of `command` with a controller label.
template <class F>
void eachControllerSample(std::string_view text, std::string_view command, F take) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // When the last line has no newline this moves one past the end, and the loop stops.
        start = end + 1;
        const auto sample = readSample(line);
        if (!sample) continue;
        const auto controller = sample->labels.find("controller");
        if (controller == sample->labels.end()) continue;
        const auto cmd = sample->labels.find("command");
        if (cmd != sample->labels.end() && cmd->second != command) continue;
        take(*sample, controller->second);
    }
}

}  // namespace

std::map<std::string, double> samplesByController(std::string_view text, std::string_view metric,
                                                  std::string_view command) {
    std::map<std::string, double> found;
    // If a controller occurs twice for the metric, the later line wins.
    eachControllerSample(text, command, [&](const ReadSample& s, const std::string& controller) {
        if (s.metric == metric) found[controller] = s.value;
    });
    return found;
}

std::optional<double> runSample(std::string_view text, std::string_view metric,
                                std::string_view command) {
    std::optional<double> found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const auto sample = readSample(text.substr(start, end - start));
        start = end + 1;
        if (!sample || sample->metric != metric || sample->labels.count("controller") != 0)
            continue;
        const auto cmd = sample->labels.find("command");
        // Stricter than the controller readers: a sample without a command label is not taken. The
        // last match wins.
        if (cmd != sample->labels.end() && cmd->second == command) found = sample->value;
    }
    return found;
}

std::vector<std::string> controllersIn(std::string_view text, std::string_view command) {
    std::vector<std::string> found;
    std::set<std::string> seen;
    // The set only tells whether a name is new; the vector keeps the order of first appearance,
    // since one controller usually has a line in several families.
    eachControllerSample(text, command, [&](const ReadSample&, const std::string& controller) {
        if (seen.insert(controller).second) found.push_back(controller);
    });
    return found;
}

void keepEarlier(std::vector<Gauge>& gauges, std::string_view earlier, std::string_view command,
                 const std::vector<std::string>& order) {
    std::map<std::string, std::size_t> place;
    // Places start at 1 because 0 is kept for the run's own sample. A repeated name adds nothing
    // and leaves no gap: a, b, a gives a=1, b=2.
    for (const std::string& name : order) place.emplace(name, place.size() + 1);
    for (Gauge& g : gauges) {
        // Keyed by place, so iterating gives the final order. `emplace` never replaces an entry,
        // so the fresh samples must go in before the earlier ones. With order a, b, a fresh b=1
        // and earlier a=3, b=9, the result is a=3, b=1.
        std::map<std::size_t, std::pair<std::string, double>> sorted;
        for (const auto& sample : g.samples) {
            const auto at = sample.first.empty() ? std::optional<std::size_t>(0)
                            : place.count(sample.first)
                                ? std::optional<std::size_t>(place.at(sample.first))
                                : std::nullopt;
            // A controller that is not in `order` has no place and is dropped, here and among the
            // earlier samples.
            if (at) sorted.emplace(*at, sample);
        }
        // This returns only samples with a controller label, so a value of the run as a whole is
        // not carried over.
        for (const auto& [controller, value] : samplesByController(earlier, g.name, command)) {
            const auto at = place.find(controller);
            if (at != place.end()) sorted.emplace(at->second, std::make_pair(controller, value));
        }
        g.samples.clear();
        for (auto& entry : sorted) g.samples.push_back(std::move(entry.second));
    }
}

}  // namespace qx84r::fleet
