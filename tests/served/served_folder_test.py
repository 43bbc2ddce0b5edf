#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A web server serves the output folder while the document is replaced as fast as runs can
replace it, once in the folder's usual replacing mode and once in place (a folder that takes
no new files): every answer must be one whole, well-formed document.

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

# Replacing, the documents differ in length. In place they keep one length, as readings
# mostly do from run to run: a server that takes a file's size before reading it may cut an
# answer whenever a document written in place changes its length, whatever the writer does.
VALUES = {"replacing": ["9.5", "-17.8", "10.5", "5.555556E37"], "in place": ["22.5", "37.0", "99.9"]}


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


def fault_in(answer, documents):
    """What is wrong with one answer, or None."""
    if answer not in documents:
        return f"not one whole document ({len(answer)} bytes): {answer[:80]!r}..."
    try:
        ElementTree.fromstring(answer)
    except ElementTree.ParseError as error:
        return f"not well-formed: {error}"
    return None


def run_mode(rewriter, mode):
    with tempfile.TemporaryDirectory() as folder:
        name = os.path.join(folder, "kt517.xml")
        with open(name, "wb") as out:
            out.write(document(VALUES[mode][0]))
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
        command += [name, str(SECONDS)] + VALUES[mode]
        documents = {document(value) for value in VALUES[mode]}

        handler = functools.partial(QuietHandler, directory=folder)
        server = QuietServer(("127.0.0.1", 0), handler)
        serving = threading.Thread(target=server.serve_forever, daemon=True)
        serving.start()
        url = f"http://127.0.0.1:{server.server_address[1]}/kt517.xml"

        faults = []
        answers = 0
        writer = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            while answers < REQUESTS and writer.poll() is None:
                try:
                    with urllib.request.urlopen(url, timeout=10) as response:
                        answer = response.read()
                    fault = fault_in(answer, documents)
                except http.client.IncompleteRead as error:
                    fault = f"cut short: {len(error.partial)} bytes of {len(error.partial) + error.expected}"
                answers += 1
                if fault and len(faults) < 10:
                    faults.append(fault)
        finally:
            # Left to finish by itself: a process killed halfway may leave its temporary file.
            out, err = writer.communicate(timeout=30)
            server.shutdown()
            server.server_close()
            os.chmod(folder, 0o755)

        problems = [f"{mode}: answer {fault}" for fault in faults]
        if writer.returncode != 0:
            problems.append(f"{mode}: the rewriter failed: {err.decode().strip()}")
        leftovers = sorted(set(os.listdir(folder)) - {"kt517.xml"})
        if leftovers:
            problems.append(f"{mode}: left in the folder: {leftovers}")
        if answers < 100:
            problems.append(f"{mode}: only {answers} answers")
        print(f"{mode}: {answers} answers, {len(faults)} faulty"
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
