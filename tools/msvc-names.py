#!/usr/bin/env python3
"""The names Visual Studio gives what qdrl.dll exports and imports.

qdrl.dll exports the plug-in base class's members and imports the host SDK
operations it calls, under MSVC's decorated names. This tool computes those
names with clang for the x86_64-pc-windows-msvc target from host/, with the
stand-in standard-library headers in tools/msvc-names/std/ (Visual Studio's
names and class keys for std::string, std::shared_ptr and std::function):

  exports  plugin/BakkesModPlugin.cpp compiled as the module, read from the
           object's linker directives (/EXPORT:...);
  imports  tools/msvc-names/SdkCalls.cpp, which refers to every SDK operation
           the module calls, read from the object's __imp_ references.

Each line of the names file is "export" or "import", the decorated name, the
host/ line that declares it and that line's text, separated by tabs.

  tools/msvc-names.py                 rewrite plugin/msvc-names.txt
  tools/msvc-names.py --check FILE    fail unless FILE is what host/ gives now
      [--module qdrl.so]              and (Linux) unless the module file
                                      imports the same SDK operations
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NAMES_FILE = os.path.join(ROOT, "plugin", "msvc-names.txt")
HEADER = (
    "# MSVC's decorated names of what qdrl.dll exports and of the host SDK operations it imports,\n"
    "# computed from host/ by tools/msvc-names.py: run it after changing host/ (a test fails until then).\n"
    "# kind\tdecorated name\tdeclared at\tdeclaration\n"
)


def tool(*names):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    print("msvc-names: none of %s found (tools/install-deps clang llvm): not checked" % ", ".join(names))
    sys.exit(77)


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            encoding="utf-8")
    if result.returncode != 0:
        sys.exit("msvc-names: %s failed:\n%s" % (" ".join(command), result.stderr))
    return result.stdout


def compile_object(source, folder):
    target = os.path.join(folder, os.path.basename(source) + ".obj")
    # -O0: every reference stays in the object as written.
    run([tool("clang++", "clang++-14"), "--target=x86_64-pc-windows-msvc", "-std=c++20", "-O0",
         "-nostdinc++", "-nostdlibinc", "-isystem", os.path.join(ROOT, "tools", "msvc-names", "std"),
         "-I", ROOT, "-DQDRL_BUILDING_MODULE", "-c", source, "-o", target])
    return target


def exported_names(obj):
    dump = run([tool("llvm-objdump", "llvm-objdump-14"), "-s", "-j", ".drectve", obj])
    raw = bytearray()
    for line in dump.splitlines():
        match = re.match(r"^ [0-9a-f]{4} ((?:[0-9a-f]{2,8} ?){1,4})", line)
        if match:
            raw += bytes.fromhex(match.group(1).replace(" ", ""))
    return re.findall(r'/EXPORT:"([^"]+)"', raw.decode("ascii"))


def imported_names(obj):
    names = []
    for line in run([tool("llvm-nm", "llvm-nm-14"), "--undefined-only", obj]).splitlines():
        match = re.match(r"^\s*U __imp_(\S+)$", line)
        if match:
            names.append(match.group(1))
    return names


def undecorate(names):
    undname = tool("llvm-undname", "llvm-undname-14")
    out = run([undname] + names)
    # llvm-undname prints each name, then its undecorated form, then a blank line.
    lines = [line for line in out.splitlines() if line.strip()]
    return dict(zip(lines[0::2], lines[1::2]))


def host_headers():
    folder = os.path.join(ROOT, "host")
    for name in sorted(os.listdir(folder)):
        if name.endswith(".h"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                yield "host/" + name, f.read().splitlines()


def class_body(cls):
    """The header and the lines of the class's definition, with line numbers."""
    for path, lines in host_headers():
        for number, line in enumerate(lines):
            if re.match(r"^\s*(class|struct)\s+(\w+\s+)?%s\b[^;]*$" % re.escape(cls), line):
                body = [(number + 1, line)]
                for later in range(number + 1, len(lines)):
                    body.append((later + 1, lines[later]))
                    if lines[later].startswith("};"):
                        break
                return path, body
    sys.exit("msvc-names: no definition of class %s in host/" % cls)


def declaring_line(plain):
    """Where host/ declares the member an undecorated name names."""
    if plain.endswith("`vftable'"):
        qualified = plain.split()[-1].rsplit("::", 1)[0]
        path, body = class_body(qualified.split("::")[-1])
        return path, body[0]
    head, params = plain.split("(", 1)
    qualified = head.split()[-1]
    cls, member = qualified.split("::")[-2:]
    path, body = class_body(cls)
    if member == cls:
        pattern = r"(^|[^~\w])%s\(" % re.escape(cls)
    elif member == "~" + cls:
        pattern = r"~%s\(" % re.escape(cls)
    else:
        # A return type before the name: a declaration, not a call.
        pattern = r"\S\s+%s\s*(<[^>]*>)?\s*\(" % re.escape(member)
    candidates = [(n, text) for n, text in body[1:] if re.search(pattern, text) and "= delete" not in text]
    if len(candidates) > 1:
        # Overloads (the constructors): told apart by their one parameter.
        if params.startswith("void)"):
            candidates = [c for c in candidates if re.search(r"\(\)", c[1])]
        elif "&&" in params:
            candidates = [c for c in candidates if "&&" in c[1]]
        elif "const &" in params:
            candidates = [c for c in candidates if "const" in c[1] and "&&" not in c[1]]
    if len(candidates) != 1:
        sys.exit("msvc-names: cannot tell which line of %s declares %s" % (path, plain))
    return path, candidates[0]


def compute():
    folder = tempfile.mkdtemp(prefix="msvc-names.")
    try:
        exports = exported_names(compile_object(os.path.join(ROOT, "plugin", "BakkesModPlugin.cpp"), folder))
        imports = imported_names(compile_object(os.path.join(ROOT, "tools", "msvc-names", "SdkCalls.cpp"), folder))
    finally:
        shutil.rmtree(folder)
    if not exports or not imports:
        sys.exit("msvc-names: found %d exports and %d imports" % (len(exports), len(imports)))
    plain = undecorate(exports + imports)
    rows = []
    for kind, names in (("export", exports), ("import", imports)):
        for name in sorted(set(names)):
            path, (number, text) = declaring_line(plain[name])
            rows.append("%s\t%s\t%s:%d\t%s\n" % (kind, name, path, number, text.strip()))
    return HEADER + "".join(rows), {plain[name] for name in imports}


def qualified_member(plain):
    return plain.split("(", 1)[0].split()[-1]


def module_imports(module):
    """The SDK operations (members of host/ classes) a Linux module file imports."""
    classes = set()
    for _, lines in host_headers():
        for line in lines:
            match = re.match(r"^\s*(?:class|struct)\s+SDK_API\s+(\w+)", line)
            if match:
                classes.add(match.group(1))
    symbols = run(["nm", "-D", "--undefined-only", "--demangle", module])
    found = set()
    for line in symbols.splitlines():
        # Constructors, destructors and operators too: each is an import.
        match = re.match(r"^\s*U (\w+)::(~?\w+|operator[^(]+)\(", line)
        if match and match.group(1) in classes:
            found.add(match.group(1) + "::" + match.group(2))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", metavar="FILE")
    parser.add_argument("--module", metavar="MODULE")
    args = parser.parse_args()
    text, imports = compute()
    if not args.check:
        with open(NAMES_FILE, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        print("msvc-names: wrote %s (%d names)" % (os.path.relpath(NAMES_FILE, ROOT), text.count("\n") - 3))
        return 0
    with open(args.check, encoding="utf-8") as f:
        kept = f.read()
    failed = False
    if kept != text:
        print("FAIL: %s is not what host/ gives now; run tools/msvc-names.py. What host/ gives:\n%s"
              % (args.check, text))
        failed = True
    if args.module:
        listed = {qualified_member(plain) for plain in imports}
        called = module_imports(args.module)
        if listed != called:
            print("FAIL: the SDK operations tools/msvc-names/SdkCalls.cpp refers to are not those %s imports:\n"
                  "  only listed: %s\n  only imported: %s"
                  % (args.module, sorted(listed - called), sorted(called - listed)))
            failed = True
        else:
            print("the module imports the %d listed SDK operations" % len(called))
    if failed:
        return 1
    print("%s matches host/ (%d names)" % (args.check, text.count("\n") - 3))
    return 0


if __name__ == "__main__":
    sys.exit(main())
