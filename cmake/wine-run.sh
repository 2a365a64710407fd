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
{
    flock 9
    started=0
    "$wine_dir/wineserver" -p60 </dev/null >/dev/null 2>&1 && started=1
    if [[ ! -f $prefix/.ready ]]; then
        "$wine_dir/wine64" wineboot -i </dev/null >/dev/null 2>&1
        # A crashing program must fail, not wait for a debugger.
        "$wine_dir/wine64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
            /v Debugger /d 'no-debugger.exe' /f </dev/null >/dev/null 2>&1
        touch "$prefix/.ready"
    elif ((started)); then
        "$wine_dir/wine64" wineboot </dev/null >/dev/null 2>&1
    fi
} 9>"$prefix.lock"

exec "$wine_dir/wine64" "$@"
