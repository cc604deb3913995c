// Metrics for monitoring in the Prometheus text exposition format (version
// 0.0.4), as the node exporter's textfile collector reads them: one gauge
// family per metric, each with its HELP and TYPE lines once, a sample per
// controller labelled controller="NAME".
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx84r::fleet {

inline constexpr const char* kUpMetric = "qx84r_controller_up";
inline constexpr const char* kReadSecondsMetric = "qx84r_controller_read_seconds";
inline constexpr const char* kDriftCellsMetric = "qx84r_controller_drift_cells";
inline constexpr const char* kLastSuccessMetric = "qx84r_backup_last_success_timestamp_seconds";

struct Gauge {
    std::string name;  // a metric name: [a-zA-Z_:][a-zA-Z0-9_:]*
    std::string help;
    std::vector<std::pair<std::string, double>> samples;  // controller, value
};

// The families in the order given, each sample in the order given; a family
// without samples is left out. Label values and HELP texts are escaped as the
// format asks; the text ends with a newline (empty when there is nothing).
std::string exposition(const std::vector<Gauge>& gauges);

// A value as the format writes it: whole numbers without a fraction, others
// in their shortest exact form, NaN, +Inf and -Inf.
std::string formatValue(double value);

// `value` with \ " and newline escaped for a label value.
std::string escapeLabelValue(std::string_view value);

// The samples of `metric` in earlier metrics text, by their controller label
// (for values carried over from the last run). Lines it cannot read are
// passed over: the text may be damaged or another program's.
std::map<std::string, double> samplesByController(std::string_view text, std::string_view metric);

}  // namespace qx84r::fleet
