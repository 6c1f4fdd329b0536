#!/usr/bin/env python3
# velmora --check against the coreutils checkers (md5sum -c ... b2sum -c, cksum -c) on the same lists.
#
# From a seed it makes a folder of files with odd names (blanks, commas, a leading '#', backslashes,
# line breaks, bytes that are not UTF-8), missing and unreadable entries, and lists of them in the
# forms the coreutils tools write and read, with comments, improper and blank lines, CR LF, NUL bytes
# and byte-order marks. Each list is checked by both programs from its folder under every option set;
# their verdicts per line, improperly formatted lines and exit statuses must agree, but for the
# differences Velmora makes on purpose (DECISIONS). A disagreement is printed with its seed, its list
# and the smallest part of the list that still shows it, and fails the run, unless a known fault
# (KNOWN_FAULTS) explains it.
#
#   python3 bench/shell/check_diff.py [--program build/velmora] --seeds 8,10,11,13 --quick  # the fixed sample
#   python3 bench/shell/check_diff.py [--program build/velmora] --seconds 300  # a search, random seeds
#   python3 bench/shell/check_diff.py --seeds 17 --shrink --verbose  # one seed again, every disagreement cut down
#
# Run as root, both checkers run as nobody on a copy nobody can reach, so that the entries that cannot
# be read (a folder, a loop of links, mode 000, a file in a folder of mode 000) cannot be read; run
# otherwise, those entries are left out.
# Exit status: 0 when every disagreement is a known fault, 1 when any other one was found, 2 on a fault
# of this program or its surroundings.

import argparse
import hashlib
import os
import pwd
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The differences the README names ("Where Velmora differs from coreutils on purpose"), in its words,
# and how each is applied so that it is never reported.
DECISIONS = [
    ("verdict words", "its verdicts read `OK`, `CHANGED`, `NOT FOUND`, `ERROR` and `NEW` rather than "
     "`OK`/`FAILED`, with its own summary line",
     "verdicts mapped: CHANGED to FAILED, NOT FOUND to FAILED open or read of a file that does not exist, ERROR "
     "to FAILED open or read for any other reason; summaries not compared"),
    ("unreadable list", "a list that cannot be read makes the exit status 2, not 1",
     "status 2 against 1 accepted when the coreutils checker could not read the list"),
    ("list's folder", "relative paths are the list's folder's, not the current folder's",
     "both checkers run from the list's folder"),
    ("lone CR", "lines may also end in a lone CR",
     "the coreutils checker reads the list with each CR not followed by LF turned into LF"),
    ("byte-order mark", "a byte-order mark (UTF-8 or UTF-16) is honoured",
     "the coreutils checker reads the list without its mark, UTF-16 turned into UTF-8"),
    ("blank lines", "blank lines are skipped rather than counted as improperly formatted",
     "the coreutils checker reads lines of blanks and tabs as empty lines, which it skips"),
]

# Faults of the current program, each named: a disagreement on a list with one of these features is
# reported as known and does not fail the run. Take a fault off once the program is fixed.
# Differences decided for how a list is read ("How a list is read" in the README), told by what the
# list holds rather than applied to it: a disagreement on a list with one of these features is counted
# under the decision's name and never reported.
DECIDED = {
    "form-told-by-lines": (
        lambda features, kind, options: bool(features & {"comment-with-comma-cell", "own-form-line"}) or (
            "comment-with-comma" in features and ("form-by-lines" in features or STANDARD_INPUT in options)),
        "Its form is told by its lines, not by its name: a `path,checksum` line makes it Velmora's; a line "
        "beginning with `#` decides nothing and waits for the next; lines that never meet a deciding line are "
        "Velmora's"),
    "nul-line-improper": (
        lambda features, kind, options: "nul" in features,
        "a NUL byte ends no list: the line holding it is improperly formatted, where coreutils checks the name "
        "up to the NUL"),
    "through-a-file-not-found": (
        lambda features, kind, options: "not-a-folder" in features,
        "a path that goes through a file as if it were a folder names nothing: it is `NOT FOUND`, which "
        "`--ignore-missing` leaves out"),
    "blake2b-sizes-by-name": (
        lambda features, kind, options: "blake2b-16" in features and "checker-b2sum" in features,
        "BLAKE2b, of any size `b2sum -l` writes, when the list's name tells BLAKE2b (`B2SUMS`, `*.b2`): bare "
        "digits of a size no algorithm has are BLAKE2b's only there"),
}

# Faults of the current program, each named: a disagreement on a list with one of these features is
# reported as known and does not fail the run. Take a fault off once the program is fixed.
KNOWN_FAULTS = {}

ALGORITHMS = {
    # name: (tool, tag, bits)
    "md5": ("md5sum", "MD5", 128),
    "sha1": ("sha1sum", "SHA1", 160),
    "sha224": ("sha224sum", "SHA224", 224),
    "sha256": ("sha256sum", "SHA256", 256),
    "sha384": ("sha384sum", "SHA384", 384),
    "sha512": ("sha512sum", "SHA512", 512),
    "blake2b": ("b2sum", "BLAKE2b", 512),
}

# The extensions of lists of the tools' forms, which break a tie as the tools' own names do.
TIE_BREAK_EXTENSIONS = {"md5", "sha224", "sha256", "sha384", "sha512", "b2", "blake2b"}

OPTION_SETS = [
    [],
    ["--quiet"],
    ["--status"],
    ["--warn"],
    ["--strict"],
    ["--ignore-missing"],
    ["--quiet", "--strict"],
    ["--warn", "--ignore-missing"],
    ["--status", "--strict"],
    ["--ignore-missing", "--strict", "--quiet"],
    ["--warn", "--quiet"],
]
# Not an option: the list is given as "-", on standard input.
STANDARD_INPUT = "(standard input)"
# Fewer runs for the fixed sample: every option still given once.
QUICK_OPTION_SETS = [[], ["--warn", "--strict"], ["--ignore-missing", "--quiet"], ["--status"]]


def digest(algorithm, bits, data):
    if algorithm == "blake2b":
        return hashlib.blake2b(data, digest_size=bits // 8).hexdigest()
    return hashlib.new(algorithm, data).hexdigest()


def tag_of(algorithm, bits):
    tag = ALGORITHMS[algorithm][1]
    return tag if algorithm != "blake2b" or bits == 512 else "%s-%d" % (tag, bits)


# ---------------------------------------------------------------------------------------------------
# The folder of files


class Entry:
    """A name a list may hold: Kind says what is behind it, Content what a correct line's digest is of."""

    def __init__(self, name, kind, content=None, features=()):
        self.name = name
        self.kind = kind
        self.content = content
        self.features = set(features)


NAME_BASES = [b"plain", b"data.bin", b"notes.txt", b"r\xc3\xa9sum\xc3\xa9", b"caf\xe9", b"\xe6\x97\xa5\xe6\x9c\xac",
              b"x", b"archive.tar.gz", b"-dash", b"UPPER", b"a b", b"emoji\xf0\x9f\x98\x80"]
# Pieces put into names, with the feature each gives the lines that hold them.
NAME_PIECES = [(b" ", "blank-in-name"), (b",", "comma-in-name"), (b"\\", "backslash-in-name"),
               (b"\n", "newline-in-name"), (b"\r", "cr-in-name"), (b"(1)", None), (b") = x", "tag-like-name"),
               (b"\t", "tab-in-name"), (b"\xff", "not-utf8-name"), (b"  ", "blanks-in-name"), (b"*", None)]
NAME_PREFIXES = [(b" ", "leading-blank-name"), (b"#", "hash-name"), (b"*", "star-name"), (b"\\", "backslash-in-name"),
                 (b"./", "dot-slash-name")]


def make_name(rng, taken):
    while True:
        name = rng.choice(NAME_BASES)
        features = set()
        for _ in range(rng.choice([0, 0, 1, 1, 2])):
            piece, feature = rng.choice(NAME_PIECES)
            at = rng.randrange(len(name) + 1)
            name = name[:at] + piece + name[at:]
            if feature:
                features.add(feature)
        if rng.random() < 0.15:
            prefix, feature = rng.choice(NAME_PREFIXES)
            if prefix != b"./":
                name = prefix + name
                features.add(feature)
        if rng.random() < 0.08:
            name += b" "
            features.add("trailing-blank-name")
        if rng.random() < 0.2:
            name = b"sub/" + name
        if name not in taken:
            taken.add(name)
            return name, features


def make_tree(rng, tree, unreadable):
    """Writes the files under Tree and gives the entries lists may name."""
    os.makedirs(os.path.join(tree, b"sub"))
    taken = set()
    entries = []
    contents = [b"", b"same content\n"] + [rng.randbytes(rng.choice([1, 100, 4096, 70000])) for _ in range(3)]
    for _ in range(rng.randint(6, 14)):
        name, features = make_name(rng, taken)
        content = rng.choice(contents) if rng.random() < 0.4 else rng.randbytes(rng.randint(0, 3000))
        with open(os.path.join(tree, name), "wb") as out:
            out.write(content)
        entries.append(Entry(name, "file", content, features))
    # A file whose content differs from the one its lines were made of.
    for entry in rng.sample(entries, k=min(len(entries), rng.randint(1, 3))):
        changed = Entry(entry.name, "changed", entry.content + b"!", entry.features)
        entries.append(changed)
    target = entries[0]
    link = b"link-to-" + target.name.replace(b"/", b"-")
    os.symlink(target.name, os.path.join(tree, link))
    entries.append(Entry(link, "file", target.content, target.features | {"link"}))
    entries.append(Entry(b"missing file", "missing", b"gone", {"missing"}))
    entries.append(Entry(b"no-folder/missing", "missing", b"gone", {"missing"}))
    os.symlink(b"nowhere", os.path.join(tree, b"dangling"))
    entries.append(Entry(b"dangling", "missing", b"gone", {"missing", "dangling-link"}))
    plain = next((e for e in entries if e.kind == "file" and b"/" not in e.name and b"\n" not in e.name), None)
    if plain:
        entries.append(Entry(plain.name + b"/under-a-file", "unreadable", b"x", {"not-a-folder"}))
        entries.append(Entry(b"./" + plain.name, "file", plain.content, plain.features | {"dot-slash-name"}))
        entries.append(Entry(b"../tree/" + plain.name, "file", plain.content, plain.features | {"dot-dot-name"}))
        entries.append(Entry(os.path.join(tree, plain.name), "file", plain.content,
                             plain.features | {"absolute-name"}))
    if unreadable:
        os.mkdir(os.path.join(tree, b"a folder"))
        entries.append(Entry(b"a folder", "unreadable", b"x", {"folder"}))
        os.symlink(b"loop-b", os.path.join(tree, b"loop-a"))
        os.symlink(b"loop-a", os.path.join(tree, b"loop-b"))
        entries.append(Entry(b"loop-a", "unreadable", b"x", {"link-loop"}))
        with open(os.path.join(tree, b"mode-000"), "wb") as out:
            out.write(b"secret")
        os.chmod(os.path.join(tree, b"mode-000"), 0)
        entries.append(Entry(b"mode-000", "unreadable", b"secret", {"mode-000"}))
        os.mkdir(os.path.join(tree, b"closed"))
        with open(os.path.join(tree, b"closed", b"inside"), "wb") as out:
            out.write(b"inside")
        os.chmod(os.path.join(tree, b"closed"), 0)
        entries.append(Entry(b"closed/inside", "unreadable", b"inside", {"behind-mode-000"}))
    return entries


# ---------------------------------------------------------------------------------------------------
# The lists


class ListLine:
    """One line of a list: its bytes without the line end, the end, and what it holds."""

    def __init__(self, text, features=(), end=b"\n"):
        self.text = text
        self.end = end
        self.features = set(features)
        # The name of the entry a checksum line is for.
        self.name = None


class ListFile:
    def __init__(self, name, checker, lines, mark=b"", features=()):
        self.name = name
        self.checker = checker
        self.lines = lines
        self.mark = mark
        self.features = set(features)

    def body(self, lines=None):
        return b"".join(line.text + line.end for line in (self.lines if lines is None else lines))

    def bytes(self, lines=None):
        body = self.body(lines)
        if self.mark == b"\xff\xfe":
            return self.mark + body.decode("utf-8").encode("utf-16-le")
        if self.mark == b"\xfe\xff":
            return self.mark + body.decode("utf-8").encode("utf-16-be")
        return self.mark + body


def needs_escape(name):
    return b"\\" in name or b"\n" in name or b"\r" in name


def escaped(name):
    return name.replace(b"\\", b"\\\\").replace(b"\n", b"\\n").replace(b"\r", b"\\r")


def checksum_line(rng, entry, algorithm, bits, form, one_blank):
    """The line a tool writes for the entry, in Form ("sum" or "tag"), with the variations its checker reads."""
    features = set(entry.features)
    hexdigits = digest(algorithm, bits, entry.content)
    if rng.random() < 0.1:
        hexdigits = hexdigits.upper()
        features.add("upper-hex")
    if algorithm == "blake2b" and bits != 512:
        features.add("blake2b-%d" % bits)
    name = entry.name
    mark = b""
    if needs_escape(name):
        if b"\r" in name and b"\n" not in name and b"\\" not in name and rng.random() < 0.3:
            # As tools before the escape of CR wrote it: the CR is left in the line.
            features.add("raw-cr-in-name")
        else:
            name, mark = escaped(name), b"\\"
    elif rng.random() < 0.05:
        mark = b"\\"
        features.add("needless-escape")
    lead = b""
    if rng.random() < 0.05:
        lead = rng.choice([b" ", b"\t", b"  "])
        features.add("leading-blanks")
    if form == "tag":
        tag = tag_of(algorithm, bits).encode()
        style = rng.random()
        if style < 0.08:
            # OpenSSL's form, as the coreutils checkers read it (with their tags, not OpenSSL 3's "SHA2-256").
            features.add("openssl-form")
            return ListLine(lead + mark + tag + b"(" + name + b")= " + hexdigits.encode(), features)
        between = b" = "
        if style < 0.16:
            between = rng.choice([b"=", b" =", b"= ", b"  =\t"])
            features.add("blanks-around-equals")
        return ListLine(lead + mark + tag + b" (" + name + b")" + between + hexdigits.encode(), features)
    if one_blank:
        features.add("one-blank")
        return ListLine(lead + mark + hexdigits.encode() + b" " + name, features)
    binary = rng.random() < 0.1
    if binary:
        features.add("binary-mark")
    return ListLine(lead + mark + hexdigits.encode() + (b" *" if binary else b"  ") + name, features)


def extra_line(rng, algorithm, bits, tagged_only):
    """A comment, a blank line or an improperly formatted one; TaggedOnly for a list cksum -c checks, which takes
    no untagged line at all."""
    some_digits = digest(algorithm, bits, b"extra")
    kind = rng.random()
    if kind < 0.25:
        comment = rng.choice([b"# made by hand", b"#", b"#  " + some_digits.encode() + b"  plain", b"# a, b and c",
                              b"#comment with \xff byte"])
        return ListLine(comment, {"comment"} | ({"comment-with-comma"} if b"," in comment else set()))
    if kind < 0.32:
        return ListLine(rng.choice([b"# files,", b"# sums, " + hashlib.sha1(b"c").hexdigest().encode()]),
                        {"comment-with-comma-cell"})
    if kind < 0.55:
        return ListLine(rng.choice([b"", b" ", b"\t", b"  \t "]), {"blank-line"})
    if kind < 0.6:
        return ListLine(rng.choice([b"\x0c", b"\x0b", b"\xc2\xa0", b" \xc2\xa0 "]), {"other-blank-line"})
    if kind < 0.64:
        return ListLine(rng.choice([b"some text,", b"plain,ERROR"]), {"own-form-line"})
    improper = [
        b"garbage",
        b"0123  short digest",
        some_digits.encode(),
        some_digits.encode() + (b" " if tagged_only else b"  "),
        some_digits[:-1].encode() + b"  plain",
        some_digits.encode() + b"x  plain",
        b"FOO (plain) = " + some_digits.encode(),
        tag_of(algorithm, bits).lower().encode() + b" (plain) = " + some_digits.encode(),
        tag_of(algorithm, bits).encode() + b" (plain) = " + some_digits[:-2].encode(),
        tag_of(algorithm, bits).encode() + b" (plain) " + some_digits.encode(),
        b"\\" + some_digits.encode() + b"  bad\\escape",
        b" # not a comment",
    ]
    text = rng.choice(improper)
    # Four digits: a BLAKE2b digest of 16 bits to b2sum -c, improper to the others.
    return ListLine(text, {"improper"} | ({"blake2b-16"} if text.startswith(b"0123 ") else set()))


# List names by what tells their algorithm: each tool's own name, an extension, or neither.
def list_names(algorithm, bits, tagged):
    tool = ALGORITHMS[algorithm][0]
    own = tool[:-3].upper() + "SUMS"
    if algorithm == "blake2b":
        named = [own, "x.b2", "x.blake2b"]
        # Untagged BLAKE2b digests are told from SHA-512 or SHA-256 by the list's name alone.
        return named + (["checksums.txt", "MySums"] if tagged else [])
    return [own, "x." + algorithm, "checksums.txt", "MySums"]


def make_list(rng, entries, index):
    """One list: a form, an algorithm, lines for some of the entries, and the checker that reads it."""
    form = rng.choice(["sum", "sum", "tag", "cksum", "mixed"])
    algorithm = rng.choice(list(ALGORITHMS))
    bits = ALGORITHMS[algorithm][2]
    features = {"form-" + form}
    if algorithm == "blake2b" and rng.random() < 0.3:
        bits = rng.choice([256, 160])
    if form == "sum":
        checker = [ALGORITHMS[algorithm][0], "-c"]
    elif form == "tag":
        checker = [ALGORITHMS[algorithm][0], "-c"]
    else:
        checker = ["cksum", "-c"]
    names = list_names(algorithm, bits, form != "sum") if form != "mixed" else ["checksums.txt", "MySums", "x.cksum"]
    name = rng.choice(names)
    if name.startswith("x."):
        name = "list%d%s" % (index, name[1:])
    elif rng.random() < 0.5:
        name = "%d-%s" % (index, name) if not name.endswith("SUMS") else name
    one_blank = form == "sum" and rng.random() < 0.15
    # Entries that cannot be read go into some lists only, so that the others show any other fault alone.
    if rng.random() < 0.7:
        entries = [entry for entry in entries if entry.kind in ("file", "changed", "missing")]
    lines = []
    for _ in range(rng.randint(1, 12)):
        if rng.random() < 0.3:
            lines.append(extra_line(rng, algorithm, bits, checker[0] == "cksum"))
            continue
        entry = rng.choice(entries)
        line_algorithm, line_bits = algorithm, bits
        if form == "mixed":
            line_algorithm = rng.choice(list(ALGORITHMS))
            line_bits = ALGORITHMS[line_algorithm][2]
            if line_algorithm == "blake2b" and rng.random() < 0.3:
                line_bits = rng.choice([256, 160])
        line = checksum_line(rng, entry, line_algorithm, line_bits, "sum" if form == "sum" else "tag",
                             one_blank if rng.random() < 0.9 else not one_blank)
        line.features.add("entry-" + entry.kind)
        line.name = entry.name
        lines.append(line)
    # Line ends: LF, CR LF, a mix, the last one missing, now and then a lone CR.
    ends = rng.random()
    for line in lines:
        if ends < 0.2:
            line.end = b"\r\n"
            line.features.add("crlf")
        elif ends < 0.3 and rng.random() < 0.5:
            line.end = b"\r\n"
            line.features.add("crlf")
        elif ends < 0.35 and rng.random() < 0.4:
            line.end = b"\r"
            line.features.add("lone-cr")
    if rng.random() < 0.15:
        lines[-1].end = b""
        features.add("no-final-newline")
    if rng.random() < 0.06:
        at = rng.choice(lines)
        cut = rng.randrange(len(at.text) + 1)
        at.text = at.text[:cut] + b"\0" + at.text[cut:]
        at.features.add("nul")
    mark = b""
    if rng.random() < 0.08:
        mark = b"\xef\xbb\xbf"
        features.add("utf8-mark")
    elif rng.random() < 0.05:
        body = b"".join(line.text + line.end for line in lines)
        try:
            body.decode("utf-8")
            mark = rng.choice([b"\xff\xfe", b"\xfe\xff"])
            features.add("utf16-mark")
        except UnicodeDecodeError:
            pass
    features.add("checker-" + checker[0])
    # Neither form is told by the name: the lines tell it. The tools' names and extensions break a tie
    # (`SHA256SUMS`, `x.sha256`, `x.b2`); the program's own `x.sha1` and other names do not.
    extension = name.rsplit(".", 1)[1].lower() if "." in name else ""
    if not name.upper().endswith(("SUMS", "SUMS.TXT")) and extension not in TIE_BREAK_EXTENSIONS:
        features.add("form-by-lines")
    return ListFile(name, checker, lines, mark, features)


def coreutils_view(list_file, lines=None):
    """The list as the coreutils checker must read it for its results to be Velmora's (DECISIONS)."""
    body = list_file.body(lines)
    body = re.sub(rb"\r(?!\n)", b"\n", body)
    out = []
    for line in body.split(b"\n"):
        bare = line[:-1] if line.endswith(b"\r") else line
        out.append(b"" if bare and bare.strip(b" \t") == b"" else line)
    return b"\n".join(out)


# ---------------------------------------------------------------------------------------------------
# Running and comparing


class Runner:
    def __init__(self, program, work, as_nobody):
        self.program = program
        self.work = work
        self.user = pwd.getpwnam("nobody") if as_nobody else None
        self.environment = {k: v for k, v in os.environ.items()
                            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.environment["LC_ALL"] = "C"
        self.runs = 0

    def _drop(self):
        os.setgroups([])
        os.setgid(self.user.pw_gid)
        os.setuid(self.user.pw_uid)

    def run(self, command, folder, stdin=None):
        self.runs += 1
        process = subprocess.run(command, cwd=folder, env=self.environment, stdin=stdin or subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                                 preexec_fn=self._drop if self.user else None)
        return process.returncode, process.stdout, process.stderr


VELMORA_VERDICT = re.compile(rb"^(.*): (OK|CHANGED|NOT FOUND|ERROR|NEW)$", re.S)
COREUTILS_VERDICT = re.compile(rb"^(.*): (OK|FAILED|FAILED open or read)$", re.S)
# A file that does not exist is what --ignore-missing leaves out; any other failure to open or read it is not.
MISSING = b"FAILED open or read (no such file)"
UNREADABLE = b"FAILED open or read (other reason)"
VERDICT_MAP = {b"OK": b"OK", b"CHANGED": b"FAILED", b"NOT FOUND": MISSING, b"ERROR": UNREADABLE,
               b"NEW": b"NEW (no coreutils verdict)"}
# The coreutils checkers' messages that are not about one file.
RUN_MESSAGES = re.compile(rb"WARNING: |improperly formatted|no file was verified|no properly formatted")


def parse(stdout, stderr, velmora):
    """The verdict lines, the improperly formatted lines counted and named, whether the list was unreadable."""
    # Each file a coreutils checker could not open or read has its reason on standard error, in list order.
    reasons = [line.rsplit(b": ", 1)[-1] for line in stderr.split(b"\n")
               if line and not velmora and not RUN_MESSAGES.search(line)]
    verdicts = []
    for line in stdout.split(b"\n")[:-1] if stdout.endswith(b"\n") or not stdout else stdout.split(b"\n"):
        match = (VELMORA_VERDICT if velmora else COREUTILS_VERDICT).match(line)
        if not match:
            verdicts.append((line, b"(not a verdict line)"))
        elif velmora:
            verdicts.append((match.group(1), VERDICT_MAP[match.group(2)]))
        elif match.group(2) == b"FAILED open or read":
            reason = reasons.pop(0) if reasons else b""
            verdicts.append((match.group(1), MISSING if reason == b"No such file or directory" else UNREADABLE))
        else:
            verdicts.append((match.group(1), match.group(2)))
    improper = None
    count = re.search(rb"([\d,]+) lines? (?:is|are) improperly formatted", stderr)
    if count:
        improper = int(count.group(1).replace(b",", b""))
    warned = [int(n) for n in re.findall(rb": (\d+): improperly formatted", stderr)]
    unreadable_list = not velmora and re.search(
        rb"^[a-z0-9]+sum: [^\n]*: (No such file|Permission denied|Is a dir|read error)", stderr, re.M) is not None
    no_lines = re.search(rb"no checksum lines found" if velmora else rb"no properly formatted checksum lines found",
                         stderr) is not None
    return {"verdicts": verdicts, "improper": improper, "warned": warned, "unreadable_list": unreadable_list,
            "no_lines": no_lines}


def compare(ours, theirs):
    """How the two runs' results disagree: (kind, detail) pairs, none when they agree."""
    (our_status, our), (their_status, their) = ours, theirs
    found = []
    if our_status != their_status and not (our_status == 2 and their_status == 1 and their["unreadable_list"]):
        found.append(("status", "%d against %d" % (our_status, their_status)))
    if len(our["verdicts"]) != len(their["verdicts"]):
        found.append(("verdict lines", "%d against %d" % (len(our["verdicts"]), len(their["verdicts"]))))
    else:
        for (our_name, our_verdict), (their_name, their_verdict) in zip(our["verdicts"], their["verdicts"]):
            if our_verdict != their_verdict:
                found.append(("verdict", "%s: %s against %s" % (show(our_name), our_verdict.decode(),
                                                                 their_verdict.decode()), their_name))
                break
        for (our_name, _), (their_name, _) in zip(our["verdicts"], their["verdicts"]):
            if our_name != their_name:
                found.append(("printed name", "%s against %s" % (show(our_name), show(their_name)), their_name))
                break
    # A list without a single checksum line is told so by both; coreutils then leaves the count out.
    if our["improper"] != their["improper"] and not (their["improper"] is None and our["no_lines"] and
                                                       their["no_lines"]):
        found.append(("improper count", "%s against %s" % (our["improper"], their["improper"])))
    elif our["warned"] != their["warned"]:
        found.append(("improper line numbers", "%s against %s" % (our["warned"], their["warned"])))
    return found


def run_both(runner, folder, list_path, cu_path, list_file, options):
    if STANDARD_INPUT in options:
        # The list read from standard input: its algorithm and form are told by its lines alone.
        options = [option for option in options if option != STANDARD_INPUT]
        with open(os.path.join(folder, list_path), "rb") as ours, open(cu_path, "rb") as theirs:
            velmora = runner.run([runner.program, "--check"] + options + ["-"], folder, ours)
            coreutils = runner.run(list_file.checker + options + ["-"], folder, theirs)
    else:
        velmora = runner.run([runner.program, "--check"] + options + [list_path], folder)
        coreutils = runner.run(list_file.checker + options + [cu_path], folder)
    ours = (velmora[0], parse(velmora[1], velmora[2], True))
    theirs = (coreutils[0], parse(coreutils[1], coreutils[2], False))
    found = compare(ours, theirs)
    return [f[0] for f in found], velmora, coreutils, [f[1:] for f in found]


def write_readable(path, data):
    with open(path, "wb") as out:
        out.write(data)
    os.chmod(path, 0o644)


def shrink(runner, folder, list_file, options, kind, scratch):
    """The fewest lines of the list that still give this kind of disagreement, removing one at a time."""
    lines = list(list_file.lines)
    list_path = os.path.join(folder, list_file.name.encode())
    cu_path = os.path.join(scratch, b"shrunk-coreutils-list")

    def still(candidate):
        write_readable(list_path, list_file.bytes(candidate))
        write_readable(cu_path, coreutils_view(list_file, candidate))
        return kind in run_both(runner, folder, list_file.name.encode(), cu_path, list_file, options)[0]

    changed = True
    while changed and len(lines) > 1:
        changed = False
        for i in range(len(lines)):
            candidate = lines[:i] + lines[i + 1:]
            if still(candidate):
                lines = candidate
                changed = True
                break
    # The smallest list stays written, for its outputs to be shown.
    write_readable(list_path, list_file.bytes(lines))
    write_readable(cu_path, coreutils_view(list_file, lines))
    return lines


# What one line holds that changes how the lines after it are read.
LIST_WIDE_FEATURES = {"nul", "comment-with-comma-cell", "own-form-line", "raw-cr-in-name", "one-blank"}


def features_of(list_file, lines, detail, whole):
    """What the lines hold: all of them when Whole (a list cut down to what shows the disagreement), else for a
    verdict that differs its file's lines and what changes the reading of every line."""
    features = set(list_file.features)
    named = [line for line in lines if not whole and len(detail) > 1 and line.name is not None and
             detail[1] in (line.name, b"\\" + escaped(line.name))]
    for line in named or lines:
        features |= line.features
    for line in lines:
        features |= line.features & LIST_WIDE_FEATURES
    return features


def known_fault(features, kind, options):
    for name, (applies, _) in DECIDED.items():
        if applies(features, kind, options):
            return "decision " + name
    for name, (applies, _) in KNOWN_FAULTS.items():
        if applies(features, kind, options):
            return name
    return None


def show(data):
    return repr(bytes(data))[2:-1]


def check_unreadable_lists(runner, tree, base, report, seed):
    """A list of mode 000 and a list that is a folder: status 2 for Velmora, 1 for coreutils (DECISIONS)."""
    found = []
    sample = ListFile("unreadable.sha256", ["sha256sum", "-c"], [ListLine(b"%s  x" % (b"0" * 64))])
    for name, make in ((b"unreadable.sha256", "file"), (b"folder.sha256", "folder")):
        ours, theirs = os.path.join(tree, name), os.path.join(base, name)
        for path in (ours, theirs):
            if make == "folder":
                os.mkdir(path)
            else:
                write_readable(path, sample.bytes())
                os.chmod(path, 0)
        for options in ([], ["--status"]):
            kinds, velmora, coreutils, details = run_both(runner, tree, name, theirs, sample, options)
            for kind, detail in zip(kinds, details):
                found.append((None, kind))
                report(seed, ListFile(name.decode(), sample.checker, sample.lines), [options], kind, detail,
                       sample.lines, {"unreadable-list"}, None, velmora, coreutils)
        for path in (ours, theirs):
            os.rmdir(path) if make == "folder" else os.unlink(path)
    return found


def check_seed(seed, runner, work, unreadable, shrink_found, option_sets, report):
    rng = random.Random(seed)
    base = os.path.join(work, b"seed-%d" % seed)
    tree = os.path.join(base, b"tree")
    os.makedirs(base)
    os.chmod(base, 0o755)
    os.makedirs(tree)
    entries = make_tree(rng, tree, unreadable)
    for folder, folders, files in os.walk(tree):
        for name in folders + files:
            path = os.path.join(folder, name)
            if not os.path.islink(path) and os.stat(path).st_mode & 0o777 != 0:
                os.chmod(path, 0o755 if os.path.isdir(path) else 0o644)
    os.chmod(tree, 0o755)
    found = []
    try:
        for index in range(rng.randint(3, 6)):
            list_file = make_list(rng, entries, index)
            list_path = os.path.join(tree, list_file.name.encode())
            cu_path = os.path.join(base, b"coreutils-list-%d" % index)
            write_readable(list_path, list_file.bytes())
            write_readable(cu_path, coreutils_view(list_file))
            # Each kind of disagreement is shown once for the list, with the option sets that give it.
            kinds_found = {}
            # Without its name, a list of untagged BLAKE2b digests reads as SHA-512 or SHA-256 ones.
            told_by_lines = list_file.checker[0] != "b2sum" or list_file.features.isdisjoint({"form-sum"})
            for options in option_sets + ([[STANDARD_INPUT, "--warn"]] if told_by_lines else []):
                kinds, velmora, coreutils, details = run_both(runner, tree, list_file.name.encode(), cu_path,
                                                              list_file, options)
                for kind, detail in zip(kinds, details):
                    kinds_found.setdefault(kind, []).append((options, velmora, coreutils, detail))
            for kind, runs in kinds_found.items():
                options, velmora, coreutils, detail = runs[0]
                lines = list_file.lines
                features = features_of(list_file, lines, detail, False)
                known = known_fault(features, kind, options)
                # What a known fault explains is not cut down: the time goes to finding new ones.
                if shrink_found and not known:
                    lines = shrink(runner, tree, list_file, options, kind, base)
                    kinds, velmora, coreutils, details = run_both(runner, tree, list_file.name.encode(),
                                                                  os.path.join(base, b"shrunk-coreutils-list"),
                                                                  list_file, options)
                    detail = details[kinds.index(kind)]
                    write_readable(list_path, list_file.bytes())
                    features = features_of(list_file, lines, detail, True)
                    known = known_fault(features, kind, options)
                found.append((known, kind))
                report(seed, list_file, [run[0] for run in runs], kind, detail, lines, features, known, velmora,
                       coreutils)
            os.unlink(list_path)
        if unreadable:
            found += check_unreadable_lists(runner, tree, base, report, seed)
    finally:
        for folder in (b"closed",):
            path = os.path.join(tree, folder)
            if os.path.isdir(path):
                os.chmod(path, 0o755)
        shutil.rmtree(base, ignore_errors=True)
    return found


def main():
    parser = argparse.ArgumentParser(description="velmora --check against the coreutils checkers")
    parser.add_argument("--program", default="build/velmora", help="the velmora program (build/velmora)")
    parser.add_argument("--seeds", help="seeds to run, as 1,2,3")
    parser.add_argument("--seconds", type=float, help="run random seeds for this long")
    parser.add_argument("--shrink", action="store_true", help="cut each disagreeing list to the lines that show it "
                        "(the default with --seconds)")
    parser.add_argument("--all-known", action="store_true", help="report every disagreement, ignoring known faults")
    parser.add_argument("--decisions", action="store_true", help="print the differences made on purpose and exit")
    parser.add_argument("--quick", action="store_true", help="run %d option sets rather than %d" % (
        len(QUICK_OPTION_SETS), len(OPTION_SETS)))
    parser.add_argument("--verbose", action="store_true", help="print the outputs of both checkers")
    arguments = parser.parse_args()
    if arguments.decisions:
        for name, words, applied in DECISIONS:
            print("%s: \"%s\" (%s)" % (name, words, applied))
        for name, (_, words) in DECIDED.items():
            print("%s: \"%s\"" % (name, words))
        for name, (_, summary) in KNOWN_FAULTS.items():
            print("known fault %s: %s" % (name, summary))
        return 0
    if arguments.all_known:
        KNOWN_FAULTS.clear()
    program = os.path.realpath(arguments.program)
    if not os.access(program, os.X_OK):
        print("no program at %s" % program, file=sys.stderr)
        return 2
    for tool in ["cksum"] + [tool for tool, _, _ in ALGORITHMS.values()]:
        if shutil.which(tool) is None:
            print("missing: %s (coreutils)" % tool, file=sys.stderr)
            return 2
    as_root = os.geteuid() == 0
    if not as_root:
        print("not root: the unreadable entries (a folder, a loop of links, mode 000, a folder of mode 000) are "
              "left out, as they need the checkers run as nobody")
    work = tempfile.mkdtemp(prefix="velmora-check-diff-").encode()
    os.chmod(work, 0o755)
    # The build tree may lie where nobody may not go: the checkers run a copy.
    copy = os.path.join(work, b"velmora")
    shutil.copy(program, copy)
    os.chmod(copy, 0o755)
    runner = Runner(copy, work, as_root)
    option_sets = QUICK_OPTION_SETS if arguments.quick else OPTION_SETS
    counts = {}

    shown = set()

    def report(seed, list_file, option_sets, kind, detail, lines, features, known, velmora, coreutils):
        # A decision is counted under its own name ("decision form-told-by-lines").
        label = known if known and known.startswith("decision ") else "known fault " + known if known else None
        key = label or "NEW DISAGREEMENT"
        counts[key] = counts.get(key, 0) + 1
        # The same kind on lines of the same features is shown once.
        signature = (kind, frozenset(features))
        if (known and not arguments.verbose) or signature in shown:
            return
        shown.add(signature)
        print("%s: %s: %s" % (label or "DISAGREEMENT", kind, detail[0]))
        print("  seed %d, list %s, velmora --check against %s, options %s" % (
            seed, list_file.name, " ".join(list_file.checker),
            " | ".join(" ".join(options) or "(none)" for options in option_sets)))
        print("  features: %s" % ", ".join(sorted(features)))
        print("  list (%d of %d lines): %s" % (len(lines), len(list_file.lines), show(list_file.bytes(lines))))
        print("  velmora status %d, out: %s, err: %s" % (velmora[0], show(velmora[1]), show(velmora[2])))
        print("  %s status %d, out: %s, err: %s" % (list_file.checker[0], coreutils[0], show(coreutils[1]),
                                                    show(coreutils[2])))
        sys.stdout.flush()

    # A run stopped by kill still takes its folders away.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(2))
    started = time.monotonic()
    seeds_run = 0
    try:
        if arguments.seeds:
            for seed in [int(s) for s in arguments.seeds.split(",")]:
                check_seed(seed, runner, work, as_root, arguments.shrink, option_sets, report)
                seeds_run += 1
        else:
            seconds = arguments.seconds or 60
            seeder = random.Random()
            while time.monotonic() - started < seconds:
                check_seed(seeder.randrange(1 << 31), runner, work, as_root, True, option_sets, report)
                seeds_run += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d seeds, %d runs in %.1f s" % (seeds_run, runner.runs, time.monotonic() - started))
    for key, count in sorted(counts.items()):
        print("  %s: %d" % (key, count))
    # A known fault that no longer shows may have been fixed: it should then come off the list.
    for name in KNOWN_FAULTS:
        if "known fault " + name not in counts:
            print("  known fault %s: not seen in this run" % name)
    return 1 if counts.get("NEW DISAGREEMENT") else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, subprocess.SubprocessError) as failure:
        # Status 1 means disagreements: a failure of this program or of its surroundings must not read as one.
        print("check_diff: %s" % failure, file=sys.stderr)
        sys.exit(2)
