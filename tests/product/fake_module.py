#!/usr/bin/env python3
"""Writes a small stand-in for the self-extractor module: a PE32 image that
vak accepts as one of its modules, for the product tests of the native
build, where the real module (a MinGW build) is not at hand. It never runs;
only its layout and resources matter.

    fake_module.py OUT [--checksum] [--damage KIND]

The image: headers (0x400 bytes), .text (0x200 bytes of 0xCC), .rsrc and
.reloc, file alignment 0x200, section alignment 0x1000. Its resources are
the module's own kinds (resources/module.rc): the start dialog STARTDLG, a
string table block, the icon group 100 with one 16-pixel image, the logo
bitmap 101 and the manifest 1. The PE checksum field is 0 unless
--checksum is given (then it holds the image's checksum, as a linker
writes it). The resource tree and the checksum are written here by hand,
independently of vak's own code.

--damage writes a malformed variant, one thing changed:
  header-after-sections  the PE header and section table copied after the
                         sections and e_lfanew pointing there
  headers-beyond-file    SizeOfHeaders larger than the file
  shared-subtables       a resource tree of three 4096-entry tables, each
                         entry of the first two pointing at the next table
                         (4096^3 resources in 98 KB)
  no-start-dialog        the dialog named OTHERDLG
"""
import struct
import sys

from pe_check import pe_checksum

FILE_ALIGN, SECTION_ALIGN, HEADERS = 0x200, 0x1000, 0x400
TEXT_RVA, RSRC_RVA = 0x1000, 0x2000


def align(v, to):
    return (v + to - 1) // to * to


def icon_image():
    header = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"\x80\x40\x20\xff" * 256 + bytes(4 * 16)


def logo_bitmap():
    # 2x2, 24 bits: rows of 8 bytes (6 and 2 of padding).
    return struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0) + bytes(16)


def string_block():
    # Sixteen counted UTF-16 strings; the first "Quovex", the rest empty.
    text = "Quovex".encode("utf-16-le")
    return struct.pack("<H", 6) + text + b"\0\0" * 15


MANIFEST = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
            b'<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">\r\n'
            b'</assembly>\r\n')


def resources(dialog_name):
    group = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHIH", 16, 16, 0, 0, 1, 32, len(icon_image()), 1)
    return [
        (2, 101, logo_bitmap()),
        (3, 1, icon_image()),
        (5, dialog_name, b"\x00" * 24),
        (6, 7, string_block()),
        (14, 100, group),
        (24, 1, MANIFEST),
    ]


def resource_tree(items, rva):
    """Three levels (type, name, language 0x409): tables breadth first, the
    name strings, the data entries, then the data (8-aligned)."""
    def order(key):
        return (0, key, 0) if isinstance(key, str) else (1, "", key)
    types = sorted({t for t, _, _ in items}, key=order)
    names = {t: sorted([n for tt, n, _ in items if tt == t], key=order) for t in types}
    data = {(t, n): d for t, n, d in items}
    size = 16 + 8 * len(types)
    name_tables = {}
    for t in types:
        name_tables[t] = size
        size += 16 + 8 * len(names[t])
    lang_tables = {}
    for t in types:
        for n in names[t]:
            lang_tables[(t, n)] = size
            size += 24
    strings = {}
    for t in types:
        for n in names[t]:
            if isinstance(n, str):
                strings[n] = size
                size += 2 + 2 * len(n)
    size = align(size, 4)
    entries = size
    size += 16 * len(items)
    out = bytearray(size)

    def table(at, keys):
        named = sum(isinstance(k, str) for k in keys)
        struct.pack_into("<IIHHHH", out, at, 0, 0, 0, 0, named, len(keys) - named)

    def key_field(k):
        return 0x80000000 | strings[k] if isinstance(k, str) else k

    for s, at in strings.items():
        struct.pack_into("<H", out, at, len(s))
        out[at + 2:at + 2 + 2 * len(s)] = s.encode("utf-16-le")
    table(0, types)
    leaf = 0
    for i, t in enumerate(types):
        struct.pack_into("<II", out, 16 + 8 * i, key_field(t), 0x80000000 | name_tables[t])
        table(name_tables[t], names[t])
        for j, n in enumerate(names[t]):
            struct.pack_into("<II", out, name_tables[t] + 16 + 8 * j, key_field(n), 0x80000000 | lang_tables[(t, n)])
            lt = lang_tables[(t, n)]
            table(lt, [0x409])
            entry = entries + 16 * leaf
            leaf += 1
            struct.pack_into("<II", out, lt + 16, 0x409, entry)
            out.extend(bytes(align(len(out), 8) - len(out)))
            blob = data[(t, n)]
            struct.pack_into("<IIII", out, entry, rva + len(out), len(blob), 0, 0)
            out.extend(blob)
    return bytes(out)


def shared_tree(rva):
    """Three tables of 4096 entries; every entry of the root points at the
    second table, every entry of that at the third, every entry of the
    third at one data entry of four bytes."""
    n = 4096
    tables = [0, 16 + 8 * n, 2 * (16 + 8 * n)]
    entry = 3 * (16 + 8 * n)
    out = bytearray(entry + 16 + 8)
    for level, at in enumerate(tables):
        struct.pack_into("<IIHHHH", out, at, 0, 0, 0, 0, 0, n)
        for i in range(n):
            target = 0x80000000 | tables[level + 1] if level < 2 else entry
            struct.pack_into("<II", out, at + 16 + 8 * i, i + 1, target)
    struct.pack_into("<IIII", out, entry, rva + entry + 16, 4, 0, 0)
    return bytes(out)


def image(tree, checksum):
    text = b"\xcc" * 0x200
    reloc = struct.pack("<II", TEXT_RVA, 8)
    rsrc_raw = align(len(tree), FILE_ALIGN)
    reloc_rva = RSRC_RVA + align(len(tree), SECTION_ALIGN)
    image_size = reloc_rva + SECTION_ALIGN
    sections = [
        (b".text", 0x200, TEXT_RVA, 0x200, HEADERS, 0x60000020),
        (b".rsrc", len(tree), RSRC_RVA, rsrc_raw, HEADERS + 0x200, 0x40000040),
        (b".reloc", len(reloc), reloc_rva, FILE_ALIGN, HEADERS + 0x200 + rsrc_raw, 0x42000040),
    ]
    dirs = [(0, 0)] * 16
    dirs[2] = (RSRC_RVA, len(tree))
    dirs[5] = (reloc_rva, len(reloc))
    head = bytearray(HEADERS)
    head[0:2] = b"MZ"
    struct.pack_into("<I", head, 0x3C, 0x40)
    struct.pack_into("<IHHIIIHH", head, 0x40, 0x4550, 0x14C, len(sections), 0, 0, 0, 224, 0x0102)
    opt = struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 2, 30, 0x200, rsrc_raw + FILE_ALIGN, 0,
                      TEXT_RVA, TEXT_RVA, RSRC_RVA, 0x400000, SECTION_ALIGN, FILE_ALIGN, 4, 0, 0, 0, 4, 0,
                      0, image_size, HEADERS, 0, 2, 0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    opt += b"".join(struct.pack("<II", *d) for d in dirs)
    head[0x58:0x58 + len(opt)] = opt
    at = 0x58 + 224
    for name, vsize, rva, raw, offset, flags in sections:
        struct.pack_into("<8sIIIIIIHHI", head, at, name, vsize, rva, raw, offset, 0, 0, 0, 0, flags)
        at += 40
    out = bytearray(head) + text + tree + bytes(rsrc_raw - len(tree)) + reloc + bytes(FILE_ALIGN - len(reloc))
    if checksum:
        struct.pack_into("<I", out, 0x58 + 64, pe_checksum(out, 0x58 + 64))
    return out


def main():
    args = sys.argv[1:]
    path = args[0]
    damage = args[args.index("--damage") + 1] if "--damage" in args else ""
    tree = shared_tree(RSRC_RVA) if damage == "shared-subtables" else resource_tree(
        resources("OTHERDLG" if damage == "no-start-dialog" else "STARTDLG"), RSRC_RVA)
    out = image(tree, "--checksum" in args)
    if damage == "header-after-sections":
        head = out[0x40:0x58 + 224 + 3 * 40]
        struct.pack_into("<I", out, 0x3C, len(out))
        out += head
    elif damage == "headers-beyond-file":
        struct.pack_into("<I", out, 0x58 + 60, len(out) + 0x1000)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
