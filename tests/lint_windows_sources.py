#!/usr/bin/env python3
"""clang-tidy, with the checks of .clang-tidy, over the sources that have code
only Windows compiles (a _WIN32 block), as the Windows build compiles them:
the lint suite sees the Linux build only.

Usage: lint_windows_sources.py <clang-tidy> <build dir> <source dir> <work dir>
       <target> [<system include dir>...]

The compile commands are the build's own, for clang as the MinGW-w64 target
(its system headers named, a GCC-only flag dropped). Exits 1 with the findings
when there are any, 0 otherwise.
"""
import concurrent.futures
import json
import os
import subprocess
import sys

GCC_ONLY_FLAGS = ("-fno-keep-inline-dllexport",)


def main():
    tidy, build, source, work, target = sys.argv[1:6]
    includes = sys.argv[6:]
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    source = os.path.realpath(source) + os.sep
    chosen = {}
    for entry in commands:
        path = os.path.realpath(entry["file"])
        if not path.startswith(source) or path in chosen:
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            if "_WIN32" not in f.read():
                continue
        for flag in GCC_ONLY_FLAGS:
            entry["command"] = entry["command"].replace(" " + flag, "")
        chosen[path] = entry
    if not chosen:
        print("no source with code for Windows only in the compile commands")
        return 1
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(list(chosen.values()), f)
    extra = ["--extra-arg=--target=" + target]
    extra += ["--extra-arg=-isystem" + include for include in includes]

    def run(path):
        done = subprocess.run([tidy, "-p", work, "--quiet", *extra, path],
                              capture_output=True, text=True, check=False)
        return path, done.returncode, done.stdout

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        for path, code, output in pool.map(run, sorted(chosen)):
            shown = os.path.relpath(path, source)
            if code != 0:
                failed += 1
                print(f"FAILED {shown}\n{output}")
            else:
                print(f"ok {shown}")
    print(f"{len(chosen) - failed} of {len(chosen)} sources clean")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
