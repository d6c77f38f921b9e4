#!/usr/bin/env python3
"""Writes a realistic iTunes library property list, the same bytes for the same arguments.

    gen_library.py TRACKS OUTPUT [--seed N]

The layout is iTunes' own: XML declaration and DOCTYPE line, tab indentation,
about 33 keys per track (Kind, Play Count, booleans, 16-hex persistent IDs,
percent-encoded file URLs, some names beyond ASCII, a few with &amp;), a
master "Library" playlist with every track and some smaller playlists.
"""

import argparse
import random
import sys
from urllib.parse import quote
from xml.sax.saxutils import escape

MUSIC_FOLDER = "file://localhost/C:/Users/Ann/Music/iTunes/iTunes%20Media/"

WORDS = ["Love", "Night", "Blue", "Song", "River", "Light", "Fire", "Dream", "Heart", "Road",
         "Summer", "Rain", "Gold", "Time", "Home", "Wild", "Dance", "Moon", "Star", "City",
         "Shadow", "Ocean", "Silver", "Morning", "Echo", "Paper", "Glass", "Stone", "Winter", "Run"]
FOREIGN = ["Café", "Über", "Mañana", "Smörgås", "Crème", "Zoë", "Ærø", "Noël", "Fußball", "Señor",
           "사랑", "노래", "東京", "夜空", "Дождь", "Москва", "Ελλάδα", "Straße"]
GENRES = ["Rock", "Pop", "Jazz", "Classical", "Hip-Hop/Rap", "Electronic", "Alternative", "Soundtrack",
          "Country", "R&B/Soul", "Blues", "Reggae", "Folk", "Metal", "Latin", "World"]
KINDS = [("MPEG audio file", ".mp3", 320, 44100), ("AAC audio file", ".m4a", 256, 44100),
         ("Apple Lossless audio file", ".m4a", 1411, 44100), ("Purchased AAC audio file", ".m4a", 256, 44100)]


def hex16(rng):
    return "%016X" % rng.getrandbits(64)


def date(rng):
    return "%04d-%02d-%02dT%02d:%02d:%02dZ" % (rng.randint(2003, 2019), rng.randint(1, 12), rng.randint(1, 28),
                                                rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))


def title(rng, words):
    if rng.random() < 0.06:
        words = words + [rng.choice(FOREIGN)]
    text = " ".join(rng.choice(words) for _ in range(rng.randint(1, 4)))
    if rng.random() < 0.02:
        text += " & " + rng.choice(words)
    return text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tracks", type=int)
    ap.add_argument("output")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    rng = random.Random(args.seed)

    artists = [title(rng, WORDS) for _ in range(max(1, args.tracks // 40))]
    albums = [(rng.choice(artists), title(rng, WORDS), rng.randint(1960, 2019), rng.choice(GENRES))
              for _ in range(max(1, args.tracks // 11))]

    out = []
    w = out.append

    def flush():
        f.write("".join(out))
        out.clear()

    def key(indent, name, kind, value):
        w("%s<key>%s</key><%s>%s</%s>\n" % (indent, name, kind, value, kind))

    def flag(indent, name, value):
        w("%s<key>%s</key><%s/>\n" % (indent, name, "true" if value else "false"))

    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        w('<?xml version="1.0" encoding="UTF-8"?>\n')
        w('<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n')
        w('<plist version="1.0">\n<dict>\n')
        key("\t", "Major Version", "integer", 1)
        key("\t", "Minor Version", "integer", 1)
        key("\t", "Application Version", "string", "12.9.4.102")
        key("\t", "Date", "date", "2019-05-04T13:07:09Z")
        key("\t", "Features", "integer", 5)
        flag("\t", "Show Content Ratings", True)
        key("\t", "Music Folder", "string", MUSIC_FOLDER)
        key("\t", "Library Persistent ID", "string", hex16(rng))
        w("\t<key>Tracks</key>\n\t<dict>\n")

        ids = []
        for i in range(args.tracks):
            tid = 1000 + 2 * i
            ids.append(tid)
            artist, album, year, genre = albums[rng.randrange(len(albums))]
            kind, ext, bitrate, rate = KINDS[rng.randrange(len(KINDS))]
            name = title(rng, WORDS)
            number = rng.randint(1, 14)
            path = "Music/%s/%s/%02d %s%s" % (artist, album, number, name, ext)
            location = MUSIC_FOLDER + quote(path, safe="/")
            t = "\t\t\t"
            w("\t\t<key>%d</key>\n\t\t<dict>\n" % tid)
            key(t, "Track ID", "integer", tid)
            key(t, "Size", "integer", rng.randint(2_000_000, 60_000_000))
            key(t, "Total Time", "integer", rng.randint(90_000, 600_000))
            key(t, "Disc Number", "integer", 1)
            key(t, "Disc Count", "integer", 1)
            key(t, "Track Number", "integer", number)
            key(t, "Track Count", "integer", 14)
            key(t, "Year", "integer", year)
            key(t, "Date Modified", "date", date(rng))
            key(t, "Date Added", "date", date(rng))
            key(t, "Bit Rate", "integer", bitrate)
            key(t, "Sample Rate", "integer", rate)
            key(t, "Play Count", "integer", rng.randint(0, 300))
            key(t, "Play Date", "integer", rng.randint(3_300_000_000, 3_600_000_000))
            key(t, "Play Date UTC", "date", date(rng))
            key(t, "Skip Count", "integer", rng.randint(0, 20))
            key(t, "Rating", "integer", rng.choice([0, 20, 40, 60, 80, 100]))
            key(t, "Album Rating", "integer", rng.choice([0, 20, 40, 60, 80, 100]))
            flag(t, "Album Rating Computed", True)
            flag(t, "Loved", rng.random() < 0.1)
            key(t, "Artwork Count", "integer", rng.randint(0, 2))
            key(t, "Normalization", "integer", rng.randint(500, 9000))
            key(t, "Persistent ID", "string", hex16(rng))
            key(t, "Track Type", "string", "File")
            key(t, "File Folder Count", "integer", 5)
            key(t, "Library Folder Count", "integer", 1)
            key(t, "Name", "string", escape(name))
            key(t, "Artist", "string", escape(artist))
            key(t, "Album Artist", "string", escape(artist))
            key(t, "Album", "string", escape(album))
            key(t, "Genre", "string", escape(genre))
            key(t, "Kind", "string", kind)
            key(t, "Sort Artist", "string", escape(artist))
            key(t, "Location", "string", escape(location))
            w("\t\t</dict>\n")
            if len(out) > 20000:
                flush()
        w("\t</dict>\n\t<key>Playlists</key>\n\t<array>\n")

        def playlist(name, members, master=False):
            t = "\t\t\t"
            w("\t\t<dict>\n")
            key(t, "Name", "string", escape(name))
            key(t, "Description", "string", "")
            if master:
                flag(t, "Master", True)
            key(t, "Playlist ID", "integer", rng.randint(10_000, 9_000_000))
            key(t, "Playlist Persistent ID", "string", hex16(rng))
            if master:
                flag(t, "Visible", False)
            flag(t, "All Items", True)
            w("%s<key>Playlist Items</key>\n%s<array>\n" % (t, t))
            for tid in members:
                w("\t\t\t\t<dict>\n\t\t\t\t\t<key>Track ID</key><integer>%d</integer>\n\t\t\t\t</dict>\n" % tid)
                if len(out) > 20000:
                    flush()
            w("%s</array>\n\t\t</dict>\n" % t)

        playlist("Library", ids, master=True)
        for n in range(max(3, args.tracks // 2000)):
            size = rng.randint(10, max(10, min(2000, args.tracks // 5)))
            playlist("Mix %d %s" % (n + 1, title(rng, WORDS)), [rng.choice(ids) for _ in range(size)])
        w("\t</array>\n</dict>\n</plist>\n")
        flush()


if __name__ == "__main__":
    sys.exit(main())
