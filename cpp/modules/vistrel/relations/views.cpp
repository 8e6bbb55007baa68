// Bodies of the column classing and the relation views (see views.hpp).
#include "relations/views.hpp"
#include <qvx/support.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers.hpp"

namespace vistrel::relations {

using namespace qvx;

namespace {

bool compares(handle a, handle b, int op) {
    PyObject* r = PyObject_RichCompare(a.ptr(), b.ptr(), op);
    if (!r) throw nb::python_error();
    return truthy(nb::steal(r));
}

Obj compared(handle a, handle b, int op) {
    PyObject* r = PyObject_RichCompare(a.ptr(), b.ptr(), op);
    if (!r) throw nb::python_error();
    return nb::steal(r);
}

nb::dict tab_entry(handle title, handle content) {
    nb::dict entry;
    entry["title"] = title;
    entry["content"] = content;
    return entry;
}

}  // namespace

Obj view(const char* name) {
    handle module = mod().ptr();
    if (hasattr(module, name)) return nb::borrow(module).attr(name);
    raise(builtin("NameError"), py("name '" + std::string(name) + "' is not defined"));
}

// ---------------------------------------------------------------- column classing

Obj category_count(Obj series, kwargs kw) {
    // values that occur: a categorical column also lists its unused categories, with a count of 0
    Obj counts = g("all_value_counts")(series);
    return counts.attr("gt")(nb::int_(0)).attr("sum")();
}

Obj is_cat2_for_plot(Obj series, Obj category_count, kwargs kw) { return compared(category_count, nb::int_(2), Py_LE); }

Obj is_cat10_for_plot(Obj series, Obj category_count, kwargs kw) {
    return compared(category_count, g("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT"), Py_LE);
}

Obj is_id_for_plot(Obj series, Obj category_count, kwargs kw) {
    if (truthy(g("EXCLUDE_ID_TYPE"))) return nb::bool_(false);
    // every row, missing ones included: a column with a missing value is no id column
    return compared(category_count, series.attr("notna")().attr("count")(), Py_GE);
}

Obj is_datetime_for_plot(Obj series) { return g("is_datetime64_any_dtype")(series); }

Obj semantic_column_class(Obj series, Obj exclude_numeric, kwargs kw) {
    const bool include_numeric = !truthy(exclude_numeric);
    // the distinct values are counted once and handed to the count tests
    Obj count = g("category_count")(series);
    if (equal(count, nb::int_(0))) return nb::str(len(series) == 0 ? "empty" : "only_nans");
    if (equal(count, nb::int_(1))) return nb::str("constant");
    if (truthy(g("is_datetime64_any_dtype")(series))) return nb::str("datetime");
    if (truthy(g("is_bool_dtype")(series))) return nb::str("cat2");
    // complex numbers have no order: no plot of numbers holds them, they class by their count
    if (include_numeric && truthy(g("is_numeric_dtype")(series)) && !truthy(g("is_complex_dtype")(series)))
        return nb::str("numeric");
    if (truthy(g("is_cat2_for_plot")(series, count))) return nb::str("cat2");
    if (truthy(g("is_cat10_for_plot")(series, count))) return nb::str("cat10");
    if (truthy(g("is_id_for_plot")(series, count))) return nb::str("id");
    return nb::str("cat300");
}

// ---------------------------------------------------------------- plot entry and dispatch

Obj plot(Obj df, Obj x, Obj y, kwargs kw) {
    nb::dict k = as_dict(kw);
    // a Series is shown as the frame of its one column (labelled 0 when it has no name)
    if (isinstance(df, import("pandas").attr("Series"))) df = df.attr("to_frame")();
    // a label is given when it is not None: 0 and "" are labels too
    if (!x.is_none() && !y.is_none()) return g("compare")(df, x, y, **k);
    if (!x.is_none()) return view("_column_summary")(df, x, **k);
    if (!y.is_none()) return view("_column_summary")(df, y, **k);
    return g("overview")(df, **k);
}

Obj get_compare_functions(Obj col_a_desc, Obj col_b_desc) {
    Obj format = builtin("format");
    auto [to_name, from_name] = relation_names(text(format(col_a_desc)), text(format(col_b_desc)));
    // looked up by name, as the interpreter would evaluate it in the module: a new
    // function under a relation name is reached by the next comparison
    nb::dict globals = nb::borrow<nb::dict>(builtin("vars")(nb::borrow(mod().ptr())));
    auto lookup = [&](const std::string& name) -> Obj {
        nb::str key = py(name);
        if (!globals.contains(key)) raise(builtin("NameError"), py("name '" + name + "' is not defined"));
        return globals[key];
    };
    Obj compare_to_func = lookup(to_name);
    Obj compare_from_func = lookup(from_name);
    return nb::make_tuple(compare_to_func, compare_from_func);
}

namespace {

nb::list comparison_tabs(Obj df, Obj x, Obj y, Obj compare_to_func, Obj compare_from_func, nb::dict kw) {
    Obj lazy = g("new_lazy_widget_decorator");
    Obj format = builtin("format");
    return list_of(tab_entry(nb::str("A predicts B"), lazy(compare_to_func, df, x, y, **kw)),
                   tab_entry(nb::str("B predicts A"), lazy(compare_from_func, df, y, x, **kw)),
                   tab_entry(format(x), lazy(view("_column_summary"), df, x, **kw)),
                   tab_entry(format(y), lazy(view("_column_summary"), df, y, **kw)));
}

// A constant column's views name its one present value, which a sample of a long frame
// may miss (the column may be mostly missing). The rows the views get then hold every
// constant column's value:
// - a constant column that the sample misses gets the first row of the whole frame that
//   holds its value (none when a row picked for another column holds it already);
// - of the sample, the first row that holds a kept constant's value stays;
// - the other sampled rows give way to the picked rows, the first ones first.
// So the views get real rows of the frame, as many as the sample has, or, when the row
// limit is smaller than the number of rows needed for the constants, one row per
// constant column at most.
Obj with_present_values(Obj whole, Obj constants, Obj sample) {
    auto present = [](Obj frame, handle column) {
        return item(frame, column).attr("notna")().attr("to_numpy")();
    };
    std::vector<Py_ssize_t> picked;  // positions in the whole frame
    std::vector<Py_ssize_t> kept;    // positions in the sample that hold a constant's value
    for (handle column : constants) {
        Obj in_sample = present(sample, column);
        if (truthy(in_sample.attr("any")())) {
            Py_ssize_t at = nb::cast<Py_ssize_t>(in_sample.attr("argmax")());
            if (std::find(kept.begin(), kept.end(), at) == kept.end()) kept.push_back(at);
            continue;
        }
        Obj in_whole = present(whole, column);
        bool held = false;
        for (Py_ssize_t at : picked) held = held || truthy(item(in_whole, at));
        if (!held) picked.push_back(nb::cast<Py_ssize_t>(in_whole.attr("argmax")()));
    }
    if (picked.empty()) return sample;
    Py_ssize_t size = static_cast<Py_ssize_t>(len(sample));
    Py_ssize_t dropped = std::min<Py_ssize_t>(static_cast<Py_ssize_t>(picked.size()),
                                              size - static_cast<Py_ssize_t>(kept.size()));
    nb::list rest;
    for (Py_ssize_t at = 0; at < size; ++at) {
        bool keep = std::find(kept.begin(), kept.end(), at) != kept.end();
        if (!keep && dropped > 0) {
            --dropped;
            continue;
        }
        rest.append(at);
    }
    nb::list rows;
    for (Py_ssize_t at : picked) rows.append(at);
    return import("pandas").attr("concat")(
        list_of(item(whole.attr("iloc"), rows), item(sample.attr("iloc"), rest)));
}

// the three ways `compare` renders the rows it gets
Obj render_datetime(Obj x, Obj y, Obj x_desc, Obj y_desc, Obj kw, Obj df) {
    return g("_datetime_bivariate_plot")(df, x, y, x_desc, y_desc, **nb::borrow<nb::dict>(kw));
}
Obj render_directional(Obj x, Obj y, Obj compare_to_func, Obj kw, Obj df) {
    return compare_to_func(df, x, y, **nb::borrow<nb::dict>(kw));
}
Obj render_tabs(Obj x, Obj y, Obj compare_to_func, Obj compare_from_func, Obj kw, Obj df) {
    return g("lazy_tabs")(comparison_tabs(df, x, y, compare_to_func, compare_from_func, nb::borrow<nb::dict>(kw)));
}

// The views get a sample of the frame's rows; where `constants` lists the pair's constant
// columns, the sample is completed with rows that hold their values (read from the whole
// frame), and the sampler's notice counts the rows the views get.
Obj rows_sampler(Obj df, Obj constants, Obj on_render) {
    nb::dict k;
    k["df"] = df;
    k["max_rows"] = g("get_option")("plotly.row_limit");
    k["on_render"] = on_render;
    if (len(constants) > 0) k["complete"] = partial("with_present_values", &with_present_values, df, constants);
    return g("RowsSampler")(**k);
}

}  // namespace

Obj compare(Obj df, Obj x, Obj y, Obj directional, Obj x_not_numeric, Obj y_not_numeric, kwargs kw) {
    nb::dict k = as_dict(kw);
    Obj function_hint_ =
        g("get_function_hint")(py("qvx.plot(" + df_old() + ", " + code_of(x) + ", " + code_of(y) + ")"), **k);
    // a result without the hint closes it (each widget a live comm until closed)
    auto without_hint = [&](Obj result) {
        qvx::import_from("quorvex.helper.replaced", "close_replaced")(function_hint_);
        return result;
    };
    nb::list columns = list_of(x, y);
    if (truthy(g("columns_do_not_exist")(df, columns)))
        return without_hint(g("columns_missing_error")(df, columns, "Error when trying to show the Bivariate Plot:"));
    if (same_label(x, y)) return without_hint(view("_column_summary")(df, x, **k));

    // classed on the whole frame; drawn on a sample of its rows
    Obj x_desc = g("semantic_column_class")(item(df, x), "exclude_numeric"_a = x_not_numeric);
    Obj y_desc = g("semantic_column_class")(item(df, y), "exclude_numeric"_a = y_not_numeric);
    // every view gets the sample; a constant column's one present value is read from the whole frame
    // (rows_sampler)
    std::string a = text(x_desc), b = text(y_desc);
    nb::list constants;
    if (a == "constant") constants.append(x);
    if (b == "constant") constants.append(y);
    if (a == "datetime" || b == "datetime")
        return nb::make_tuple(function_hint_,
                              rows_sampler(df, constants, partial("compare.<locals>.<lambda>", &render_datetime, x, y,
                                                                  x_desc, y_desc, k)));
    Obj functions = g("get_compare_functions")(x_desc, y_desc);
    Obj compare_to_func = item(functions, Py_ssize_t(0)), compare_from_func = item(functions, Py_ssize_t(1));
    if (truthy(directional))
        return nb::make_tuple(function_hint_,
                              rows_sampler(df, constants, partial("compare.<locals>.<lambda>", &render_directional, x,
                                                                  y, compare_to_func, k)));
    return nb::make_tuple(function_hint_,
                          rows_sampler(df, constants, partial("compare.<locals>.<lambda>", &render_tabs, x, y,
                                                              compare_to_func, compare_from_func, k)));
}

Obj datetime_bivariate_plot(Obj df, Obj x, Obj y, Obj x_desc, Obj y_desc, kwargs kw) {
    nb::dict k = as_dict(kw);
    nb::str datetime("datetime");
    if (!equal(x_desc, datetime)) {  // the datetime column goes first
        std::swap(x, y);
        std::swap(x_desc, y_desc);
    }
    Obj compare_to_func = item(g("get_compare_functions")(x_desc, y_desc), Py_ssize_t(0));
    Obj lazy = g("new_lazy_widget_decorator");
    Obj format = builtin("format");
    nb::list tab_contents;
    if (equal(x_desc, datetime) && equal(y_desc, datetime)) {
        tab_contents.append(tab_entry(nb::str("A predicts B"), lazy(compare_to_func, df, x, y, **k)));
        tab_contents.append(tab_entry(nb::str("B predicts A"), lazy(compare_to_func, df, y, x, **k)));
    } else {
        tab_contents.append(tab_entry(nb::str("Over time"), lazy(compare_to_func, df, x, y, **k)));
    }
    tab_contents.append(tab_entry(format(x), lazy(view("_column_summary"), df, x, **k)));
    tab_contents.append(tab_entry(format(y), lazy(view("_column_summary"), df, y, **k)));
    return g("lazy_tabs")(tab_contents);
}

// ---------------------------------------------------------------- relation functions and tab builders

Obj relation(const RelationRow& row, Obj df, Obj a, Obj b, Obj outlet, kwargs kw) {
    nb::dict k = as_dict(kw);
    switch (row.family) {
        case Family::score: {
            // the second column is the target; the score gets none of the caller's keywords
            Obj score = view("_model_score_html_statement")(df, b, "feature"_a = a);
            Obj tabs = g(row.callee)(df, a, b, **k);
            outlet.attr("children") = list_of(score, tabs);
            return outlet;
        }
        case Family::timeline: {
            Obj plot_ = g("BivariateTimeseriesPlot")(df, a, b, **k);
            outlet.attr("children") = list_of(plot_);
            return outlet;
        }
        case Family::delegate:
            return row.swapped ? g(row.callee)(df, b, a, **k) : g(row.callee)(df, a, b, **k);
    }
    return none();
}

Obj tab_builder(const BuilderRow& row, Obj df, Obj x, Obj y, kwargs kw) {
    nb::list tab_contents;
    for (int i = 0; i < row.tab_count; ++i) {
        const Tab& tab = row.tabs[i];
        std::string n;
        if (tab.title_kind != TitleKind::fixed)  // read anew each time: a program may rebind it
            n = text(builtin("format")(g("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT")));
        nb::str title = py(tab_title(tab, n));

        // the fixed keyword first, then the caller's, as `view(..., kind="hex", **kwargs)` passes them
        nb::dict keywords;
        if (tab.keyword)
            keywords[tab.keyword] = tab.keyword_text ? Obj(nb::str(tab.keyword_text)) : Obj(nb::bool_(true));
        for (auto [key, value] : kw) {
            if (keywords.contains(key))
                raise(builtin("TypeError"),
                      py("new_lazy_widget_decorator() got multiple values for keyword argument '" + text(key) + "'"));
            keywords[key] = value;
        }
        Obj lazy = g("new_lazy_widget_decorator");
        Obj content = tab.base_plot ? lazy(view(tab.view), view(tab.base_plot), df, x, y, **keywords)
                                    : lazy(view(tab.view), df, x, y, **keywords);
        tab_contents.append(tab_entry(title, content));
    }
    return g("lazy_tabs")(tab_contents);
}

// ---------------------------------------------------------------- views of special columns

Obj sentence(const SentenceRow& row, Obj df, Obj special_col, Obj outlet) {
    std::string message = std::string(kSentenceStart) + escaped(special_col) + row.rest;
    if (row.shows_value) {
        // the column's one present value, as pandas shows it: its first entry may be
        // missing (a comparison's sample keeps a row that holds it). A column with no
        // present value shows the value at its first position.
        Obj column = item(df, special_col);
        Obj present = column.attr("dropna")();
        message += escaped_first_value(len(present) > 0 ? present : column) + "<br>";
    }
    Obj title = g("widgets").attr("HTML")(py(message));
    outlet.attr("children") = list_of(title);
    return outlet;
}

namespace {

Obj id_view(Obj df, Obj id_col, Obj any_col, Obj outlet) {
    Obj title = g("_user_info_when_one_column_is_id")(id_col);
    df = g("change_df_column_order")(df, list_of(id_col, any_col));
    outlet.attr("children") = list_of(title, g("preview")(df));
    return outlet;
}

}  // namespace

Obj relation_id_to_any_view(Obj df, Obj id_col, Obj any_col, Obj outlet, Obj loading, kwargs kw) {
    return id_view(df, id_col, any_col, outlet);
}

Obj relation_any_to_id_view(Obj df, Obj any_col, Obj id_col, Obj outlet, Obj loading, kwargs kw) {
    return id_view(df, id_col, any_col, outlet);
}


Obj relation_has_no_visualization_yet(Obj df, Obj x, Obj y, kwargs kw) {
    std::string message = "So far, we don't provide a visualization of '" + escaped(x) + "' and '" + escaped(y) +
                          "' yet. If you need this kind of visualization, please contact us via " + SUPPORT_ADDRESS;
    return g("notification")(py(message), "type"_a = "info");
}

// ---------------------------------------------------------------- bivariate plot chooser

namespace {

// the comparison of the chosen pair replaces the outlet's only child, built at once
void update_comparison_outlet(Obj df, Obj kw, Obj comparison_outlet, Obj col_a, Obj col_b) {
    nb::list pair = nb::list(g("lazy_widget_old")(g("compare"), nb::make_tuple(df, col_a, col_b), kw));
    if (len(pair) != 2)
        raise(builtin("ValueError"), py(len(pair) > 2 ? "too many values to unpack (expected 2)"
                                                      : "not enough values to unpack (expected 2, got " +
                                                            std::to_string(len(pair)) + ")"));
    Obj widget = pair[0], loading_callback = pair[1];
    replace_children(comparison_outlet, list_of(widget));  // the pair compared before closes
    loading_callback();
}

void dropdown_changed(Obj df, Obj kw, Obj comparison_outlet, Obj dd_col_a, Obj dd_col_b, Obj dropdown) {
    update_comparison_outlet(df, kw, comparison_outlet, dd_col_a.attr("value"), dd_col_b.attr("value"));
}

Obj create_dropdown(Obj values, Obj value) {
    return g("Singleselect")("value"_a = value, "options"_a = values, "placeholder"_a = "Choose column",
                             "width"_a = "md", "set_soft_value"_a = true);
}

// the first label that differs from `other`; the frame's only column is compared with itself
Obj first_other(Obj values, Obj other) {
    for (handle label : values)
        if (compares(label, other, Py_NE)) return nb::borrow(label);
    return other;
}

Obj labelled_row(const char* label, Obj dropdown) {
    Obj widgets = g("widgets");
    Obj caption = widgets.attr("HTML")(label, "layout"_a = widgets.attr("Layout")("width"_a = "40px"));
    return widgets.attr("HBox")(list_of(caption, dropdown)).attr("add_class")("quorvex-overflow-visible");
}

}  // namespace

Obj bivariate_plot(Obj df, Obj col_a, Obj col_b, kwargs kw) {
    nb::dict k = as_dict(kw);
    Obj hint = g("get_function_hint");
    Obj function_hint_ = hint(py("qvx.bivariate_plot(" + df_old() + ")"), **k);
    if (!col_a.is_none()) {
        function_hint_ = hint(py("qvx.bivariate_plot(" + df_old() + ", " + code_of(col_a) + ")"), **k);
        if (!col_b.is_none())
            function_hint_ = hint(
                py("qvx.bivariate_plot(" + df_old() + ", " + code_of(col_a) + ", " + code_of(col_b) + ")"), **k);
    }
    Obj values = df.attr("columns").attr("tolist")();
    if (col_a.is_none() && col_b.is_none())
        col_a = item(values, Py_ssize_t(0));
    else if (col_a.is_none())
        col_a = first_other(values, col_b);
    if (col_b.is_none()) col_b = first_other(values, col_a);

    Obj comparison_outlet = g("widgets").attr("VBox")(nb::list());
    Obj dd_col_a = create_dropdown(values, col_a);
    Obj dd_col_b = create_dropdown(values, col_b);
    for (Obj dropdown : {dd_col_a, dd_col_b})
        dropdown.attr("on_change")(partial("register_dropdown_callback.<locals>.dropdown_changed", &dropdown_changed,
                                           df, k, comparison_outlet, dd_col_a, dd_col_b));
    update_comparison_outlet(df, k, comparison_outlet, dd_col_a.attr("value"), dd_col_b.attr("value"));
    Obj spacer = g("widgets").attr("HTML")("<br>");
    Obj first_row = labelled_row("Plot", dd_col_a);
    Obj second_row = labelled_row("and", dd_col_b);
    return nb::make_tuple(function_hint_, first_row, second_row, spacer, comparison_outlet);
}

}  // namespace vistrel::relations
