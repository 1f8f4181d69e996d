#!/usr/bin/env bash
# Opens a page of vek-report (scripts/sweep-report.py in the source tree) in headless Chromium
# (Debian's chromium package, which scripts/setup.sh leaves out for its size: apt-get install
# chromium) and fails unless every image of the page loaded; then takes a screenshot of the page
# and checks that it decodes. The package installs it as share/talvex/check-report-in-browser.sh.
#
#   check-report-in-browser.sh REPORT.html [SCREENSHOT.png]
#
# The screenshot defaults to REPORT.png beside the page. The browser runs with a new, empty
# profile that is removed afterwards, and without the network features it would otherwise use.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 REPORT.html [SCREENSHOT.png]" >&2
  exit 2
fi
report=$1
screenshot=${2:-${report%.html}.png}
if [ ! -f "$report" ]; then
  echo "check-report-in-browser: no such file: $report" >&2
  exit 2
fi
url=$(/usr/bin/python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).resolve().as_uri())' "$report")

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync "--user-data-dir=$profile")
if [ "$(id -u)" -eq 0 ]; then
  flags+=(--no-sandbox) # Chromium refuses to run as root inside its sandbox
fi

# The page marks its body with data-images-loaded="LOADED/ALL" once it has loaded.
dom=$(chromium "${flags[@]}" --virtual-time-budget=20000 --dump-dom "$url" 2>/dev/null)
loaded=$(grep -o 'data-images-loaded="[0-9]*/[0-9]*"' <<<"$dom" | head -n 1 | cut -d'"' -f2)
if [ -z "$loaded" ] || [ "${loaded%/*}" != "${loaded#*/}" ] || [ "${loaded#*/}" = 0 ]; then
  echo "check-report-in-browser: the images did not all load (loaded/all: ${loaded:-none})" >&2
  exit 1
fi

chromium "${flags[@]}" --virtual-time-budget=20000 --hide-scrollbars --window-size=1280,4200 \
  "--screenshot=$(realpath -m "$screenshot")" "$url" >/dev/null 2>&1
/usr/bin/python3 - "$screenshot" <<'PYTHON'
import sys
from PIL import Image

with Image.open(sys.argv[1]) as image:
    image.load()
    colours = image.convert("RGB").getcolors(1 << 24)
    if image.format != "PNG" or len(colours) < 16:
        sys.exit(f"check-report-in-browser: the screenshot {sys.argv[1]} is blank or no PNG")
PYTHON
echo "check-report-in-browser: all $loaded images loaded; screenshot $screenshot"
