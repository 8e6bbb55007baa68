// Glue of the glimpse's counting pass: reads each column's buffers (numpy arrays,
// the codes of a categorical, the data and mask of a nullable column, the object
// array of a text column) and hands them to overview/counting.hpp.
#include "overview/glimpse_counts.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hpp"

namespace vistrel::overview {

using namespace qvx;
using counting::Counts;
using counting::Element;
using counting::MissingRule;
using counting::NumericColumn;
using counting::TextView;

namespace {

thread_local CountingPass* current = nullptr;

// Where the values of a column are and how they are read. The objects in `keep`
// hold the buffers until the pass ends.
struct Source {
    enum class Kind { numeric, texts, object_texts } kind = Kind::numeric;
    NumericColumn numeric;
    const std::byte* objects = nullptr;  // texts: the array of object pointers
    std::int64_t length = 0, stride = 0;
    std::vector<Obj> keep;
};

// The one-dimensional native-order numpy array `array` as a strided buffer.
struct Buffer {
    const std::byte* data = nullptr;
    std::int64_t length = 0, stride = 0, itemsize = 0;
    char kind = 0;
};

std::optional<Buffer> buffer_of(Obj array) {
    Obj dtype = array.attr("dtype");
    if (nb::cast<long>(array.attr("ndim")) != 1 || !truthy(dtype.attr("isnative"))) return std::nullopt;
    Buffer b;
    b.length = nb::cast<std::int64_t>(item(array.attr("shape"), Py_ssize_t(0)));
    b.stride = nb::cast<std::int64_t>(item(array.attr("strides"), Py_ssize_t(0)));
    b.itemsize = nb::cast<std::int64_t>(dtype.attr("itemsize"));
    b.kind = nb::cast<std::string>(dtype.attr("kind"))[0];
    Obj face = array.attr("__array_interface__");
    b.data = reinterpret_cast<const std::byte*>(nb::cast<std::uintptr_t>(item(item(face, "data"), Py_ssize_t(0))));
    return b;
}

std::optional<Element> element_of(const Buffer& b) {
    switch (b.kind) {
        case 'f':
            if (b.itemsize == 8) return Element::f64;
            if (b.itemsize == 4) return Element::f32;
            return std::nullopt;  // float16 and longer floats: pandas' path
        case 'i':
            switch (b.itemsize) {
                case 8: return Element::i64;
                case 4: return Element::i32;
                case 2: return Element::i16;
                case 1: return Element::i8;
            }
            return std::nullopt;
        case 'u':
        case 'b':
            switch (b.itemsize) {
                case 8: return Element::u64;
                case 4: return Element::u32;
                case 2: return Element::u16;
                case 1: return Element::u8;
            }
            return std::nullopt;
    }
    return std::nullopt;
}

// A numeric source over `values` (a numpy array), with `mask` (a numpy bool
// array or None) marking missing entries.
std::optional<Source> numeric_source(Obj values, MissingRule rule, Obj mask = none()) {
    auto b = buffer_of(values);
    if (!b) return std::nullopt;
    auto element = element_of(*b);
    if (!element) return std::nullopt;
    Source s;
    s.numeric = NumericColumn{*element, rule, b->data, b->length, b->stride, nullptr, 1};
    s.keep = {values, mask};
    if (!mask.is_none()) {
        auto m = buffer_of(mask);
        if (!m || m->kind != 'b' || m->length != b->length) return std::nullopt;
        s.numeric.mask = reinterpret_cast<const std::uint8_t*>(m->data);
        s.numeric.mask_stride = m->stride;
    }
    return s;
}

std::optional<Source> text_source(Obj objects, Source::Kind kind) {
    auto b = buffer_of(objects);
    if (!b || b->kind != 'O' || b->length >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    Source s;
    s.kind = kind;
    s.objects = b->data;
    s.length = b->length;
    s.stride = b->stride;
    s.keep = {objects};
    return s;
}

// How the column `series` is counted in C++, or nullopt for pandas' path.
std::optional<Source> source_of(Obj series) {
    Obj pd = g("pd"), np = g("np");
    if (!isinstance(series, pd.attr("Series"))) return std::nullopt;  // a label that names several columns
    Obj dtype = series.attr("dtype");
    std::optional<Source> s;
    if (isinstance(dtype, np.attr("dtype"))) {
        Obj values = series.attr("to_numpy")();
        char kind = nb::cast<std::string>(dtype.attr("kind"))[0];
        if (kind == 'f')
            s = numeric_source(values, MissingRule::nan);
        else if (kind == 'i' || kind == 'u' || kind == 'b')
            s = numeric_source(values, MissingRule::none);
        else if (kind == 'M' || kind == 'm')
            s = numeric_source(values.attr("view")(np.attr("int64")), MissingRule::min_int64);
        else if (kind == 'O')
            s = text_source(values, Source::Kind::object_texts);
    } else if (isinstance(dtype, pd.attr("CategoricalDtype"))) {
        s = numeric_source(series.attr("array").attr("codes"), MissingRule::negative);
    } else if (isinstance(dtype, pd.attr("DatetimeTZDtype"))) {
        s = numeric_source(series.attr("array").attr("asi8"), MissingRule::min_int64);
    } else if (isinstance(dtype, pd.attr("StringDtype"))) {
        if (equal(dtype.attr("storage"), nb::str("python")))
            s = text_source(series.attr("array").attr("_ndarray"), Source::Kind::texts);
    } else {
        Obj array = series.attr("array");
        Obj masked = import_from("pandas.core.arrays.masked", "BaseMaskedArray");
        // a nullable column: the mask alone says what is missing (a float NaN under no mask is a value)
        if (isinstance(array, masked))
            s = numeric_source(array.attr("_data"), MissingRule::none, array.attr("_mask"));
    }
    if (s) s->keep.push_back(series);
    return s;
}

// ---------------------------------------------------------------- counting

// The texts that stand for missing entries in an object column's text form.
struct MissingText {
    const char* text;
    bool seen;
};

// The entries of a text column as views of their characters, read with the GIL
// held, then counted without it. Missing entries are None, NaN, pandas' NA and
// NaT, as pandas' isna() finds them; any other entry that is no text leaves the
// column to pandas. An object column counts the texts of its missing entries as
// values, as its text form shows them.
std::optional<Counts> count_texts(const Source& s, PyObject* na, PyObject* nat) {
    std::vector<TextView> texts;
    MissingText missing_texts[] = {{"None", false}, {"nan", false}, {"<NA>", false}, {"NaT", false}};
    Counts counts;
    {
        nb::gil_scoped_acquire held;
        texts.reserve(static_cast<std::size_t>(s.length));
        const std::byte* at = s.objects;
        for (std::int64_t i = 0; i < s.length; ++i, at += s.stride) {
            PyObject* o;
            std::memcpy(&o, at, sizeof o);
            if (PyUnicode_CheckExact(o)) {
#if PY_VERSION_HEX < 0x030C0000
                if (PyUnicode_READY(o) != 0) {
                    PyErr_Clear();
                    return std::nullopt;
                }
#endif
                const Py_ssize_t length = PyUnicode_GET_LENGTH(o);
                if (length >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
                texts.push_back(TextView{PyUnicode_DATA(o), static_cast<std::uint32_t>(length),
                                         static_cast<std::uint8_t>(PyUnicode_KIND(o))});
                continue;
            }
            int which;
            if (o == Py_None)
                which = 0;
            else if (PyFloat_Check(o) && std::isnan(PyFloat_AS_DOUBLE(o)))
                which = 1;
            else if (o == na)
                which = 2;
            else if (o == nat)
                which = 3;
            else
                return std::nullopt;
            missing_texts[which].seen = true;
            ++counts.missing;
        }
    }
    if (s.kind == Source::Kind::object_texts)
        for (const MissingText& m : missing_texts)
            if (m.seen) texts.push_back(TextView{m.text, static_cast<std::uint32_t>(std::strlen(m.text)), 1});
    counts.distinct = counting::count_distinct_texts(texts);
    return counts;
}

// The pool's size: QUORVEX_GLIMPSE_THREADS when it holds a positive number, else
// one thread per processor.
unsigned pool_size() {
    Obj setting = import("os").attr("environ").attr("get")("QUORVEX_GLIMPSE_THREADS");
    if (!setting.is_none()) {
        try {
            long n = nb::cast<long>(builtin("int")(setting));
            if (n > 0) return static_cast<unsigned>(std::min<long>(n, 1024));
        } catch (nb::python_error&) {
        }
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// Counts every source (nullopt stays nullopt) on up to `threads` threads; a
// column too small to be worth a thread of its own shares one.
std::vector<std::optional<Counts>> count_sources(const std::vector<std::optional<Source>>& sources,
                                                 unsigned threads) {
    std::vector<std::optional<Counts>> results(sources.size());
    std::vector<std::size_t> order;  // texts first: they take longest
    std::int64_t values = 0;
    for (int texts = 1; texts >= 0; --texts)
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (sources[i] && (sources[i]->kind != Source::Kind::numeric) == bool(texts)) {
                order.push_back(i);
                values += sources[i]->kind == Source::Kind::numeric ? sources[i]->numeric.length : sources[i]->length;
            }
    constexpr std::int64_t values_per_thread = 1 << 16;
    threads = static_cast<unsigned>(std::min<std::int64_t>(threads, std::max<std::int64_t>(1, values / values_per_thread)));
    PyObject* na = g("pd").attr("NA").ptr();    // singletons, held by pandas
    PyObject* nat = g("pd").attr("NaT").ptr();
    nb::gil_scoped_release unlocked;
    counting::count_in_parallel(order.size(), threads, [&](std::size_t k) {
        const Source& s = *sources[order[k]];
        if (s.kind == Source::Kind::numeric)
            results[order[k]] = counting::count_numeric(s.numeric);
        else
            results[order[k]] = count_texts(s, na, nat);
    });
    return results;
}

Obj counts_pair(const std::optional<Counts>& c) {
    if (!c) return none();
    return nb::make_tuple(nb::int_(c->missing), nb::int_(c->distinct));
}

}  // namespace

CountingPass::CountingPass(Obj df_, Obj columns) : df(df_), outer_(current) {
    std::vector<Obj> labels;
    std::vector<std::optional<Source>> sources;
    for (handle label : columns) {
        labels.push_back(nb::borrow(label));
        try {
            sources.push_back(source_of(item(df, label)));
        } catch (nb::python_error&) {
            sources.push_back(std::nullopt);  // pandas' path meets the same error where the table asks
        }
    }
    std::vector<std::optional<Counts>> results = count_sources(sources, pool_size());
    for (std::size_t i = 0; i < labels.size(); ++i) counts[labels[i]] = counts_pair(results[i]);
    current = this;
}

CountingPass::~CountingPass() { current = outer_; }

std::optional<Counts> glimpse_counts(Obj df, Obj column) {
    for (CountingPass* pass = current; pass; pass = pass->outer_) {
        if (!same(pass->df, df)) continue;
        PyObject* kept = PyDict_GetItemWithError(pass->counts.ptr(), column.ptr());
        if (kept) {
            if (kept == Py_None) return std::nullopt;
            return Counts{nb::cast<std::int64_t>(item(kept, Py_ssize_t(0))),
                          nb::cast<std::int64_t>(item(kept, Py_ssize_t(1)))};
        }
        if (PyErr_Occurred()) throw nb::python_error();
    }
    std::vector<std::optional<Source>> sources;
    sources.push_back(source_of(item(df, column)));
    return count_sources(sources, 1)[0];
}

}  // namespace vistrel::overview
