#!/usr/bin/env bash
# Every text the window can show has a Japanese translation, and the tree's
# .ts is in step with the sources: lupdate run over the sources into a copy
# of it finds nothing new, and lrelease reports every text finished.
#   translations_test.sh SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ts=$root/src/app/i18n/qx84r_ja.ts
cp "$ts" "$work/qx84r_ja.ts"
bash "$root/tools/translations.sh" "$work/qx84r_ja.ts"
lrelease=$(command -v /usr/lib/qt6/bin/lrelease lrelease 2>/dev/null | head -n 1)
report=$("$lrelease" "$work/qx84r_ja.ts" -qm "$work/qx84r_ja.qm" 2>&1)
echo "$report"
status=0
if ! grep -q ' 0 unfinished' <<<"$report"; then
    echo "FAIL: texts without a Japanese translation:"
    grep -B2 'type="unfinished"' "$work/qx84r_ja.ts" | grep '<source>' || true
    echo "(run tools/translations.sh, then translate them in src/app/i18n/qx84r_ja.ts)"
    status=1
fi
if ! cmp -s "$ts" "$work/qx84r_ja.ts"; then
    echo "FAIL: src/app/i18n/qx84r_ja.ts is not in step with the sources; run tools/translations.sh:"
    diff "$ts" "$work/qx84r_ja.ts" | head -n 40
    status=1
fi
# A translation keeps the places of its source: the same %N, each once.
python3 - "$ts" <<'PY' || status=1
import re, sys, xml.etree.ElementTree as ET
bad = 0
for m in ET.parse(sys.argv[1]).getroot().iter('message'):
    src, dst = m.findtext('source'), m.findtext('translation') or ''
    places = lambda t: sorted(re.findall(r'%[1-9]', t))
    if places(src) != places(dst):
        print(f"FAIL: {src!r} -> {dst!r}: the places differ")
        bad = 1
sys.exit(bad)
PY
exit $status
