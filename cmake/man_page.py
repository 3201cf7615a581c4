#!/usr/bin/env python3
"""Writes the manual page of a program from its own --help.

The help's first line is "NAME VERSION". A line that is not indented and ends in
":" opens a section; the "usage:" section gives the synopsis. Every indented line
that starts with the program's name is a command, its text after the first run of
two or more spaces; an indented line that does not is more text for the command
above it. The description comes from the package's description file (its first
line is the one-line summary), the date from the newest changelog entry, and any
further sections from a roff file written by hand.
"""
import argparse
import email.utils
import gzip
import os
import re
import subprocess
import sys


class HelpError(Exception):
    pass


def parse_help(text):
    lines = text.splitlines()
    if not lines:
        raise HelpError("--help printed nothing")
    first = re.fullmatch(r"(\S+) (\S+)", lines[0].strip())
    if not first:
        raise HelpError(f"the first line of --help is not 'NAME VERSION': {lines[0]!r}")
    name, version = first.groups()
    sections = []
    for number, line in enumerate(lines[1:], start=2):
        if not line.strip():
            continue
        if not line[0].isspace():
            if not line.rstrip().endswith(":"):
                raise HelpError(f"line {number} of --help is neither a heading nor indented: {line!r}")
            sections.append((line.rstrip()[:-1].strip(), []))
            continue
        if not sections:
            raise HelpError(f"line {number} of --help comes before any heading: {line!r}")
        entries = sections[-1][1]
        stripped = line.strip()
        if stripped == name or stripped.startswith(name + " "):
            parts = re.split(r"\s{2,}", stripped, maxsplit=1)
            entries.append([parts[0], parts[1] if len(parts) > 1 else ""])
        elif entries:
            entries[-1][1] = (entries[-1][1] + " " + stripped).strip()
        else:
            raise HelpError(f"line {number} of --help belongs to no command: {line!r}")
    usage = [s for s in sections if s[0].lower() == "usage"]
    if not usage or not usage[0][1]:
        raise HelpError("--help has no 'usage:' section with commands")
    return name, version, sections


def roff_line(text):
    # A line starting with a dot or quote would be read as a request.
    return "\\&" + text if text[:1] in (".", "'") else text


def escape(text):
    text = text.replace("\\", "\\e")
    # A hyphen opening a word is a minus (an option); one inside a word stays a hyphen.
    return re.sub(r"(?<![\w])-", r"\\-", text)


def synopsis_roff(synopsis, name):
    out = []
    words = synopsis.split()
    for i, word in enumerate(words):
        lead = re.match(r"^[\[(]*", word).group()
        trail = re.search(r"[\])]*$", word[len(lead):]).group()
        core = word[len(lead):len(word) - len(trail)]
        literal = core.replace("\\", "\\e").replace("-", "\\-")
        if core in ("|", ""):
            piece = literal
        elif core == name or core.startswith("-") or (i == 1 and core.islower()):
            piece = f"\\fB{literal}\\fR"
        else:
            piece = f"\\fI{literal}\\fR"
        out.append(lead + piece + trail)
    return " ".join(out)


def read_description(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    summary, _, rest = text.partition("\n")
    paragraphs = [" ".join(p.split()) for p in re.split(r"\n\s*\n", rest) if p.strip()]
    if not summary.strip() or not paragraphs:
        raise HelpError(f"{path} needs a summary line and at least one paragraph")
    return summary.strip(), paragraphs


def changelog_date(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(" -- "):
                when = line.split(">", 1)[-1].strip()
                try:
                    return email.utils.parsedate_to_datetime(when).strftime("%Y-%m-%d")
                except (TypeError, ValueError):
                    raise HelpError(f"{path}: the date of the newest entry is not valid: {when!r}")
    raise HelpError(f"{path} has no entry trailer (' -- NAME <MAIL>  DATE')")


def title_case(heading):
    return heading[:1].upper() + heading[1:]


def make_page(help_text, summary, paragraphs, date, extra):
    name, version, sections = parse_help(help_text)
    out = [
        f'.TH {escape(name.upper())} 1 {escape(date)} "{escape(name)} {escape(version)}" "User Commands"',
        # Commands and metavariables must not break at a hyphenation point.
        ".nh",
        ".SH NAME",
        f"{escape(name)} \\- {escape(summary[:1].lower() + summary[1:])}",
        ".SH SYNOPSIS",
    ]
    usage = next(s for s in sections if s[0].lower() == "usage")
    for i, (synopsis, _) in enumerate(usage[1]):
        if i:
            out.append(".br")
        out.append(roff_line(synopsis_roff(synopsis, name)))
    out.append(".SH DESCRIPTION")
    for p in paragraphs:
        out += [".PP", roff_line(escape(p))]
    out.append(".SH COMMANDS")
    for heading, entries in sections:
        if heading.lower() != "usage":
            out.append(f".SS {escape(title_case(heading))}")
        for synopsis, text in entries:
            out += [".TP", roff_line(synopsis_roff(synopsis, name))]
            if text:
                out.append(roff_line(escape(text)))
    if extra:
        out.append(extra.rstrip("\n"))
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the program; run with --help")
    parser.add_argument("--description", required=True, help="summary line, then paragraphs")
    parser.add_argument("--changelog", required=True, help="Debian changelog; gives the date")
    parser.add_argument("--extra", help="roff sections appended as they are")
    parser.add_argument("--out", required=True, help="the page; gzip -9n when it ends in .gz")
    args = parser.parse_args()
    try:
        env = dict(os.environ, LC_ALL="C.UTF-8", LANGUAGE="")
        run = subprocess.run([args.program, "--help"], capture_output=True, text=True, env=env,
                             timeout=120)
        if run.returncode != 0:
            raise HelpError(f"{args.program} --help exited with {run.returncode}: {run.stderr.strip()}")
        summary, paragraphs = read_description(args.description)
        extra = ""
        if args.extra:
            with open(args.extra, encoding="utf-8") as f:
                extra = f.read()
        page = make_page(run.stdout, summary, paragraphs, changelog_date(args.changelog), extra)
    except (HelpError, OSError, subprocess.SubprocessError) as e:
        print(f"man_page.py: {e}", file=sys.stderr)
        return 1
    data = page.encode("utf-8")
    tmp = args.out + ".tmp"
    if args.out.endswith(".gz"):
        # Like gzip -9n: no name and no time stamp, so the same page gives the same bytes.
        with open(tmp, "wb") as raw, gzip.GzipFile(filename="", mode="wb", compresslevel=9,
                                                   fileobj=raw, mtime=0) as z:
            z.write(data)
    else:
        with open(tmp, "wb") as f:
            f.write(data)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
