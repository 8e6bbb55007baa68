"""Hostile column names and typed texts, the ways to fill each transformation's form, and
a walk over everything an interface shows. Shared by the corpus and the session tests."""
import ipywidgets as widgets

from quorvex.helper import DF_NEW, DF_OLD

MARKUP = '<script>alert("x")</script><b onmouseover="1">bold</b>'

# id, label: names a transformation or a view must take as well as any plain name
HOSTILE = [
    ("quotes", "it's \"q\" '''\"\"\""),
    ("backslashes", "back\\slash \\' \\"),
    ("line-breaks", "one\ntwo\r\nthree"),
    ("nul", "nul\x00tail"),
    ("direction-marks", "\u202eabc\u200f\u200e\u2066x\u2069"),
    ("lone-surrogate", "sur\ud800rogate"),
    ("markup", MARKUP),
    ("entity", "&amp; &lt;b&gt;"),
    ("keyword", "class"),
    ("code", "__import__('os').system('echo pwned') # df"),
    ("format-fields", "{df} {0} %s {{x}}"),
    ("placeholder-old", DF_OLD),
    ("placeholder-new", DF_NEW),
    ("frame-name", "df"),
    ("int", 7),
    ("float", 1.5),
    ("digits", "007"),
    ("empty", ""),
    ("blank", " "),
    ("long", "x" * 10_000),
]


def walk(widget):
    """Every widget below ``widget``, itself first."""
    seen, stack = set(), [widget]
    while stack:
        w = stack.pop()
        if id(w) in seen:
            continue
        seen.add(id(w))
        yield w
        children = getattr(w, "children", ())
        if isinstance(children, (tuple, list)):
            stack.extend(c for c in children if isinstance(c, widgets.Widget))


def open_every_page(widget, rounds=3):
    """Select every page of every tab and accordion below ``widget``, so that pages that
    fill at their first selection are filled; again while new pages appear."""
    seen = set()
    for _ in range(rounds):
        containers = [w for w in walk(widget) if isinstance(w, (widgets.Tab, widgets.Accordion))
                      and id(w) not in seen]
        if not containers:
            return
        for container in containers:
            seen.add(id(container))
            for index in range(len(container.children)):
                container.selected_index = index


def page_html(widget):
    """The markup that reaches the page below ``widget``: values of HTML widgets, HTML
    outputs of output areas, and descriptions that are shown as HTML."""
    texts = []
    for w in walk(widget):
        if isinstance(w, (widgets.HTML, widgets.HTMLMath)):
            texts.append(w.value)
        if getattr(w, "description_allow_html", False):
            texts.append(w.description)
        if isinstance(w, widgets.Output):
            for output in w.outputs:
                texts.extend(str(v) for k, v in output.get("data", {}).items() if "html" in k)
        tooltip = getattr(w, "tooltip", None)
        if isinstance(tooltip, str) and getattr(w, "description_allow_html", False):
            texts.append(tooltip)
    return texts


def assert_no_markup(widget):
    """No raw tag of the hostile markup reaches the page."""
    for text in page_html(widget):
        assert "<script" not in text and "<b onmouseover" not in text, text[:500]


# ---------------------------------------------------------------- the forms of the transformations

def vantreel(target=None):
    def fill(step, column, text):
        step.test_set_column_name(column)
        if target is not None:
            step.test_set_target_dtype(target)
    return fill


def columns_input(step, column, text):
    step.columns_input.value = [column]


def pellory(step, column, text):
    step.new_column_input.value = text
    step.formula_input.value = "n * 2"


def own_code(step, column, text):
    step.input_.value = f"df[{text!r}] = df[{column!r}] + '!'"


def column_formula(step, column, text):
    step.input_.value += f"df[{column!r}].str.len()"


def split(step, column, text):
    step.test_set_split_string_input(column, "2")


def find_replace(step, column, text):
    step.test_set_find_replace_input(column, "1", text, False)


def extract(step, column, text):
    step.column_input.value = column
    step.stop_position.value = "1"


def bulk(step, column, text):
    step.test_set_column_names([column])
    step.test_set_target_dtype("float64")


# class name: how a user fills its form (the column to work on and a typed text).
# Every transformation that the wrangler offers has a row.
FORMS = {
    "Vantreel": vantreel("int64"),
    "Pellory": pellory,
    "Dunsome": own_code,
    "ColumnFormula": column_formula,
    "SplitString": split,
    "ToLowercase": columns_input,
    "ToUppercase": columns_input,
    "ToTitle": columns_input,
    "Capitalize": columns_input,
    "RemoveLeadingAndTrailingWhitespaces": columns_input,
    "LengthOfString": columns_input,
    "FindAndReplaceText": find_replace,
    "ExtractText": extract,
    "Ostmere": bulk,
}


def form_of(cls):
    if cls.__name__ in FORMS:
        return FORMS[cls.__name__]
    if cls.__module__ == "quorvex.transformations.vantreel":
        return vantreel()  # a preset: its target is fixed
    raise AssertionError(f"the hostile-name corpus has no form for {cls.__name__}: add one")
