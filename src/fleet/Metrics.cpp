/*
 * Writes gauges as Prometheus text and reads one metric's samples back out of such text.
 * exposition goes family by family, escaping texts and passing numbers through formatValue;
 * samplesByController goes line by line and undoes both with readQuoted and readValue. A change to
 * the escapes or number forms on one side needs its match on the other, or values are lost between
 * runs.
 */
#include "fleet/Metrics.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

namespace qx84r::fleet {

namespace {

// Quotes stay as they are, since a HELP text is not quoted; a raw newline would end the line
// early.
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
        // A backslash as the last character has nothing to escape. On failure pos and value are
        // left half way, so the caller has to drop the line.
        if (pos >= text.size()) return false;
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

std::optional<double> readValue(std::string_view text) {
    // The format's own spellings are matched first; from_chars does not take a leading plus, so
    // "+Inf" would fail there.
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "+Inf") return std::numeric_limits<double>::infinity();
    if (text == "-Inf") return -std::numeric_limits<double>::infinity();
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "12x" and the empty text give nullopt.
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
    // The bound also keeps the cast within long long. 1500.0 becomes "1500"; larger whole numbers
    // take the way below, as fractions do.
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        return std::to_string(static_cast<long long>(value));
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "NaN";
    return std::string(buffer, end);
}

std::string exposition(const std::vector<Gauge>& gauges) {
    std::string out;
    for (const Gauge& g : gauges) {
        if (g.samples.empty()) continue;
        out += "# HELP " + g.name + " " + escapeHelp(g.help) + "\n";
        out += "# TYPE " + g.name + " gauge\n";
        for (const auto& [controller, value] : g.samples)
            out += g.name + "{controller=\"" + escapeLabelValue(controller) + "\"} " +
                   formatValue(value) + "\n";
    }
    return out;
}

std::map<std::string, double> samplesByController(std::string_view text, std::string_view metric) {
    std::map<std::string, double> found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // Moved on before the tests, so that each continue below goes to the next line and the
        // loop ends.
        start = end + 1;
        // NAME{controller="X"[,other labels]} VALUE [TIMESTAMP]
        if (line.substr(0, metric.size()) != metric || line.size() <= metric.size() ||
            line[metric.size()] != '{')
            continue;
        // The brace was required right after the name, so a longer metric name with the same
        // beginning does not match. pos now stands on the first label.
        std::size_t pos = metric.size() + 1;
        std::string controller;
        bool haveController = false;
        bool good = true;
        while (good && pos < line.size() && line[pos] != '}') {
            const std::size_t eq = line.find('=', pos);
            if (eq == std::string_view::npos) {
                good = false;
                break;
            }
            const std::string_view label = line.substr(pos, eq - pos);
            pos = eq + 1;
            std::string value;
            // Values of other labels are read too, since a comma or a closing brace may stand
            // inside their quotes.
            if (!readQuoted(line, pos, value)) {
                good = false;
                break;
            }
            if (label == "controller") {
                controller = value;
                haveController = true;
            }
            if (pos < line.size() && line[pos] == ',') ++pos;
        }
        if (!good || !haveController || pos >= line.size() || line[pos] != '}') continue;
        ++pos;
        if (pos >= line.size() || line[pos] != ' ') continue;
        std::string_view rest = line.substr(pos + 1);
        // Cuts off a timestamp: "1 1700000000" leaves "1".
        if (const std::size_t space = rest.find(' '); space != std::string_view::npos)
            rest = rest.substr(0, space);
        // When a controller comes twice the later readable line wins; an unreadable value leaves
        // the map as it was.
        if (const auto value = readValue(rest)) found[controller] = *value;
    }
    return found;
}

}  // namespace qx84r::fleet
