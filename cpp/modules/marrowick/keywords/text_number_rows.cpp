// Catalogue rows: the text and number keyword configurations (TextfieldKwarg and the
// integer, float and string text-field configurations).
// One ClassRow per class (see catalogue.hpp and docs/marrowick.md); the module creates
// them in the order of statements.cpp. The bases' behaviour is in keyword_text.cpp.
#include "keyword_bases.hpp"

namespace marrowick {

// Gives the table of text field configurations, built on the first call and shared by later ones.
// The rows fall into groups by the check that their text has to pass: positive integers, numbers
// from 0 to 1, free texts written as string literals, and the midpoint. The midpoint has a body of
// its own because its example 3.5 fits neither number group. Most rows carry just texts and a
// kwarg, and their methods come from the base class.
const std::vector<ClassRow>& text_number_rows() {
    // Start values are texts even for numbers, because they fill a text field: FigureHeight starts
    // with "600", and as has_string_value is False the code reads height=600. A start value should
    // pass the check of its own group, as "0.02" does for a number from 0 to 1. The bin rows for
    // nbinsx and nbinsy give no placeholder, so it is looked up in their base class.
    // StringTextfieldKwarg turns has_string_value on, since a title written as code would be read
    // as a name or an expression.
    static const std::vector<ClassRow> rows = {
        {"TextfieldKwarg",
         {{"kwarg", "TO BE OVERRIDEN"}, {"placeholder", "TO BE OVERRIDEN"}, {"value", ""}, {"has_string_value", false}},
         "A keyword configuration whose value the user types into one text field.\n\n"
         "Subclasses provide:\n"
         "- kwarg: the plotly express keyword that the configuration sets\n"
         "- placeholder: the hint shown in the empty field\n"
         "- value: the text of the field when the configuration is created (numbers as text, e.g. \"600\")\n"
         "- has_string_value: True writes the text as a string literal, False writes it as code",
         &textfield_kwarg_body},
        {"PositiveIntegerKwarg", {},
         "A text field configuration whose text must be a positive integer (e.g. 600); the text\n"
         "is written as code. Subclasses provide kwarg, placeholder and optionally value.",
         &positive_integer_kwarg_body},
        {"FigureWidth",
         {{"name", "Figure: width"}, {"description", "Set plot width in pixel (size)"}, {"kwarg", "width"},
          {"placeholder", "Width in pixel e.g. 400"}}},
        {"FigureHeight",
         {{"name", "Figure: height"}, {"description", "Set plot height in pixel (size)"}, {"kwarg", "height"},
          {"placeholder", "Height in pixel e.g. 600"}, {"value", "600"}}},
        {"FigureNumberOfBins",
         {{"name", "Figure: number of bins"}, {"description", "Set the number of bins"}, {"kwarg", "nbins"},
          {"placeholder", "Positive integer e.g. 10"}}},
        {"XAxisNumberOfBins",
         {{"name", "xAxis: number of bins"}, {"description", "Set the number of bins"}, {"kwarg", "nbinsx"}}},
        {"YAxisNumberOfBins",
         {{"name", "yAxis: number of bins"}, {"description", "Set the number of bins"}, {"kwarg", "nbinsy"}}},
        {"MarkMaxSize",
         {{"name", "Mark: max size"}, {"description", "Set the maximum size of a marker"}, {"kwarg", "size_max"},
          {"placeholder", "Positive integer e.g. 20"}, {"value", "20"}}},
        {"FacetColumnWrap",
         {{"name", "Facet: column wrap"}, {"description", "Limit maximum number of columns in a row"},
          {"kwarg", "facet_col_wrap"}, {"placeholder", "Number of columns e.g. 3"}, {"value", "3"}}},
        {"TreemapMaxDepth",
         {{"name", "Treemap: max depth"}, {"description", "Set the number of hierarchies to display at once"},
          {"kwarg", "maxdepth"}, {"placeholder", "Maximal depth e.g. 3"}, {"value", "3"}}},
        {"ColorContinuousThemeMidpoint",
         {{"name", "Color: continuous theme midpoint"},
          {"description", "Set the midpoint of the continuous color scale"},
          {"kwarg", "color_continuous_midpoint"},
          {"placeholder", "Number of midpoint e.g. 3.5"}},
         {},
         &color_continuous_theme_midpoint_body},
        {"FloatBetween0And1Kwarg", {},
         "A text field configuration whose text must be a number from 0 to 1 (e.g. 0.3); the text\n"
         "is written as code. Subclasses provide kwarg, placeholder and optionally value.",
         &float_between_0_and_1_kwarg_body},
        {"ColorOpacity",
         {{"name", "Color: opacity"}, {"description", "Set opacity of plot markers (points, bars, etc.)"},
          {"kwarg", "opacity"}, {"placeholder", "Number between 0 and 1 e.g. 0.3"}}},
        {"FacetRowSpacing",
         {{"name", "Facet: row spacing"}, {"description", "During faceting: set space between rows"},
          {"kwarg", "facet_row_spacing"}, {"placeholder", "Number between 0 and 1 e.g. 0.02"}, {"value", "0.02"}}},
        {"FacetColumnSpacing",
         {{"name", "Facet: column spacing"}, {"description", "During faceting: set space between columns"},
          {"kwarg", "facet_col_spacing"}, {"placeholder", "Number between 0 and 1 e.g. 0.03"}, {"value", "0.03"}}},
        {"StringTextfieldKwarg", {{"has_string_value", true}},
         "A text field configuration whose text is written as a string literal (e.g. a title).\n"
         "Subclasses provide kwarg, placeholder and optionally value."},
        {"FigureTitle",
         {{"name", "Figure: title"}, {"description", "Set figure title"}, {"kwarg", "title"},
          {"placeholder", "Figure title"}}},
        {"TrendlineColor",
         {{"name", "Trendline: color"}, {"description", "Set the trendline color"},
          {"kwarg", "trendline_color_override"}, {"placeholder", "CSS color e.g. green or #DC143C"}, {"value", ""}}},
    };
    // Returned by reference to a static vector: it remains valid after the call, and being const
    // it cannot be changed through the result.
    return rows;
}

}  // namespace marrowick
