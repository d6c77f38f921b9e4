#!/usr/bin/env python3
"""Writes a small music library of real files and the iTunes property list naming them.

    gen_demo_library.py OUTDIR [--tracks N] [--seed N]

OUTDIR/Music/Artist/Album/NN Title.mp3|.aiff are tiny valid media files: MP3
files of a few silent MPEG-1 Layer III frames after an ID3v2 tag, and AIFF
files of a short tone. OUTDIR/iTunes Music Library.xml lists them the way
iTunes does (track dictionaries with percent-encoded file URLs, a master
playlist and a few smaller ones). Running it again with more tracks keeps the
files already there untouched, so only the new ones are newer than a
server's copies; the property list is replaced atomically.
"""

import argparse
import math
import os
import random
import struct
from pathlib import Path
from urllib.parse import quote
from xml.sax.saxutils import escape

ARTISTS = ["The Lanterns", "Mira Vale", "Northbound", "Café Noir", "Ørsted Quartet", "Los Caminos",
           "Yuki & the Tides", "Paper Kites Club", "Dmitri Volkov", "Blue Harbour"]
WORDS = ["Morning", "River", "Lights", "Echo", "Summer", "Glass", "Stone", "Winter", "Road", "Home",
         "Moon", "Ocean", "Silver", "Fire", "Dance", "Noël", "Mañana", "Straße"]
GENRES = ["Rock", "Pop", "Jazz", "Folk", "Electronic", "Classical"]


def id3_tag(title, artist, album):
    def frame(fid, text):
        body = b"\x03" + text.encode("utf-8")  # UTF-8 text
        return fid + struct.pack(">I", len(body)) + b"\x00\x00" + body
    frames = frame(b"TIT2", title) + frame(b"TPE1", artist) + frame(b"TALB", album)
    size = len(frames)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return b"ID3\x04\x00\x00" + syncsafe + frames


def mp3_bytes(title, artist, album, frames):
    # MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, mono, no CRC: 417-byte frames whose
    # all-zero side information decodes to silence.
    header = b"\xFF\xFB\x90\xC0"
    return id3_tag(title, artist, album) + (header + bytes(417 - 4)) * frames


def aiff_bytes(seconds, pitch):
    rate = 8000
    n = int(rate * seconds)
    samples = bytes(int(40 * math.sin(2 * math.pi * pitch * i / rate)) & 0xFF for i in range(n))
    # 8000 Hz as an 80-bit IEEE extended number.
    rate80 = b"\x40\x0B\xFA" + bytes(7)
    comm = b"COMM" + struct.pack(">IhIh", 18, 1, n, 8) + rate80
    ssnd = b"SSND" + struct.pack(">III", 8 + len(samples), 0, 0) + samples
    body = b"AIFF" + comm + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


def file_url(path):
    return "file://" + quote(str(path), safe="/")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--tracks", type=int, default=300)
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()

    out = Path(args.outdir).resolve()
    music = out / "Music"
    music.mkdir(parents=True, exist_ok=True)
    rng = random.Random(args.seed)
    library_pid = "%016X" % rng.getrandbits(64)

    tracks = []
    for i in range(args.tracks):
        artist = ARTISTS[i // 30 % len(ARTISTS)]
        album = "%s %s" % (rng.choice(WORDS), rng.choice(WORDS))
        number = i % 12 + 1
        title = "%s %s" % (rng.choice(WORDS), rng.choice(WORDS))
        ext = ".mp3" if i % 3 else ".aiff"
        path = music / artist / ("Album %02d" % (i // 12)) / ("%02d %s%s" % (number, title, ext))
        pid = "%016X" % rng.getrandbits(64)
        if not path.exists():
            path.parent.mkdir(parents=True, exist_ok=True)
            data = mp3_bytes(title, artist, album, 4 + i % 8) if ext == ".mp3" else aiff_bytes(0.25, 220 + 20 * (i % 12))
            tmp = path.with_name(path.name + ".part")
            tmp.write_bytes(data)
            tmp.rename(path)
        tracks.append((1000 + i, pid, title, artist, album, rng.choice(GENRES), number, path))

    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
             '<plist version="1.0">', "<dict>",
             "\t<key>Major Version</key><integer>1</integer>",
             "\t<key>Minor Version</key><integer>1</integer>",
             "\t<key>Application Version</key><string>12.9.4.102</string>",
             "\t<key>Music Folder</key><string>%s</string>" % escape(file_url(music) + "/"),
             "\t<key>Library Persistent ID</key><string>%s</string>" % library_pid,
             "\t<key>Tracks</key>", "\t<dict>"]
    for tid, pid, title, artist, album, genre, number, path in tracks:
        lines += ["\t\t<key>%d</key>" % tid, "\t\t<dict>",
                  "\t\t\t<key>Track ID</key><integer>%d</integer>" % tid,
                  "\t\t\t<key>Name</key><string>%s</string>" % escape(title),
                  "\t\t\t<key>Artist</key><string>%s</string>" % escape(artist),
                  "\t\t\t<key>Album</key><string>%s</string>" % escape(album),
                  "\t\t\t<key>Genre</key><string>%s</string>" % escape(genre),
                  "\t\t\t<key>Kind</key><string>%s</string>" % ("MPEG audio file" if path.suffix == ".mp3" else "AIFF audio file"),
                  "\t\t\t<key>Size</key><integer>%d</integer>" % path.stat().st_size,
                  "\t\t\t<key>Track Number</key><integer>%d</integer>" % number,
                  "\t\t\t<key>Persistent ID</key><string>%s</string>" % pid,
                  "\t\t\t<key>Track Type</key><string>File</string>",
                  "\t\t\t<key>Location</key><string>%s</string>" % escape(file_url(path)),
                  "\t\t</dict>"]
    lines += ["\t</dict>", "\t<key>Playlists</key>", "\t<array>"]

    def playlist(name, pid, members, master=False):
        nonlocal lines
        lines += ["\t\t<dict>", "\t\t\t<key>Name</key><string>%s</string>" % escape(name)]
        if master:
            lines += ["\t\t\t<key>Master</key><true/>", "\t\t\t<key>Visible</key><false/>"]
        lines += ["\t\t\t<key>Playlist Persistent ID</key><string>%s</string>" % pid,
                  "\t\t\t<key>Playlist Items</key>", "\t\t\t<array>"]
        for tid in members:
            lines.append("\t\t\t\t<dict><key>Track ID</key><integer>%d</integer></dict>" % tid)
        lines += ["\t\t\t</array>", "\t\t</dict>"]

    ids = [t[0] for t in tracks]
    playlist("Library", "%016X" % rng.getrandbits(64), ids, master=True)
    for name in ("Favourites", "Evening", "Road Trip"):
        playlist(name, "%016X" % rng.getrandbits(64), rng.sample(ids, min(len(ids), 25)))
    lines += ["\t</array>", "</dict>", "</plist>", ""]

    plist = out / "iTunes Music Library.xml"
    tmp = plist.with_name(plist.name + ".part")
    tmp.write_text("\n".join(lines), encoding="utf-8")
    tmp.replace(plist)
    print(plist)


if __name__ == "__main__":
    main()
