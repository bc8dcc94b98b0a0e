#!/usr/bin/env python3
"""The written-out declarations of every vector-math function.

Reads the function list vm/core/functions.def and writes
include/qor_vm_functions.h: for every function-and-type pair its kernel
pointer type, its kernel and cost tables and its four entries, each as a
plain C prototype, so that a reader (or a search for _zamdLn) finds every
name in the public headers. The prototypes are the shapes of the list,
spelled out; the library's own compilation checks them against the shape
macros of qor_vm.h, and a test runs this script with --check.

Usage: python3 tools/gen/vm_header.py [--check] [output file]
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
LIST = os.path.join(ROOT, "vm", "core", "functions.def")
DEFAULT_OUTPUT = os.path.join(ROOT, "include", "qor_vm_functions.h")
WIDTH = 100

# One line per function: what r holds (the argument arrays are a and b).
DESCRIPTIONS = {
    "Abs": "absolute value |a| (the modulus for complex data)",
    "Acos": "arc cosine",
    "Acosh": "inverse hyperbolic cosine",
    "Add": "sum a + b",
    "Arg": "argument (phase angle) of complex a, in [-pi, pi]",
    "Asin": "arc sine",
    "Asinh": "inverse hyperbolic sine",
    "Atan": "arc tangent",
    "Atan2": "atan2(a, b): the angle of the point with ordinate a and abscissa b, in [-pi, pi]",
    "Atanh": "inverse hyperbolic tangent",
    "CIS": "cos a + i sin a of real a",
    "Cbrt": "cube root",
    "CdfNorm": "standard normal distribution function",
    "CdfNormInv": "inverse of the standard normal distribution function",
    "Ceil": "rounding toward plus infinity",
    "Conj": "complex conjugate",
    "Cos": "cosine",
    "Cosh": "hyperbolic cosine",
    "Div": "quotient a / b",
    "Erf": "error function",
    "ErfInv": "inverse error function",
    "Erfc": "complementary error function",
    "ErfcInv": "inverse complementary error function",
    "Exp": "exponential e^a",
    "Expm1": "e^a - 1",
    "Floor": "rounding toward minus infinity",
    "Hypot": "hypotenuse sqrt(a^2 + b^2)",
    "Inv": "reciprocal 1 / a",
    "InvCbrt": "reciprocal cube root",
    "InvSqrt": "reciprocal square root",
    "LGamma": "ln |Gamma(a)|",
    "LinearFrac": "(a scalea + shifta) / (b scaleb + shiftb)",
    "Ln": "natural logarithm",
    "Log10": "base-10 logarithm",
    "Log1p": "ln(1 + a)",
    "Modf": "r1 the integer part of a (toward zero), r2 its fractional part",
    "Mul": "product a b",
    "MulByConj": "product a conj(b)",
    "NearbyInt": "rounding in the current rounding mode, without the inexact flag",
    "PackI": "y[i] = a[i inca]: gathers every inca-th element",
    "PackM": "gathers the elements whose mask entry is non-zero",
    "PackV": "y[i] = a[index[i]]",
    "Pow": "power a^b",
    "Pow2o3": "a^(2/3)",
    "Pow3o2": "a^(3/2)",
    "Powx": "power a^b with one exponent b for every element",
    "Rint": "rounding in the current rounding mode, inexact flag raised when a value changes",
    "Round": "nearest integer, halfway cases away from zero",
    "Sin": "sine",
    "SinCos": "r1 the sine and r2 the cosine of a",
    "Sinh": "hyperbolic sine",
    "Sqr": "square a^2",
    "Sqrt": "square root",
    "Sub": "difference a - b",
    "TGamma": "Gamma(a)",
    "Tan": "tangent",
    "Tanh": "hyperbolic tangent",
    "Trunc": "rounding toward zero",
    "UnpackI": "y[i incy] = a[i]: scatters into every incy-th element",
    "UnpackM": "scatters into the elements whose mask entry is non-zero",
    "UnpackV": "y[index[i]] = a[i]",
}
TYPES = {"s": ("float", "float"), "d": ("double", "double"),
         "c": ("ComplexFloat", "float"), "z": ("ComplexDouble", "double")}
LOW_ACCURACY = {"s": "_21", "c": "_21", "d": "_50", "z": "_50"}
ENHANCED = {"s": "_11", "c": "_11", "d": "_26", "z": "_26"}


def list_word(function):
    """Name of the integer array of a pack or unpack function."""
    if function.endswith("M"):
        return "mask"
    return "index"


def parameters(shape, function, t, kernel):
    """Parameter list of the kernel (kernel=True) or of the entries."""
    T, R = TYPES[t]
    if shape == "UNARY":
        return ["int32_t n", f"const {T}* a", f"{T}* r"]
    if shape == "TO_REAL":
        return ["int32_t n", f"const {T}* a", f"{R}* r"]
    if shape == "FROM_REAL":
        return ["int32_t n", f"const {R}* a", f"{T}* r"]
    if shape == "BINARY":
        return ["int32_t n", f"const {T}* a", f"const {T}* b", f"{T}* r"]
    if shape == "TWO_RESULTS":
        return ["int32_t n", f"const {T}* a", f"{T}* r1", f"{T}* r2"]
    if shape == "SCALAR_EXPONENT":
        return ["int32_t n", f"const {T}* a", f"{T} b", f"{T}* r"]
    if shape == "LINEAR_FRACTION":
        return ["int32_t n", f"const {T}* a", f"const {T}* b", f"{T} scalea", f"{T} shifta",
                f"{T} scaleb", f"{T} shiftb", f"{T}* r"]
    width = "int32_t w" if kernel else None
    count = "int64_t n" if kernel else "int32_t n"
    if shape == "PACK_INCREMENT":
        p = [count, f"const {T}* a", "int64_t inca" if kernel else "int32_t inca", f"{T}* y"]
    elif shape == "PACK_LIST":
        word = list_word(function)
        p = [count, f"const {T}* a", f"const void* {word}" if kernel else f"const int32_t* {word}",
             f"{T}* y"]
    elif shape == "UNPACK_INCREMENT":
        p = [count, f"const {T}* a", f"{T}* y", "int64_t incy" if kernel else "int32_t incy"]
    elif shape == "UNPACK_LIST":
        word = list_word(function)
        p = [count, f"const {T}* a", f"{T}* y",
             f"const void* {word}" if kernel else f"const int32_t* {word}"]
    else:
        raise SystemExit(f"functions.def: unknown shape {shape}")
    return p + [width] if kernel else p


def declaration(head, params, tail=");"):
    """head(params...)tail, wrapped at WIDTH columns with a four-space indent."""
    one = head + "(" + ", ".join(params) + tail
    if len(one) <= WIDTH:
        return [one]
    lines = []
    line = head + "("
    for k, p in enumerate(params):
        piece = p + (tail if k == len(params) - 1 else ",")
        if len(line) + len(piece) + (0 if line.endswith("(") else 1) > WIDTH:
            lines.append(line.rstrip())
            line = "    " + piece
        else:
            line += ("" if line.endswith("(") else " ") + piece
    lines.append(line)
    return lines


def read_list(path):
    rows = []
    pattern = re.compile(r"^QOR_VM_FUNCTION\( *([A-Za-z0-9]+), *([A-Z_]+), *([01]), *([01]), *([01]), *([01])\)")
    with open(path) as f:
        for line in f:
            if not line.startswith("QOR_VM_FUNCTION("):
                continue
            m = pattern.match(line)
            if not m:
                raise SystemExit(f"functions.def: cannot read row {line.strip()!r}")
            letters = "".join(t for t, bit in zip("sdcz", m.group(3, 4, 5, 6)) if bit == "1")
            rows.append((m.group(1), m.group(2), letters))
    return rows


def render(rows):
    pairs = sum(len(letters) for _, _, letters in rows)
    out = [
        "// Generated by tools/gen/vm_header.py from vm/core/functions.def; not edited by hand.",
        "//",
        f"// Every vector-math function and type written out: {len(rows)} functions in {pairs}",
        "// function-and-type pairs. For each pair: ZamKernel_<t><F>, the type of its kernels;",
        "// qor_zam_kernel_<t><F>_ttab, its kernels in slot order (ZAM_SLOT_LA, ZAM_SLOT_HA,",
        "// ZAM_SLOT_EP); qor_zam_kernel_<t><F>_ctab, their relative costs; and its four entries:",
        "//   _zam<t><F> and _zam<t><F>_HA   high accuracy, whatever the mode word says",
        "//   _zam<t><F>_50 (d, z), _21 (s, c) low accuracy",
        "//   _zam<t><F>_26 (d, z), _11 (s, c) enhanced performance",
        "// n counts elements; the arrays may be the same array (in-place calls). Special",
        "// elements are reported as qor_vm.h says. Pack and unpack kernels take the",
        "// integer-width flag w (ZAM_PACK_WIDTH_32 or ZAM_PACK_WIDTH_64) after their",
        "// arguments; their entries pass ZAM_PACK_WIDTH_32.",
        "#pragma once",
        "",
        "#include <stdint.h>",
        "",
        "#include \"qor_export.h\"",
        "#include \"qor_vm.h\"",
        "",
        "#ifdef __cplusplus",
        "extern \"C\" {",
        "#endif",
    ]
    for function, shape, letters in rows:
        if function not in DESCRIPTIONS:
            raise SystemExit(f"vm_header.py: no description for {function}")
        title = f"// ---- {function}: {DESCRIPTIONS[function]} "
        out.append("")
        out.append(title + "-" * max(4, WIDTH - len(title)))
        for t in letters:
            T, _ = TYPES[t]
            pair = t + function
            out += declaration(f"typedef void (*ZamKernel_{pair})",
                               parameters(shape, function, t, kernel=True))
            out.append(f"QOR_VM_DATA const ZamKernel_{pair} qor_zam_kernel_{pair}_ttab[3];")
            out.append(f"QOR_VM_DATA const float qor_zam_kernel_{pair}_ctab[3];")
            entry = parameters(shape, function, t, kernel=False)
            for suffix in ("", "_HA", LOW_ACCURACY[t], ENHANCED[t]):
                out += declaration(f"QOR_API void _zam{pair}{suffix}", entry)
    out += [
        "",
        "#ifdef __cplusplus",
        "}  // extern \"C\"",
        "#endif",
        "",
    ]
    return "\n".join(out)


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    output = args[0] if args else DEFAULT_OUTPUT
    text = render(read_list(LIST))
    if check:
        with open(output) as f:
            if f.read() != text:
                print(f"{output} is not what tools/gen/vm_header.py makes from "
                      "vm/core/functions.def: run the script and commit the header")
                return 1
        return 0
    with open(output, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
