#!/usr/bin/env python3
"""Tests of scripts/check_layers.py: the tree as it is passes, and each of a
table of includes that point up a layer fails the check, naming the file.

    check_layers_test.py ROOT
"""
import os
import shutil
import subprocess
import sys
import tempfile

# (file, include that must be refused): the crossings the layers exist to
# prevent, one per boundary.
CROSSINGS = [
    ("unpack/lz_decoder.cpp", "archive/archive_reader.h"),      # decoder reading the archive
    ("unpack/ppm_decoder.cpp", "io/error_reporter.h"),          # decoder reporting
    ("crypt/key_derivation.cpp", "io/error_reporter.h"),        # transform reporting
    ("crypt/sha1.cpp", "platform/runtime.h"),                   # transform reaching the system
    ("support/memory.cpp", "platform/runtime.h"),               # runtime above the platform
    ("support/strings.cpp", "io/message_catalog.h"),            # runtime reaching the texts
    ("platform/posix/files_posix.cpp", "io/disk_file.h"),       # platform reaching the file layer
    ("io/periodic_yield.cpp", "script/sfx_state.h"),            # reporting reaching the installer
    ("io/disk_file.cpp", "archive/archive_reader.h"),           # files reaching the container
    ("archive/volumes.cpp", "extract/extraction_run.h"),        # container reaching extraction
    ("archive/archive_reader.h", "extract/extract_options.h"),
    ("extract/overwrite.cpp", "script/sfx_state.h"),            # extraction reaching the installer
    ("script/setup_program.cpp", "ui/sfx_windows.h"),           # script reaching the dialogs
    ("ui/prompt_dialogs_win32.cpp", "app/run_flow.h"),          # dialogs reaching the run flow
    ("app/run_flow.cpp", "tools/pack/lz_encoder.h"),            # the module reaching the tools
]

FOLDERS = ["support", "platform", "crypt", "unpack", "io", "archive", "extract", "script", "ui",
           "app", "tools", "resources", "scripts"]


def run_check(root, script):
    return subprocess.run([sys.executable, script, root], capture_output=True, text=True)


def main():
    root = os.path.abspath(sys.argv[1])
    failures = []
    result = run_check(root, os.path.join(root, "scripts", "check_layers.py"))
    if result.returncode != 0:
        failures.append("the tree itself fails the check:\n" + result.stdout)

    with tempfile.TemporaryDirectory() as work:
        for folder in FOLDERS:
            shutil.copytree(os.path.join(root, folder), os.path.join(work, folder))
        script = os.path.join(work, "scripts", "check_layers.py")
        for path, include in CROSSINGS:
            target = os.path.join(work, path)
            with open(target, encoding="utf-8") as f:
                original = f.read()
            with open(target, "w", encoding="utf-8") as f:
                f.write(f'#include "{include}"\n' + original)
            result = run_check(work, script)
            with open(target, "w", encoding="utf-8") as f:
                f.write(original)
            if result.returncode != 1 or f"{path}:1: includes {include}" not in result.stdout:
                failures.append(f"{path} including {include} was not refused "
                                f"(exit {result.returncode}):\n{result.stdout}")

    for failure in failures:
        print("FAIL:", failure)
    print(f"check_layers_test: {len(CROSSINGS) + 1 - len(failures)} of {len(CROSSINGS) + 1} cases pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
