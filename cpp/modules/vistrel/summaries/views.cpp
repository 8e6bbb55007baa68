// Bodies of the column summary views (see views.hpp).
#include "summaries/views.hpp"
#include <qvx/support.hpp>

#include <nanobind/ndarray.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "summaries/numeric_stats.hpp"

namespace vistrel::summaries {

using namespace qvx;

namespace {

Obj binary(PyObject* (*op)(PyObject*, PyObject*), handle a, handle b) {
    PyObject* r = op(a.ptr(), b.ptr());
    if (!r) throw nb::python_error();
    return nb::steal(r);
}
Obj subtract(handle a, handle b) { return binary(PyNumber_Subtract, a, b); }
Obj multiply(handle a, handle b) { return binary(PyNumber_Multiply, a, b); }
Obj true_divide(handle a, handle b) { return binary(PyNumber_TrueDivide, a, b); }
bool greater(handle a, handle b) {
    int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_GT);
    if (r < 0) throw nb::python_error();
    return r == 1;
}

// white cells with dark text, readable in the dark theme too
nb::dict white_background() {
    nb::dict properties;
    properties["background-color"] = "white";
    properties["color"] = "#1a1a1a";
    return properties;
}

nb::dict table_style(const char* selector, const char* props) {
    nb::dict d;
    d["selector"] = selector;
    d["props"] = props;
    return d;
}

// The cells of every styled table of the summaries: padded, so that neighbouring
// figures never run together, each figure right-aligned under its header and the
// first column (the values, or the names of the figures) left-aligned under its own.
// The figures stay on one line; the headers ("Missing values", "Cum. count") and the
// first column's texts (a long header such as "Top 10 values of column", values of
// several words) wrap between words where the box is narrow (a summary in a
// comparison's tab beside the file browser), so that the table narrows to the box and
// its last columns stay in view; a header that wraps stands right above its figures,
// its lines close together so that they read as one header. The first column keeps the
// width of a few short words, so that it never stands one word to a line while the bars
// beside it take the width.
nb::list value_table_styles() {
    return list_of(
        table_style("th, td", "padding: 4px 8px; white-space: nowrap; text-align: right; vertical-align: middle;"),
        table_style("th", "white-space: normal; vertical-align: bottom; line-height: 1.3;"),
        table_style("th.col0, td.col0", "text-align: left; white-space: normal; min-width: 6em;"));
}

nb::dict tab_entry(const char* title, Obj content) {
    nb::dict entry;
    entry["title"] = title;
    entry["content"] = content;
    return entry;
}

// ---------------------------------------------------------------- views of other subsystems

bool module_has(const char* name) { return hasattr(nb::borrow(mod().ptr()), name); }

Obj not_there_yet(Obj name, args, kwargs) {
    return g("notification")(py("The view " + text(name) + " is not available in this build yet."),
                             "type"_a = "info");
}

// A view of a neighbouring subsystem, looked up now; while that subsystem has not
// supplied it, a stand-in that shows a notice in the view's place.
Obj neighbour(const char* name) {
    if (module_has(name)) return g(name);
    return partial(name, &not_there_yet, nb::str(name));
}

// ---------------------------------------------------------------- counts of a column
//
// The counts of a column are computed once per page of its summary: while a
// page is built, the distinct values and the value counts of each column it
// asks about are kept and handed to every part of the page (small summary,
// column class, distribution). Outside a page build every call counts afresh.

struct ColumnCounts {
    Obj df, label;
    Obj value_counts;  // None until asked for
    Obj distinct;      // None until asked for
};

thread_local std::vector<ColumnCounts>* page_counts = nullptr;  // views may also run on the worker thread

// Keeps the counts for the duration of one page build (pages may nest).
class PageCounts {
public:
    PageCounts() : outer_(page_counts) { page_counts = &counts_; }
    ~PageCounts() { page_counts = outer_; }
    PageCounts(const PageCounts&) = delete;
    PageCounts& operator=(const PageCounts&) = delete;

private:
    std::vector<ColumnCounts> counts_;
    std::vector<ColumnCounts>* outer_;
};

// The counts kept for a column of the page being built; None values where not
// counted yet. Outside a page build: nullptr.
ColumnCounts* counts_entry(Obj df, Obj label) {
    if (!page_counts) return nullptr;
    for (ColumnCounts& c : *page_counts)
        if (same(c.df, df) && same_label(c.label, label)) return &c;
    page_counts->push_back(ColumnCounts{df, label, none(), none()});
    return &page_counts->back();
}

// Keeps what was counted (looked up again: counting ran Python code).
void keep_counts(Obj df, Obj label, Obj value_counts, Obj distinct) {
    ColumnCounts* entry = counts_entry(df, label);
    if (!entry) return;
    if (!value_counts.is_none()) entry->value_counts = value_counts;
    entry->distinct = distinct;
}

// Calls `count(series)`; a column of values that cannot be hashed (lists,
// dicts) is counted by the text of its values instead.
template <class Count>
Obj counted(Obj series, Count count) {
    try {
        return count(series);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_TypeError)) throw;
    }
    return count(series.attr("dropna")().attr("astype")(builtin("str")));
}

// The value counts of a column: one entry per distinct value present, most
// frequent first (a categorical's unused categories are not values of it).
Obj present_value_counts(Obj df, Obj label) {
    if (ColumnCounts* entry = counts_entry(df, label); entry && !entry->value_counts.is_none())
        return entry->value_counts;
    Obj counts = counted(item(df, label), [](Obj s) { return g("all_value_counts")(s, "dropna"_a = true); });
    counts = item(counts, counts.attr("gt")(nb::int_(0)));
    keep_counts(df, label, counts, nb::int_(len(counts)));
    return counts;
}

// The number of distinct values present in a column.
Obj distinct_count(Obj df, Obj label) {
    if (ColumnCounts* entry = counts_entry(df, label); entry && !entry->distinct.is_none()) return entry->distinct;
    Obj distinct =
        builtin("int")(counted(item(df, label), [](Obj s) { return s.attr("nunique")("dropna"_a = true); }));
    keep_counts(df, label, none(), distinct);
    return distinct;
}

// The column classes that the summary answers with a text instead of a
// distribution, as the column classing decides them first: no distinct value
// and no rows ("empty"), no distinct value ("only_nans"), one ("constant").
std::string column_class(Obj df, Obj label) {
    long distinct = nb::cast<long>(distinct_count(df, label));
    if (distinct == 0) return len(item(df, label)) == 0 ? "empty" : "only_nans";
    if (distinct == 1) return "constant";
    return "other";
}

// ---------------------------------------------------------------- numeric figures

// The column as float64 values with NaN where a value is missing, for real
// numeric columns (numpy or nullable); None for any other (complex) column.
Obj float_values(Obj series) {
    Obj types = import("pandas.api.types");
    bool real = truthy(types.attr("is_integer_dtype")(series)) || truthy(types.attr("is_float_dtype")(series));
    if (!real || truthy(types.attr("is_bool_dtype")(series))) return none();
    Obj np = g("np");
    return np.attr("ascontiguousarray")(series.attr("to_numpy")("dtype"_a = "float64", "na_value"_a = np.attr("nan")));
}

NumericFigures figures_of(Obj values, NumericFigures (*compute)(const double*, std::size_t)) {
    auto array = nb::cast<nb::ndarray<const double, nb::ndim<1>, nb::c_contig, nb::device::cpu>>(values);
    nb::gil_scoped_release unlocked;
    return compute(array.data(), array.shape(0));
}

// Whether pandas' bars aligned "mid" have a scale over the finite figures among `numbers` (complex):
// they span from the smallest figure, or 0, to the largest, or 0, which must be a double.
bool scales_bars(Obj numbers, Obj finite) {
    Obj np = g("np");
    Obj reals = np.attr("ascontiguousarray")(np.attr("real")(item(numbers, finite)), "dtype"_a = "float64");
    auto array = nb::cast<nb::ndarray<const double, nb::ndim<1>, nb::c_contig, nb::device::cpu>>(reals);
    double lowest = 0.0, highest = 0.0;
    for (std::size_t i = 0; i < array.shape(0); ++i) {
        lowest = std::min(lowest, array.data()[i]);
        highest = std::max(highest, array.data()[i]);
    }
    return std::isfinite(highest - lowest);
}

// The styled table of one figure per row: the row labels (bold) under an empty
// header beside the figures, with bars over the figures that are finite (where pandas
// can scale them).
Obj figures_table(const std::vector<const char*>& names, nb::list values, const char* value_column) {
    Obj pd = g("pd");
    nb::list labels;
    for (const char* n : names) labels.append(n);
    nb::dict renamed;
    renamed["index"] = "";
    renamed[nb::int_(0)] = value_column;
    Obj result_df = pd.attr("Series")(values, labels).attr("to_frame")().attr("reset_index")().attr("rename")(
        "columns"_a = renamed);
    // bars scale between the smallest and the largest figure, so infinite figures get none; nor does
    // any figure where the finite ones lie farther apart than the largest double (near -1e308 and
    // 1e308): pandas' bars have no scale there, it would draw none, and numpy's warnings of the
    // overflow would print into the view
    Obj figures = item(result_df, value_column);
    Obj numbers = figures.attr("to_numpy")("dtype"_a = "complex128");
    Obj finite = g("np").attr("isfinite")(numbers);
    bool scaled = scales_bars(numbers, finite);
    Obj styler = result_df.attr("style");
    nb::list column = list_of(nb::str(value_column));
    if (scaled && truthy(finite.attr("all")())) {
        styler = styler.attr("bar")("subset"_a = column, "color"_a = g("COLOR_BLUE_LIGHT"), "align"_a = "mid");
    } else if (scaled && truthy(finite.attr("any")())) {
        Obj rows = item(result_df.attr("index"), finite);
        styler = styler.attr("bar")("subset"_a = nb::make_tuple(rows, column), "color"_a = g("COLOR_BLUE_LIGHT"),
                                    "align"_a = "mid");
    }
    nb::dict bold;
    bold[""] = "<b>{}</b>";
    return styler.attr("format")(bold)
        .attr("format")(g("values_formatter")(figures), "subset"_a = column)
        .attr("set_properties")(**white_background())
        .attr("set_table_styles")(value_table_styles())
        .attr("hide")("axis"_a = "index");
}

}  // namespace

// ---------------------------------------------------------------- missing values

Obj missing_values_count(Obj df, Obj series_name, kwargs kw) {
    return subtract(item(df.attr("shape"), Py_ssize_t(0)), item(df, series_name).attr("count")());
}

Obj missing_values(Obj df, Obj series_name, Obj outlet, Obj loading, kwargs kw) {
    Obj progress = g("widgets").attr("FloatProgress")("value"_a = 0.0, "min"_a = 0.0, "max"_a = 1.0);
    outlet.attr("children") = list_of(progress, loading);
    Obj rows = g("missing_values_rows")(df, series_name, **as_dict(kw));
    outlet.attr("children") = list_of(rows);
    return outlet;
}

namespace {

std::string percent_string(double ratio) {
    return text(nb::str("{:2.2f}%").attr("format")(ratio * 100.0));
}

}  // namespace

Obj missing_values_rows(Obj df, Obj series_name, kwargs kw) {
    Obj widgets = g("widgets");
    Obj series = item(df, series_name);
    Obj valid_values_count = series.attr("count")();
    Obj total_length = nb::int_(len(series));
    Obj missing_count = subtract(total_length, valid_values_count);
    // a frame without rows has no missing share (and no missing values to show it with)
    double missing_share = len(series) > 0 ? nb::cast<double>(builtin("float")(true_divide(
                                                 multiply(missing_count, nb::float_(1.0)), total_length)))
                                           : 0.0;
    Obj content;
    if (!greater(series.attr("isnull")().attr("sum")(), nb::int_(0))) {
        content = widgets.attr("HTML")(py(escaped(series_name) + " has no missing values!"));
    } else {
        Obj details = widgets.attr("HTML")(py("<b>" + formatted(missing_count) + "</b> missing values - " +
                                              percent_string(missing_share) + " of all rows are missing"));
        Obj rows = item(df, series.attr("isnull")());
        Obj reordered = g("change_df_column_order")(rows, list_of(series_name));
        Obj grid = g("preview")(reordered);
        content = widgets.attr("VBox")(list_of(details, grid));
    }
    return widgets.attr("VBox")(list_of(content));
}

// ---------------------------------------------------------------- small summary

Obj percent_of_max(Obj value_list, Obj max_value, kwargs kw) {
    Obj max_count = builtin("max")(value_list);
    Obj max_ratio = true_divide(max_count, max_value);
    return builtin("int")(multiply(max_ratio, nb::int_(100)));
}

namespace {

Obj fill_background_body(Obj data, Obj color) {
    nb::str css = py("background-color: " + formatted(color));
    nb::list out;
    long rows = nb::cast<long>(item(data.attr("shape"), Py_ssize_t(0)));
    for (long i = 0; i < rows; ++i) out.append(css);
    return out;
}

// fill_background(data, color="yellow", **kwargs) as a Python function: the
// Styler deep-copies the functions it holds, which only Python functions allow.
Obj fill_background_function() {
    nb::dict scope;
    scope["__builtins__"] = import("builtins");
    scope["_body"] = nb::cpp_function(&fill_background_body, nb::name("fill_background"), "data"_a, "color"_a);
    builtin("exec")(
        "def fill_background(data, color=\"yellow\", **kwargs):\n"
        "    return _body(data, color)\n",
        scope);
    return scope["fill_background"];
}

}  // namespace

namespace {

// The layout of the small summary's table: the cells of every value table, the bars
// wide enough to read, and the missing count on a label at the missing end of its bar.
nb::list small_summary_table_styles() {
    nb::list styles = value_table_styles();
    styles.append(table_style("th.col2, td.col2", "min-width: 64px;"));
    styles.append(table_style(".quorvex-bar-label", "background: rgba(255, 255, 255, 0.9); color: #1a1a1a;"
                                                    " padding: 0 4px; border-radius: 3px;"));
    return styles;
}

}  // namespace

Obj column_small_summary(Obj df, Obj series_name, Obj outlet, Obj loading, kwargs kw) {
    nb::dict k = as_dict(kw);
    Obj widgets = g("widgets");
    Obj fill = fill_background_function();
    Obj header = widgets.attr("HTML")(py("<h4>\"" + escaped(series_name) + "\"</h4>"));
    const char* missing_values_column_name = "Missing values";
    const char* uniques_column_name = "Uniques";

    Obj series = item(df, series_name);
    Obj dtype = series.attr("dtype");
    // distinct values present (a categorical's unused categories are none of them)
    Obj distinct_count = summaries::distinct_count(df, series_name);
    Obj missing_count = g("missing_values_count")(df, series_name);
    Obj row_count = item(df.attr("shape"), Py_ssize_t(0));
    Obj valid_count = subtract(row_count, missing_count);

    nb::dict renamed;
    renamed[nb::int_(0)] = builtin("format")(series_name);
    Obj table = g("pd")
                    .attr("Series")(list_of(dtype, valid_count, distinct_count, missing_count),
                                    list_of(nb::str("Pandas dtype"), nb::str("Valid"), nb::str(uniques_column_name),
                                            nb::str(missing_values_column_name)))
                    .attr("to_frame")()
                    .attr("rename")("columns"_a = renamed)
                    .attr("T");

    Obj styled_summary = table.attr("style").attr("hide")("axis"_a = "index");
    // a missing count of 0 draws no bar; the share of an empty frame would be 0 / 0
    if (greater(missing_count, nb::int_(0))) {
        Obj missing_percent = g("percent_of_max")(list_of(missing_count), row_count);
        styled_summary = styled_summary.attr("bar")(
            "subset"_a = list_of(nb::str(missing_values_column_name)), "color"_a = g("COLOR_GREEN"),
            "align"_a = "mid", "width"_a = subtract(nb::int_(100), missing_percent));
    }
    styled_summary = styled_summary.attr("set_properties")(**white_background()).attr("format")("escape"_a = "html");
    styled_summary.attr("format")("<span class=\"quorvex-bar-label\">{}</span>",
                                  "subset"_a = list_of(nb::str(missing_values_column_name)), "escape"_a = "html");
    styled_summary.attr("set_table_styles")(small_summary_table_styles());
    Obj background = greater(missing_count, nb::int_(0)) ? g("COLOR_RED") : g("COLOR_GREEN");
    styled_summary.attr("apply")(fill, "color"_a = background, "axis"_a = 1,
                                 "subset"_a = list_of(nb::str(missing_values_column_name)));
    // no valid values: the share of distinct values would be 0 / 0
    if (greater(valid_count, nb::int_(0))) {
        styled_summary.attr("bar")("subset"_a = list_of(nb::str(uniques_column_name)),
                                   "color"_a = g("COLOR_BLUE_LIGHT"), "align"_a = "mid",
                                   "width"_a = multiply(true_divide(distinct_count, valid_count), nb::int_(100)));
        // the bar's gradient leaves the rest of the cell clear: white again below it, so the
        // figure stays dark on white in the dark theme too
        styled_summary.attr("set_properties")("subset"_a = list_of(nb::str(uniques_column_name)),
                                              **white_background());
    }

    Obj output = g("return_styled_df_as_widget")(styled_summary);
    nb::list final_output = list_of(header, g("VSpace")("sm"), output);
    if (greater(missing_count, nb::int_(0))) {
        Obj lazy = g("new_lazy_widget_decorator")(g("missing_values"), df, series_name, **k);
        Obj missing_container = widgets.attr("VBox")(g("create_toggle_output")("missing values", lazy));
        final_output.append(missing_container);
    }
    outlet.attr("children") = final_output;
    return outlet;
}

// ---------------------------------------------------------------- numeric distribution

Obj column_numeric_distribution(Obj df, Obj series_name, Obj target, Obj outlet, Obj loading, kwargs kw) {
    Obj stats_ = g("numeric_stats_dense")(df, series_name);
    Obj hist_ = g("InteractiveHistogram")(df, series_name, **as_dict(kw));
    // the statistics beside the histogram while both fit, below it on a narrow page,
    // so the tables never cover the histogram; the histogram is 420 px wide where there
    // is room, as wide as the page gives it where there is less
    // set on their own layouts: a layout put in place of one would leave that one open
    Obj hist_layout = hist_.attr("layout"), stats_layout = stats_.attr("layout");
    hist_layout.attr("flex") = "0 1 420px";
    hist_layout.attr("min_width") = "0";
    hist_layout.attr("margin") = "0 24px 0 0";
    stats_layout.attr("flex") = "0 0 auto";
    Obj Layout = g("widgets").attr("Layout");
    Obj side_by_side = g("widgets").attr("HBox")(
        list_of(hist_, stats_), "layout"_a = Layout("flex_flow"_a = "row wrap", "align_items"_a = "flex-start"));
    outlet.attr("children") = list_of(side_by_side);
    return outlet;
}

Obj numeric_stats_dense(Obj df, Obj series_name, Obj outlet, Obj loading, kwargs kw) {
    Obj widgets = g("widgets");
    Obj dist_stats = widgets.attr("Output")();
    dist_stats.attr("append_display_data")(g("numeric_dist_stats_df")(df, series_name));
    Obj pos_neg_stats = widgets.attr("Output")();
    pos_neg_stats.attr("append_display_data")(g("numeric_pos_neg_stats_df")(df, series_name));
    outlet.attr("children") = list_of(dist_stats, pos_neg_stats);
    return outlet;
}

Obj numeric_dist_stats_df(Obj df, Obj series_name, kwargs kw) {
    std::vector<const char*> names{"Min", "Q1", "Median", "Q3", "Max", "Mean", "StdDev"};
    Obj series = item(df, series_name);
    nb::list values;
    Obj buffer = float_values(series);
    if (!buffer.is_none()) {
        // every figure from one pass and one selection of the quartiles
        NumericFigures f = figures_of(buffer, numeric_figures);
        for (double v : {f.min, f.q1, f.median, f.q3, f.max, f.mean, f.std}) values.append(nb::float_(v));
    } else {
        values = list_of(series.attr("min")(), series.attr("quantile")(0.25), series.attr("median")(),
                         series.attr("quantile")(0.75), series.attr("max")(), series.attr("mean")(),
                         series.attr("std")());
    }
    return figures_table(names, values, "Statistics");
}

Obj numeric_pos_neg_stats_df(Obj df, Obj series_name, kwargs kw) {
    std::vector<const char*> names{"Positive values", "Zero values", "Negative values"};
    Obj series = item(df, series_name);
    nb::list values;
    Obj buffer = float_values(series);
    if (!buffer.is_none()) {
        NumericFigures f = figures_of(buffer, sign_counts);
        values = list_of(nb::int_(f.positive), nb::int_(f.zero), nb::int_(f.negative));
    } else {
        auto counted = [&](const char* comparison) {
            return item(series.attr("loc"), series.attr(comparison)(nb::int_(0))).attr("count")();
        };
        Obj zero_count = counted("eq");
        Obj negative_count = counted("lt");
        Obj positive_count = counted("gt");
        values = list_of(positive_count, zero_count, negative_count);
    }
    return figures_table(names, values, "Value counts");
}

// ---------------------------------------------------------------- categorical distributions

namespace {

constexpr long SHOWN_VALUES = 10;  // rows of the table, threshold of its header and of the toggle

// The value-count table: the values under `header`, then "Count" and "%".
Obj value_count_table(Obj series, Obj counts, const std::string& header) {
    nb::dict columns;
    columns[py(header)] = counts.attr("index");
    columns["Count"] = counts.attr("to_numpy")();
    Obj values_df = g("pd").attr("DataFrame")(columns);
    set_item(values_df, "%",
             true_divide(multiply(item(values_df, "Count"), nb::float_(100.0)), series.attr("count")()));
    return values_df;
}

// The formatter of a table's column of values: each written as pandas shows the values
// of that column, HTML-escaped.
Obj shown_as_in_pandas(Obj table, const std::string& column) {
    return g("values_formatter")(item(table, py(column)));
}

}  // namespace

Obj column_object_distribution(Obj df, Obj series_name, Obj target, Obj outlet, Obj loading, kwargs kw) {
    nb::dict k = as_dict(kw);
    Obj series = item(df, series_name);
    // one counting of the column gives the table and the number of distinct values
    Obj counts = present_value_counts(df, series_name);
    long category_count = static_cast<long>(len(counts));
    long shown_categories = std::min(category_count, SHOWN_VALUES);
    std::string header = category_count > SHOWN_VALUES
                             ? "Top " + std::to_string(shown_categories) + " values of column"
                             : "All value counts of column";
    Obj values_df = value_count_table(series, counts, header);
    set_item(values_df, "Cum. count", item(values_df, "Count").attr("cumsum")());
    set_item(values_df, "Cum. %", item(values_df, "%").attr("cumsum")());

    Obj color = g("COLOR_BLUE_LIGHT");
    Obj shown_df = values_df.attr("head")(SHOWN_VALUES);
    Obj styler = shown_df.attr("style").attr("bar")(
        "subset"_a = list_of(nb::str("Count")), "color"_a = color, "align"_a = "mid");
    if (shown_categories > 0) {
        // the running sum of shares may end a rounding error above 100
        double width = nb::cast<double>(builtin("float")(
            item(item(values_df, "Cum. %").attr("iloc"), Py_ssize_t(shown_categories - 1))));
        width = std::clamp(width, 0.0, 100.0);
        styler = styler.attr("bar")("subset"_a = list_of(nb::str("Cum. %")), "width"_a = width, "color"_a = color,
                                    "align"_a = "mid");
    }
    nb::dict number_formats;
    number_formats["%"] = "{:.1f}";
    number_formats["Cum. %"] = "{:.1f}";
    // values and headers are data, escaped; the values written as pandas shows them
    styler = styler.attr("format")(number_formats, "escape"_a = "html")
                 .attr("format")(shown_as_in_pandas(shown_df, header), "subset"_a = list_of(py(header)))
                 .attr("format_index")("escape"_a = "html", "axis"_a = 1)
                 .attr("set_properties")(**white_background())
                 .attr("set_table_styles")(value_table_styles())
                 .attr("hide")("axis"_a = "index");
    nb::list output = list_of(g("return_styled_df_as_widget")(styler));
    if (category_count > SHOWN_VALUES) {
        Obj lazy = g("new_lazy_widget_decorator")(g("preview"), values_df, **k);
        Obj full_preview_outlet = g("widgets").attr("VBox")(g("create_toggle_output")("all value counts", lazy));
        output.append(full_preview_outlet);
    }
    outlet.attr("children") = output;
    return outlet;
}

Obj column_boolean_distribution(Obj df, Obj series_name, Obj target, Obj outlet, Obj loading, kwargs kw) {
    Obj series = item(df, series_name);
    std::string header = "'" + formatted(series_name) + "' value";
    Obj values_df = value_count_table(series, present_value_counts(df, series_name), header);
    nb::dict number_formats;
    number_formats["%"] = "{:.1f}";
    Obj styler = values_df.attr("style")
                     .attr("bar")("subset"_a = list_of(nb::str("Count")), "color"_a = g("COLOR_BLUE_LIGHT"),
                                  "align"_a = "mid")
                     .attr("format")(number_formats, "escape"_a = "html")
                     .attr("format")(shown_as_in_pandas(values_df, header), "subset"_a = list_of(py(header)))
                     .attr("format_index")("escape"_a = "html", "axis"_a = 1)
                     .attr("set_properties")(**white_background())
                     .attr("set_table_styles")(value_table_styles())
                     .attr("hide")("axis"_a = "index");
    outlet.attr("children") = list_of(g("return_styled_df_as_widget")(styler));
    return outlet;
}

// ---------------------------------------------------------------- datetime and other types

namespace {

Obj timeseries_content(Obj series_name, Obj kw, Obj df) {
    return g("UnivariateTimeseriesPlot")(df, series_name, **nb::borrow<nb::dict>(kw));
}


}  // namespace

Obj datetime_column_distribution(Obj df, Obj series_name, kwargs kw) {
    Obj content = partial("content", &timeseries_content, series_name, as_dict(kw));
    Obj row_limit = g("get_option")("plotly.row_limit");
    return g("RowsSampler")("df"_a = df, "max_rows"_a = row_limit, "on_render"_a = content);
}

// The notice of a data type that the summary has no view for says how to convert the
// column into one it shows: periods into dates, complex numbers into real ones, and any
// of them into text.
Obj unsupported_dtype_distribution(Obj df, Obj series_name, Obj target, Obj outlet, Obj loading, kwargs kw) {
    Obj data_type = item(df, series_name).attr("dtype");
    std::string type = escaped(nb::str(data_type));
    const std::string as_text = "change its data type to text (\"Change data type\" to \"String/Text\")";
    std::string conversion = "To see its values, " + as_text + ".";
    if (nb::isinstance(data_type, g("pd").attr("PeriodDtype")))
        conversion = "To see its values, convert it to dates (<code>.dt.to_timestamp()</code>) or " + as_text + ".";
    else if (truthy(g("is_complex_dtype")(data_type)))
        conversion = "To see its values, convert it to real numbers, such as their absolute values "
                     "(<code>.abs()</code>), or " + as_text + ".";
    std::string message = "Column <b>" + escaped(series_name) + "</b> is of data type <b>" + type +
                          "</b>, which the summary does not show. " + conversion;
    nb::list final_output = list_of(g("notification")(py(message), "type"_a = "error"));
    outlet.attr("children") = final_output;
    return outlet;
}

// ---------------------------------------------------------------- entry functions

Obj column_summary(args a, kwargs kw) { return g("_column_summary")(*a, **as_dict(kw)); }

Obj private_column_summary(args a, kwargs kw) {
    Obj first = item(a, Py_ssize_t(0));
    Obj pd = g("pd");
    if (isinstance(first, pd.attr("DataFrame"))) return g("df_column_summary")(*a, **as_dict(kw));
    if (isinstance(first, pd.attr("Series"))) return g("series_column_summary")(*a, **as_dict(kw));
    return none();
}

Obj df_column_summary(args a, kwargs kw) { return g("column_summary_with_tabs")(*a, **as_dict(kw)); }

Obj series_column_summary(Obj series, kwargs kw) {
    Obj df = series.attr("to_frame")();
    Obj column = item(df.attr("columns"), Py_ssize_t(0));
    return g("df_column_summary")(df, column, **as_dict(kw));
}

namespace {

// The distribution view of a column, by data type: the first row whose test holds.
struct DistributionRow {
    std::vector<const char*> tests;  // module names of predicates on the series; any one suffices
    const char* view;
};

const std::vector<DistributionRow>& distribution_rows() {
    static const std::vector<DistributionRow> rows{
        {{"is_binary", "is_bool_dtype"}, "column_boolean_distribution"},
        {{"is_datetime64_any_dtype"}, "datetime_column_distribution"},
        {{"is_numeric"}, "column_numeric_distribution"},
        {{"is_object", "is_dtype_timedelta"}, "column_object_distribution"},
        {{}, "unsupported_dtype_distribution"},
    };
    return rows;
}

}  // namespace

Obj column_summary_with_tabs_init_embeddable(Obj self, Obj df, Obj column, Obj target, kwargs kw) {
    nb::dict k = as_dict(kw);
    // a target is any label that is given, 0 included
    std::string target_part = target.is_none() ? "" : ", target=" + code_of(target);
    Obj function_hint_ =
        g("get_function_hint")(py("qvx.plot(" + df_old() + ", " + code_of(column) + target_part + ")"), **k);
    if (truthy(g("columns_do_not_exist")(df, list_of(column)))) {
        self.attr("set_content")(
            g("columns_missing_error")(df, list_of(column), "Error when trying to show the Column Summary:"));
        return none();
    }
    Obj series = item(df, column);
    const char* view = nullptr;
    for (const DistributionRow& row : distribution_rows()) {
        bool holds = row.tests.empty();
        for (const char* test : row.tests)
            if ((holds = truthy(g(test)(series)))) break;
        if (holds) {
            view = row.view;
            break;
        }
    }
    Obj summary_function = g("generic_summary")(g(view), **k);
    Obj tabbed_layout = g("generic_column_summary_tabbed")(df, column, summary_function, target, **k);
    self.attr("set_content")(function_hint_, tabbed_layout);
    return none();
}

namespace {

long number_of_datetime_columns(Obj df) {
    long count = 0;
    for (handle dtype : df.attr("dtypes")) count += text(nb::str(dtype)).starts_with("datetime") ? 1 : 0;
    return count;
}

bool has_any_datetime_columns(Obj df) { return number_of_datetime_columns(df) > 0; }

}  // namespace

Obj generic_column_summary_tabbed(Obj df, Obj series_name, Obj summary_function, Obj target, Obj outlet, Obj loading,
                                  kwargs kw) {
    nb::dict k = as_dict(kw);
    Obj lazy = g("new_lazy_widget_decorator");
    nb::list tab_contents;
    Obj series = item(df, series_name);
    bool is_numeric_column = truthy(g("is_numeric")(series)) && !truthy(g("is_binary")(series));
    bool is_datetime_column = truthy(g("is_datetime64_any_dtype")(series));
    bool show_categoric_overview = is_numeric_column || is_datetime_column;

    tab_contents.append(tab_entry("Overview", lazy(summary_function, df, series_name, "target"_a = target, **k)));
    if (show_categoric_overview) {
        Obj categoric_summary_function = g("generic_summary")(g("column_object_distribution"), **k);
        tab_contents.append(tab_entry("Categoric overview",
                                      lazy(categoric_summary_function, df, series_name, "target"_a = target, **k)));
    }
    if (greater(g("missing_values_count")(df, series_name), nb::int_(0)))
        tab_contents.append(tab_entry("Missing values", lazy(g("missing_values"), df, series_name, **k)));
    if (!target.is_none() && !same_label(target, series_name))
        tab_contents.append(tab_entry("vs Target", lazy(neighbour("compare"), df, series_name, target, **k)));
    if (has_any_datetime_columns(df) && !is_datetime_column)
        tab_contents.append(tab_entry("Over time", lazy(g("over_time"), df, series_name, **k)));
    tab_contents.append(tab_entry("Bivariate plots", lazy(neighbour("bivariate_plot"), df, series_name, **k)));
    if (!is_datetime_column)
        tab_contents.append(tab_entry("Predictors", lazy(neighbour("predictors"), df, series_name, **k)));

    Obj tabs_widget = g("lazy_tabs")(tab_contents);
    outlet.attr("children") = list_of(tabs_widget);
    return outlet;
}

namespace {

Obj summary_view(Obj column_distribution_function, Obj df, Obj series_name, Obj target, Obj outlet, Obj loading,
                 kwargs kw) {
    PageCounts page;
    // the value-count views count the column once for the small summary and themselves
    for (const char* counting : {"column_object_distribution", "column_boolean_distribution"})
        if (same(column_distribution_function, g(counting))) present_value_counts(df, series_name);
    nb::dict k = as_dict(kw);
    Obj widgets = g("widgets");
    Obj summary = g("column_small_summary")(df, series_name, **k);
    Obj spacer = g("VSpace")("xxxl");
    Obj series = item(df, series_name);
    std::string class_ = column_class(df, series_name);
    Obj distribution;
    if (class_ == "empty") {
        distribution = widgets.attr("HTML")("The column is empty - there are no values<br><br>");
    } else if (class_ == "only_nans") {
        distribution = widgets.attr("HTML")("There are only missing values<br><br>");
    } else if (class_ == "constant") {
        distribution = widgets.attr("HTML")(py("The column only contains a single, constant value:<br><code>" +
                                               escaped_first_value(series.attr("dropna")()) + "</code><br><br>"));
    } else {
        distribution = column_distribution_function(df, series_name, "target"_a = target, **k);
    }
    outlet.attr("children") = list_of(summary, spacer, distribution);
    return outlet;
}

}  // namespace

Obj generic_summary(Obj column_distribution_function, kwargs kw) {
    Obj view = nb::cpp_function(&summary_view, nb::name("column_summary_view"),
                                nb::arg("column_distribution_function").none(), "df"_a, "series_name"_a,
                                "target"_a = none(), "outlet"_a = none(), "loading"_a = none(), nb::arg("kwargs"));
    Obj bound = import_from("functools", "partial")(view, column_distribution_function);
    bound.attr("__name__") = "column_summary_view";
    bound.attr("__qualname__") = "generic_summary.<locals>.column_summary_view";
    return g("embeddable_with_outlet_blocking")(bound);
}

// ---------------------------------------------------------------- over time

Obj over_time(Obj df, Obj x, kwargs kw) {
    if (!truthy(df.attr("columns").attr("__contains__")(x)))
        raise(builtin("Exception"), py("Column " + formatted(x) + " is not included in the dataframe columns " +
                                       text(nb::str(df.attr("columns")))));
    // every plot gets border=False; a caller's own `border` (a summary opened from a
    // plot carries one) gives way to it
    nb::dict k = as_dict(kw);
    if (k.contains("border")) PyDict_DelItemString(k.ptr(), "border");

    Obj is_datetime = g("is_datetime64_any_dtype");
    nb::list datetime_columns;
    Obj columns = df.attr("columns");
    Obj dtypes = df.attr("dtypes");
    for (size_t i = 0; i < len(columns); ++i)
        if (truthy(is_datetime(item(dtypes.attr("iloc"), Py_ssize_t(i)))))
            datetime_columns.append(item(columns, Py_ssize_t(i)));

    Obj plot = neighbour("plot");
    if (len(datetime_columns) == 1) return plot(df, datetime_columns[0], x, "border"_a = false, **k);

    // one toggle per datetime column; without any, the word that the view needs one
    nb::list content;
    Obj widgets = g("widgets");
    for (handle column : datetime_columns) {
        Obj lazy = g("new_lazy_widget_decorator")(plot, df, column, x, "border"_a = false, **k);
        content.append(widgets.attr("VBox")(g("create_toggle_output")(builtin("format")(column), lazy)));
    }
    if (datetime_columns.size() == 0)
        content.append(g("notification")(
            py("This view needs a date column: it shows <b>" + escaped(x) +
               "</b> over the values of a column of a datetime data type, and the frame has none. Convert a "
               "column of dates to datetime (for example with \"Change data type\") to see it."),
            "type"_a = "warning"));
    Obj function_hint_ = g("get_function_hint")(py("qvx.over_time(" + df_old() + ", " + code_of(x) + ")"), **k);
    return nb::make_tuple(function_hint_, widgets.attr("VBox")(content));
}

}  // namespace vistrel::summaries
