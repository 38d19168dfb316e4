#!/usr/bin/env python3
"""Deepest static stack use of the engine's entry points, from GCC's call
graphs (-fcallgraph-info=su writes one .ci file per object, with every
function's frame size and its calls).

    python3 scripts/stack_depth.py [--limit BYTES] [--sources SRC_DIR] --root NAME [--root NAME] CI_FILE...

Walks the call tree from each ROOT (a symbol such as inverseToneMapping),
adding frame sizes along the deepest chain of calls. A call that leaves the
engine (the maths library, the log, the clock) counts as --outside BYTES, an
allowance for code this analysis cannot see (the painted-stack probe measures
it). Fails on recursion, on a frame of unbounded dynamic size, and when a
root's deepest chain, allowance included, exceeds the limit. A frame GCC calls
"dynamic,bounded" (a function that realigns its stack for wide vectors) counts
with the size GCC gives, which is its upper bound.

The engine calls its kernel forms through pointers, which GCC records as calls
of one placeholder, with the place of the call. With --sources, each such call
is resolved from the source text: the pointer it calls through (a field or
parameter declared as `SomethingFn* name`) may hold any form that the form
table of that type (`KernelForm<SomethingFn> kTable[] = {...}`) lists and
this build compiles. A call through a pointer that no form table covers fails
the check.
"""
import argparse
import os
import re
import sys

NODE = re.compile(r'node: \{ title: "([^"]*)" label: "((?:[^"\\]|\\.)*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"(?: label: "([^"]*)")?')
INDIRECT = "__indirect_call"
FORM_TABLE = re.compile(r'KernelForm<(\w+)>\s+\w+\[\]\s*=\s*\{(.*?)\n\};', re.S)
FORM_ENTRY = re.compile(r'\{"[^"]*",\s*KernelLevel::\w+,\s*(\w+)\}')
POINTER = re.compile(r'\b(\w+Fn)\*\s*(\w+)\s*[;,)]')


def read_form_pointers(src):
    """{pointer name: [form function names]} from the form tables and the
    pointer declarations under src."""
    forms_of_type, type_of_pointer = {}, {}
    for folder, _, names in os.walk(src):
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                text = f.read()
            for fn_type, body in FORM_TABLE.findall(text):
                forms_of_type.setdefault(fn_type, []).extend(FORM_ENTRY.findall(body))
            for fn_type, pointer in POINTER.findall(text):
                if type_of_pointer.setdefault(pointer, fn_type) != fn_type:
                    raise ValueError(f"the pointer name {pointer} is declared with two types")
    return {p: sorted(set(forms_of_type.get(t, []))) for p, t in type_of_pointer.items()}


def callee_at(place):
    """The name called at a "file:line:column" place: the word before the ( there."""
    path, line, column = place.rsplit(":", 2)
    with open(path, encoding="utf-8") as f:
        text = f.readlines()[int(line) - 1]
    before = text[: int(column) - 1].rstrip()
    m = re.search(r"(\w+)\s*$", before)
    return m.group(1) if m else ""
FRAME = re.compile(r'\\n(\d+) bytes \(([a-z,]+)\)')


def read_graph(paths):
    frames = {}   # title -> (bytes, kind)
    labels = {}
    calls = {}    # title -> set of titles
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for title, label in NODE.findall(text):
            labels.setdefault(title, label.split("\\n", 1)[0])
            m = FRAME.search(label)
            if m:
                frames[title] = (int(m.group(1)), m.group(2))
        for source, target, place in EDGE.findall(text):
            calls.setdefault(source, set()).add((target, place) if target == INDIRECT else target)
    return frames, labels, calls


def resolve_indirect(frames, calls, pointers):
    """Replaces every call through a pointer by calls of the forms it may
    hold; returns the problems found."""
    problems = []
    by_name = {}
    for title in frames:
        m = re.match(r"_ZN7lumivex(\d+)", title)
        if m:
            n = int(m.group(1))
            by_name.setdefault(title[len(m.group(0)):][:n], []).append(title)
    for source, callees in calls.items():
        resolved = set()
        for callee in callees:
            if not isinstance(callee, tuple):
                resolved.add(callee)
                continue
            place = callee[1]
            if pointers is None:
                resolved.add(INDIRECT)
                continue
            name = callee_at(place)
            forms = pointers.get(name)
            if not forms:
                problems.append(f"a call through a pointer that no form table covers: {name or '?'} at {place}")
                continue
            # Forms of another architecture are listed but not compiled here.
            titles = [t for form in forms for t in by_name.get(form, [])]
            if not titles:
                problems.append(f"no form that {name} (called at {place}) may hold is defined in the call graphs given")
            resolved.update(titles)
        calls[source] = resolved
    return problems


def deepest(root, frames, calls, outside):
    """(bytes, chain) of the deepest call chain from root; raises on recursion."""
    memo = {}
    active = []

    def walk(node):
        if node in memo:
            return memo[node]
        if node in active:
            cycle = active[active.index(node):] + [node]
            raise ValueError("recursion: " + " -> ".join(cycle))
        active.append(node)
        own = frames[node][0] if node in frames else outside
        best, chain = 0, []
        for callee in sorted(calls.get(node, ())):
            b, c = walk(callee)
            if b > best or not chain:
                best, chain = b, c
        active.pop()
        memo[node] = (own + best, [node] + chain)
        return memo[node]

    return walk(root)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--limit", type=int, default=16384)
    parser.add_argument("--outside", type=int, default=0, help="bytes allowed for a call leaving the engine")
    parser.add_argument("--root", action="append", required=True, help="an entry point to walk from")
    parser.add_argument("--sources", help="the engine's source folder, to resolve calls through pointers")
    parser.add_argument("files", nargs="+", help=".ci files")
    args = parser.parse_args()
    roots, files = args.root, args.files

    frames, labels, calls = read_graph(files)
    failed = False
    pointers = read_form_pointers(args.sources) if args.sources else None
    for problem in resolve_indirect(frames, calls, pointers):
        print(f"stack_depth: {problem}", file=sys.stderr)
        failed = True
    dynamic = sorted(t for t, (_, kind) in frames.items() if kind not in ("static", "dynamic,bounded"))
    for t in dynamic:
        print(f"stack_depth: {labels.get(t, t)} has a frame of {frames[t][1]} size", file=sys.stderr)
        failed = True

    for root in roots:
        if root not in frames:
            print(f"stack_depth: {root} is not defined in the call graphs given", file=sys.stderr)
            failed = True
            continue
        try:
            total, chain = deepest(root, frames, calls, args.outside)
        except ValueError as e:
            print(f"stack_depth: {root}: {e}", file=sys.stderr)
            failed = True
            continue
        engine = sum(frames[n][0] for n in chain if n in frames)
        print(f"{root}: {total} bytes on the deepest chain ({engine} in engine frames, "
              f"{args.outside} allowed per call leaving the engine; limit {args.limit})")
        for node in chain:
            size = frames[node][0] if node in frames else args.outside
            where = "" if node in frames else "   (outside the engine: the allowance)"
            print(f"  {size:6d}  {labels.get(node, node)}{where}")
        reached, outside = set(), set()
        todo = [root]
        while todo:
            n = todo.pop()
            if n in reached:
                continue
            reached.add(n)
            if n not in frames:
                outside.add(n)
            todo.extend(calls.get(n, ()))
        print("  calls leaving the engine: " + ", ".join(sorted(outside)))
        if total > args.limit:
            print(f"stack_depth: {root} needs {total} bytes of stack, more than {args.limit}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
