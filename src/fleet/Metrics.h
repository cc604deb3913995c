// Metrics for monitoring in the Prometheus text exposition format (version
// 0.0.4), as the node exporter's textfile collector reads them: one gauge
// family per metric, each with its HELP and TYPE lines once, a sample per
// controller labelled command="check" or "backup" (so that the files of both
// can lie in one folder) and controller="NAME"; the series of the run as a
// whole have the command label alone.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx84r::fleet {

inline constexpr const char* kUpMetric = "qx84r_controller_up";
inline constexpr const char* kReadSecondsMetric = "qx84r_controller_read_seconds";
inline constexpr const char* kDriftCellsMetric = "qx84r_controller_drift_cells";
inline constexpr const char* kLastSuccessMetric = "qx84r_backup_last_success_timestamp_seconds";
// The run as a whole.
inline constexpr const char* kRunTimeMetric = "qx84r_run_last_timestamp_seconds";
inline constexpr const char* kRunSuccessMetric = "qx84r_run_success";
inline constexpr const char* kRunHistoryMetric = "qx84r_run_history_recorded";
// backup --push: whether the run's push left the server with main, and when
// one last did.
inline constexpr const char* kRunPushMetric = "qx84r_run_push_success";
inline constexpr const char* kPushLastSuccessMetric = "qx84r_push_last_success_timestamp_seconds";

struct Gauge {
    std::string name;  // a metric name: [a-zA-Z_:][a-zA-Z0-9_:]*
    std::string help;
    // controller, value; the controller "" is the run as a whole (no
    // controller label).
    std::vector<std::pair<std::string, double>> samples;
};

// The families in the order given, each sample in the order given and
// labelled command="COMMAND"; a family without samples is left out. Label
// values and HELP texts are escaped as the format asks; the text ends with a
// newline (empty when there is nothing).
std::string exposition(const std::vector<Gauge>& gauges, std::string_view command);

// A value as the format writes it: whole numbers without a fraction, others
// in their shortest exact form, NaN, +Inf and -Inf.
std::string formatValue(double value);

// `value` with \ " and newline escaped for a label value.
std::string escapeLabelValue(std::string_view value);

// The samples of `metric` of `command` in earlier metrics text, by their
// controller label (for values carried over from the last run); a sample
// without a command label is taken too (an earlier version's file). Lines it
// cannot read are passed over: the text may be damaged or another program's.
std::map<std::string, double> samplesByController(std::string_view text, std::string_view metric,
                                                  std::string_view command);

// The run's own sample of `metric` of `command` (the one without a
// controller label) in earlier metrics text; nullopt when there is none.
std::optional<double> runSample(std::string_view text, std::string_view metric,
                                std::string_view command);

// Every controller that has a sample of `command` in earlier metrics text, in
// the order they first appear.
std::vector<std::string> controllersIn(std::string_view text, std::string_view command);

// Completes the families from `earlier`, the text the file held before the
// run: a controller of `order` without a sample in a family takes the one it
// had there, if it had one (a controller the run did not read, or did not
// finish). Then each family holds the controllers of `order` alone, in that
// order, after the run's own sample ("").
void keepEarlier(std::vector<Gauge>& gauges, std::string_view earlier, std::string_view command,
                 const std::vector<std::string>& order);

}  // namespace qx84r::fleet
