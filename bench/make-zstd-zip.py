#!/usr/bin/env python3
"""Writes a ZIP archive whose files are Zstandard entries (method 93, version needed 6.3), each
one frame made by libzstd (through ctypes) at the given level, for the extraction benchmarks.
Folders become stored entries. Entries follow the sorted path list; times are fixed.
Usage: make-zstd-zip.py FOLDER ARCHIVE [LEVEL]"""
import ctypes
import ctypes.util
import os
import struct
import sys
import zlib

folder, archive = sys.argv[1], sys.argv[2]
level = int(sys.argv[3]) if len(sys.argv) > 3 else 3
lib = ctypes.CDLL(ctypes.util.find_library("zstd") or "libzstd.so.1")
lib.ZSTD_compressBound.restype = ctypes.c_size_t
lib.ZSTD_compressBound.argtypes = [ctypes.c_size_t]
lib.ZSTD_compress.restype = ctypes.c_size_t
lib.ZSTD_compress.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t,
                              ctypes.c_int]
lib.ZSTD_isError.argtypes = [ctypes.c_size_t]


def zstd(data):
    bound = lib.ZSTD_compressBound(len(data))
    out = ctypes.create_string_buffer(bound)
    n = lib.ZSTD_compress(out, bound, data, len(data), level)
    if lib.ZSTD_isError(n):
        sys.exit("libzstd failed")
    return out.raw[:n]


DOS_TIME, DOS_DATE = (12 << 11) | (34 << 5), ((2021 - 1980) << 9) | (6 << 5) | 15
paths = []
for root, dirs, files in os.walk(folder):
    dirs.sort()
    rel = os.path.relpath(root, folder)
    if rel != ".":
        paths.append(rel.replace(os.sep, "/") + "/")
    paths += [os.path.join(rel, f).replace(os.sep, "/").lstrip("./") if rel != "." else f
              for f in sorted(files)]
paths.sort()
central = []
with open(archive, "wb") as out:
    for name in paths:
        data = b"" if name.endswith("/") else open(os.path.join(folder, name), "rb").read()
        method, version = (0, 20) if name.endswith("/") else (93, 63)
        packed = data if method == 0 else zstd(data)
        crc = zlib.crc32(data)
        encoded = name.encode()
        offset = out.tell()
        out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, version, 0, method, DOS_TIME,
                              DOS_DATE, crc, len(packed), len(data), len(encoded), 0))
        out.write(encoded + packed)
        central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, version, 0, method,
                                   DOS_TIME, DOS_DATE, crc, len(packed), len(data), len(encoded),
                                   0, 0, 0, 0, 0x10 if name.endswith("/") else 0, offset)
                       + encoded)
    start = out.tell()
    for record in central:
        out.write(record)
    size = out.tell() - start
    out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(central), len(central), size,
                          start, 0))
