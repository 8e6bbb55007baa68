"""A list of many options: choosing all of them, in code (``value`` set to every option) and
on the page (a pick of every option, as Ctrl-A in the list sends it). Each chosen value is
looked up by hash among the options, so the choice costs a few passes over the options
whatever their number; the baseline is the bare work of the lookup: the dict of the options'
positions and the position of each value."""
from common import row, side_by_side

OPTIONS, QUICK_OPTIONS = 20_000, 2_000


def run(quick):
    from quorvex.widgets import Multiselect

    options = [f"column {i}" for i in range(QUICK_OPTIONS if quick else OPTIONS)]
    repeats = 3 if quick else 5

    def fresh():
        return Multiselect(options=options)

    def by_value(select):
        select.value = options

    def on_the_page(select):
        keys = [key for key, _ in select._list.entries]
        select._list._handle_custom_msg({"type": "pick", "picked": keys, "dropped": []}, [])

    def bare(_):
        position = {value: i for i, value in enumerate(options)}
        [position[value] for value in options]

    rows = []
    for how, choose in (("value set in code", by_value), ("picked on the page", on_the_page)):
        quorvex_s, baseline_s = side_by_side((fresh, choose, lambda select: select.close()), (None, bare), repeats)
        rows.append(row(f"Multiselect choose all, {len(options):,} options, {how}", quorvex_s, baseline_s,
                        "ratio <= 100",
                        note="quorvex: find each value's option, show the choice in the list and the search field's "
                             "suggestions; baseline: a dict of the options' positions and each value's position"))
    return rows
