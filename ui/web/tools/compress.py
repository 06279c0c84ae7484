"""Writes NAME.gz and NAME.br beside each file named, for static hosts that serve precompressed
copies. Both are reproducible: the same file gives the same bytes (no time or name in the gzip
header).

usage: compress.py FOLDER NAME..."""
import gzip
import os
import sys

import brotli


def write(path, data):
    # Through a temporary name, so that an interrupted build leaves no half-written copy.
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def main():
    folder, names = sys.argv[1], sys.argv[2:]
    for name in names:
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            data = f.read()
        write(path + ".gz", gzip.compress(data, compresslevel=9, mtime=0))
        write(path + ".br", brotli.compress(data, quality=11))
    return 0


if __name__ == "__main__":
    sys.exit(main())
