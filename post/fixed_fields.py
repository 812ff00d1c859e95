"""Fixed-field numbers of the run files: reading Ew.d / Iw fields and writing Ew.d exactly as
the programs do.

The programs write their text files in fixed fields.  A value too wide for its field is written
as a row of asterisks; such a field reads as ``None`` here so that callers can say which line and
field could not be read.  A real whose exponent has three digits loses its "E" (``0.123456+100``);
that form is read as well.
"""
import math
import re

_REAL = re.compile(r"^([+-]?(?:\d+\.?\d*|\.\d+))(?:[EeDd]?([+-]\d+))?$")


def parse_real(text):
    """The value of one real field, or None for an overflow field (asterisks) or an empty one."""
    field = text.strip()
    if not field or set(field) == {"*"}:
        return None
    match = _REAL.match(field)
    if match is None:
        raise ValueError(f"not a number: {field!r}")
    mantissa, exponent = match.groups()
    return float(f"{mantissa}e{exponent}" if exponent else mantissa)


def parse_int(text):
    """The value of one integer field, or None for an overflow field (asterisks) or an empty one."""
    field = text.strip()
    if not field or set(field) == {"*"}:
        return None
    return int(field)


def split_fields(line, widths):
    """Cut a line into consecutive fields of the given widths (the line may be shorter)."""
    fields = []
    start = 0
    for width in widths:
        fields.append(line[start:start + width])
        start += width
    return fields


def _fit(text, width):
    """text right-justified in `width` characters; when it is too wide, first without the zero
    in front of its decimal point ("-0.5" -> "-.5"), then as `width` asterisks."""
    if len(text) > width:
        at = 1 if text.startswith("-") else 0
        if text[at:at + 2] == "0.":
            text = text[:at] + text[at + 1:]
    return text.rjust(width) if len(text) <= width else "*" * width


def format_e(value, width, digits):
    """Ew.d as the programs write it: [-]0.ddd (`digits` digits, mantissa in [0.1, 1)), then
    "E", sign and two exponent digits, or for an exponent beyond 99 its sign and three digits
    without the "E" (0.123456+100). Zero (also negative zero) is 0.000000E+00; infinity is
    "Infinity" ("Inf" in a narrow field) with its sign and NaN is "NaN".  A negative value that
    leaves no room for the leading zero drops it (-.500000E+00 in E12.6).  A value that does not
    fit is written as `width` asterisks.
    """
    if math.isnan(value):
        return _fit("NaN", width)
    if math.isinf(value):
        sign = "-" if value < 0.0 else ""
        word = sign + "Infinity"
        return _fit(word if len(word) <= width else sign + "Inf", width)
    if value == 0.0:
        return _fit("0." + "0" * digits + "E+00", width)
    significand, power = f"{abs(value):.{digits - 1}e}".split("e")
    exponent = int(power) + 1
    if abs(exponent) > 999:
        return "*" * width
    sign = "-" if exponent < 0 else "+"
    tail = (f"E{sign}{abs(exponent):02d}" if abs(exponent) <= 99
            else f"{sign}{abs(exponent):03d}")
    return _fit(("-" if value < 0.0 else "") + "0." + significand.replace(".", "") + tail, width)
