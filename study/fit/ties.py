"""Fitted values tied to others by an expression, e.g. `"material2.nu" = "material1.nu"` or
`"material2.Et" = "0.1 * material2.E"`: the expression is parsed once into a syntax tree and
evaluated over the free values of each point.  Only numbers, names of fitted values (dotted, as
in the fit file), + - * / ** and parentheses are allowed; the text of the fit file is never
executed.
"""
import ast
import operator

_BINARY = {ast.Add: operator.add, ast.Sub: operator.sub, ast.Mult: operator.mul,
           ast.Div: operator.truediv, ast.Pow: operator.pow}
_UNARY = {ast.USub: operator.neg, ast.UAdd: operator.pos}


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


def parse(text, known):
    """The syntax tree of an expression; TieError for a syntax or a name it may not use."""
    try:
        tree = ast.parse(text.strip(), mode="eval")
    except SyntaxError:
        raise TieError("not an arithmetic expression") from None
    _check(tree)
    unknown = [n for n in names_in(tree) if n not in known]
    if unknown:
        raise TieError(f"{unknown[0]!r} is not a fitted value (fitted: "
                       f"{', '.join(known) or 'none'})")
    return tree


def evaluate(tree, values):
    """The value of a parsed expression with the named values."""
    def value(node):
        if isinstance(node, ast.Expression):
            return value(node.body)
        if isinstance(node, ast.Constant):
            return float(node.value)
        if isinstance(node, ast.BinOp):
            return _BINARY[type(node.op)](value(node.left), value(node.right))
        if isinstance(node, ast.UnaryOp):
            return _UNARY[type(node.op)](value(node.operand))
        return float(values[_dotted(node)])
    try:
        return value(tree)
    except (ZeroDivisionError, OverflowError) as error:
        raise TieError(str(error)) from None
