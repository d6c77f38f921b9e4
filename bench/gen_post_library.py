#!/usr/bin/env python3
"""Writes media files and an iTunes property list that names them, for posting benchmarks.

    gen_post_library.py OUTDIR --tracks N --size BYTES [--seed N]

OUTDIR/Media holds N files of BYTES bytes each (a few names beyond ASCII and
with blanks, in the layout Artist/Album/NN Title.ext); OUTDIR/library.xml is
the property list with a music folder, a library persistent ID and one track
per file, located by percent-encoded file URLs as iTunes writes them.
"""

import argparse
import os
import random
import time
from pathlib import Path
from urllib.parse import quote
from xml.sax.saxutils import escape

WORDS = ["Love", "Night", "Blue", "Song", "River", "Light", "Café", "Über", "Noël", "Fire", "Dream", "Road"]
EXTENSIONS = [".mp3", ".m4a", ".mp3", ".flac"]


def file_url(path):
    return "file://" + quote(str(path), safe="/")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--tracks", type=int, required=True)
    ap.add_argument("--size", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()

    rng = random.Random(args.seed)
    out = Path(args.outdir).resolve()
    media = out / "Media"
    media.mkdir(parents=True, exist_ok=True)
    chunk = bytes(rng.getrandbits(8) for _ in range(min(args.size, 1 << 16)))
    old = time.time() - 3600
    entries = []
    for i in range(args.tracks):
        artist = "%s %s %03d" % (rng.choice(WORDS), rng.choice(WORDS), i // 200)
        album = "Album %02d" % (i // 12 % 100)
        name = "%02d %s %s %05d" % (i % 12 + 1, rng.choice(WORDS), rng.choice(WORDS), i)
        path = media / artist / album / (name + EXTENSIONS[i % len(EXTENSIONS)])
        path.parent.mkdir(parents=True, exist_ok=True)
        with open(path, "wb") as f:
            left = args.size
            while left > 0:
                f.write(chunk[:left])
                left -= len(chunk)
        os.utime(path, (old, old))
        entries.append((i + 1, "%016X" % rng.getrandbits(64), name, artist, album, path))

    with open(out / "library.xml", "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n')
        f.write("\t<key>Application Version</key><string>12.9</string>\n")
        f.write("\t<key>Music Folder</key><string>%s</string>\n" % escape(file_url(media) + "/"))
        f.write("\t<key>Library Persistent ID</key><string>%016X</string>\n" % rng.getrandbits(64))
        f.write("\t<key>Tracks</key>\n\t<dict>\n")
        for tid, pid, name, artist, album, path in entries:
            f.write("\t\t<key>%d</key>\n\t\t<dict>\n" % tid)
            f.write("\t\t\t<key>Track ID</key><integer>%d</integer>\n" % tid)
            f.write("\t\t\t<key>Name</key><string>%s</string>\n" % escape(name))
            f.write("\t\t\t<key>Artist</key><string>%s</string>\n" % escape(artist))
            f.write("\t\t\t<key>Album</key><string>%s</string>\n" % escape(album))
            f.write("\t\t\t<key>Size</key><integer>%d</integer>\n" % args.size)
            f.write("\t\t\t<key>Persistent ID</key><string>%s</string>\n" % pid)
            f.write("\t\t\t<key>Location</key><string>%s</string>\n" % escape(file_url(path)))
            f.write("\t\t</dict>\n")
        f.write("\t</dict>\n\t<key>Playlists</key>\n\t<array>\n")
        f.write("\t\t<dict>\n\t\t\t<key>Name</key><string>Library</string>\n\t\t\t<key>Playlist ID</key>"
                "<integer>1</integer>\n\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n")
        for tid, *_ in entries:
            f.write("\t\t\t\t<dict><key>Track ID</key><integer>%d</integer></dict>\n" % tid)
        f.write("\t\t\t</array>\n\t\t</dict>\n\t</array>\n</dict>\n</plist>\n")


if __name__ == "__main__":
    main()
