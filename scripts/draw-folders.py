#!/usr/bin/env python3
"""Draws the layer folders and their includes as a Graphviz graph.

    python3 scripts/draw-folders.py [--within scandata,project] [out.dot]
    dot -Tpng out.dot -o folders.png        (or: tred out.dot | dot -Tpng -o folders.png, which
                                             leaves out the arrows a longer path already implies)

The layers are the ones the layer check lists, lowest first; an arrow from A to B says that files of A
include files of B, labelled with the number of includes. An include of a higher layer is drawn red,
and any circle between folders is printed; the program exits with 1 when there is either. With
--within, only the folders under the given top folders are drawn (the check still covers them all).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_layers():
    text = open(os.path.join(ROOT, "scripts", "check-layers.sh"), encoding="utf-8").read()
    block = re.search(r"^LAYERS=\(\n(.*?)^\)", text, re.S | re.M).group(1)
    return [line.strip() for line in block.splitlines() if line.strip()]


def layer_of(path, layers):
    best = ""
    for layer in layers:
        if path.startswith(layer + "/") and len(layer) > len(best):
            best = layer
    return best


def reached(includer, included):
    """The file a quoted include reaches: from the includer's folder first, else from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(includer), included))
    if os.path.isfile(os.path.join(ROOT, beside)):
        return beside
    return os.path.normpath(included)


def main():
    args = sys.argv[1:]
    within = ()
    if len(args) >= 2 and args[0] == "--within":
        within = tuple(args[1].split(","))
        args = args[2:]
    layers = read_layers()
    rank = {layer: i for i, layer in enumerate(layers)}
    counts = {}
    for top in sorted({layer.split("/")[0] for layer in layers}):
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for name in files:
                if not name.endswith((".h", ".hpp", ".cpp", ".cc")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), ROOT)
                source = layer_of(path, layers)
                if not source:
                    continue
                text = open(os.path.join(ROOT, path), encoding="utf-8", errors="replace").read()
                for included in re.findall(r'^\s*#\s*include\s*"([^"]+)"', text, re.M):
                    target = layer_of(reached(path, included), layers)
                    if target and target != source:
                        counts[(source, target)] = counts.get((source, target), 0) + 1

    up = [(a, b) for (a, b) in counts if rank[b] > rank[a]]
    # A circle between folders is a strongly connected set of more than one folder.
    graph = {layer: [b for (a, b) in counts if a == layer] for layer in layers}
    index, low, stack, on_stack, circles = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in graph[node]:
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                circles.append(group)

    sys.setrecursionlimit(10000)
    for layer in layers:
        if layer not in index:
            visit(layer)

    def drawn(layer):
        return not within or layer.split("/")[0] in within

    lines = ["digraph folders {", "  rankdir=BT;", "  newrank=true;", '  node [shape=box, fontname="Arial"];',
             '  edge [fontname="Arial", fontsize=9, color="#777777"];']
    for parent in ("scandata", "project"):
        members = [layer for layer in layers if layer.startswith(parent + "/") and drawn(layer)]
        if members:
            lines.append(f'  subgraph "cluster_{parent}" {{ label="{parent}/ (one library)"; labelloc=b; style=rounded;')
            for member in members:
                lines.append(f'    "{member}" [label="{member[len(parent) + 1:]}/"];')
            lines.append("  }")
    for layer in layers:
        # scandata/ and project/ hold no files of their own: their concern folders stand for them.
        if drawn(layer) and layer not in ("scandata", "project") and not layer.startswith(("scandata/", "project/")):
            lines.append(f'  "{layer}" [label="{layer}/"];')
    for (a, b), n in sorted(counts.items()):
        if not (drawn(a) and drawn(b)):
            continue
        colour = ', color=red, fontcolor=red' if rank[b] > rank[a] else ""
        lines.append(f'  "{a}" -> "{b}" [label="{n}"{colour}];')
    lines.append("}")
    out = args[0] if args else "folders.dot"
    with open(out, "w", encoding="utf-8") as dot:
        dot.write("\n".join(lines) + "\n")

    for a, b in up:
        print(f"include up a layer: {a} -> {b} ({counts[(a, b)]})")
    for group in circles:
        print("circle: " + " -> ".join(sorted(group)))
    print(f"{len(layers)} folders, {len(counts)} arrows, {len(up)} up a layer, {len(circles)} circles")
    return 1 if up or circles else 0


if __name__ == "__main__":
    sys.exit(main())
