#!/usr/bin/env python3
"""Helpers of capture_corpus.sh: the loopback relay that records what a BMC sends, and the seed
files made from those datagrams and from the RMCP+ vectors.

  corpus_tools.py relay LISTEN_PORT BMC_PORT DIR   relays between one console and the BMC on
                                                   127.0.0.1, saving each datagram the BMC sends
                                                   as DIR/NNNN.bin, until SIGTERM
  corpus_tools.py seeds DIR VECTORS_HEADER CORPUS  writes the seed files of every fuzz target
"""
import hashlib
import os
import re
import select
import signal
import socket
import struct
import sys

LOOPBACK = "127.0.0.1"


def relay(listen_port, bmc_port, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    console_side = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    console_side.bind((LOOPBACK, listen_port))
    bmc_side = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    bmc_side.bind((LOOPBACK, 0))
    bmc_side.connect((LOOPBACK, bmc_port))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    console = None
    saved = 0
    while True:
        readable, _, _ = select.select([console_side, bmc_side], [], [])
        if console_side in readable:
            datagram, console = console_side.recvfrom(2048)
            bmc_side.send(datagram)
        if bmc_side in readable:
            try:
                datagram = bmc_side.recv(2048)
            except ConnectionRefusedError:
                continue
            with open(os.path.join(out_dir, "%04d.bin" % saved), "wb") as f:
                f.write(datagram)
            saved += 1
            if console is not None:
                console_side.sendto(datagram, console)


def write_seed(corpus, target, data):
    directory = os.path.join(corpus, target)
    os.makedirs(directory, exist_ok=True)
    # Named by content, as libFuzzer names what it adds, so that a seed is written once.
    with open(os.path.join(directory, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def vector_blocks(header):
    """The header's hex strings: {name: hex} for the suites' fields, {name: [(label, hex)]} for
    the arrays of datagrams."""
    text = open(header).read()
    fields = {}
    arrays = {}
    for suite, body in re.findall(r"constexpr SuiteVectors (\w+) = \{(.*?)\n\};", text, re.S):
        for name, literals in re.findall(r"\.(\w+) =\s*((?:\"[0-9a-f]*\"\s*)+)", body):
            fields["%s.%s" % (suite, name)] = "".join(re.findall(r"\"([0-9a-f]*)\"", literals))
    for name, body in re.findall(r"constexpr \w+Datagram (\w+)\[\] = \{(.*?)\n\};", text, re.S):
        entries = []
        for label, literals in re.findall(r"\{\s*(\"[^\"]*\"|\d+),\s*((?:\"[0-9a-f]*\"\s*)+)\}",
                                          body):
            entries.append((label.strip('"'), "".join(re.findall(r"\"([0-9a-f]*)\"", literals))))
        arrays[name] = entries
    tag = int(re.search(r"MESSAGE_TAG = 0x([0-9a-f]+);", text).group(1), 16)
    reply_sequence = int(re.search(r"REPLY_SEQUENCE = (\d+);", text).group(1))
    return fields, arrays, tag, reply_sequence


def seeds(capture_dir, header, corpus):
    # IPMI v1.5 datagrams go to the LAN and SEL targets as they came, and to the MD5 seal's with
    # each authenticated one turned into an MD5 one whose code the harness re-computes (choice
    # bit 1). RMCP+ handshake answers go to the handshake readers' with the tag they carry; the
    # session's encrypted datagrams are under keys no harness holds, and are left out.
    for name in sorted(os.listdir(capture_dir)):
        datagram = open(os.path.join(capture_dir, name), "rb").read()
        if len(datagram) > 16 and datagram[4] == 0x06:
            if datagram[5] & 0x3F in (0x11, 0x13, 0x15):
                write_seed(corpus, "fuzz_rakp", bytes([0x00, datagram[16]]) + datagram)
            continue
        write_seed(corpus, "fuzz_lan_reply", datagram)
        write_seed(corpus, "fuzz_sel_reply", datagram)
        if len(datagram) > 4 and datagram[4] == 0x04:
            write_seed(corpus, "fuzz_open_reply", b"\x02" + datagram[:4] + b"\x02" + datagram[5:])
        else:
            write_seed(corpus, "fuzz_open_reply", b"\x00" + datagram)

    fields, arrays, tag, reply_sequence = vector_blocks(header)
    for suite, choice in (("SUITE_3", 0x00), ("SUITE_17", 0x01)):
        for field in ("open_session_response", "rakp_2", "rakp_4"):
            write_seed(corpus, "fuzz_rakp",
                       bytes([choice, tag]) + bytes.fromhex(fields["%s.%s" % (suite, field)]))
        # A fresh session's window, then the one after the vectors' reply was taken.
        reply = bytes.fromhex(fields["%s.reply_datagram" % suite])
        write_seed(corpus, "fuzz_unwrap", bytes([choice]) + struct.pack("<II", 0, 0) + reply)
        for label, hex_datagram in arrays.get("%s_WINDOW_REPLIES" % suite, []):
            write_seed(corpus, "fuzz_unwrap", bytes([choice]) +
                       struct.pack("<II", reply_sequence, 1) + bytes.fromhex(hex_datagram))
        for label, hex_datagram in arrays.get("%s_BAD_WRAPPERS" % suite, []):
            write_seed(corpus, "fuzz_unwrap",
                       bytes([choice]) + struct.pack("<II", 0, 0) + bytes.fromhex(hex_datagram))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "relay":
        relay(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
    elif len(sys.argv) == 5 and sys.argv[1] == "seeds":
        seeds(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
