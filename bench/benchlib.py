"""What bench/run and bench/installer share: the release builds, the sorted
file walks the corpora are made from, timing of one child, and the tables.

The corpora are made from this machine's own files; every walk is sorted
and every tar entry carries fixed times and owners, so a machine gives the
same sets every time (until its installed packages change).
"""
import os
import struct
import subprocess
import sys
import tarfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def log(msg):
    print(msg, file=sys.stderr, flush=True)


def run(cmd, **kw):
    log("+ " + " ".join(cmd))
    subprocess.run(cmd, check=True, **kw)


# ---------------------------------------------------------------------------
# Builds
# ---------------------------------------------------------------------------

def build_native(build, targets=("vak",)):
    """The release native build (vak and the given targets) in BUILD."""
    run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "--target"] + list(targets) + ["-j2"], stdout=subprocess.DEVNULL)
    return os.path.join(build, "vak")


def build_module(build, arch="i686"):
    """The release module (MinSizeRel, as shipped) in BUILD-mingw32 (i686)
    or BUILD-mingw64 (x86_64); returns its path."""
    tree = build + ("-mingw32" if arch == "i686" else "-mingw64")
    toolchain = os.path.join(ROOT, "cmake", f"mingw-{arch}.cmake")
    run(["cmake", "-S", ROOT, "-B", tree, "-G", "Ninja", "-DCMAKE_TOOLCHAIN_FILE=" + toolchain,
         "-DCMAKE_BUILD_TYPE=MinSizeRel", "-DVAK_TESTS=OFF"], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", tree, "--target", "quovexsfx", "-j2"], stdout=subprocess.DEVNULL)
    return os.path.join(tree, "quovexsfx.exe")


# ---------------------------------------------------------------------------
# Files of this machine
# ---------------------------------------------------------------------------

def walk_sorted(top):
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames.sort()
        for name in sorted(filenames):
            path = os.path.join(dirpath, name)
            if os.path.isfile(path) and not os.path.islink(path):
                yield path


def pe_machine(path):
    """The machine field of a Windows PE file (0x14c i386, 0x8664 x86_64),
    or None for anything else (the 16-bit NE files Wine ships too)."""
    try:
        with open(path, "rb") as f:
            head = f.read(64)
            if len(head) < 64 or head[:2] != b"MZ":
                return None
            f.seek(struct.unpack("<I", head[60:64])[0])
            sig = f.read(6)
    except OSError:
        return None
    if len(sig) < 6 or sig[:4] != b"PE\0\0":
        return None
    return struct.unpack("<H", sig[4:6])[0]


# Where the Wine packages put their Windows programs and libraries.
WINE_PE_DIRS = {0x14C: "/usr/lib/i386-linux-gnu/wine/i386-windows",
                0x8664: "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"}


def wine_pe_files(machine, max_size=16 << 20):
    """The PE files of one machine that Wine installs, sorted."""
    for p in walk_sorted(WINE_PE_DIRS[machine]):
        if os.path.getsize(p) <= max_size and pe_machine(p) == machine:
            yield p


def take_files(files, limit, total=0):
    """Files in order while they fit in LIMIT bytes (one that does not fit
    is passed over); returns (list, total)."""
    taken = []
    for p in files:
        try:
            size = os.path.getsize(p)
        except OSError:
            continue
        if total + size > limit or not os.access(p, os.R_OK):
            continue
        taken.append(p)
        total += size
    return taken, total


def make_tar(path, files, limit, name=None):
    """A tar of FILES (in order, up to LIMIT bytes of tar) with fixed times
    and owners. NAME maps a file to its name in the tar (default: the path
    without its leading /). Made once: an existing tar is kept."""
    if os.path.exists(path):
        return
    tmp = path + ".tmp"
    total = 0
    with tarfile.open(tmp, "w", format=tarfile.GNU_FORMAT) as tar:
        for p in files:
            size = os.path.getsize(p)
            if total + size + 1024 > limit:
                continue
            info = tarfile.TarInfo(name(p) if name else p.lstrip("/"))
            info.size, info.mtime, info.mode = size, 0, 0o644
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            try:
                with open(p, "rb") as f:
                    tar.addfile(info, f)
            except OSError:
                continue
            total += size + 512 + (-size % 512)
            if total > limit - (64 << 10):
                break
    os.rename(tmp, path)


# ---------------------------------------------------------------------------
# Timing and tables
# ---------------------------------------------------------------------------

def time_once(cmd, cwd=None, stdout=subprocess.DEVNULL, check=True, env=None):
    """CPU seconds (user + system, the child and what it waited for) and
    wall seconds of one run; with check=False also the exit code."""
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=stdout, stderr=subprocess.DEVNULL, cwd=cwd, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - t0
    if not check:
        return usage.ru_utime + usage.ru_stime, wall, proc.returncode
    if proc.returncode != 0:
        raise SystemExit(f"failed ({proc.returncode}): {' '.join(cmd)}")
    return usage.ru_utime + usage.ru_stime, wall


def table(title, header, rows):
    print()
    print(title)
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w) for i, (c, w) in enumerate(zip(r, widths)))
    print(line(header))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))
    sys.stdout.flush()


def load_note():
    """The machine's load when a figure was taken: a shared machine's wall
    times mean little without it."""
    try:
        with open("/proc/loadavg") as f:
            one, five, fifteen = f.read().split()[:3]
        return f"load average {one} {five} {fifteen} on {os.cpu_count()} cores"
    except OSError:
        return "load average unknown"
