// ranvik._ranvik: the scorer's core, handed encoded columns by the ranvik package.
#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>

#include <array>
#include <string_view>

#include "scorer.hpp"

namespace nb = nanobind;
using namespace nb::literals;

// A read-only view with one dimension and contiguous storage, which is what lets to_vector copy it
// as a plain pointer range.
template <class T>
using Array = nb::ndarray<const T, nb::ndim<1>, nb::c_contig, nb::device::cpu>;

// the name each case carries in a score record
static constexpr std::array<std::pair<ranvik::Case, std::string_view>, 6> case_names{{
    {ranvik::Case::regression, "regression"},
    {ranvik::Case::classification, "classification"},
    {ranvik::Case::target_is_constant, "target_is_constant"},
    {ranvik::Case::target_is_id, "target_is_id"},
    {ranvik::Case::feature_is_id, "feature_is_id"},
    {ranvik::Case::no_rows, "no_rows"},
}};

// A Case without an entry in case_names comes out as "unknown", so a new enumerator needs a row in
// that table too.
static nb::str case_name(ranvik::Case kind) {
    for (const auto& [k, name] : case_names)
        if (k == kind) return nb::str(name.data(), name.size());
    return nb::str("unknown");
}

// Copies while the GIL is still held, so the work done after its release reads no array that
// Python code could change meanwhile.
template <class T>
static std::vector<T> to_vector(const Array<T>& a) {
    return std::vector<T>(a.data(), a.data() + a.shape(0));
}

static ranvik::Column numeric_column(Array<double> values, bool sort) {
    auto v = to_vector(values);
    // Destroyed only after the returned Column is built, so the GIL is held again when nanobind
    // wraps it as a Python object.
    nb::gil_scoped_release unlocked;
    return ranvik::numeric_column(std::move(v), sort);
}

static ranvik::Column categorical_column(Array<int32_t> codes, int32_t n_codes, bool sort) {
    auto c = to_vector(codes);
    nb::gil_scoped_release unlocked;
    return ranvik::categorical_column(std::move(c), n_codes, sort);
}

static nb::dict score_pair(const ranvik::Column& x, const ranvik::Column& y, std::size_t sample,
                           int folds, Array<uint32_t> draw) {
    auto d = to_vector(draw);
    ranvik::Result r;
    {
        // The inner scope ends the release before the dict below is built, since creating Python
        // objects needs the GIL.
        nb::gil_scoped_release unlocked;
        r = ranvik::score_pair(x, y, sample, folds, d);
    }
    nb::dict out;
    out["case"] = case_name(r.kind);
    out["score"] = r.score;
    out["model_score"] = r.model_score;
    out["baseline_score"] = r.baseline_score;
    out["rows"] = r.rows;
    out["folds"] = r.folds;
    return out;
}

NB_MODULE(_ranvik, m) {
    // No constructor is bound here, so Python obtains a Column from the two functions below, which
    // fill its fields consistently.
    nb::class_<ranvik::Column>(m, "Column")
        .def_prop_ro("categorical", [](const ranvik::Column& c) { return c.categorical; })
        .def("__len__", &ranvik::Column::size);
    m.def("numeric_column", &numeric_column, "values"_a, "sort"_a = true);
    m.def("categorical_column", &categorical_column, "codes"_a, "n_codes"_a, "sort"_a = true);
    m.def("score_pair", &score_pair, "x"_a, "y"_a, "sample"_a, "folds"_a, "draw"_a);
}
