#!/usr/bin/env python3
"""Writes the seed files of the list-file, image-check and link-reply fuzzers into corpus-list/,
corpus-image/ and corpus-link/: small inputs of the forms each one reads, good and bad. Run it
again after changing it; the outputs are kept in the repository."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
header = b'<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n'

lists = {
    "empty-list.ini": header + b"<Files/>\r\n",
    "two-entries.ini": header + b'<Files>\r\n  <FILE name="kick.wav" path="/a/kick.wav"/>\r\n'
                                b'  <FILE name="&#233;&amp;&lt;.wav" path="/m/Gr&#246;&#223;e/x.wav"/>\r\n</Files>\r\n',
    "wrapped-line.ini": header + b'<Files>\r\n  <FILE name="a_really_long_name_for_a_sample_file_recorded_in_2026.wav"\r\n'
                                 b'        path="/music/x.wav"/>\r\n</Files>\r\n',
    "lower-case-tags.ini": b'<files><file name="a.wav" path="/a.wav"/><NOTE/></files>',
    "bom-and-utf8.ini": b'\xef\xbb\xbf<Files><FILE name="\xe6\x97\xa5\xe6\x9c\xac.wav" path="/\xc3\xbc.wav"/></Files>',
    "comment-and-cdata.ini": b'<!-- x --><Files><![CDATA[<x>]]><FILE name="a" path="/a"/></Files>',
    "entity-declaration.ini": b'<!DOCTYPE Files [<!ENTITY a "&a;">]><Files><FILE name="&a;"/></Files>',
    "deep.ini": b"<Files>" + b"<a>" * 9 + b"</a>" * 9 + b"</Files>",
    "unknown-pi.ini": b"<Files><??>1",
}

# Image-check inputs: a flag byte (1: write the right checksum), the six trailer bytes (checksum,
# entry count, marker) and then the table's first bytes.
def entry(name, pitch, start, loop_start, loop_end, seconds):
    def split(address):
        return struct.pack("<HH", address >> 16, address & 0xFFFF)
    return (name.ljust(32, b"\0") + struct.pack(">h", pitch) + split(start) + split(loop_start)
            + split(loop_end) + struct.pack("<H", seconds) + b"\xff" * 16)

table = entry(b"NULL", -172, 0x05020000, 0x05020002, 0x05020006, 1) + entry(b"kick.wav", -172, 0x05020008, 0x0502006E, 0x05020072, 1)
images = {
    "two-entries.bin": b"\x01" + struct.pack("<HHH", 0, 2, 0x55AA) + table,
    "bad-marker.bin": b"\x01" + struct.pack("<HHH", 0, 2, 0x1234) + table,
    "bad-checksum.bin": b"\x00" + struct.pack("<HHH", 0, 2, 0x55AA) + table,
    "too-many-entries.bin": b"\x01" + struct.pack("<HHH", 0, 2048, 0x55AA),
    "long-name.bin": b"\x01" + struct.pack("<HHH", 0, 1, 0x55AA) + b"x" * 27 + b"\xe6\x97.wav\0",
}

# Link-reply inputs: the step (0 searching, 1 connected, 2 loader, 3 flash check, 4 erasing,
# 5 writing), then messages, each a length byte (one less than its length) and its bytes.
def reply(command, value):
    return bytes([0xF0, 0x00, 0x20, 0x54, 0x7D, command, value & 0x7F, 0xF7])

def messages(*items):
    return b"".join(bytes([len(m) - 1]) + m for m in items)

links = {
    "search-identify.bin": bytes([0]) + messages(reply(0x09, 0), reply(0x09, 1)),
    "connected-status.bin": bytes([1]) + messages(reply(0x00, 0), reply(0x00, 3)),
    "loader-good.bin": bytes([2]) + messages(reply(0x00, 0), reply(0x00, 0)),
    "flash-check-failed.bin": bytes([3]) + messages(reply(0x00, 1)),
    "erase-code-3.bin": bytes([4]) + messages(reply(0x00, 3), reply(0x00, 0)),
    "write-twice.bin": bytes([5]) + messages(reply(0x00, 0), reply(0x00, 0), reply(0x00, 2)),
    "other-messages.bin": bytes([5]) + messages(bytes([0x90, 60, 100]), bytes([0xF0, 0x7E, 0x00, 0xF7]), bytes([0xF8])),
    "short-sysex.bin": bytes([3]) + messages(bytes([0xF0, 0x00, 0x20, 0x54, 0x7D]), bytes([0xF0, 0xF7])),
}

for folder, seeds in (("corpus-list", lists), ("corpus-image", images), ("corpus-link", links)):
    out = os.path.join(here, folder)
    os.makedirs(out, exist_ok=True)
    for name, content in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(content)
