#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A web server serves the output folder while the document is replaced as fast as runs can
replace it, once in the folder's usual replacing mode and once in place (a folder that takes
no new files), with documents of different lengths. Replacing, every answer must be one whole,
well-formed document. In place, an answer may be one followed by blanks (and its last line
break a blank: a write in place claims its room first, with a blank over the old last byte);
no answer may be empty, shorter than its Content-Length, hold a NUL or any byte that none of
the documents has there. A read that meets a write in place may mix two documents' bytes, as
any reader of a file written in place can meet: such answers are counted, not failed.

Usage: served_folder_test.py REWRITER
"""
import functools
import http.client
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import urllib.request
import xml.etree.ElementTree as ElementTree

REQUESTS = 5000  # at most, per mode
SECONDS = 3.0  # how long the rewriter rewrites, per mode

# Of different lengths: a server takes a file's size before it reads the file, so a document
# written in place that changed its length would cut an answer or leave an old tail in it.
VALUES = ["9.5", "-17.8", "10.5", "5.555556E37", "37.0"]


def document(value):
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<eeml xmlns="http://www.eeml.org/xsd/005">',
        "  <environment>",
        '    <data id="0">',
        f"      <value>{value}</value>",
        "    </data>",
        "  </environment>",
        "</eeml>",
    ]
    return "".join(line + "\r\n" for line in lines).encode()




class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class QuietServer(http.server.ThreadingHTTPServer):
    # A client that gave up on a short answer leaves the server a broken pipe; the answer
    # has been counted already.
    def handle_error(self, request, client_address):
        pass


def judge(answer, documents, in_place):
    """'whole', 'mixed' (in place: each byte one that a document, or the blanks after it, has
    at that place), or what is wrong with the answer."""
    if not answer:
        return "empty"
    if b"\0" in answer:
        return f"holds a NUL at byte {answer.index(0)}"
    whole = {d.rstrip(b"\r\n") for d in documents} if in_place else documents
    if (answer.rstrip(b" \r\n") if in_place else answer) in whole:
        try:
            ElementTree.fromstring(answer)
        except ElementTree.ParseError as error:
            return f"not well-formed: {error}"
        return "whole"
    padded = [d.ljust(len(answer))[: len(answer)] for d in documents]
    if in_place and all(any(d[i] == byte for d in padded) for i, byte in enumerate(answer)):
        return "mixed"
    return f"not one whole document ({len(answer)} bytes): {answer[:80]!r}..."


def run_mode(rewriter, mode):
    with tempfile.TemporaryDirectory() as folder:
        name = os.path.join(folder, "kt517.xml")
        with open(name, "wb") as out:
            out.write(document(VALUES[0]))
        command = [rewriter]
        if mode == "in place":
            # The folder takes no new files, the document may be written; as root, the
            # rewriter drops to a user for whom the permission bits count.
            os.chmod(name, 0o666)
            os.chmod(folder, 0o555)
            if os.geteuid() == 0:
                command.append("--unprivileged")
        else:
            os.chmod(folder, 0o755)
        command += [name, str(SECONDS)] + VALUES
        documents = {document(value) for value in VALUES}

        handler = functools.partial(QuietHandler, directory=folder)
        server = QuietServer(("127.0.0.1", 0), handler)
        serving = threading.Thread(target=server.serve_forever, daemon=True)
        serving.start()
        url = f"http://127.0.0.1:{server.server_address[1]}/kt517.xml"

        faults = []
        answers = mixed = faulty = 0
        writer = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            while answers < REQUESTS and writer.poll() is None:
                try:
                    with urllib.request.urlopen(url, timeout=10) as response:
                        answer = response.read()
                    verdict = judge(answer, documents, mode == "in place")
                except http.client.IncompleteRead as error:
                    verdict = f"cut short: {len(error.partial)} bytes of {len(error.partial) + error.expected}"
                answers += 1
                if verdict == "mixed":
                    mixed += 1
                elif verdict != "whole":
                    faulty += 1
                    if len(faults) < 10:
                        faults.append(verdict)
        finally:
            # Left to finish by itself: a process killed halfway may leave its temporary file.
            out, err = writer.communicate(timeout=30)
            server.shutdown()
            server.server_close()
            os.chmod(folder, 0o755)

        problems = [f"{mode}: answer {fault}" for fault in faults]
        if writer.returncode != 0:
            problems.append(f"{mode}: the rewriter failed: {err.decode().strip()}")
        else:
            # The last document stands whole; in place, followed by blanks up to the longest.
            with open(name, "rb") as written:
                left = written.read()
            last = document(VALUES[(int(out) - 1) % len(VALUES)])
            longest = max(len(d) for d in documents) if mode == "in place" else len(last)
            if left != last.ljust(longest):
                problems.append(f"{mode}: the file left is not the last document: {left!r}")
        leftovers = sorted(set(os.listdir(folder)) - {"kt517.xml"})
        if leftovers:
            problems.append(f"{mode}: left in the folder: {leftovers}")
        if answers < 100:
            problems.append(f"{mode}: only {answers} answers")
        print(f"{mode}: {answers} answers, {mixed} mixed, {faulty} faulty"
              f"{', rewriter: ' + out.decode().strip() + ' replacements' if out else ''}")
        return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    problems = []
    for mode in ("replacing", "in place"):
        problems += run_mode(os.path.abspath(sys.argv[1]), mode)
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
