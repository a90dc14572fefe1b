#!/usr/bin/env python3
"""Finds the places where a Python script reads or writes text in the
system's default encoding: open() without encoding= (and not in binary
mode), Path.read_text() and write_text() without it, and subprocess calls
that decode output (text=True or universal_newlines=True) without it. That
default is UTF-8 here but cp1252 on a Windows machine, so such a script
behaves differently there.

usage: python-encodings.py PATH...      every *.py file under each folder (but
                                        hidden folders and build trees) and
                                        each file named; exit 1 on any finding
       python-encodings.py --self-test FILE
                                        FILE marks each line that must be found
                                        with "# default encoding"; exit 1
                                        unless exactly those lines are found
"""
import ast
import os
import sys

SUBPROCESS_CALLS = {"run", "Popen", "call", "check_call", "check_output"}
SKIPPED_FOLDERS = {"node_modules", "__pycache__"}


def keyword(call, name):
    return next((k.value for k in call.keywords if k.arg == name), None)


def is_true(node):
    return isinstance(node, ast.Constant) and node.value is True


def mode_of(call, position):
    """The mode given to an open-like call, as written: a string, None if
    not given, or "?" if it is not a plain string."""
    mode = keyword(call, "mode")
    if mode is None and len(call.args) > position:
        mode = call.args[position]
    if mode is None:
        return None
    return mode.value if isinstance(mode, ast.Constant) and isinstance(mode.value, str) else "?"


def finding(call):
    """Why this call uses the default encoding, or None if it does not."""
    if keyword(call, "encoding") is not None:
        return None
    function = call.func
    name = function.id if isinstance(function, ast.Name) else function.attr if isinstance(function, ast.Attribute) else ""
    if name == "open" and not (isinstance(function, ast.Attribute) and ast.unparse(function.value) == "os"):
        # open(file, mode) and Path.open(mode): the mode is the second or the
        # first argument. os.open() is left out: it gives a file descriptor.
        position = 1 if isinstance(function, ast.Name) or len(call.args) > 1 else 0
        mode = mode_of(call, position)
        if mode is None or "b" not in mode:
            return "open() in text mode without encoding="
    elif name in ("read_text", "write_text"):
        return f"{name}() without encoding="
    elif name in SUBPROCESS_CALLS and isinstance(function, ast.Attribute):
        if is_true(keyword(call, "text")) or is_true(keyword(call, "universal_newlines")):
            return f"subprocess {name}() decodes its output without encoding="
    return None


def findings(path):
    """(line, why) for each call in the file that uses the default encoding."""
    with open(path, "rb") as f:
        tree = ast.parse(f.read(), filename=path)
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Call):
            why = finding(node)
            if why:
                found.append((node.lineno, why))
    return sorted(found)


def python_files(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for folder, subfolders, files in os.walk(path):
            # Hidden folders, and build trees (which hold other projects' scripts), are not ours.
            subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS and not d.startswith(".") and
                                   not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
            for name in sorted(files):
                if name.endswith(".py"):
                    yield os.path.join(folder, name)


def self_test(path):
    with open(path, encoding="utf-8") as f:
        marked = {number for number, line in enumerate(f, start=1) if "# default encoding" in line}
    found = {line for line, _ in findings(path)}
    if not marked:
        print(f"{path} marks no line")
        return 1
    for line in sorted(marked - found):
        print(f"{path}:{line}: not found, though it uses the default encoding")
    for line in sorted(found - marked):
        print(f"{path}:{line}: found, though it names its encoding")
    if marked != found:
        return 1
    print(f"{path}: the {len(marked)} marked lines found, and no other")
    return 0


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "--self-test":
        return self_test(arguments[1])
    if not arguments or any(a.startswith("-") for a in arguments):
        print(__doc__.split("usage: ")[1], file=sys.stderr)
        return 2
    failed = 0
    files = 0
    for path in python_files(arguments):
        files += 1
        for line, why in findings(path):
            print(f"{path}:{line}: {why}")
            failed = 1
    if not failed:
        print(f"{files} Python files: every text read or written names its encoding")
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
