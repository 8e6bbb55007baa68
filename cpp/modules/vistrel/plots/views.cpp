// Bodies of the bivariate plot widgets (see views.hpp).
//
// The widgets keep their state in closures over Python objects (functools.partial
// over a C++ function), so the garbage collector sees what a slider's observer
// holds. Labels that enter HTML are escaped; labels and values that enter the
// subset expression are written as source literals.
#include "plots/views.hpp"

#include <nanobind/ndarray.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "helpers.hpp"
#include "plots/binning.hpp"

namespace vistrel::plots {

using namespace qvx;

namespace {

// ---------------------------------------------------------------- small helpers

// str(value): a label or class "as text"
Obj as_text(handle value) { return nb::str(value); }
// the text of a label, made safe for HTML
Obj escaped(handle value) { return import_from("html", "escape")(nb::str(value)); }

// "".join(parts), parts being C texts or Python str objects (labels keep every character)
struct Fragment {
    Obj value;
    Fragment(const char* s) : value(nb::str(s)) {}
    Fragment(Obj o) : value(std::move(o)) {}
};
Obj join(std::initializer_list<Fragment> parts) {
    nb::list l;
    for (const Fragment& p : parts) l.append(p.value);
    return nb::str("").attr("join")(l);
}

Obj compared(handle a, handle b, int op) {
    PyObject* r = PyObject_RichCompare(a.ptr(), b.ptr(), op);
    if (!r) throw nb::python_error();
    return nb::steal(r);
}

// sorted(values), the interpreter's ordinary ordering into a list
nb::list sorted_list(handle values) { return nb::borrow<nb::list>(builtin("sorted")(values)); }

// The classes of a column that splits a plot: pandas' own (the int 1 and the text "1"
// are two classes, 1 and True one, as value_counts counts them). An entry of a column
// of Python objects that cannot be hashed (a list, a dict, a set) stands for its text;
// missing entries stay missing. One pass over the entries, which leaves a column that
// holds no such entry as it is.
Obj by_class(Obj series) {
    if (!equal(series.attr("dtype"), nb::str("object"))) return series;
    Obj entries = series.attr("tolist")();
    PyObject* list = entries.ptr();
    bool replaced = false;
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(list); i < n; ++i) {
        PyObject* entry = PyList_GET_ITEM(list, i);
        if (PyObject_Hash(entry) != -1) continue;
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw nb::python_error();
        PyErr_Clear();
        PyObject* text = PyObject_Str(entry);
        if (!text) throw nb::python_error();
        PyList_SetItem(list, i, text);  // takes the text, lets go of the entry
        replaced = true;
    }
    if (!replaced) return series;
    return g("pd").attr("Series")(entries, "index"_a = series.attr("index"), "name"_a = series.attr("name"),
                                  "dtype"_a = "object");
}

// The distinct values of a column, sorted; classes that cannot be ordered (text
// and a number, or a missing value) keep their order of first appearance.
nb::list classes_of(Obj class_values) {
    try {
        return sorted_list(class_values.attr("unique")());
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_Exception)) throw;
    }
    return nb::list(class_values.attr("unique")());
}

// The texts that name `classes` on the page, no two alike (plotly draws a class by
// its text: the int 1 and the text "1" would share one place on an axis).
nb::list class_labels(handle classes) { return nb::list(g("_class_labels")(classes)); }

// The layout keywords of a view followed by those of PLOTLY_BACKGROUND; a key
// that repeats one of the view's is refused, as a repeated keyword argument is.
nb::dict with_background(nb::dict layout) {
    Obj background = g("PLOTLY_BACKGROUND");
    for (handle key : background) {
        if (layout.contains(key))
            raise(builtin("TypeError"), join({"got multiple values for keyword argument '", as_text(key), "'"}));
        layout[key] = item(background, key);
    }
    return layout;
}

// f(..., key=value, **kw): the fixed keywords, then the caller's; a caller's
// keyword that repeats a fixed one is refused, as the interpreter refuses it
nb::dict keywords(std::initializer_list<std::pair<const char*, Obj>> fixed, const kwargs& kw, const char* callee) {
    nb::dict k;
    for (const auto& [key, value] : fixed) k[key] = value;
    for (auto [key, value] : kw) {
        if (k.contains(key))
            raise(builtin("TypeError"), join({callee, "() got multiple values for keyword argument '", as_text(key), "'"}));
        k[key] = value;
    }
    return k;
}

// `a, b, c, d, e = value`, with the interpreter's errors for another count
std::array<Obj, 5> unpack5(handle value) {
    std::array<Obj, 5> out;
    size_t n = 0;
    for (handle v : nb::iter(value)) {
        if (n == 5) raise(builtin("ValueError"), "too many values to unpack (expected 5)");
        out[n++] = nb::borrow(v);
    }
    if (n < 5)
        raise(builtin("ValueError"), py("not enough values to unpack (expected 5, got " + std::to_string(n) + ")"));
    return out;
}

// A Python closure over `bound` (functools.partial of a C++ function that takes
// the bound objects first). Its parameters are annotated as the definitions'
// bodies are, so *args and **kwargs pass through.
template <class R, class... P, class... A>
Obj closure(const char* name, R (*f)(P...), A&&... bound) {
    Obj fn = nb::cpp_function(f, nb::name(name), detail::annotation<P>()...);
    Obj c = import_from("functools", "partial")(fn, std::forward<A>(bound)...);
    c.attr("__name__") = nb::str(name);
    c.attr("__qualname__") = nb::str(name);
    return c;
}

// go.FigureWidget(data=data, layout=layout), given plotly's default template unchecked
// (see _figure_widget of the plot helpers)
Obj figure_widget(handle data, handle layout) { return g("_figure_widget")(data, layout); }

Obj lower_bounds(handle bins) { return g("get_lower_bounds_of_bins")(bins); }
// A heatmap is given the edges of its bins, so that each tile spans its bin on the
// axis; the bars of counts stand on their bin's lower bound and span its width.
Obj edges(handle bins) { return g("get_edges_of_bins")(bins); }
Obj widths(handle bins) { return g("get_widths_of_bins")(bins); }

// the bin slider of the class views: 10 bins to start, from 2 up to `max_bins`
Obj class_bin_slider(Obj max_bins, const char* orientation) {
    return g("create_bin_slider")("n_bins"_a = 10, "n_min_bins"_a = 2, "n_max_bins"_a = max_bins, "step"_a = 1,
                                  "description"_a = "Bins", "readout"_a = true, "readout_format"_a = "d",
                                  "orientation"_a = orientation);
}

nb::dict marker_of_marginals() {
    nb::dict marker;
    marker["color"] = g("MARGINAL_DENSITY_COLOR");
    return marker;
}

// An axis of a layout. Its title may be a column's label, which plotly takes only as
// text: a label that is a date, a number or a tuple is written as its text.
nb::dict axis(std::initializer_list<std::pair<const char*, Obj>> entries) {
    nb::dict d;
    for (const auto& [key, value] : entries)
        d[key] = std::string_view(key) == "title" && !nb::isinstance<nb::str>(value) ? as_text(value) : value;
    return d;
}

Obj domain(double a, double b) { return list_of(nb::float_(a), nb::float_(b)); }

nb::list empty_texts(size_t n) {
    nb::list l;
    for (size_t i = 0; i < n; ++i) l.append(nb::str(""));
    return l;
}

// The note on a figure of the binned columns drawn in fewer bins than asked, where
// doubles cannot cut their range finer: (label, bins asked, bins drawn) each.
void note_bins(handle figure, std::initializer_list<std::tuple<Obj, Obj, size_t>> columns) {
    nb::list notes;
    for (const auto& [label, asked, drawn] : columns) notes.append(g("_bins_note")(label, asked, drawn));
    g("_note_bins")(figure, notes);
}

// the fewest bins any trace of a histogram's bars stands on (those without bars aside)
size_t bins_drawn(handle bars) {
    size_t fewest = 0;
    for (handle b : bars) {
        const size_t n = len(item(b, "x"));
        if (n > 0 && (fewest == 0 || n < fewest)) fewest = n;
    }
    return fewest;
}

// ---------------------------------------------------------------- binned heatmaps (hexbin, numeric ppplot)

constexpr int ROUND_DIGITS = 2;

// The five binned values; with column frequencies the matrix is rounded to ROUND_DIGITS.
std::array<Obj, 5> numeric_heatmap_data(const nb::dict& state, Obj x_n, Obj y_n) {
    Obj compute = g("compute_numeric_to_numeric_heatmap_data");
    Obj df_notnull = state["df_notnull"], x = state["x"], y = state["y"];
    const bool frequencies = !state["round_digits"].is_none();
    Obj result = frequencies ? compute(df_notnull, x, y, list_of(x_n, y_n))
                             : compute(df_notnull, x, y, list_of(x_n, y_n), "frequencies"_a = false);
    std::array<Obj, 5> v = unpack5(result);
    if (frequencies) v[4] = g("np").attr("round")(v[4], state["round_digits"]);
    return v;
}

// a column's values as the page receives them and plotly draws them (plotly_values of utils.py)
Obj drawn(handle values) { return g("plotly_values")(values); }

Obj heatmap_hover(const nb::dict& state, handle x_bins, handle y_bins, handle matrix) {
    return g("heatmap_hovertext")(x_bins, y_bins, matrix, state["x"], state["y"], state["z_hover_label"]);
}

// a slider moved: re-bin from the kept two-column frame with the other slider's
// current value, and replace the heatmap and the moved axis' bars in one batch
void rebin_numeric_heatmap(nb::dict state, bool x_moved, Obj change) {
    Obj x_n = x_moved ? Obj(change.attr("new")) : Obj(state["x_bin_slider"].attr("value"));
    Obj y_n = x_moved ? Obj(state["y_bin_slider"].attr("value")) : Obj(change.attr("new"));
    std::array<Obj, 5> v = numeric_heatmap_data(state, x_n, y_n);
    const Obj &x_bins = v[0], &x_counts = v[1], &y_bins = v[2], &y_counts = v[3], &heatmap_matrix = v[4];
    with_context(state["fig_widget"].attr("batch_update")(), [&] {
        nb::dict k;
        k["x"] = edges(x_bins);
        k["y"] = edges(y_bins);
        k["z"] = g("set_zero_to_nan")(heatmap_matrix);
        k["hovertext"] = heatmap_hover(state, x_bins, y_bins, heatmap_matrix);
        g("_update_heatmap_figure_data")(state["heatmap_data"], **k);
        if (x_moved)
            g("_update_count_figure_data")(state["top_counts_data"], lower_bounds(x_bins), x_counts,
                                           "widths"_a = widths(x_bins));
        else
            g("_update_count_figure_data")(state["right_counts_data"], y_counts, lower_bounds(y_bins),
                                           "widths"_a = widths(y_bins));
        note_bins(state["fig_widget"], {{state["x"], x_n, len(x_bins)}, {state["y"], y_n, len(y_bins)}});
    });
}

void set_x_bin_size(Obj state, Obj change) { rebin_numeric_heatmap(nb::borrow<nb::dict>(state), true, change); }
void set_y_bin_size(Obj state, Obj change) { rebin_numeric_heatmap(nb::borrow<nb::dict>(state), false, change); }

// The widget of hexbin and numeric_to_numeric_ppplot: counts, or column
// frequencies rounded to two decimals.
Obj numeric_heatmap_widget(Obj df, Obj x, Obj y, const char* z_hover_label, bool frequencies) {
    Obj go = g("go"), widgets = g("widgets");
    nb::dict state;
    state["x"] = x;
    state["y"] = y;
    state["z_hover_label"] = z_hover_label;
    state["round_digits"] = frequencies ? Obj(nb::int_(ROUND_DIGITS)) : none();
    state["df_notnull"] = columns_of(df, list_of(x, y)).attr("dropna")();

    Obj n_bins = g("DEFAULT_N_BINS");
    auto [x_bins, x_counts, y_bins, y_counts, heatmap_matrix] = numeric_heatmap_data(state, n_bins, n_bins);
    Obj x_heatmap = lower_bounds(x_bins);
    Obj y_heatmap = lower_bounds(y_bins);
    Obj hovertext = heatmap_hover(state, x_bins, y_bins, heatmap_matrix);
    Obj z_heatmap = g("set_zero_to_nan")(heatmap_matrix);

    Obj padding = g("HEATMAP_TILE_PADDING");
    Obj heatmap = go.attr("Heatmap")("z"_a = z_heatmap, "x"_a = edges(x_bins), "y"_a = edges(y_bins),
                                     "xgap"_a = padding, "ygap"_a = padding, "hovertext"_a = hovertext,
                                     "hoverinfo"_a = "text", "colorscale"_a = "Reds", "showscale"_a = false);
    Obj bars = g("create_marginal_density_bar_chart");
    Obj top_counts = bars(x_heatmap, x_counts, "v", x, "x2", "y2", "widths"_a = widths(x_bins));
    Obj right_counts = bars(y_counts, y_heatmap, "h", y, "x3", "y3", "widths"_a = widths(y_bins));
    Obj layout = g("create_numeric_heatmap_layout_with_marginal_densities")(x, y);
    Obj fig_widget = figure_widget(list_of(heatmap, top_counts, right_counts), layout);
    Obj traces = fig_widget.attr("data");
    note_bins(fig_widget, {{x, n_bins, len(x_bins)}, {y, n_bins, len(y_bins)}});
    state["fig_widget"] = fig_widget;
    state["heatmap_data"] = item(traces, Py_ssize_t{0});
    state["top_counts_data"] = item(traces, Py_ssize_t{1});
    state["right_counts_data"] = item(traces, 2);

    Obj slider = g("create_bin_slider");
    Obj x_bin_slider = slider("n_bins"_a = g("DEFAULT_N_BINS"), "n_min_bins"_a = g("MIN_N_BINS"),
                              "n_max_bins"_a = g("MAX_N_BINS"), "orientation"_a = "horizontal");
    Obj y_bin_slider = slider("n_bins"_a = g("DEFAULT_N_BINS"), "n_min_bins"_a = g("MIN_N_BINS"),
                              "n_max_bins"_a = g("MAX_N_BINS"), "orientation"_a = "vertical");
    state["x_bin_slider"] = x_bin_slider;
    state["y_bin_slider"] = y_bin_slider;
    x_bin_slider.attr("observe")(closure("set_x_bin_size", &set_x_bin_size, state), "names"_a = "value");
    y_bin_slider.attr("observe")(closure("set_y_bin_size", &set_y_bin_size, state), "names"_a = "value");

    return widgets.attr("VBox")(list_of(widgets.attr("HBox")(list_of(y_bin_slider, fig_widget)), x_bin_slider));
}

// ---------------------------------------------------------------- numeric against few categories

void set_cat_heatmap_bin_size(Obj state_, Obj change) {
    nb::dict state = nb::borrow<nb::dict>(state_);
    Obj x = state["x"], y = state["y"];
    auto [x_bins, x_counts, y_categories, y_counts, heatmap_matrix] =
        unpack5(g("compute_numeric_to_cat_heatmap_data")(state["df_notnull"], x, y, change.attr("new")));
    Obj x_heatmap = lower_bounds(x_bins);
    Obj z_heatmap = g("np").attr("round")(heatmap_matrix, ROUND_DIGITS);
    Obj hovertext = g("heatmap_hovertext")(x_bins, y_categories, z_heatmap, x, y, "Col. Freq.");
    Obj heatmap_data = state["heatmap_data"], top_counts_data = state["top_counts_data"];
    // one update of the page: the tiles and the bars of the new bins are drawn together
    with_context(state["fig_widget"].attr("batch_update")(), [&] {
        heatmap_data.attr("x") = edges(x_bins);
        heatmap_data.attr("z") = z_heatmap;
        heatmap_data.attr("hovertext") = hovertext;
        top_counts_data.attr("x") = x_heatmap;
        top_counts_data.attr("y") = x_counts;
        top_counts_data.attr("width") = widths(x_bins);
        note_bins(state["fig_widget"], {{x, change.attr("new"), len(x_bins)}});
    });
}

}  // namespace

Obj hexbin(Obj df, Obj x, Obj y, kwargs) { return numeric_heatmap_widget(df, x, y, "Count", false); }

Obj numeric_to_numeric_ppplot(Obj df, Obj x, Obj y, kwargs) {
    return numeric_heatmap_widget(df, x, y, "Col. Freq.", true);
}

Obj numeric_to_cat10_ppplot(Obj df, Obj x, Obj y, kwargs) {
    Obj go = g("go"), widgets = g("widgets");
    nb::dict state;
    state["x"] = x;
    state["y"] = y;
    state["df_notnull"] = columns_of(df, list_of(x, y)).attr("dropna")();
    auto [x_bins, x_counts, y_categories, y_counts, heatmap_matrix] =
        unpack5(g("compute_numeric_to_cat_heatmap_data")(state["df_notnull"], x, y, g("DEFAULT_N_BINS")));
    Obj x_heatmap = lower_bounds(x_bins);
    Obj y_heatmap = drawn(y_categories);
    Obj z_heatmap = g("np").attr("round")(heatmap_matrix, ROUND_DIGITS);
    Obj hovertext = g("heatmap_hovertext")(x_bins, y_heatmap, z_heatmap, x, y, "Col. Freq.");

    Obj padding = g("HEATMAP_TILE_PADDING"), opacity = g("BAR_OPACITY");
    Obj heatmap = go.attr("Heatmap")("z"_a = z_heatmap, "x"_a = edges(x_bins), "y"_a = y_heatmap,
                                     "xgap"_a = padding, "ygap"_a = padding, "hoverinfo"_a = "text",
                                     "hovertext"_a = hovertext, "colorscale"_a = "Reds", "showscale"_a = false);
    Obj top_counts = go.attr("Bar")("x"_a = x_heatmap, "y"_a = x_counts, "orientation"_a = "v", "opacity"_a = opacity,
                                    "showlegend"_a = false, "marker"_a = marker_of_marginals(), "name"_a = as_text(x),
                                    "yaxis"_a = "y2", "width"_a = widths(x_bins), "offset"_a = 0);
    Obj right_counts = go.attr("Bar")("x"_a = y_counts, "y"_a = y_heatmap, "orientation"_a = "h",
                                      "opacity"_a = opacity, "showlegend"_a = false,
                                      "marker"_a = marker_of_marginals(), "name"_a = as_text(y), "xaxis"_a = "x3",
                                      "yaxis"_a = "y3");
    nb::dict layout;
    layout["xaxis"] = axis({{"title", x}, {"domain", domain(0, 0.7)}, {"showline", nb::bool_(false)},
                            {"zeroline", nb::bool_(false)}});
    layout["yaxis"] = axis({{"type", nb::str("category")}, {"title", y}, {"domain", domain(0, 0.7)},
                            {"showline", nb::bool_(false)}, {"zeroline", nb::bool_(false)}});
    layout["yaxis2"] = axis({{"title", nb::str("Count")}, {"domain", domain(0.73, 1)}, {"anchor", nb::str("x2")}});
    layout["xaxis3"] = axis({{"title", nb::str("Count")}, {"domain", domain(0.73, 1)}, {"anchor", nb::str("y3")}});
    layout["yaxis3"] = axis({{"tickvals", empty_texts(len(y_counts))}, {"domain", domain(0, 0.7)},
                             {"anchor", nb::str("x3")}, {"side", nb::str("right")}, {"type", nb::str("category")}});
    layout["bargap"] = nb::float_(0.01);
    layout["height"] = g("MULTIPLOT_FIGURE_HEIGHT");
    Obj fig_widget =
        figure_widget(list_of(heatmap, top_counts, right_counts), go.attr("Layout")(**with_background(layout)));
    note_bins(fig_widget, {{x, g("DEFAULT_N_BINS"), len(x_bins)}});
    state["fig_widget"] = fig_widget;
    state["heatmap_data"] = item(fig_widget.attr("data"), Py_ssize_t{0});
    state["top_counts_data"] = item(fig_widget.attr("data"), Py_ssize_t{1});

    Obj bin_slider = class_bin_slider(nb::int_(100), "horizontal");
    bin_slider.attr("observe")(closure("set_bin_size", &set_cat_heatmap_bin_size, state), "names"_a = "value");
    return widgets.attr("VBox")(list_of(fig_widget, bin_slider));
}

// ---------------------------------------------------------------- class histograms
//
// The histograms are bar traces of counts made in the kernel (`_class_bars` and
// `_share_bars` of the plot helpers): each bar stands on its bin and holds the
// rows numpy's histogram puts there, with the heatmaps' bins. plotly.js would bin
// the values by its own rule, which differs from numpy's beside an edge, on narrow
// ranges and at large magnitudes. A slider move replaces every histogram's bars
// in one update of the page.

namespace {

// go.Bar(**bars, **more): the bars of a histogram and the trace's own keywords
Obj bar_trace(handle bars, std::initializer_list<std::pair<const char*, Obj>> more) {
    nb::dict k = nb::borrow<nb::dict>(bars);  // a dict made for this trace alone
    for (const auto& [key, value] : more) k[key] = value;
    return g("go").attr("Bar")(**k);
}

// the histograms' bars as counted for `n_bins`, each given to its live trace, in one
// update with the note of fewer bins than asked
void replace_bars(handle fig_widget, handle traces, handle bars, Obj label, Obj n_bins) {
    with_context(fig_widget.attr("batch_update")(), [&] {
        Py_ssize_t i = 0;
        for (handle trace : traces) trace.attr("update")(item(bars, i++));
        note_bins(fig_widget, {{label, n_bins, bins_drawn(bars)}});
    });
}

void set_two_histograms_bin_size(Obj state_, Obj change) {
    nb::dict state = nb::borrow<nb::dict>(state_);
    Obj bars = g("_class_bars")(state["numeric_series"], state["codes"], 2, change.attr("new"), state["numeric"], "h");
    replace_bars(state["fig_widget"], state["histograms"], bars, state["numeric"], change.attr("new"));
}

void set_histograms_bin_size(Obj state_, Obj change) {
    nb::dict state = nb::borrow<nb::dict>(state_);
    Obj bars = g("_share_bars")(state["numeric_series"], state["codes"], state["n_classes"], change.attr("new"),
                                state["numeric"]);
    replace_bars(state["fig_widget"], state["histograms"], bars, state["numeric"], change.attr("new"));
}

// the entries of a value_counts table for the given classes, in their order
nb::list counts_for(handle table, handle classes) {
    nb::list counts;
    for (handle c : classes) counts.append(item(table, c));
    return counts;
}

}  // namespace

Obj cat2_to_numeric_ppplot(Obj df, Obj cat2, Obj numeric, Obj same_y_axis, kwargs) {
    Obj go = g("go"), widgets = g("widgets");
    Obj df_notnull = columns_of(df, list_of(cat2, numeric)).attr("dropna")();
    Obj numeric_series = g("_float_values")(item(df_notnull, numeric));  // converted once, for every slider move
    Obj cat2_series = by_class(item(df_notnull, cat2));
    nb::list cat2_classes = classes_of(cat2_series);
    Obj left_cat2 = item(cat2_classes, Py_ssize_t{0});
    Obj right_cat2 = item(cat2_classes, Py_ssize_t{1});
    nb::list cat2_labels = class_labels(cat2_classes);
    Obj left_label = item(cat2_labels, Py_ssize_t{0}), right_label = item(cat2_labels, Py_ssize_t{1});
    // the rows of the first two classes (rows of a further class shape the bins, in no histogram)
    Obj codes = item(g("_class_codes")(cat2_series, list_of(left_cat2, right_cat2)), Py_ssize_t{0});
    Obj bars = g("_class_bars")(numeric_series, codes, 2, g("DEFAULT_N_BINS"), numeric, "h");
    Obj opacity = g("BAR_OPACITY");

    Obj left_histogram = bar_trace(item(bars, Py_ssize_t{0}), {{"hoverinfo", nb::str("none")},
                                                               {"opacity", opacity},
                                                               {"name", left_label}});
    Obj right_histogram = bar_trace(item(bars, Py_ssize_t{1}), {{"hoverinfo", nb::str("none")},
                                                                {"name", right_label},
                                                                {"xaxis", nb::str("x2")},
                                                                {"opacity", opacity}});
    Obj cat2_table = g("all_value_counts")(cat2_series);
    Obj cat2_bar = go.attr("Bar")("x"_a = cat2_labels, "y"_a = counts_for(cat2_table, cat2_classes), "yaxis"_a = "y2",
                                  "xaxis"_a = "x3", "opacity"_a = opacity, "hoverinfo"_a = "y",
                                  "marker"_a = marker_of_marginals(), "name"_a = "");

    nb::dict layout_left_xaxis = axis({{"title", left_label}, {"domain", domain(0, 0.5)}});
    if (truthy(same_y_axis)) layout_left_xaxis["autorange"] = "reversed";
    nb::dict layout;
    layout["xaxis"] = layout_left_xaxis;
    layout["yaxis"] = axis({{"title", numeric}, {"domain", domain(0, 0.7)}});
    layout["xaxis2"] = axis({{"title", right_label}, {"domain", domain(0.5, 1)}});
    layout["yaxis2"] = axis({{"title", nb::str("Count")}, {"domain", domain(0.73, 1)}, {"anchor", nb::str("x3")}});
    // the classes' axis holds their labels as categories: labels that read as dates or numbers
    // would otherwise put the bars at those dates or numbers
    layout["xaxis3"] = axis({{"title", cat2}, {"side", nb::str("top")}, {"domain", domain(0, 1)},
                             {"anchor", nb::str("y2")}, {"tickvals", empty_texts(2)},
                             {"type", nb::str("category")}});
    layout["bargap"] = nb::float_(0.1);
    layout["showlegend"] = false;
    layout["height"] = g("MULTIPLOT_FIGURE_HEIGHT");
    Obj fig_widget = figure_widget(list_of(left_histogram, right_histogram, cat2_bar),
                                   go.attr("Layout")(**with_background(layout)));
    Obj traces = fig_widget.attr("data");
    note_bins(fig_widget, {{numeric, g("DEFAULT_N_BINS"), bins_drawn(bars)}});

    nb::dict state;
    state["numeric_series"] = numeric_series;
    state["numeric"] = numeric;
    state["codes"] = codes;
    state["fig_widget"] = fig_widget;
    state["histograms"] = list_of(item(traces, Py_ssize_t{0}), item(traces, Py_ssize_t{1}));
    Obj bin_slider = class_bin_slider(nb::int_(100), "vertical");
    bin_slider.attr("observe")(closure("set_bin_size", &set_two_histograms_bin_size, state), "names"_a = "value");
    return widgets.attr("HBox")(list_of(bin_slider, fig_widget));
}

Obj numeric_to_cat2_ppplot(Obj df, Obj numeric, Obj cat, kwargs) {
    Obj go = g("go"), widgets = g("widgets");
    Obj df_notnull = columns_of(df, list_of(numeric, cat)).attr("dropna")();
    Obj numeric_series = g("_float_values")(item(df_notnull, numeric));  // converted once, for every slider move
    Obj cat_series = by_class(item(df_notnull, cat));
    nb::list cat_classes = classes_of(cat_series);
    nb::list cat_labels = class_labels(cat_classes);
    Obj codes = item(g("_class_codes")(cat_series, cat_classes), Py_ssize_t{0});
    Obj bars = g("_share_bars")(numeric_series, codes, len(cat_classes), g("DEFAULT_N_BINS"), numeric);
    Obj opacity = g("BAR_OPACITY");

    nb::list data;
    Py_ssize_t i = 0;
    for (handle label : cat_labels)
        data.append(bar_trace(item(bars, i++), {{"name", nb::borrow(label)},
                                                {"hoverinfo", nb::str("text+name")},
                                                {"opacity", opacity}}));
    data.append(bar_trace(item(bars, i), {{"yaxis", nb::str("y2")},
                                          {"name", as_text(numeric)},
                                          {"hoverinfo", nb::str("text")},
                                          {"opacity", opacity},
                                          {"showlegend", nb::bool_(false)},
                                          {"marker", marker_of_marginals()}}));
    Obj cat_table = g("all_value_counts")(cat_series);
    data.append(go.attr("Bar")("y"_a = cat_labels, "x"_a = counts_for(cat_table, cat_classes), "orientation"_a = "h",
                               "yaxis"_a = "y3", "xaxis"_a = "x3", "opacity"_a = opacity, "name"_a = as_text(cat),
                               "showlegend"_a = false, "hoverinfo"_a = "none", "marker"_a = marker_of_marginals()));

    nb::dict layout;
    layout["yaxis"] = axis({{"title", join({builtin("format")(cat), " (share in %)"})},
                            {"domain", domain(0, 0.73)},
                            {"ticksuffix", nb::str("%")},
                            {"hoverformat", nb::str(".1f")}});
    layout["xaxis"] = axis({{"title", numeric}, {"domain", domain(0, 0.7)}});
    layout["yaxis2"] = axis({{"title", nb::str("Count")}, {"anchor", nb::str("x2")}, {"domain", domain(0.75, 1)}});
    layout["xaxis3"] = axis({{"title", nb::str("Count")}, {"domain", domain(0.73, 1)}, {"anchor", nb::str("y3")}});
    layout["yaxis3"] = axis({{"title", cat}, {"domain", domain(0, 0.7)}, {"anchor", nb::str("x3")},
                             {"side", nb::str("right")}, {"type", nb::str("category")}});
    layout["barmode"] = "stack";
    layout["bargap"] = nb::float_(0.1);
    layout["legend"] = axis({{"orientation", nb::str("h")}});
    layout["height"] = g("MULTIPLOT_FIGURE_HEIGHT");
    layout["margin"] = go.attr("layout").attr("Margin")("t"_a = 30);
    Obj fig_widget = figure_widget(data, go.attr("Layout")(**with_background(layout)));
    nb::list histograms;
    Obj traces = fig_widget.attr("data");
    for (size_t j = 0; j + 1 < len(data); ++j) histograms.append(item(traces, static_cast<Py_ssize_t>(j)));
    note_bins(fig_widget, {{numeric, g("DEFAULT_N_BINS"), bins_drawn(bars)}});

    nb::dict state;
    state["numeric_series"] = numeric_series;
    state["numeric"] = numeric;
    state["codes"] = codes;
    state["n_classes"] = nb::int_(len(cat_classes));
    state["fig_widget"] = fig_widget;
    state["histograms"] = histograms;
    Obj bin_slider = class_bin_slider(g("MAX_N_BINS"), "horizontal");
    bin_slider.attr("observe")(closure("set_bin_size", &set_histograms_bin_size, state), "names"_a = "value");
    return widgets.attr("VBox")(list_of(fig_widget, bin_slider));
}

Obj cat2_to_cat2_ppplot(Obj df, Obj x, Obj y, kwargs kw) { return g("cat10_to_cat10_ppplot")(df, x, y, **kw); }

namespace {

// One histogram per class: the numeric values of the rows of that class, the rows
// whose class is missing making the missing class. The bars stand on the bins of
// every value of the column, or with `own_bins` on bins of the class's own values.
std::pair<nb::list, size_t> class_histograms(Obj df, Obj numeric, Obj classes_column, Obj class_values,
                                             bool own_bins) {
    Obj found = g("_class_codes")(class_values, classes_of(class_values));
    Obj codes = item(found, Py_ssize_t{0}), classes = item(found, Py_ssize_t{1});
    Obj bars = g("_class_bars")(item(df, numeric), codes, len(classes), g("DEFAULT_N_BINS"), numeric, "v",
                                "own_bins"_a = own_bins, "stacked"_a = !own_bins);
    nb::list histograms;
    Py_ssize_t i = 0;
    for (handle label : class_labels(classes))
        histograms.append(bar_trace(item(bars, i++),
                                    {{"name", join({as_text(classes_column), " ", nb::borrow(label)})},
                                     {"hoverinfo", nb::str("text+name")},
                                     {"opacity", g("BAR_OPACITY")}}));
    return {histograms, bins_drawn(bars)};
}

}  // namespace

Obj stacked_histogram(Obj df, Obj col_a, Obj col_b, Obj outlet, Obj loading, kwargs) {
    Obj go = g("go");
    auto [cat_class_histograms, drawn] = class_histograms(df, col_a, col_b, by_class(item(df, col_b)), false);
    nb::dict layout;
    layout["barmode"] = "stack";
    layout["xaxis"] = axis({{"title", as_text(col_a)}});
    layout["yaxis"] = axis({{"title", nb::str("Count")}, {"fixedrange", nb::bool_(true)}});
    layout["bargap"] = nb::float_(0.05);
    Obj fig = figure_widget(cat_class_histograms, go.attr("Layout")(**with_background(layout)));
    note_bins(fig, {{col_a, g("DEFAULT_N_BINS"), drawn}});
    outlet.attr("children") = list_of(fig);
    return outlet;
}

Obj compare_numeric_split_by_cat2(Obj df, Obj numeric, Obj cat2, Obj outlet, Obj loading, kwargs) {
    Obj go = g("go"), widgets = g("widgets");
    auto [cat_class_histograms, drawn] = class_histograms(df, numeric, cat2, by_class(item(df, cat2)), true);
    nb::dict layout;
    layout["barmode"] = "overlay";
    layout["hovermode"] = "closest";
    Obj fig = figure_widget(cat_class_histograms, go.attr("Layout")(**with_background(layout)));
    note_bins(fig, {{numeric, g("DEFAULT_N_BINS"), drawn}});
    Obj title = widgets.attr("HTML")(join({"Answers the question: How do the ", escaped(numeric),
                                           " distributions compare if you split them by the ", escaped(cat2),
                                           " class?"}));
    Obj subtitle = widgets.attr("HTML")(join({"For example: for a given ", escaped(numeric),
                                              " bin, which is the most frequent ", escaped(cat2), " class?"}));
    outlet.attr("children") = list_of(title, subtitle, fig);
    return outlet;
}

// ---------------------------------------------------------------- box and violin plots

namespace {

nb::dict violin_extra_elements() {
    nb::dict d;
    d["box"] = axis({{"visible", nb::bool_(true)}});
    d["meanline"] = axis({{"visible", nb::bool_(true)}});
    return d;
}

}  // namespace

Obj box_or_violin_plot(Obj df, Obj x, Obj y, Obj plot_type, kwargs) {
    Obj go = g("go");
    df = columns_of(df, list_of(x, y)).attr("dropna")();
    Obj x_series = by_class(item(df, x)), y_series = item(df, y);
    Obj y_drawn = drawn(y_series);
    const bool box = equal(plot_type, nb::str("box"));
    const bool violin = equal(plot_type, nb::str("violin"));
    nb::list data;
    Obj x_counts = g("value_counts")(x_series);
    // each class drawn at its label: the rows of its code, as value_counts tells the classes apart
    nb::list groups = nb::list(x_counts.attr("index"));
    nb::list labels = class_labels(groups);
    Obj codes = g("np").attr("asarray")(item(g("_class_codes")(x_series, groups), Py_ssize_t{0}));
    Py_ssize_t i = 0;
    for (handle label : labels) {
        Obj rows = compared(codes, nb::int_(i++), Py_EQ);
        nb::dict trace;
        trace["type"] = plot_type;
        trace["x"] = g("np").attr("full")(g("np").attr("count_nonzero")(rows), label, "dtype"_a = builtin("object"));
        trace["y"] = item(y_drawn, rows);
        trace["name"] = label;
        if (box) trace["boxpoints"] = false;
        if (violin) trace.attr("update")(violin_extra_elements());
        data.append(trace);
    }
    // A box or violin leaves out the infinite values, which it cannot place: the count bar
    // counts what each draws, and its hover says how many infinite values it leaves out.
    Obj infinite = g("np").attr("isinf")(g("_float_values")(y_series));
    Obj left_out = g("all_value_counts")(item(x_series, infinite)).attr("reindex")(x_counts.attr("index"),
                                                                                  "fill_value"_a = 0);
    nb::list left_out_texts;
    bool any_left_out = false;
    for (handle n : left_out.attr("tolist")()) {
        const long long k = nb::cast<long long>(n);
        any_left_out = any_left_out || k > 0;
        left_out_texts.append(k == 0 ? Obj(nb::str(""))
                                     : Obj(nb::str(std::to_string(k).c_str()).attr("__add__")(
                                           k == 1 ? " infinite value left out" : " infinite values left out")));
    }
    Obj x_bar = go.attr("Bar")("x"_a = labels, "y"_a = x_counts.attr("__sub__")(left_out),
                               "yaxis"_a = "y2", "hoverinfo"_a = any_left_out ? "y+text" : "y",
                               "hovertext"_a = any_left_out ? Obj(left_out_texts) : none(), "showlegend"_a = false,
                               "marker"_a = marker_of_marginals(), "opacity"_a = g("BAR_OPACITY"));
    nb::dict total;
    total["type"] = plot_type;
    total["y"] = y_drawn;
    total["xaxis"] = "x2";
    total["name"] = join({as_text(y), " (total)"});
    total["showlegend"] = false;
    if (box) total["boxpoints"] = false;
    total["marker"] = marker_of_marginals();
    if (violin) total.attr("update")(violin_extra_elements());
    data.append(x_bar);
    data.append(total);

    nb::dict layout;
    layout["xaxis"] = axis({{"title", as_text(x)}, {"type", nb::str("category")}, {"domain", domain(0, 0.8)}});
    layout["yaxis"] = axis({{"zeroline", nb::bool_(true)}, {"title", as_text(y)}, {"domain", domain(0, 0.7)}});
    layout["xaxis2"] = axis({{"title", nb::str("")}, {"domain", domain(0.83, 1)}});
    // the count axis on the right, where nothing is drawn beside the bars: the title of
    // the values' axis below it on the left may be long (a date as a label)
    layout["yaxis2"] = axis({{"title", nb::str("Count")}, {"domain", domain(0.73, 1)}, {"side", nb::str("right")}});
    return figure_widget(data, with_background(layout));
}

Obj boxplot(Obj df, Obj x, Obj y, kwargs kw) {
    return g("box_or_violin_plot")(df, x, y, **keywords({{"plot_type", nb::str("box")}}, kw, "box_or_violin_plot"));
}

Obj violin_plot(Obj df, Obj x, Obj y, kwargs kw) {
    return g("box_or_violin_plot")(df, x, y,
                                   **keywords({{"plot_type", nb::str("violin")}}, kw, "box_or_violin_plot"));
}

// ---------------------------------------------------------------- scatter plot

namespace {

constexpr int SCATTER_ROW_LIMIT = 10000;

Obj scatter_figure(Obj numeric1, Obj numeric2, Obj df) {
    Obj go = g("go");
    Obj trace = go.attr("Scatter")("x"_a = drawn(item(df, numeric1)), "y"_a = drawn(item(df, numeric2)),
                                   "mode"_a = "markers");
    nb::dict layout;
    layout["hovermode"] = "closest";
    layout["xaxis"] = axis({{"title", numeric1}});
    layout["yaxis"] = axis({{"title", numeric2}});
    layout["autosize"] = false;
    layout["width"] = 500;
    layout["height"] = 300;
    layout["margin"] = go.attr("layout").attr("Margin")("l"_a = 50, "r"_a = 20, "b"_a = 40, "t"_a = 20);
    return figure_widget(list_of(trace), go.attr("Layout")(**with_background(layout)));
}

Obj scatter_render(Obj numeric1, Obj numeric2, Obj df) { return scatter_figure(numeric1, numeric2, df); }

}  // namespace

Obj scatter(Obj df, Obj numeric1, Obj numeric2, Obj outlet, Obj loading, kwargs) {
    Obj limit = builtin("format")(nb::int_(SCATTER_ROW_LIMIT), ",");
    Obj text = join({"Plotting scatter plots with more than ", limit,
                     " rows is not recommended because it takes a long time, it might freeze your browser and the "
                     "plot is hardly interpretable due to overplotting. Therefore, we randomly sampled ",
                     limit, " rows."});
    Obj sampler = g("RowsSampler")("df"_a = df, "max_rows"_a = SCATTER_ROW_LIMIT, "notification_text"_a = text,
                                   "on_render"_a = closure("render", &scatter_render, numeric1, numeric2));
    outlet.attr("children") = list_of(sampler);
    return outlet;
}

// ---------------------------------------------------------------- many distinct values

namespace {

using Codes = nb::ndarray<const std::int64_t, nb::ndim<1>, nb::c_contig, nb::device::cpu>;
using Values = nb::ndarray<const double, nb::ndim<1>, nb::c_contig, nb::device::cpu>;

template <class T>
Obj numpy_array(std::vector<T>&& data, std::initializer_list<size_t> shape) {
    auto* owned = new std::vector<T>(std::move(data));
    nb::capsule owner(owned, [](void* p) noexcept { delete static_cast<std::vector<T>*>(p); });
    return nb::cast(nb::ndarray<nb::numpy, T>(owned->data(), shape.size(), shape.begin(), owner));
}

// The rows whose value of column x is among the `keep` most frequent values
// (missing values are not counted and never kept), as a boolean array. Equal
// counts keep pandas' value_counts order: first appearance, or for a categorical
// column the order of its categories.
Obj rows_of_most_frequent(Obj column, int keep) {
    Obj np = g("np"), pd = g("pd");
    Obj raw_codes;
    int categories = 0;
    if (isinstance(column.attr("dtype"), pd.attr("CategoricalDtype"))) {
        raw_codes = column.attr("cat").attr("codes");
        categories = static_cast<int>(len(column.attr("cat").attr("categories")));
    } else {
        Obj factorized = pd.attr("factorize")(by_class(column));
        raw_codes = item(factorized, Py_ssize_t{0});
        categories = static_cast<int>(len(item(factorized, Py_ssize_t{1})));
    }
    Obj codes = np.attr("ascontiguousarray")(raw_codes, "dtype"_a = np.attr("int64"));
    Codes c = nb::cast<Codes>(codes);
    std::vector<std::uint8_t> rows;
    {
        nb::gil_scoped_release unlocked;
        std::vector<std::int64_t> kept = most_frequent_codes(c.data(), c.shape(0), categories, keep);
        rows = rows_with_codes(c.data(), c.shape(0), categories, kept);
    }
    const size_t n = rows.size();
    return numpy_array(std::move(rows), {n}).attr("astype")(np.attr("bool_"));
}

// The label of the drilldown's binned column: "binned " followed by x's label as text; under
// MultiIndex columns a whole label, that text on the first level and "" on the others, as pandas
// labels a column set by a text alone.
Obj binned_label(Obj df, Obj x) {
    Obj name = join({"binned ", builtin("format")(x)});
    const int levels = nb::cast<int>(df.attr("columns").attr("nlevels"));
    if (levels == 1) return name;
    nb::list parts = list_of(name);
    for (int level = 1; level < levels; ++level) parts.append(nb::str(""));
    return nb::tuple(parts);
}

// the drilldown's slider callback: bins for x, then a new subset table. The bins are
// those of the other views (numpy's edges over the values as float64, every finite
// value in its bin); where doubles cannot cut x into that many, a note says so. Each run
// is a build of its own: one that the Interrupt stops closes the table it made, as the
// slider's output, which shows the Interrupt, ends it there (no enclosing build sees it).
void drilldown_bins(nb::dict state, Obj bins);

void drilldown_set_bin_size(Obj state, Obj bins) {
    with_context(import_from("quorvex.helper.closing", "building")(),
                 [&] { drilldown_bins(nb::borrow<nb::dict>(state), bins); });
}

void drilldown_bins(nb::dict state, Obj bins) {
    Obj bin_size = state["bin_size"], copy = state["df"];
    set_item(bin_size, nb::int_(0), bins);
    Obj asked = item(bin_size, Py_ssize_t{0});
    Obj binned = g("_binned_column")(item(copy, state["x"]), asked);
    set_item(copy, state["new_x_name"], item(binned, Py_ssize_t{0}));
    kwargs kw = nb::borrow<kwargs>(state["kwargs"]);
    Obj table = g("cat_to_cat_uniques_table")(
        copy, state["new_x_name"], state["y"],
        **keywords({{"show_df_subset_string", nb::bool_(false)}}, kw, "cat_to_cat_uniques_table"));
    Obj note = g("_bins_note")(state["x"], asked, item(binned, Py_ssize_t{1}));
    state["plot_outlet"].attr("children") =
        truthy(note) ? list_of(g("notification")(note, "type"_a = "warning"), table) : list_of(table);
}

// A value as a source literal: string_to_code writes text, numbers and pandas' own
// scalars (dates, durations, intervals of dates too, periods) as code that makes them.
Obj value_literal(handle value) { return g("string_to_code")(value); }

void handle_selection_changed(Obj state_, Obj event, Obj grid_widget, kwargs kw) {
    nb::dict state = nb::borrow<nb::dict>(state_);
    Obj selected = item(event, "new");
    if (len(selected) == 0) return;
    Obj df = state["df"], cat300 = state["cat300"], y_any = state["y_any"];
    Obj rows = item(state["qwidget"].attr("get_changed_df")().attr("iloc"), selected);
    Obj values = item(rows, cat300).attr("unique")();
    // the rows of the classes selected: entries that cannot be hashed are classed by their
    // text, which no `isin` of the column's own values selects, so no expression is shown
    Obj column = item(df, cat300), classes = by_class(column);
    const bool by_text = !classes.is(column);

    // the expression that selects the subset, runnable on the frame as `df`
    nb::list literals;
    for (handle v : values.attr("tolist")()) literals.append(value_literal(v));
    Obj expression = join({"df[df[", g("string_to_code")(cat300), "].isin([", nb::str(", ").attr("join")(literals),
                           "])]"});
    Obj header_text = truthy(item(state["show_df_subset_string_list"], Py_ssize_t{0})) && !by_text
                          ? join({"<h3>Selected subset:</h3><br>", escaped(expression)})
                          : Obj(nb::str("<h3>Selected subset:</h3>"));
    Obj header = g("widgets").attr("HTML")(header_text);

    Obj subset = item(df, classes.attr("isin")(values));
    subset = g("change_df_column_order")(subset, list_of(cat300, y_any));
    Obj summary = g("generic_summary")(g("column_object_distribution"), **kw);
    Obj lazy = g("new_lazy_widget_decorator");
    nb::dict first, second;
    first["title"] = join({"Subset ", as_text(y_any)});
    first["content"] = lazy(summary, subset, y_any, **kw);
    second["title"] = "Raw data view";
    second["content"] = lazy(g("preview"), subset, **kw);
    Obj tabs = g("lazy_tabs")(list_of(first, second));
    state["filter_outlet"].attr("children") = list_of(header, tabs);
}

}  // namespace

Obj cat300_downsample_cat10_plot(Obj base_plot, Obj df, Obj x, Obj y, kwargs kw) {
    Obj n = g("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT");
    Obj message = join({"The column '", escaped(x),
                        "' has many unique values. In order to provide a suitable analysis, we filtered the ",
                        as_text(n), " most common values of '", escaped(x), "'"});
    Obj warning = g("notification")(message, "type"_a = "warning");
    Obj reduced = item(df, rows_of_most_frequent(item(df, x), nb::cast<int>(n)));
    return nb::make_tuple(warning, base_plot(reduced, x, y, **kw));
}

Obj numeric_to_cat_drilldown(Obj df, Obj x, Obj y, kwargs kw) {
    nb::dict state;
    state["df"] = df.attr("copy")();
    state["x"] = x;
    state["y"] = y;
    state["bin_size"] = list_of(nb::int_(10));
    state["new_x_name"] = binned_label(df, x);
    state["plot_outlet"] = g("RenderBox")();  // the table of the bins chosen before closes
    state["kwargs"] = nb::dict(kw);

    // set_bin_size(bins=10): `interactive` reads its parameter and default
    Obj fn = nb::cpp_function(&drilldown_set_bin_size, nb::name("set_bin_size"), nb::arg("state").none(),
                              nb::arg("bins").none() = nb::int_(10));
    Obj set_bin_size = import_from("functools", "partial")(fn, state);
    set_bin_size.attr("__name__") = "set_bin_size";
    set_bin_size.attr("__qualname__") = "set_bin_size";
    Obj inspect = import("inspect");
    Obj parameter = inspect.attr("Parameter")("bins", inspect.attr("Parameter").attr("POSITIONAL_OR_KEYWORD"),
                                              "default"_a = 10);
    set_bin_size.attr("__signature__") = inspect.attr("Signature")(list_of(parameter));

    Obj slider = g("interactive")(set_bin_size, "bins"_a = nb::make_tuple(2, 100, 1));
    set_bin_size();
    return nb::make_tuple(slider, state["plot_outlet"]);
}

Obj cat_to_cat_uniques_table(Obj df, Obj cat300, Obj y_any, Obj show_df_subset_string, kwargs) {
    // the table is counted on the two columns under names of its own, and labels its first
    // column by the label of cat300 at the end: a label that is a tuple (a level of MultiIndex
    // columns among them) or NaN is one key there, which pandas' aggregations and sorting by
    // label would read otherwise. Classes are pandas' own; entries that cannot be hashed count
    // by their text.
    Obj two_columns =
        columns_of(df, list_of(cat300, y_any)).attr("set_axis")(list_of("group", "values"), "axis"_a = 1);
    for (Py_ssize_t at : {Py_ssize_t{0}, Py_ssize_t{1}}) {
        Obj column = item(two_columns.attr("iloc"), nb::make_tuple(builtin("slice")(none()), at));
        Obj classes = by_class(column);
        if (!classes.is(column)) two_columns.attr("isetitem")(at, classes);  // a new column: the frame's stay as they are
    }
    auto grouped = [&] { return two_columns.attr("groupby")("group", "observed"_a = false); };
    nb::dict count_aggregation, nunique_aggregation, count_name, nunique_name;
    count_aggregation["group"] = "count";
    count_name["group"] = "Subset row count";
    nunique_aggregation["values"] = "nunique";
    Obj unique_label = join({"Unique values of ", as_text(y_any)});
    nunique_name["values"] = unique_label;
    Obj counts = grouped().attr("agg")(count_aggregation).attr("rename")("columns"_a = count_name);
    Obj uniques = grouped().attr("agg")(nunique_aggregation).attr("rename")("columns"_a = nunique_name);
    Obj overview = g("pd").attr("concat")(list_of(uniques, counts), "axis"_a = 1).attr("reset_index")();
    // values that cannot be ordered against each other (numbers and texts in one
    // column) keep the order of their groups
    try {
        overview = overview.attr("sort_values")("by"_a = "group", "ascending"_a = true);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_TypeError)) throw;
    }
    overview = overview.attr("set_axis")(
        g("pd").attr("Index")(list_of(cat300, unique_label, nb::str("Subset row count")), "tupleize_cols"_a = false),
        "axis"_a = 1);

    Obj qwidget = g("grid_widget")(overview);
    Obj filter_outlet = g("RenderBox")();  // the subset of the row selected before closes
    filter_outlet.attr("children") = list_of(g("notification")(join(
        {"Click on a row in the interactive table to see the distribution of ", escaped(y_any),
         " in the selected subset."})));

    nb::dict state;
    state["df"] = df;
    state["cat300"] = cat300;
    state["y_any"] = y_any;
    state["qwidget"] = qwidget;
    state["filter_outlet"] = filter_outlet;
    state["show_df_subset_string_list"] = list_of(show_df_subset_string);
    qwidget.attr("on")("selection_changed", closure("handle_selection_changed", &handle_selection_changed, state));
    return nb::make_tuple(qwidget, filter_outlet);
}

// ---------------------------------------------------------------- kernel of the binning helpers

Obj tile_counts(Obj x, Obj y, Obj x_bins, Obj y_bins, Obj y_codes) {
    Values xs = nb::cast<Values>(x);
    const int nx = nb::cast<int>(x_bins), ny = nb::cast<int>(y_bins);
    const bool coded = truthy(y_codes);
    Bins bx, by;
    std::vector<std::int64_t> tiles;
    if (coded && y.is_none()) {  // one row of tiles: the rows per x bin
        nb::gil_scoped_release unlocked;
        bx = equal_width_bins(xs.data(), xs.shape(0), nx);
        tiles = count_in_bins(xs.data(), xs.shape(0), bx);
    } else if (coded) {
        Codes codes = nb::cast<Codes>(y);
        if (codes.shape(0) != xs.shape(0)) raise(builtin("ValueError"), "x and y differ in length");
        nb::gil_scoped_release unlocked;
        bx = equal_width_bins(xs.data(), xs.shape(0), nx);
        tiles = count_tiles_by_code(xs.data(), codes.data(), xs.shape(0), bx, ny);
    } else {
        Values ys = nb::cast<Values>(y);
        if (ys.shape(0) != xs.shape(0)) raise(builtin("ValueError"), "x and y differ in length");
        nb::gil_scoped_release unlocked;
        bx = equal_width_bins(xs.data(), xs.shape(0), nx);
        by = equal_width_bins(ys.data(), ys.shape(0), ny);
        tiles = count_tiles(xs.data(), ys.data(), xs.shape(0), bx, by);
    }
    const size_t rows = coded ? static_cast<size_t>(std::max(ny, 0)) : static_cast<size_t>(by.count());
    const size_t columns = static_cast<size_t>(bx.count());
    tiles.resize(rows * columns);
    Obj x_edges = numpy_array(std::move(bx.edges), {static_cast<size_t>(columns ? columns + 1 : 0)});
    Obj y_edges = coded ? none() : numpy_array(std::move(by.edges), {static_cast<size_t>(rows ? rows + 1 : 0)});
    return nb::make_tuple(numpy_array(std::move(tiles), {rows, columns}), x_edges, y_edges);
}

Obj bin_codes(Obj x, Obj bins) {
    Values xs = nb::cast<Values>(x);
    const int n_bins = nb::cast<int>(bins);
    Bins b;
    std::vector<std::int64_t> codes;
    {
        nb::gil_scoped_release unlocked;
        b = equal_width_bins(xs.data(), xs.shape(0), n_bins);
        codes = bin_of_each(xs.data(), xs.shape(0), b);
    }
    const size_t rows = codes.size(), n_edges = b.edges.size();
    return nb::make_tuple(numpy_array(std::move(codes), {rows}), numpy_array(std::move(b.edges), {n_edges}));
}

Obj own_bin_counts(Obj x, Obj codes, Obj bins, Obj categories) {
    Values xs = nb::cast<Values>(x);
    Codes cs = nb::cast<Codes>(codes);
    if (cs.shape(0) != xs.shape(0)) raise(builtin("ValueError"), "x and codes differ in length");
    const int n_bins = nb::cast<int>(bins), n_categories = nb::cast<int>(categories);
    OwnBins own;
    {
        nb::gil_scoped_release unlocked;
        own = count_by_code_in_own_bins(xs.data(), cs.data(), xs.shape(0), n_bins, n_categories);
    }
    nb::list result;
    for (size_t c = 0; c < own.bins.size(); ++c) {
        const size_t k = own.counts[c].size();
        result.append(nb::make_tuple(numpy_array(std::move(own.counts[c]), {k}),
                                     numpy_array(std::move(own.bins[c].edges), {k ? k + 1 : 0})));
    }
    return result;
}

}  // namespace vistrel::plots
