// Bodies of the predictive power and correlation views (see views.hpp). Every name
// of the module (the score library `rvk`, widgets, the decorated views, the
// constants) is looked up in the module namespace at call time.
//
// Labels and record texts enter HTML escaped; the target enters the code hint
// through `string_to_code`. Texts are joined as Python strings, so a label keeps
// every character it has.
#include "scores/views.hpp"

#include <map>
#include <set>
#include <string>

#include "helpers.hpp"
#include "scores/sentences.hpp"

namespace vistrel::scores {

using namespace qvx;

namespace {

// "".join(parts): the parts are Python str objects or C++ texts.
struct Part {
    Obj value;
    Part(const char* s) : value(nb::str(s)) {}
    Part(Obj o) : value(std::move(o)) {}
};
Obj join(std::initializer_list<Part> parts) {
    nb::list l;
    for (const Part& p : parts) l.append(p.value);
    return nb::str("").attr("join")(l);
}

// The value's text, HTML-escaped.
Obj escaped(handle value) { return import_from("html", "escape")(nb::str(value)); }
// A number with exactly three decimals (1 -> "1.000").
Obj three_decimals(handle value) { return builtin("format")(value, ".3f"); }

Obj score_call(Obj df_positional, Obj df_keyword, Obj x, Obj y, Obj invalid_score) {
    nb::dict k;
    if (!df_keyword.is_none()) k["df"] = df_keyword;
    k["x"] = x;
    k["y"] = y;
    if (!invalid_score.is_none()) k["invalid_score"] = invalid_score;
    k["random_seed"] = g("get_option")("global.random_seed");
    k["catch_errors"] = nb::bool_(true);
    Obj score = g("rvk").attr("score");
    return df_positional.is_none() ? score(**k) : score(df_positional, **k);
}

Obj fraction(Py_ssize_t position, size_t count) {
    return nb::float_(static_cast<double>(position) / static_cast<double>(count));
}

// Sorts a list of mappings by one key, highest first; equal values keep their order.
void sort_highest_first(nb::list records, const char* key) {
    records.attr("sort")("key"_a = import_from("operator", "itemgetter")(key), "reverse"_a = true);
}

Obj click_hint() { return g("notification")("Click on a heatmap cell to inspect the relationship"); }

Obj function_hint(Obj code, const nb::dict& k) { return g("get_function_hint")(code, **k); }

}  // namespace

// ---------------------------------------------------------------- scoring and sentences

Obj pp_score_features(Obj df, Obj target, Obj progress, kwargs) {
    nb::list scores;
    Obj columns = df.attr("columns");
    size_t count = len(columns);
    Py_ssize_t position = 0;
    for (handle c : columns) {
        Obj column = nb::borrow(c);
        Obj record = score_call(df, none(), column, target, g("PREDICTIVE_POWER_ERROR_SCORE"));
        nb::dict entry;
        entry["score"] = item(record, "ranvik");
        entry["feature"] = column;
        scores.append(entry);
        if (truthy(progress)) progress.attr("value") = fraction(position, count);
        ++position;
    }
    sort_highest_first(scores, "score");
    return scores;
}

Obj model_score_sentence(Obj score) {
    Obj case_value = item(score, "case");
    // a case that is no text matches no named row
    std::string case_name = isinstance<nb::str>(case_value) ? lossless_utf8(case_value) : std::string();
    const SentenceRow& row = sentence_row(case_name);
    std::map<std::string, std::string> pieces;
    for (const std::string& name : placeholders(row.sentence)) {
        Obj value;
        if (name == "X") value = escaped(item(score, "x"));
        else if (name == "Y") value = escaped(item(score, "y"));
        else if (name == "SCORE") value = three_decimals(item(score, "ranvik"));
        else if (name == "MODEL") value = three_decimals(item(score, "model_score"));
        else if (name == "BASELINE") value = three_decimals(item(score, "baseline_score"));
        else if (name == "METRIC") value = escaped(item(score, "metric"));
        else if (name == "CASE") value = escaped(case_value);
        else if (name == "LINK") value = g("link")(g("RANVIK_REPO_LINK"), "RVK");
        else continue;
        pieces[name] = lossless_utf8(value);  // back unchanged through str_from_utf8
    }
    return str_from_utf8(fill(row.sentence, pieces));
}

Obj model_score_html_statement(Obj df, Obj target, Obj feature, kwargs) {
    Obj record = score_call(df, none(), feature, target, none());
    Obj HTML = g("widgets").attr("HTML");
    if (truthy(item(record, "is_valid_score"))) return HTML(g("model_score_sentence")(record));
    return HTML(join({"<p>We could not compute a score for '", escaped(feature), "' predicting '", escaped(target),
                      "'</p>"}));
}

// ---------------------------------------------------------------- predictors list

namespace {

void open_details(Obj RelateColumns, Obj feature, Obj target, Obj hobrick, Obj parent_tabs, Obj) {
    RelateColumns("x"_a = feature, "y"_a = target, "hobrick"_a = hobrick, "parent_tabs"_a = parent_tabs)
        .attr("render_in")(parent_tabs);
}

Obj render_list(Obj df, Obj target, nb::dict k, Obj df_column_indices) {
    nb::list selection;
    selection.append(target);
    for (handle column : df_column_indices) selection.append(column);
    return g("PredictorsList")(df, target, "df_column_indices"_a = selection, **k);
}

}  // namespace

Obj predictors_list_init_embeddable(Obj self, Obj df, Obj target, Obj df_column_indices, kwargs kw) {
    nb::dict k = as_dict(kw);
    Obj widgets = g("widgets");
    Obj progress_ = widgets.attr("FloatProgress")("value"_a = 0.0, "min"_a = 0.0, "max"_a = 1.0);
    self.attr("set_content")(progress_, self.attr("loading"));

    size_t max_calculation_steps = len(df_column_indices);
    nb::list sorted_scores, excluded_features;
    Py_ssize_t position = 0;
    for (handle entry : df_column_indices) {
        Obj feature = nb::borrow(entry);
        if (same_label(feature, target)) {
            ++position;
            continue;
        }
        Obj record = score_call(none(), df, feature, target, none());
        if (truthy(item(record, "is_valid_score")))
            sorted_scores.append(record);
        else
            excluded_features.append(feature);
        progress_.attr("value") = fraction(position, max_calculation_steps);
        ++position;
    }
    sort_highest_first(sorted_scores, "ranvik");

    Obj function_hint_ = function_hint(
        join({"qvx.predictors(", g("DF_OLD"), ", target=", g("string_to_code")(target), ")"}), k);
    Obj header;
    if (len(sorted_scores) > 0)
        header = widgets.attr("HTML")(join({"<h3>'", escaped(target),
                                            "' is predicted with 1 feature</h3><p>Score metric: <b>",
                                            g("link")(g("RANVIK_REPO_LINK"), "Predictive Power Score"),
                                            "</b></p>"}));
    else
        header = widgets.attr("HTML")("It was not possible to calculate predictors.");

    nb::list result_children;
    result_children.append(function_hint_);
    result_children.append(header);
    self.attr("set_content")(*result_children);
    Obj create_row = g("create_dt_score_focus_row");
    for (handle record : sorted_scores) {
        result_children.append(create_row(df, item(record, "x"), item(record, "ranvik"), target, **k));
        self.attr("set_content")(*result_children);
    }
    if (len(excluded_features) > 0) {
        nb::list names;
        for (handle name : excluded_features) names.append(escaped(name));
        result_children.append(widgets.attr("HTML")(
            join({"It was not possible to calculate a score for the following columns: <b>",
                  nb::str("</b>, <b>").attr("join")(names), "</b>"})));
    }
    self.attr("set_content")(*result_children);
    return none();
}

Obj predictors(Obj df, Obj target, kwargs kw) {
    nb::dict k = as_dict(kw);
    nb::list drop;
    drop.append(target);
    // a target that is no column (dropped or renamed since) is named in a notice
    if (truthy(g("columns_do_not_exist")(df, drop)))
        return g("columns_missing_error")(df, drop, "Error when trying to show the Predictors:");
    // every column but the target's, by position: pandas before 2.3 finds no label of numpy's
    // dates among labels of several types by its label
    std::set<size_t> target_positions;
    for (handle position : positions_named(df, target)) target_positions.insert(nb::cast<size_t>(position));
    nb::list features;
    for (size_t i = 0, n = len(df.attr("columns")); i < n; ++i)
        if (!target_positions.count(i)) features.append(i);
    Obj features_df = item(df.attr("head")(10).attr("iloc"), nb::make_tuple(builtin("slice")(none()), features));
    return g("ColumnsReducer")("df"_a = features_df, "max_columns"_a = 100,
                               "on_render"_a = partial("render_list", &render_list, df, target, k), **k);
}

Obj create_dt_score_focus_row(Obj df, Obj feature, Obj score, Obj target, Obj hobrick, Obj parent_tabs, kwargs) {
    Obj widgets = g("widgets");
    Obj label = widgets.attr("HTML")(join({three_decimals(score), " using '", escaped(feature), "'"}),
                                     "layout"_a = widgets.attr("Layout")("width"_a = "300px"));
    nb::list children;
    children.append(label);
    // a row shown outside the interface (no tab container) has nothing to open details in
    if (!parent_tabs.is_none()) {
        Obj RelateColumns = import_from("quorvex.viz", "RelateColumns");
        children.append(g("Button")("description"_a = "show details", "icon"_a = "external-link",
                                    "on_click"_a = partial("open_details", &open_details, RelateColumns, feature,
                                                           target, hobrick, parent_tabs)));
    }
    return widgets.attr("HBox")(children);
}

// ---------------------------------------------------------------- pairwise score heatmap

Obj scores_for_pp_scores_heatmap(Obj df, Obj df_column_indices, Obj progress, kwargs kw) {
    nb::dict k = as_dict(kw);
    nb::list heatmap_scores;
    size_t count = len(df_column_indices);
    Py_ssize_t position = 0;
    Obj score_features = g("pp_score_features");
    // every column of the frame as the feature of each selected target: the library reads
    // and encodes each column once for all of these score calls, not once per call
    with_context(g("rvk").attr("scoring")(df, "targets"_a = nb::list(df_column_indices)), [&] {
        for (handle t : df_column_indices) {
            Obj target = nb::borrow(t);
            Obj scores = score_features(df, target, **k);
            nb::list kept;
            for (handle column : df_column_indices) {
                Obj found;
                for (handle record : scores)
                    if (same_label(item(record, "feature"), column)) {
                        found = nb::borrow(record);
                        break;
                    }
                if (!found.is_valid())
                    raise(builtin("IndexError"), join({"no score of the column ", builtin("repr")(column)}));
                kept.append(found);
            }
            nb::dict entry;
            entry["target"] = target;
            entry["scores"] = kept;
            heatmap_scores.append(entry);
            if (!progress.is_none()) progress.attr("value") = fraction(position, count);
            ++position;
        }
    });
    return heatmap_scores;
}

Obj coordinates_for_pp_scores_heatmap(Obj df, Obj heatmap_scores, Obj df_column_indices, kwargs) {
    nb::list heatmap_z;
    for (handle entry : heatmap_scores) {
        nb::list row;
        for (handle record : item(entry, "scores")) row.append(item(record, "score"));
        heatmap_z.append(row);
    }
    heatmap_z.attr("reverse")();
    nb::list x = nb::list(df_column_indices);
    nb::list y = nb::list(df_column_indices);
    y.attr("reverse")();
    return nb::make_tuple(x, y, heatmap_z);
}

namespace {

// The heatmap's categories are the labels' texts, as a text label is its own: the page's
// messages are JSON, which holds no NaN (a label NaN, or a tuple holding one, would be
// cleaned with a warning in the cell), and a label None would be a missing category.
nb::list label_texts(handle labels) {
    nb::list texts;
    for (handle label : labels) texts.append(nb::str(label));
    return texts;
}

// The element of `labels` whose text is the clicked category: the page reports the
// category, the label's text.
Obj clicked_label(handle clicked, handle labels) {
    Obj clicked_text = nb::str(clicked);
    for (handle label : labels)
        if (equal(nb::str(label), clicked_text)) return nb::borrow(label);
    return clicked_text;
}

void show_labels_as_text(nb::dict axis, Obj categories) {
    nb::list texts;
    for (handle category : categories) texts.append(escaped(category));
    axis["tickmode"] = "array";
    axis["tickvals"] = categories;
    axis["ticktext"] = texts;
}

// The cell values as nested lists with None for a missing value (an empty cell):
// the figure widget's messages are JSON, which has no NaN.
Obj cells_for_json(Obj heatmap_z) {
    Obj np = g("np");
    Obj values = np.attr("asarray")(heatmap_z, "dtype"_a = "float64");
    Obj cells = values.attr("astype")("object");
    set_item(cells, np.attr("isnan")(values), none());
    return cells.attr("tolist")();
}

// The comparison of the cell clicked before (or the hint) closes, and so does the loading
// indicator once the new comparison is shown.
void handle_click(Obj df, Obj compare_outlet, nb::dict k, Obj x, Obj y, Obj trace, Obj points, Obj state) {
    replace_children(compare_outlet, list_of(g("get_loading_widget")()));
    Obj target = clicked_label(item(points.attr("ys"), Py_ssize_t(0)), y);
    Obj feature = clicked_label(item(points.attr("xs"), Py_ssize_t(0)), x);
    replace_children(compare_outlet, list_of(g("plot")(df, feature, target, **k)));
}

}  // namespace

Obj bivariate_scores_heatmap(Obj x, Obj y, Obj heatmap_z, Obj colorscale, Obj zmin, Obj zmax, Obj df,
                             Obj compare_outlet, Obj outlet, Obj, Obj x_axis_title, Obj y_axis_autorange,
                             kwargs kw) {
    nb::dict k = as_dict(kw);
    Obj go = g("go");
    Obj x_categories = label_texts(x), y_categories = label_texts(y);
    Obj trace = go.attr("Heatmap")("x"_a = x_categories, "y"_a = y_categories, "z"_a = cells_for_json(heatmap_z),
                                   "colorscale"_a = colorscale,
                                   "zmin"_a = zmin, "zmax"_a = zmax, "reversescale"_a = false);
    nb::dict xaxis, yaxis;
    xaxis["title"] = x_axis_title;
    xaxis["type"] = "category";
    yaxis["autorange"] = y_axis_autorange;
    yaxis["type"] = "category";
    // the plot library reads markup in tick labels: each label is shown as its text
    show_labels_as_text(xaxis, x_categories);
    show_labels_as_text(yaxis, y_categories);
    nb::dict background = nb::cast<nb::dict>(builtin("dict")(g("PLOTLY_BACKGROUND")));
    Obj layout = go.attr("Layout")("xaxis"_a = xaxis, "yaxis"_a = yaxis, "autosize"_a = true, "height"_a = 300,
                                   "margin"_a = go.attr("layout").attr("Margin")("t"_a = 30), **background);
    nb::list data;
    data.append(trace);
    Obj figure_widget = import_from("quorvex.views.figure_widgets", "figure_widget_class")();
    Obj figure = figure_widget("data"_a = data, "layout"_a = layout);
    item(figure.attr("data"), Py_ssize_t(0))
        .attr("on_click")(partial("handle_click", &handle_click, df, compare_outlet, k, x, y));
    nb::list children;
    children.append(figure);
    outlet.attr("children") = children;
    return outlet;
}

Obj ranvik_heatmap_init_embeddable(Obj self, Obj df, Obj df_column_indices, kwargs kw) {
    nb::dict k = as_dict(kw);
    Obj widgets = g("widgets");
    Obj progress = widgets.attr("FloatProgress")("value"_a = 0.0, "min"_a = 0.0, "max"_a = 1.0);
    self.attr("set_content")(progress, self.attr("loading"));
    Obj compare_outlet = widgets.attr("VBox")();
    Obj scores = g("_scores_for_pp_scores_heatmap_")(df, "df_column_indices"_a = df_column_indices,
                                                      "progress"_a = progress);
    Obj coordinates = g("_coordinates_for_pp_scores_heatmap_")(df, scores, "df_column_indices"_a = df_column_indices);
    Obj heatmap = g("bivariate_scores_heatmap")(item(coordinates, Py_ssize_t(0)), item(coordinates, Py_ssize_t(1)),
                                                item(coordinates, Py_ssize_t(2)), "df"_a = df,
                                                "compare_outlet"_a = compare_outlet, **k);
    Obj title = widgets.attr("HTML")(join({"Each cell shows the <b>",
                                           g("link")(g("RANVIK_REPO_LINK"), "Predictive Power Score"),
                                           "</b> of the feature on the x axis for the target on the y axis."}));
    nb::list hint;
    hint.append(click_hint());
    compare_outlet.attr("children") = hint;
    self.attr("set_content")(title, heatmap, compare_outlet);
    return none();
}

namespace {

Obj render_ranvik_heatmap(Obj df, nb::dict k, Obj df_column_indices) {
    return g("RanvikHeatmap")(df, "df_column_indices"_a = df_column_indices, **k);
}

}  // namespace

Obj patterns(Obj df, args, kwargs kw) {
    nb::dict k = as_dict(kw);
    Obj hint = function_hint(join({"qvx.patterns(", g("DF_OLD"), ")"}), k);
    Obj reducer = g("ColumnsReducer")("df"_a = df, "max_columns"_a = 100,
                                      "on_render"_a = partial("callback", &render_ranvik_heatmap, df, k),
                                      "render_content_after_init"_a = false, **k);
    return nb::make_tuple(hint, reducer);
}

// ---------------------------------------------------------------- correlation matrix

namespace {

// Above SAMPLE_FOR_SCORES rows, a sample of that many rows seeded by the package option.
Obj maybe_sample_for_scores(Obj df) {
    Obj limit = g("SAMPLE_FOR_SCORES");
    if (truthy(item(df.attr("shape"), Py_ssize_t(0)).attr("__gt__")(limit)))
        return df.attr("sample")(limit, "random_state"_a = g("get_option")("global.random_seed"));
    return df;
}

Obj render_correlation_heatmap(Obj numeric, Obj compare_outlet, nb::dict k, Obj df_column_indices) {
    return g("correlation_heatmap")(numeric, "df_column_indices"_a = df_column_indices,
                                    "compare_outlet"_a = compare_outlet, **k);
}

}  // namespace

Obj correlation_heatmap(Obj df, Obj df_column_indices, Obj compare_outlet, Obj outlet, Obj, kwargs kw) {
    nb::dict k = as_dict(kw);
    Obj selected = columns_of(maybe_sample_for_scores(df), df_column_indices);
    Obj df_corr = selected.attr("corr")()
                      .attr("dropna")("axis"_a = 0, "how"_a = "all")
                      .attr("dropna")("axis"_a = 1, "how"_a = "all");
    Obj labels = df_corr.attr("columns");
    Obj heatmap = g("bivariate_scores_heatmap")(
        labels, labels, df_corr, "zmin"_a = -1, "zmax"_a = 1, "colorscale"_a = g("CORRELATION_HEATMAP_COLORSCALE"),
        "df"_a = df, "compare_outlet"_a = compare_outlet, "x_axis_title"_a = "", "y_axis_autorange"_a = "reversed",
        **k);
    nb::list children;
    children.append(g("widgets").attr("HTML")("Pearson correlation"));
    children.append(heatmap);
    outlet.attr("children") = children;
    return outlet;
}

Obj correlations(Obj df, args, kwargs kw) {
    nb::dict k = as_dict(kw);
    Obj hint = function_hint(join({"qvx.correlations(", g("DF_OLD"), ")"}), k);
    Obj compare_outlet = g("widgets").attr("VBox")(nb::list());
    // complex numbers have no Pearson correlation (pandas would cast them to their real parts):
    // those of every width are left out ("complex" names complex128 alone)
    Obj numeric = df.attr("select_dtypes")("number", "exclude"_a = g("np").attr("complexfloating"));
    Obj reducer = g("ColumnsReducer")(
        "df"_a = numeric, "max_columns"_a = 100, "columns_name"_a = "numeric columns",
        "on_render"_a = partial("callback", &render_correlation_heatmap, numeric, compare_outlet, k), **k);
    nb::list hint_children;
    hint_children.append(click_hint());
    compare_outlet.attr("children") = hint_children;
    return nb::make_tuple(hint, reducer, compare_outlet);
}

}  // namespace vistrel::scores
