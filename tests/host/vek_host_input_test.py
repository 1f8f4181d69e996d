#!/usr/bin/env python3
"""vek-host's readers and options against hostile input, end to end: every case is a row of one
table, with the exit status, a text the tool's standard error or output must hold, and the most
memory its process may have had resident (on this machine's own build without sanitizers: an
emulator or a sanitizer adds its own). Compressed bombs are made here from a few bytes.

    vek_host_input_test.py --vek-host PATH --work-dir DIR --scripted-module PATH
                           --resident-bounds on|off [--emulator ARG]... CLASS

Runs the tests of one class. Exit status 0 when they pass, 1 when one fails, 77 when every test
was skipped (CTest's SKIP_RETURN_CODE).
"""

import bz2
import lzma
import os
import resource
import socket
import subprocess
import sys
import threading
import zlib

import vek_host_harness as harness


ZERO_SEED = "0" * 64
SMALL_CNF = "p cnf 3 2\n1 2 0\n-3 0\n"
FOUR_CNF = "p cnf 4 2\n1 -2 0\n3 4 0\n"
MIB = 1 << 20
GIB = 1 << 30
SMALL_LIMIT = ["--memory-limit", "10M"]
# The bound on a decoded text under that limit: 16 bytes of text per byte of the limit.
SMALL_TEXT_BOUND = 16 * 10 * MIB
# A formula whose comment holds a NUL byte past the first chunks the decoder delivers.
LATE_NUL_OFFSET = 300001
LATE_NUL_TEXT = (b"c " + b"x" * (LATE_NUL_OFFSET - 2) + b"\0\n" + SMALL_CNF.encode())


def compressed_in_pieces(compressor, piece, count):
    """`count` copies of `piece`, through a streaming compressor."""
    out = bytearray()
    for _ in range(count):
        out += compressor.compress(piece)
    return bytes(out + compressor.flush())


def zstd_frame(*pieces, window_log=17):
    """A zstd frame, as a compressor writing to a pipe makes it (no content size recorded),
    built by hand from the format's blocks: a piece of bytes goes into raw blocks, a piece
    (byte, count) into run-length blocks of four bytes each, so that a gibibyte takes 32 KB.
    `window_log` is the window the header asks for (30: as `zstd --long=30` writes it)."""
    block_limit = 1 << 17
    blocks = []
    for piece in pieces:
        if isinstance(piece, tuple):
            byte, count = piece
            for at in range(0, count, block_limit):
                blocks.append((1, min(block_limit, count - at), bytes([byte])))
        else:
            for at in range(0, len(piece), block_limit):
                run = piece[at:at + block_limit]
                blocks.append((0, len(run), run))
    frame = bytearray(b"\x28\xb5\x2f\xfd")
    frame += bytes([0x00, (window_log - 10) << 3])
    for index, (kind, size, payload) in enumerate(blocks):
        header = int(index == len(blocks) - 1) | kind << 1 | size << 3
        frame += header.to_bytes(3, "little") + payload
    return bytes(frame)


class InputTableTest(harness.ScratchTestCase):
    """Each row: the arguments, the bytes on standard input (or None), the exit status, a text
    the output must hold, and the most mebibytes the tool's process may have had resident."""

    def write(self, name, data):
        with open(self.path(name), "wb") as file:
            file.write(data if isinstance(data, bytes) else data.encode())
        return self.path(name)

    def run_row(self, args, stdin_bytes, address_space=None):
        """The exit status, standard output and error, and the peak resident KiB of the run;
        `address_space` bytes set as the child's RLIMIT_AS (as ulimit -v does)."""
        def limit_address_space():
            if address_space:
                resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

        stdin = open(self.write("stdin", stdin_bytes), "rb") if stdin_bytes is not None else None
        with open(self.path("out"), "w+b") as out, open(self.path("err"), "w+b") as err:
            process = subprocess.Popen(self.vek_command(*args), stdin=stdin or subprocess.DEVNULL,
                                       stdout=out, stderr=err, preexec_fn=limit_address_space)
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            out.seek(0)
            err.seek(0)
            text = out.read().decode(errors="replace") + err.read().decode(errors="replace")
        if stdin:
            stdin.close()
        return process.returncode, text, usage.ru_maxrss

    def check_rows(self, rows, address_space=None):
        for args, stdin_bytes, status, text, most_mib in rows:
            with self.subTest(args=[arg[:60] for arg in args]):
                returncode, output, resident_kib = self.run_row(args, stdin_bytes, address_space)
                self.assertEqual(returncode, status, output)
                self.assertIn(text, output)
                if harness.ARGS.resident_bounds == "on" and not harness.ARGS.emulator:
                    self.assertLessEqual(resident_kib, most_mib * 1024, output)

    def test_bombs_and_hostile_files(self):
        scripted = ["--module", harness.ARGS.scripted_module]
        zeros = bytes(MIB)
        nul = "a NUL byte at offset 0 of the text"
        cnf = SMALL_CNF.encode()
        bombs = {
            "zeros.bz2": compressed_in_pieces(bz2.BZ2Compressor(9), zeros, 16),
            "zeros.gz": compressed_in_pieces(zlib.compressobj(9, wbits=31), zeros, 16),
            "zeros.xz": compressed_in_pieces(lzma.LZMACompressor(), zeros, 16),
            "zeros.zst": zstd_frame((0, GIB)),
            "comment.zst": zstd_frame(b"c ", (ord("x"), 100 * MIB), b"\n", cnf),
            "long-comment.zst": zstd_frame(b"c ", (ord("x"), GIB), b"\n", cnf),
            "blank-lines.zst": zstd_frame((ord("\n"), GIB)),
            "seed.json.zst": zstd_frame(b'{"seed": "', (ord("0"), GIB)),
            "window.zst": zstd_frame(cnf, window_log=30),
            "bom.cnf": b"\xef\xbb\xbf" + cnf,
            "huge_n.cnf": b"p cnf 2147483647 1\n1 0\n",
            "late-nul.cnf": LATE_NUL_TEXT,
            "late-nul.cnf.gz": zlib.compress(LATE_NUL_TEXT, wbits=31),
            "four.cnf": FOUR_CNF.encode(),
        }
        for name, data in bombs.items():
            self.write(name, data)
        json_of = lambda clauses, n=3: self.write(
            "c%d.json" % len(os.listdir(self.work)),
            '{"seed": "%s", "num_variables": %d, "clauses": %s}' % (ZERO_SEED, n, clauses))
        rows = [
            *[(["solve", self.path(name), *SMALL_LIMIT], None, 2, nul, 30)
              for name in ("zeros.bz2", "zeros.gz", "zeros.xz", "zeros.zst")],
            (["solve", "-", *SMALL_LIMIT], bombs["zeros.zst"], 2,
             "standard input: " + nul, 30),
            *[(["solve", self.path(name), *SMALL_LIMIT], None, 2,
               "%s: a NUL byte at offset %d of the text" % (self.path(name), LATE_NUL_OFFSET), 30)
              for name in ("late-nul.cnf", "late-nul.cnf.gz")],
            (["solve", self.path("comment.zst"), *SMALL_LIMIT, *scripted], None, 0, "solved",
             30),
            (["solve", self.path("long-comment.zst"), *SMALL_LIMIT], None, 2,
             "the formula is larger than the limit of %d bytes" % SMALL_TEXT_BOUND, 30),
            (["solve", self.path("blank-lines.zst"), *SMALL_LIMIT], None, 2,
             "the formula is larger than the limit of %d bytes" % SMALL_TEXT_BOUND, 30),
            (["solve", "--challenge", self.path("seed.json.zst"), *SMALL_LIMIT], None, 2,
             "a string or number at offset 9 runs past 512 bytes", 30),
            (["solve", self.path("window.zst"), "--memory-limit", "8G", *scripted], None, 0,
             "solved", 50),
            (["solve", self.path("window.zst"), *SMALL_LIMIT], None, 2,
             "the zstd data needs more memory to decode than the limit of", 30),
            (["solve", self.path("bom.cnf"), *scripted], None, 0, "solved", 50),
            (["solve", self.path("huge_n.cnf")], None, 4,
             "out of memory: the module needs at least 27917287424 bytes for a challenge of "
             "2147483647 variables", 100),
            (["solve", "--challenge", json_of("[[1], [0]]")], None, 2,
             "clauses[1][0]: invalid value: integer `0`, expected a literal", 50),
            (["solve", "--challenge", json_of("[[1, -4]]")], None, 2,
             "clauses[0][1]: invalid value: literal -4 names variable 4, but num_variables is 3",
             50),
            (["solve", "--challenge", json_of("[[-2147483648]]")], None, 2,
             "clauses[0][0]: invalid value: literal -2147483648 names variable 2147483648", 50),
            (["solve", "--challenge", json_of("[]", (1 << 64) - 1)], None, 2,
             "num_variables: invalid value: integer `18446744073709551615`, expected at most "
             "2147483647", 50),
            (["solve", "--challenge", json_of("[]", 1 << 31)], None, 2,
             "num_variables: invalid value: integer `2147483648`, expected at most", 50),
            # A solution is read no further than its first bytes show it to be none.
            (["verify", self.path("four.cnf"), "--solution-file", "/dev/zero", *SMALL_LIMIT], None,
             2, "/dev/zero: a NUL byte at offset 0 of the text: a solution holds text, not "
             "binary data", 30),
            (["verify", self.path("four.cnf"), "--model", "-"],
             b"s SATISFIABLE\nv " + b"1" * 10 ** 6 + b" 0\n", 2,
             "line 2: '" + "1" * 64 + "...' is not a literal", 30),
        ]
        self.check_rows(rows)

    def test_an_endless_model_is_read_only_as_far_as_the_challenge_needs(self):
        """`yes 'v 1' | vek-host verify four.cnf --model -`: the model stops at its fifth
        literal, one past the formula's variables, and the writer (which stops of itself after
        64 MiB) finds the pipe closed."""
        cnf = self.write("four.cnf", FOUR_CNF)
        process = subprocess.Popen(self.vek_command("verify", cnf, "--model", "-"),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)

        def write_lines():
            try:
                for _ in range(1024):
                    process.stdin.write(b"v 1\n" * 16384)
                process.stdin.close()
            except BrokenPipeError:
                pass

        writer = threading.Thread(target=write_lines)
        writer.start()
        stdout = process.stdout.read()
        stderr = process.stderr.read().decode()
        _, status, usage = os.wait4(process.pid, 0)
        writer.join()
        try:
            process.stdin.close()
        except BrokenPipeError:
            pass
        self.assertEqual((os.waitstatus_to_exitcode(status), stdout), (2, b""), stderr)
        self.assertIn("line 5: more literals than the challenge has variables (4), and no status "
                      "line before them; the rest is not read", stderr)
        if harness.ARGS.resident_bounds == "on" and not harness.ARGS.emulator:
            self.assertLessEqual(usage.ru_maxrss, 30 * 1024)

    def test_a_socket_on_standard_input_is_read_as_a_pipe_is(self):
        cnf = self.write("four.cnf", FOUR_CNF)
        ours, theirs = socket.socketpair()
        with ours, theirs:
            ours.sendall(b"s SATISFIABLE\nv 1 2 3 -4 0\n")
            ours.shutdown(socket.SHUT_WR)
            result = subprocess.run(self.vek_command("verify", cnf), stdin=theirs,
                                    capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"verdict        valid: the solution satisfies all 2 clauses", result.stdout)

    def test_the_system_limits_memory_too(self):
        if harness.ARGS.resident_bounds != "on" or harness.ARGS.emulator:
            self.skipTest("an emulator or a sanitizer needs address space of its own")
        track = ["--track", "num_variables=1000000,clause_ratio=4200"]
        rows = [
            # The default limit is half the address space the rlimit leaves.
            (["solve", *track], None, 2, "beyond the memory limit of %d bytes" % (150 * MIB),
             300),
            # The drawn challenge fits; the module's call is refused by the system.
            (["solve", *track, "--memory-limit", "8G"], None, 4,
             "within the memory limit of 8589934592 bytes, and the system refused them", 300),
        ]
        self.check_rows(rows, address_space=300 * MIB)

    def test_one_figure_bounds_the_challenge_and_the_modules_heap(self):
        if harness.ARGS.resident_bounds != "on" or harness.ARGS.emulator:
            self.skipTest("the real module's resident bound: this machine's plain build only")
        # The challenge lent to the module holds about half the limit, and the module's heap
        # gets what the limit leaves beside it; the tool's own pages come on top.
        rows = [(["solve", "--track", "num_variables=1000000,clause_ratio=4200",
                  "--memory-limit", "300M"], None, 4,
                 "in use (its heap and the challenge it is lent), beyond the memory limit of "
                 "314572800 bytes (--memory-limit)", 310)]
        self.check_rows(rows)

    def test_empty_values_and_decimal_options(self):
        cnf = self.write("small.cnf", SMALL_CNF)
        empty = self.write("empty.txt", "\n\n")
        batch = ["batch", "--track", "num_variables=20,clause_ratio=4200", "--seeds", "1"]
        rows = [
            (["solve", ""], None, 2, "FILE: empty path", 50),
            (["solve", "--track", ""], None, 2, "--track: empty value", 50),
            (["solve", "--seed", ""], None, 2, "--seed: empty value", 50),
            (["generate", "--seed", ""], None, 2, "--seed: empty value", 50),
            ([*batch, "--first-seed", ""], None, 2, "--first-seed: empty value", 50),
            (["solve", cnf, "--hyperparameters", ""], None, 2, "--hyperparameters: empty value",
             50),
            (["batch", "--files-from", empty, "--seeds", "1"], None, 2,
             "--files-from " + empty + ": the list is empty (no line names a file)", 50),
            # A value quoted in a refusal is cut to its first 64 bytes.
            (["solve", "--seed", "x" * 100000], None, 2,
             "invalid seed '" + "x" * 64 + "...': expected 64 hex digits", 50),
            ([*batch, "--jobs", "1" * 100000], None, 2,
             "--jobs: expected a decimal count in 1..4096, found '" + "1" * 64 + "...'", 50),
            (["solve", cnf, "--timeout", "0x10"], None, 2,
             "a positive number of seconds, not '0x10'", 50),
            (["solve", cnf, "--timeout", " 5"], None, 2,
             "a positive number of seconds, not ' 5'", 50),
            ([*batch, "--jobs", "0x2"], None, 2,
             "--jobs: expected a decimal count in 1..4096, found '0x2'", 50),
            ([*batch, "--jobs", " 2"], None, 2,
             "--jobs: expected a decimal count in 1..4096, found ' 2'", 50),
            (["sweep", "--variables", "20", "--ratios", "4200", "--seeds", "1", "--jobs", "0x2"],
             None, 2, "--jobs: expected a decimal count in 1..4096, found '0x2'", 50),
            (["audit", cnf, "--jobs", "0x2"], None, 2,
             "--jobs: expected a decimal count in 1..4096, found '0x2'", 50),
            (["solve", cnf, "--timeout", "2.5", "--module", harness.ARGS.scripted_module],
             None, 0, "solved", 50),
        ]
        self.check_rows(rows)


if __name__ == "__main__":
    sys.exit(harness.run_test_class(globals(), ["--resident-bounds"]))
