"""Fixed-field numbers of the run files: reading Ew.d / Iw fields and writing Ew.d.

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


def format_e(value, width, digits):
    """Ew.d: "0." and `digits` mantissa digits (mantissa in [0.1, 1)), "E", sign, two digits.

    A negative value that leaves no room for the leading zero drops it (-.500000E+00 in E12.6).
    A value that does not fit is written as `width` asterisks.
    """
    if math.isnan(value) or math.isinf(value):
        return "*" * width
    if value == 0.0:
        mantissa, exponent = "0" * digits, 0
    else:
        scientific = f"{abs(value):.{digits - 1}e}"
        significand, power = scientific.split("e")
        mantissa = significand.replace(".", "")
        exponent = int(power) + 1
    if abs(exponent) > 99:
        return "*" * width
    body = f"0.{mantissa}E{'-' if exponent < 0 else '+'}{abs(exponent):02d}"
    if value < 0.0:
        body = "-" + body
    if len(body) > width and value < 0.0:
        body = "-" + body[2:]
    if len(body) > width:
        return "*" * width
    return body.rjust(width)
