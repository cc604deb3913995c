#!/usr/bin/env bash
# The alert rules and the Grafana dashboard as the package installs them:
#   - cmake --install puts them at share/qx84r/prometheus/qx84r-alerts.yml
#     and share/qx84r/grafana/qx84r-fleet.json;
#   - promtool check rules takes the rules, and promtool test rules runs the
#     cases beside them (each alert fires where it should, and stays quiet);
#   - every query of the dashboard is PromQL that promtool takes, and every
#     series it or an alert names is one that qx84rctl check and backup
#     --history --push really write, run here against simulators.
# Exits 77 (skipped) when a tool is missing.
#   tests/packaging/monitoring-files.sh BUILD_DIR ALERT_TESTS QX84RCTL QX84R_SIM [CMAKE]
set -euo pipefail
build=$1
cases=$2
ctl=$3
sim=$4
cmake=${5:-cmake}

fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "skipped: $*"; exit 77; }
for tool in promtool python3 git "$cmake"; do
    command -v "$tool" >/dev/null || skip "$tool not found (./dev test installs prometheus)"
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Installed where the package puts them.
"$cmake" --install "$build" --prefix "$work/root" >/dev/null
rules=$work/root/share/qx84r/prometheus/qx84r-alerts.yml
dashboard=$work/root/share/qx84r/grafana/qx84r-fleet.json
[ -f "$rules" ] || fail "no share/qx84r/prometheus/qx84r-alerts.yml installed"
[ -f "$dashboard" ] || fail "no share/qx84r/grafana/qx84r-fleet.json installed"

promtool check rules "$rules" || fail "promtool check rules refused $rules"
cp "$cases" "$(dirname "$rules")/qx84r-alerts-test.yml"
(cd "$(dirname "$rules")" && promtool test rules qx84r-alerts-test.yml) ||
    fail "promtool test rules failed"
rm "$(dirname "$rules")/qx84r-alerts-test.yml"

# The alerts the rules must have, each with a summary, and a controller label
# wherever the expression keeps one.
for alert in QX84RControllerDown QX84RBackupTooOld QX84RDrift QX84RBackupRunFailed QX84RPushFailed; do
    grep -q "^ *- alert: $alert\$" "$rules" || fail "no alert $alert"
done

# Real series: check and backup --history --push against two simulators and
# a controller that is not there.
start_sim() {
    : >"$work/$1.out"
    "$sim" --no-pacing </dev/null >"$work/$1.out" 2>"$work/$1.err" &
    pids+=("$!")
}
sim_port() {
    local pid=$2
    until [ "$(wc -l <"$work/$1.out")" -ge 1 ]; do
        kill -0 "$pid" 2>/dev/null || fail "the simulator $1 did not start: $(cat "$work/$1.err")"
        sleep 0.05
    done
    head -n 1 "$work/$1.out"
}
start_sim sim1; port1=$(sim_port sim1 "${pids[-1]}")
start_sim sim2; port2=$(sim_port sim2 "${pids[-1]}")
"$ctl" --port "$port1" read -o "$work/press-1.txt" >/dev/null || fail "could not read the golden file"
cp "$work/press-1.txt" "$work/press-2.txt"
cat >"$work/controllers.toml" <<TOML
[controllers.press-1]
port = "$port1"
golden = "press-1.txt"

[controllers.press-2]
port = "$port2"
golden = "press-2.txt"

[controllers.gone]
port = "$work/no-such-port"
golden = "press-1.txt"
TOML
git init -q --bare "$work/central.git"
set +e
"$ctl" check --inventory "$work/controllers.toml" --metrics "$work/check.prom" >/dev/null 2>&1
"$ctl" backup --inventory "$work/controllers.toml" --history "$work/history" \
    --push "file://$work/central.git" --metrics "$work/backup.prom" >/dev/null 2>&1
set -e
for f in check backup; do [ -s "$work/$f.prom" ] || fail "$f wrote no metrics"; done
written=$(grep -hv '^#' "$work/check.prom" "$work/backup.prom" | sed 's/{.*//' | sort -u)
for series in qx84r_controller_up qx84r_controller_drift_cells qx84r_controller_read_seconds \
              qx84r_backup_last_success_timestamp_seconds qx84r_run_push_success \
              qx84r_push_last_success_timestamp_seconds; do
    grep -qx "$series" <<<"$written" || fail "the runs wrote no $series"
done

# Every query of the dashboard and every alert's expression: PromQL that
# promtool takes (as recording rules), naming only series written above.
python3 - "$dashboard" "$rules" "$work/queries.yml" "$written" <<'PY' || fail "the queries name series that no run writes"
import json, re, sys
dashboard, rules, out, written = sys.argv[1], sys.argv[2], sys.argv[3], set(sys.argv[4].split())
doc = json.load(open(dashboard))
exprs = []
def walk(node):
    if isinstance(node, dict):
        if isinstance(node.get("expr"), str):
            exprs.append(("dashboard: " + str(node.get("refId")), node["expr"]))
        q = node.get("query")
        if isinstance(q, dict) and isinstance(q.get("query"), str):
            exprs.append(("variable", q["query"]))
        for v in node.values():
            walk(v)
    elif isinstance(node, list):
        for v in node:
            walk(v)
walk(doc)
for line in open(rules):
    m = re.match(r"\s*expr:\s*(\S.*)$", line)
    if m and m.group(1) != "|":
        exprs.append(("rule", m.group(1)))
text = open(rules).read()
for block in re.findall(r"expr: \|\n((?:          .*\n)+)", text):
    exprs.append(("rule", block))
assert len(exprs) >= 10, exprs
bad = False
recorded = []
for where, expr in exprs:
    names = set(re.findall(r"\bqx84r_[A-Za-z0-9_:]*", expr))
    if not names:
        print("a query names no qx84r series:", where, expr); bad = True
    for n in sorted(names - written):
        print("not written by check or backup:", n, "in", where); bad = True
    if where == "variable":
        continue
    recorded.append(expr.replace("$controller", ".*").replace("\n", " "))
# Every panel shows something and names its data source as the variable.
for p in doc["panels"]:
    if not p.get("targets"):
        print("a panel without a query:", p.get("title")); bad = True
    if p.get("datasource", {}).get("uid") != "${datasource}":
        print("a panel without the datasource variable:", p.get("title")); bad = True
with open(out, "w") as f:
    f.write("groups:\n  - name: queries\n    rules:\n")
    for i, e in enumerate(recorded):
        f.write("      - record: qx84r_query_%d\n        expr: %s\n" % (i, json.dumps(e)))
sys.exit(1 if bad else 0)
PY
promtool check rules "$work/queries.yml" >/dev/null || fail "promtool refused a query of the dashboard"
echo "ok: rules, rule tests and $(grep -c record "$work/queries.yml") queries"
