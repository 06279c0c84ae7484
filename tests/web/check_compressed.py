"""The site's compressed copies: each file of the site but the face has NAME.gz and NAME.br
beside it, each decompresses to the file as it is now, the gzip header carries no time (the same
build gives the same bytes), and no copy stands without its file.

usage: check_compressed.py SITE"""
import gzip
import os
import sys

import brotli


def main():
    site = sys.argv[1]
    faults = []
    files = []
    for folder, _, names in os.walk(site):
        files += [os.path.relpath(os.path.join(folder, name), site) for name in names]
    originals = {f for f in files if not f.endswith((".gz", ".br"))}
    for name in sorted(files):
        if name.endswith((".gz", ".br")) and name[:-3] not in originals:
            faults.append(f"{name}: a copy of no file of the site")
    for name in sorted(originals):
        if name.endswith(".woff2"):
            continue
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        for suffix, decompress in ((".gz", gzip.decompress), (".br", brotli.decompress)):
            path = os.path.join(site, name + suffix)
            if not os.path.exists(path):
                faults.append(f"{name}{suffix}: missing")
                continue
            with open(path, "rb") as f:
                copy = f.read()
            try:
                same = decompress(copy) == data
            except Exception as error:  # whatever the format's reader says of a broken copy
                same = False
                faults.append(f"{name}{suffix}: {error}")
            if not same:
                faults.append(f"{name}{suffix}: not the file's bytes")
            if suffix == ".gz" and copy[4:8] != b"\0\0\0\0":
                faults.append(f"{name}{suffix}: a time in its header")
    for fault in faults:
        print(fault)
    print(f"{len(originals)} files, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
