"""The setting keywords, written once for every signature that takes them.

lowpass(), filtfilt(), Filter(), Filter.set(), response() and sos() are each written with
one placeholder parameter, ``settings=SETTINGS``, where the keywords go. ``takes_settings``
compiles the function again from its own source with the keywords in the placeholder's
place (positional or keyword-only as the placeholder is) and ``settings`` bound to a dict
of them, so that the result is an ordinary function: ``help()``, ``inspect.signature`` and
Python's own errors for a misspelt or doubled keyword show the keywords as if they were
written out, no wrapper frame stands between the caller and the body (the warnings'
stack levels count from it), and tracebacks point into the real source lines. The type
stubs beside the sources (``_filter.pyi``, ``_response.pyi``) are written from the same
sources and keywords by ``stub_text`` (``scripts/write_python_stubs.py``).
"""

import ast
import inspect
import linecache
import re
import sys
from typing import Any, Callable, Dict, Optional, Tuple, TypeVar

from . import _native

Pair = Tuple[float, float]

# The keywords in the order the signatures take them, also by position (lowpass(x, fs,
# 1000, 2, 6) is cutoff 1000, Q 2, order 6): a new one goes last, so that those before it
# keep their positions. Each is one of the extension's settings, named from the host kit's
# table (checked below); the extension says which are ranges and which is the order.
KEYWORDS = ("cutoff", "q", "order", "gain_db", "mix", "feedback",
            "cutoff_range", "q_range", "gain_range")


def _kind(name):
    if name in _native.RANGE_SETTINGS:
        return Optional[Pair], "Optional[Pair]"
    if name == _native.ORDER_SETTING:
        return Optional[int], "Optional[int]"
    return Optional[float], "Optional[float]"


_known = (*_native.RANGE_SETTINGS, _native.ORDER_SETTING, *_native.VALUE_SETTINGS)
if sorted(KEYWORDS) != sorted(_known):
    raise ImportError(f"brimvale_xf: the keywords {KEYWORDS} are not the extension's "
                      f"settings {_known}")
# Each keyword's annotation: the object the signatures carry and its text in the stubs.
ANNOTATIONS: Dict[str, Any] = {name: _kind(name)[0] for name in KEYWORDS}
_ANNOTATION_TEXT = {name: _kind(name)[1] for name in KEYWORDS}


class Placeholder:
    """Where the keywords go in a signature: all of them, or all but some."""

    def __init__(self, names=KEYWORDS):
        self.names = tuple(names)

    def without(self, *names):
        return Placeholder(name for name in self.names if name not in names)

    def __repr__(self):
        return f"<the setting keywords {', '.join(self.names)}>"


SETTINGS = Placeholder()

F = TypeVar("F", bound=Callable[..., Any])


def _placeholder(template):
    found = [p for p in inspect.signature(template).parameters.values()
             if isinstance(p.default, Placeholder)]
    if len(found) != 1:
        raise TypeError(f"{template.__qualname__} must have one settings=SETTINGS parameter")
    return found[0]


def _expanded(fdef, parameter, names, annotate):
    """fdef (a def's tree) with the keywords in place of `parameter`, each defaulting to
    None, annotated by annotate(name) (a tree, or None for none)."""
    args = fdef.args
    # At the line and column of the def, as the compiled function reports them.
    where = {"lineno": fdef.lineno, "col_offset": fdef.col_offset,
             "end_lineno": fdef.lineno, "end_col_offset": fdef.col_offset}
    keywords = [ast.arg(arg=name, annotation=annotate(name), **where) for name in names]
    nones = [ast.Constant(value=None, **where) for _ in names]
    positional = [a.arg for a in args.args]
    if parameter.name in positional:
        at = positional.index(parameter.name)
        first_default = len(args.args) - len(args.defaults)
        args.args[at:at + 1] = keywords
        args.defaults[at - first_default:at - first_default + 1] = nones
    else:
        at = [a.arg for a in args.kwonlyargs].index(parameter.name)
        args.kwonlyargs[at:at + 1] = keywords
        args.kw_defaults[at:at + 1] = nones
    return fdef


def _last_line(code):
    """The last source line of code and the code nested in it, or None where Python keeps
    no positions (before 3.11)."""
    if not hasattr(code, "co_positions"):
        return None
    ends = [end for _, end, _, _ in code.co_positions() if end is not None]
    ends += [_last_line(c) or 0 for c in code.co_consts if isinstance(c, type(code))]
    return max(ends, default=None)


def _parsed(lines, first):
    """The def in lines (a method's indented, at its columns), parsed at its own line
    numbers; blank lines before it place it there at no cost."""
    source = "".join(lines)
    if source[:1].isspace():  # a method: parsed inside a block, to keep its columns
        return ast.parse("\n" * (first - 2) + "if 1:\n" + source).body[0].body[0]
    return ast.parse("\n" * (first - 1) + source).body[0]


def _template_tree(template):
    """A module tree holding only the def of template, parsed from its source at its own
    lines and columns, without its decorators. The source is cut at the last line the
    code covers, which costs least to import; where that does not parse, inspect finds it
    (tokenizing the file)."""
    code = template.__code__
    last = _last_line(code)
    fdef = None
    if last is not None:
        first = code.co_firstlineno
        try:
            fdef = _parsed(linecache.getlines(code.co_filename)[first - 1:last], first)
        except SyntaxError:
            pass
    if fdef is None:
        fdef = _parsed(*inspect.getsourcelines(template))
    fdef.decorator_list = []
    return ast.Module(body=[fdef], type_ignores=[]), fdef


def takes_settings(template: F) -> F:
    """template, compiled again with the keywords of its settings=SETTINGS parameter in
    that parameter's place; `settings` in its body is the dict of them (None where not
    given)."""
    parameter = _placeholder(template)
    names = parameter.default.names
    tree, fdef = _template_tree(template)
    _expanded(fdef, parameter, names, lambda name: None)
    gather = ast.parse(f"{parameter.name} = {{{', '.join(f'{n!r}: {n}' for n in names)}}}")
    first = fdef.body[0]
    for node in ast.walk(gather):
        if hasattr(node, "lineno"):
            node.lineno = node.end_lineno = first.lineno
            node.col_offset = node.end_col_offset = first.col_offset
    # After the docstring, if any, so that it stays the function's __doc__.
    docstring = ast.get_docstring(fdef, clean=False) is not None
    fdef.body[int(docstring):int(docstring)] = gather.body
    space: Dict[str, Any] = {}
    exec(compile(tree, template.__code__.co_filename, "exec"), template.__globals__, space)
    function = space[template.__name__]
    annotations = {}
    for name in inspect.signature(function).parameters:
        if name in names:
            annotations[name] = ANNOTATIONS[name]
        elif name in template.__annotations__:
            annotations[name] = template.__annotations__[name]
    if "return" in template.__annotations__:
        annotations["return"] = template.__annotations__["return"]
    function.__annotations__ = annotations
    function.__qualname__ = template.__qualname__
    function.__doc__ = template.__doc__
    return function


def stub_text(source: str, header: str) -> str:
    """The type stub of a module of the package from its source: its imports from typing
    and numpy, the type aliases it defines, and every public function and class with the
    setting keywords written out in place of a settings=SETTINGS parameter."""
    tree = ast.parse(source)
    out = [header, ""]
    for node in tree.body:
        if isinstance(node, ast.Import) and all(a.name.startswith("numpy") for a in node.names):
            out.append(ast.unparse(node))
        elif isinstance(node, ast.ImportFrom) and node.module in ("typing", "numpy.typing"):
            out.append(ast.unparse(node))
    body = []
    for node in tree.body:
        if (isinstance(node, ast.Assign) and len(node.targets) == 1 and
                isinstance(node.targets[0], ast.Name) and node.targets[0].id[0].isupper() and
                isinstance(node.value, ast.Subscript)):
            body.append(ast.unparse(node))
    for node in tree.body:
        if isinstance(node, ast.FunctionDef) and not node.name.startswith("_"):
            body += ["", *_stub_def(node, "")]
        elif isinstance(node, ast.ClassDef) and not node.name.startswith("_"):
            body += ["", f"class {node.name}:"]
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and (
                        not item.name.startswith("_") or item.name == "__init__"):
                    body += _stub_def(item, "    ")
                elif isinstance(item, ast.Assign) and not any(
                        isinstance(t, ast.Name) and t.id.startswith("__") for t in item.targets):
                    body.append("    " + ast.unparse(item))
    # The package's own names the stub uses, from where the source has them.
    text = "\n".join(body)
    used = lambda name: re.search(rf"\b{name}\b", text) is not None  # noqa: E731
    relative = [node for node in tree.body if isinstance(node, ast.ImportFrom) and node.level]
    relative.append(ast.ImportFrom(module="_keywords", names=[ast.alias("Pair")], level=1))
    for node in relative:
        names = [a for a in node.names if used(a.name)]
        if node.module and names:
            out.append(ast.unparse(ast.ImportFrom(module=node.module, names=names, level=1)))
    return "\n".join([*out, "", *body]) + "\n"


def _stub_def(fdef, indent):
    decorators = [f"{indent}@{ast.unparse(d)}" for d in fdef.decorator_list
                  if "takes_settings" not in ast.unparse(d)]
    args = fdef.args
    placeholders = [(a, d) for a, d in zip(args.args[len(args.args) - len(args.defaults):],
                                           args.defaults) if _is_placeholder(d)]
    placeholders += [(a, d) for a, d in zip(args.kwonlyargs, args.kw_defaults)
                     if _is_placeholder(d)]
    if placeholders:
        arg, default = placeholders[0]
        scope = {"SETTINGS": SETTINGS, "_keywords": sys.modules[__name__]}
        names = eval(compile(ast.Expression(default), "<stub>", "eval"), scope).names
        parameter = inspect.Parameter(arg.arg, inspect.Parameter.POSITIONAL_OR_KEYWORD)
        _expanded(fdef, parameter, names,
                  lambda name: ast.parse(_ANNOTATION_TEXT[name], mode="eval").body)
    first_default = len(args.args) - len(args.defaults)
    params = [_arg(a) + (" = ..." if i >= first_default else "") for i, a in enumerate(args.args)]
    if args.vararg:
        params.append("*" + _arg(args.vararg))
    elif args.kwonlyargs:
        params.append("*")
    params += [_arg(a) + ("" if d is None else " = ...")
               for a, d in zip(args.kwonlyargs, args.kw_defaults)]
    if args.kwarg:
        params.append("**" + _arg(args.kwarg))
    returns = f" -> {ast.unparse(fdef.returns)}" if fdef.returns else ""
    line = f"{indent}def {fdef.name}({', '.join(params)}){returns}: ..."
    if len(line) <= 99:
        return [*decorators, line]
    inner = indent + "    "
    return [*decorators, f"{indent}def {fdef.name}(", *(f"{inner}{p}," for p in params),
            f"{indent}){returns}: ..."]


def _arg(a):
    return a.arg + (f": {ast.unparse(a.annotation)}" if a.annotation else "")


def _is_placeholder(node):
    return node is not None and ast.unparse(node).startswith(("SETTINGS", "_keywords.SETTINGS"))
