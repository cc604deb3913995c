#!/usr/bin/env bash
# Brings the window's translations in step with the sources:
#
#   tools/translations.sh [TS_FILE]
#
# Runs Qt's lupdate over src/ into TS_FILE (default: the tree's
# src/app/i18n/qx84r_ja.ts). It finds the window's tr() and translate() calls
# and the core's QX84R_TEXT sentences; texts gone from the sources are dropped,
# new ones come in unfinished, to be translated in Qt Linguist or by hand.
# qx84rctl's texts are not taken: it stays in English for the scripts that
# read it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ts=${1:-$root/src/app/i18n/qx84r_ja.ts}
lupdate=$(command -v /usr/lib/qt6/bin/lupdate lupdate 2>/dev/null | head -n 1) || true
[ -n "$lupdate" ] || {
    echo "translations: lupdate is missing (Debian: qt6-l10n-tools)" >&2
    exit 2
}
# What the window shows: its own folder and the Qt-free libraries beneath it.
dirs=()
for d in table files protocol transfer link io fleet report print app; do dirs+=("$root/src/$d"); done
exec "$lupdate" -silent -no-obsolete -locations none -target-language ja_JP \
    -tr-function-alias QT_TRANSLATE_NOOP+=QX84R_TEXT \
    -I "$root/src" -extensions cpp,h "${dirs[@]}" -ts "$ts"
