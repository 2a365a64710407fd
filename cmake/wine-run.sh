#!/usr/bin/env bash
# Runs a Windows program under Wine, headless and quiet.
# Usage: wine-run.sh WINEPREFIX PROGRAM [ARGUMENT...]
#
# The Wine prefix is created on first use. Wine's background processes
# (wineserver, winedevice.exe) are started here with their output detached:
# started by the program's own Wine process they would inherit its output
# pipe and hold it open after the program ends. The server stays up for a
# minute after its last client; `wineserver -k` ends it at once.
set -euo pipefail

prefix=$1
shift
wine_dir=/usr/lib/wine
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$prefix"
# Detached: no standard stream, and not the lock either.
detached() {
    "$@" </dev/null >/dev/null 2>&1 9>&-
}

# One runner at a time sets Wine up; the others wait for it.
{
    flock 9
    started=0
    detached "$wine_dir/wineserver" -p60 && started=1
    if [[ ! -f $prefix/.ready ]]; then
        detached "$wine_dir/wine64" wineboot -i
        # A crashing program must fail, not wait for a debugger.
        detached "$wine_dir/wine64" reg add \
            'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
            /v Debugger /d 'no-debugger.exe' /f
        touch "$prefix/.ready"
    elif ((started)); then
        detached "$wine_dir/wine64" wineboot
    fi
} 9>"$prefix.lock"

exec "$wine_dir/wine64" "$@"
