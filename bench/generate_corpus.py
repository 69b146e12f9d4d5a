#!/usr/bin/env python3
"""Writes the benchmark inputs: realistic PureBasic code, one long line, and
many short lines. Usage: generate_corpus.py OUT_DIR [MEGABYTES]"""
import os
import random
import sys

NAMES = ["count", "total", "index", "Width", "height", "*buffer", "result", "text$",
         "Player", "enemy", "x", "y", "speed.f", "name.s", "flags", "*node.Node"]
FUNCS = ["DrawText", "Box", "LoadImage", "ReadFile", "CreateThread", "AddElement",
         "Gfx::Draw", "MessageRequester", "StrF", "Len", "Mid", "FindString"]


def expr(r):
    parts = [r.choice(NAMES).lstrip("*").split(".")[0]]
    for _ in range(r.randint(0, 3)):
        op = r.choice(["+", "-", "*", "/", "<<", "&", "|", "%"])
        val = r.choice([str(r.randint(0, 999)), "-" + str(r.randint(1, 9)), "$FF",
                        "%1010", r.choice(NAMES).lstrip("*").split(".")[0],
                        "@" + r.choice(NAMES).lstrip("*").split(".")[0]])
        parts.append(op if r.random() < 0.5 else " " + op + " ")
        parts.append(val)
    return "".join(parts)


def call(r):
    f = r.choice(FUNCS)
    args = [expr(r) for _ in range(r.randint(0, 3))]
    if r.random() < 0.3:
        args.append('"Text; with \'quotes\' and ; semicolons"')
    if r.random() < 0.2:
        args.append('~"escaped \\"quote\\" here"')
    if r.random() < 0.2:
        args.append("(" + expr(r) + ")")
    return f + "(" + ",".join(args) + ")"


def statement(r, ind):
    k = r.random()
    if k < 0.35:
        return ind + r.choice(NAMES) + "=" + expr(r)
    if k < 0.6:
        return ind + call(r)
    if k < 0.7:
        return ind + "; " + r.choice(["TODO check this", "-Section", "{ Region", "} end",
                                      "[- marker", "note: a = b ; c"])
    if k < 0.8:
        return ind + r.choice(NAMES) + " = " + call(r) + " ; trailing comment"
    if k < 0.9:
        return ind + "c = 'a' + " + '"it\'s"'
    return ""


def block(r, depth, out):
    ind = "  " * depth
    for _ in range(r.randint(2, 6)):
        k = r.random()
        if depth < 5 and k < 0.15:
            out.append(ind + "If " + expr(r) + " And " + expr(r) + "<>0")
            block(r, depth + 1, out)
            if r.random() < 0.4:
                out.append(ind + "ElseIf " + expr(r))
                block(r, depth + 1, out)
            out.append(ind + "Else")
            block(r, depth + 1, out)
            out.append(ind + "EndIf")
        elif depth < 5 and k < 0.22:
            out.append(ind + "Select " + expr(r))
            for c in range(r.randint(1, 3)):
                out.append(ind + "  Case " + str(c) + ", " + str(c + 10))
                block(r, depth + 2, out)
            out.append(ind + "  Default")
            block(r, depth + 2, out)
            out.append(ind + "EndSelect")
        elif depth < 5 and k < 0.28:
            out.append(ind + "For i = 0 To " + expr(r) + " Step 2")
            block(r, depth + 1, out)
            out.append(ind + "Next")
        elif depth < 5 and k < 0.32:
            out.append(ind + "Repeat")
            block(r, depth + 1, out)
            out.append(ind + "Until " + expr(r) + ">=10")
        elif depth < 5 and k < 0.35:
            out.append(ind + "While " + expr(r))
            block(r, depth + 1, out)
            out.append(ind + "Wend")
        else:
            out.append(statement(r, ind))


def unit(r, n, out):
    k = n % 6
    if k == 0:
        out.append("CompilerIf #PB_Compiler_OS = #PB_OS_Windows")
        out.append("Procedure.l Work%d(a.l, *b.POINT)" % n)
        out.append("CompilerElse")
        out.append("Procedure.l Work%d(a.l, *b.POINT, mode = 0)" % n)
        out.append("CompilerEndIf")
        block(r, 1, out)
        out.append("  ProcedureReturn a*-1")
        out.append("EndProcedure")
    elif k == 1:
        out.append("Structure Item%d" % n)
        for f in range(r.randint(2, 6)):
            out.append("  field%d.l" % f)
        out.append("EndStructure")
    elif k == 2:
        out.append("DataSection")
        out.append("  Label%d:" % n)
        for _ in range(r.randint(1, 4)):
            out.append("  Data.l %d, %d, -%d" % (r.randint(0, 99), r.randint(0, 99), r.randint(1, 9)))
        out.append("EndDataSection")
    elif k == 3:
        out.append("Macro Twice%d(x)" % n)
        out.append("  (x)*2")
        out.append("EndMacro")
    else:
        out.append("Procedure Handler%d()" % n)
        block(r, 1, out)
        out.append("EndProcedure")
    out.append("")


def realistic(size, seed=1):
    r = random.Random(seed)
    out, total, n = [], 0, 0
    while total < size:
        start = len(out)
        unit(r, n, out)
        total += sum(len(x) + 2 for x in out[start:])
        n += 1
    return "\r\n".join(out).encode("latin-1")


def main():
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    mb = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    os.makedirs(out_dir, exist_ok=True)
    size = mb * 1000 * 1000
    code = realistic(size)
    with open(os.path.join(out_dir, "realistic.pb"), "wb") as f:
        f.write(code)
    lines = code.split(b"\r\n")
    # No comment may swallow the rest of the one line.
    code_only = [x.split(b" ; ")[0].replace(b";", b"").strip() for x in lines]
    joined = b" : ".join(x for x in code_only if x and not x.startswith(b";"))
    while len(joined) < size:
        joined += b" : " + joined
    with open(os.path.join(out_dir, "one_line.pb"), "wb") as f:
        f.write(joined[:size])
    r = random.Random(2)
    short = [r.choice([b"x=1", b"If a", b"EndIf", b"a+b", b"; c", b"", b"f(x)", b"Next"])
             for _ in range(1000000)]
    with open(os.path.join(out_dir, "short_lines.pb"), "wb") as f:
        f.write(b"\r\n".join(short))


if __name__ == "__main__":
    main()
