"""Fitted values tied to others by an expression, e.g. `"material2.nu" = "material1.nu"` or
`"material2.Et" = "0.1 * material2.E"`: the expression is parsed once into a syntax tree and
evaluated over the free values of each point.  Only numbers, names of fitted values (dotted, as
in the fit file), + - * / ** and parentheses are allowed; the text of the fit file is never
executed.  An expression is bounded in length, in the nesting of its operations and in the
exponents of its powers, so that neither parsing nor evaluating it can exhaust the stack or
the memory; a value that is not a finite real number at a point (a division by zero, a
negative number to a fractional power, an overflow) is a TieError.
"""
import ast
import math
import operator

_BINARY = {ast.Add: operator.add, ast.Sub: operator.sub, ast.Mult: operator.mul,
           ast.Div: operator.truediv, ast.Pow: operator.pow}
_UNARY = {ast.USub: operator.neg, ast.UAdd: operator.pos}
# Characters of an expression: a tie of material values is a line of text.
MAX_LENGTH = 500
# Operations nested in each other (a sum of n terms nests n - 1 additions).
MAX_DEPTH = 30
# Exponents of a power: a law of material values raises to small powers; larger ones only
# overflow.
MAX_EXPONENT = 16.0


class TieError(ValueError):
    """An expression that cannot tie a value; the message says what is wrong."""


def _dotted(node):
    """The dotted name of a Name or a chain of attributes (material1.nu), or None."""
    parts = []
    while isinstance(node, ast.Attribute):
        parts.insert(0, node.attr)
        node = node.value
    if isinstance(node, ast.Name):
        return ".".join([node.id] + parts)
    return None


def names_in(tree):
    """The names an expression uses, in order."""
    out = []

    def visit(node):
        name = _dotted(node) if isinstance(node, (ast.Name, ast.Attribute)) else None
        if name is None:
            for child in ast.iter_child_nodes(node):
                visit(child)
        elif name not in out:
            out.append(name)
    visit(tree)
    return out


def _check(node):
    if isinstance(node, ast.Expression):
        return _check(node.body)
    if isinstance(node, ast.Constant):
        if isinstance(node.value, bool) or not isinstance(node.value, (int, float)):
            raise TieError(f"{node.value!r} is not a number")
        return
    if isinstance(node, ast.BinOp) and type(node.op) in _BINARY:
        _check(node.left)
        _check(node.right)
        return
    if isinstance(node, ast.UnaryOp) and type(node.op) in _UNARY:
        _check(node.operand)
        return
    if _dotted(node) is not None:
        return
    raise TieError("only numbers, names of fitted values, + - * / ** and parentheses are "
                   "allowed")


def _depth(tree):
    """The deepest nesting of operations in the tree, walked without recursion."""
    deepest, stack = 0, [(tree, 0)]
    while stack:
        node, depth = stack.pop()
        if isinstance(node, (ast.BinOp, ast.UnaryOp)):
            depth += 1
        deepest = max(deepest, depth)
        stack.extend((child, depth) for child in ast.iter_child_nodes(node))
    return deepest


def parse(text, known):
    """The syntax tree of an expression; TieError for a syntax or a name it may not use, or an
    expression beyond the bounds of length and nesting."""
    text = text.strip()
    if len(text) > MAX_LENGTH:
        raise TieError(f"{len(text)} characters; an expression may have at most {MAX_LENGTH}")
    try:
        tree = ast.parse(text, mode="eval")
    except (SyntaxError, ValueError):
        raise TieError("not an arithmetic expression") from None
    except (RecursionError, MemoryError):
        raise TieError(f"nested too deeply (at most {MAX_DEPTH} levels)") from None
    if _depth(tree) > MAX_DEPTH:
        raise TieError(f"nested too deeply (at most {MAX_DEPTH} levels of operations)")
    _check(tree)
    unknown = [n for n in names_in(tree) if n not in known]
    if unknown:
        raise TieError(f"{unknown[0]!r} is not a fitted value (fitted: "
                       f"{', '.join(known) or 'none'})")
    return tree


def _real(number):
    """The number if it is a finite real one; TieError otherwise."""
    if isinstance(number, complex):
        raise TieError("a negative number raised to a fractional power has no real value")
    if not math.isfinite(number):
        raise TieError(f"the value is {number} (beyond the range of numbers)")
    return number


def _power(base, exponent):
    if not abs(exponent) <= MAX_EXPONENT:
        raise TieError(f"the exponent {exponent:.6g} of a power lies beyond +-{MAX_EXPONENT:g}")
    return base ** exponent


def evaluate(tree, values):
    """The value of a parsed expression with the named values; TieError where it has no
    finite real value."""
    def value(node):
        if isinstance(node, ast.Expression):
            return value(node.body)
        if isinstance(node, ast.Constant):
            return _real(float(node.value))
        if isinstance(node, ast.BinOp):
            operation = _power if isinstance(node.op, ast.Pow) else _BINARY[type(node.op)]
            return _real(operation(value(node.left), value(node.right)))
        if isinstance(node, ast.UnaryOp):
            return _UNARY[type(node.op)](value(node.operand))
        return _real(float(values[_dotted(node)]))
    try:
        return value(tree)
    except ZeroDivisionError:
        raise TieError("a division by zero") from None
    except OverflowError:
        raise TieError("a value beyond the range of numbers") from None
