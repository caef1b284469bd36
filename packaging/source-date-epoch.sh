#!/bin/sh
# Prints the time the downloads and packages give their files, in seconds
# since 1970: SOURCE_DATE_EPOCH if it is set, else the time of the last
# commit, else (a source tree without git) the date of the newest entry in
# debian/changelog. So what is built does not depend on when it was built.
#   packaging/source-date-epoch.sh
set -eu
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
    exit 0
fi
here=$(dirname "$0")
if epoch=$(git -C "$here" log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
    echo "$epoch"
    exit 0
fi
date=$(sed -n 's/^ -- .*>  //p' "$here/debian/changelog" | head -n 1)
date -u -d "$date" +%s
